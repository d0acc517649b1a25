#pragma once
// The "Project directory" page, first page of the travel-demand tab: the
// folder of a travel-demand project. "Run" makes one subfolder per stage of
// the model in it and makes them the default folders of the travel-demand
// pages' output selectors (routines/traveldemand/ProjectFolders.h). The page
// starts no routine.
#include <string>

#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/traveldemand/ProjectDirSettings.h"
#include "routines/traveldemand/ProjectFolders.h"

class CSaveOutputDlg;

class CProjectDirDlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    // Empties the project folders.
    explicit CProjectDirDlg(CPageOwner* owner);

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;

    const std::string& GetProjectDirectory() const { return m_fields.directory; }
    CProjectDirSettings& Fields() { return m_fields; }

    void OnBrowse();
    void OnRun();

private:
    CProjectDirSettings m_fields;
};

// Opens a travel-demand page's output selector in its stage's project folder
// (a selector keeps its own default while no project is set up).
int OpenStageOutputSelector(CSaveOutputDlg& selector, ProjectStage stage);
