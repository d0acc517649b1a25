#pragma once
// The window of rows of the prediction and balancing routines of the
// regression and travel-demand tabs: after the main step their matrix page's
// slider runs over the rows (CRoutineDefinition::rows and window), and each
// window shows its title line, a rule, the start time, the rows and the end
// time.
//
// No Qt here.
#include <ctime>
#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"

// Rows in one window.
inline constexpr int kRowWindowRows = 45;

// The window's head: its title line and the styles of its time lines.
struct CRowWindowHead {
    const char* title;
    CReportStyle start, end;
};

// One window: the head's title, a rule of 57, "Start time", the lines and
// "End time".
void WriteRowWindow(CReportWriter& report, const CRowWindowHead& head, std::time_t startTime, std::time_t endTime,
    const std::vector<std::string>& lines);
