#include "app/calc/Routine.h"

#include <algorithm>

#include "app/calc/ResultPageLink.h"
#include "data/distance/RowSource.h"

std::string ErrorBanner(const std::exception* exception, bool unknown)
{
    // The row workers' banner is the same text: one function makes both.
    if (!exception && !unknown)
        return std::string();
    return RowErrorText(exception);
}

void ShowRowWindow(CCalcThread& routine, CResultPageLink* page, const char* title, const CReportStyle& start,
    const CReportStyle& end, const std::function<std::vector<std::string>(int firstRow)>& lines)
{
    if (!page || page != routine.GetResultPage())
        return;
    int firstRow = 1, firstColumn = 1;
    page->GetRowWindow(firstRow, firstColumn);
    routine.ClearOutput();
    CReportWriter report(routine, start);
    routine.AddLine(title);
    report.Rule(57, '-', "    ");
    if (const std::optional<std::time_t> time = routine.GetStartTime())
        routine.AddTimeLineAt(report.Label("Start time"), *time);
    for (const std::string& line : lines(firstRow))
        routine.AddLine(line);
    if (const std::optional<std::time_t> time = routine.GetEndTime())
        routine.AddTimeLineAt(CReportWriter(routine, end).Label("End time"), *time);
    routine.Flush();
}

void OpenRowWindow(CCalcThread& routine, int rows)
{
    routine.SetProgress(0);
    if (CResultPageLink* page = routine.GetResultPage()) {
        page->EnableSliders(true, false);
        page->PostSliderRanges(1, std::max(rows, 1), 1, 2);
        routine.PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(page));
    }
}
