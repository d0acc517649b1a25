#pragma once
// The base of routines that consume a row source row by row and show results
// of one line per row.
//
// A row routine is a CCalcThread that is also a row receiver. Its first pass
// of rows is computed by the run controller's row workers while the routine's
// own main step (StartPass) runs on its thread; whichever of the two ends
// second requests the finish step (ComputeStatistic and the rows shown), so
// that it runs exactly once per pass, on the routine's thread, after both.
// Simulation runs, when a routine has them, go on inside its finish step
// (the adapter's SimulateRows).
//
// Rows are shown on a matrix page at most 45 at a time, from the row chosen
// with the page's slider, and written to text files in full or by range.
//
// The row flags (step done, rows finished, the pending finish) change under
// the page lock.
//
// Routines are written as plain functions in a CRowRoutineDefinition and run
// by the one adapter over this class (RowRoutine.h); deriving a routine from
// this class by hand is left to the routines not yet written that way.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "data/distance/RowSource.h"

class CCalcThreadRow : public CCalcThread, public CRowReceiver {
public:
    // Rows shown at once.
    static constexpr int kWindowRows = 45;

    CCalcThreadRow();
    // Leaves the sources it registered with.
    ~CCalcThreadRow() override;

    // --- the row receiver (called by row sources on worker threads) ---
    void ResetRowsDone(CRowIterator* source) override;
    // Required of every row routine: the base raises a CSpatialException.
    // Called concurrently for different rows.
    void AddRow(CDistanceRow& row) override;
    // The rows of a pass have ended: the rendezvous.
    void NotifyRowsDone(CRowIterator* source) override;
    // ReportError.
    void ReportRowError(const std::string& text) override;

    // --- CCalcThread ---
    // ShowRows, StartPass, then the rendezvous.
    void Calculate() override;
    // ComputeStatistic; no error, no result.
    std::unique_ptr<CCalcResult> Compute(bool& error) override;
    // Registers the routine with its row source, which queues itself at the
    // run controller.
    void OnInit() override;
    // Rows registered: the computation ends in the finish step.
    bool ComputesInMessages() const override;
    // The finish step has computed the statistic (and its simulation runs
    // when there were any): ComputationEnded. A routine
    // that goes on in further passes of its own overrides it.
    virtual void OnRowsComputed() { ComputationEnded(); }
    // True when the finish step just run started a further pass of the
    // routine's own (its statistic needs the rows again): the routine has not
    // ended, records no end time and settles no output until that pass ends.
    virtual bool HasFurtherPass() const { return false; }
    // A matrix page.
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void Cleanup() override;
    // The run ends after the finish step of its last pass, not with Calculate.
    bool SettlesWithCalculate() const override { return false; }

    // --- operations row routines override, in this order ---
    // Sliders and their ranges on a matrix page (rows 1..RowCount, columns
    // 1..2), then, unless noPost, WM_CALC_SHOW_ROWS to this thread. Nothing
    // without a matrix page or once stopping (a closed page stops its
    // routine). A page whose window is not made yet keeps what it is handed
    // and shows it when its window appears.
    virtual void ShowRows(bool noPost);
    // Posts WM_CALC_FINISH_ROWS unless it is pending already.
    virtual void RequestFinish();
    // The routine's main step before a pass of rows. Required.
    virtual void StartPass();
    // The routine's statistic after a pass. Required.
    virtual void ComputeStatistic();
    // The number of result rows. Required.
    virtual int RowCount();
    // Header lines of the row report (appended); returns their count. Required.
    virtual int HeaderLines(std::vector<std::string>& lines);
    // Header lines above rows first..last-1 (appended); returns their count. Required.
    virtual int WindowHeaderLines(std::vector<std::string>& lines, int first, int last);
    // Row `row` (from 0) for the page, and for a text file. Required.
    virtual void FormatRow(std::string& text, int row);
    virtual void FormatFileRow(std::string& text, int row);
    // The lines shown after the rows (a table of simulation runs) onto the
    // output; none in the base.
    virtual void AppendSimulationTable();
    // The routine's row source; none in the base. Asked at Init.
    virtual std::shared_ptr<CRowIterator> GetRowSource();

    // --- state (under the page lock) ---
    bool IsStepDone() const;
    bool AreRowsFinished() const;
    // The run controller's row job host, none without one.
    CRowJobHost* GetRowJobHost() const;

protected:
    // WM_CALC_FINISH_ROWS and WM_CALC_SHOW_ROWS.
    bool OnCalcMessage(const ThreadMessage& message) override;
    // Rows to a text file; before the routine has finished, nothing is
    // written and the file is deleted.
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override;

    // The handlers.
    virtual void OnFinishRows();
    virtual void OnShowRows(CResultPageLink* page);
    // The window of rows from the one the page's slider points at: the
    // window's head lines and at most kWindowRows of the `count` rows.
    void AddRowWindow(CResultPageLink* page, int count);
    // A new pass of the source's rows for this routine alone (a further
    // pass of the routine's own); the source is left
    // when the routine goes away.
    void RestartSource(const std::shared_ptr<CRowIterator>& source);

private:
    void Register(const std::shared_ptr<CRowIterator>& source);
    void Remember(const std::shared_ptr<CRowIterator>& source);

    bool m_bStepDone = false;
    bool m_bFinishPosted = false;
    bool m_bRowsFinished = true;
    // Sources this routine registered with (left when it goes away).
    std::vector<std::weak_ptr<CRowIterator>> m_sources;
};
