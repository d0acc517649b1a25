#pragma once
// What routine threads and the results window ask of the run controller that
// started them. The run controller of a computation implements it; tests fake
// it. Every operation may be called from any thread and none of them waits
// for the user-interface thread.
#include <ctime>
#include <string>

#include "app/calc/ResultPageLink.h"

class CCalcThread;
class CPointSet;
class CRowJobHost;

class CRunOwner {
public:
    virtual ~CRunOwner() = default;

    // Where routines make their result pages (the results window); none: the
    // routines run without pages.
    virtual CResultPageFactory* GetResultPageFactory() = 0;
    // A routine thread began to run: its page joins the results window.
    virtual void AddResultPage(CResultPageLink* page) = 0;
    // A routine thread ended (called on it, from its ExitInstance), or the
    // results window closed (routine none). Posts WM_MAIN_THREAD_ENDED to the
    // controller's thread.
    virtual void PostEnded(CCalcThread* routine) = 0;
    // A routine recorded its end time (on its own thread): its computation,
    // every simulation run included, has ended. Nothing in the base.
    virtual void RoutineFinished(CCalcThread* /*routine*/, std::time_t /*endTime*/) { }
    // Asks every routine thread of the run to stop.
    virtual void StopAll() = 0;
    // The results window closed (its user-interface thread, the pages asked
    // to close): every routine is asked to stop and the controller is told.
    virtual void OnResultsWindowClosed()
    {
        StopAll();
        PostEnded(nullptr);
    }
    // The study area the user gave on the Measurement Parameters page (0 or
    // less: none) and its area unit (0 miles, 1 nautical miles, 2 feet,
    // 3 kilometres, 4 metres). Routines copy it when they are initialised.
    virtual void GetStudyAreaSetting(double& area, int& areaUnit) const = 0;
    // The Options page's dump of simulated data sets: whether each simulated
    // data set is written to a dBase table, and into which folder. Routines
    // copy it when they are initialised. None in the base.
    virtual void GetSimulationDumpSetting(bool& dump, std::string& folder) const
    {
        dump = false;
        folder.clear();
    }
    // Where row sources are queued and their passes started (the run
    // controller's CRowJobs); none: sources are not computed.
    virtual CRowJobHost* GetRowJobHost() { return nullptr; }
    // The reference grid of the run: built on the user-interface thread at
    // Compute (when a routine of the run asks for it) and owned by the run,
    // so that edits of the Reference File page during the run change nothing
    // of it; none when the Reference File page defines no grid. None in the
    // base.
    virtual const CPointSet* GetReferenceGrid() const { return nullptr; }
};
