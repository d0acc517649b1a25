#pragma once
// A routine whose results are shown as a window of rows on its page after
// the main step: the page's row slider over the rows, and each window with
// its title, rule, start time, the rows and the end time. The prediction and
// balancing routines of the regression and travel-demand tabs are such.
//
// No Qt here.
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/ReportWriter.h"
#include "routines/common/ReportLines.h"

class CCalcRowWindowRoutine : public CCalcThread {
public:
    // Rows in one window.
    static constexpr int kWindowRows = 45;

    // A row page.
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    // No window until the main step has run again.
    void Cleanup() override;

    // The window's lines from row firstRow (from 1).
    virtual std::vector<std::string> WindowLines(int firstRow) const = 0;

protected:
    // The window's head: its title line and the styles of its time lines.
    struct CWindowHead {
        const char* title;
        CReportStyle start, end;
    };
    virtual CWindowHead WindowHead() const = 0;

    // After the main step (its end time recorded): the rows are ready and the
    // page's slider runs over `rows` of them; the first window is shown.
    void OpenRowWindow(int rows);
    // The main step's outcome: the failure's lines (progress back to 0), or
    // the end time recorded and the window opened over `rows` rows.
    void ShowStepOutcome(bool done, const std::vector<std::string>& failure, int rows);
    bool OnCalcMessage(const ThreadMessage& message) override;

    bool m_computed = false;
};
