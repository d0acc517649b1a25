/*
 * Writes one window of rows, taking the labels of the two time lines from the head's separate
 * start and end styles.
 */
#include "routines/common/RowWindowRoutine.h"

#include "app/calc/RoutineReport.h"

void WriteRowWindow(CReportWriter& report, const CRowWindowHead& head, std::time_t startTime, std::time_t endTime,
    const std::vector<std::string>& lines)
{
    CReportWriter start = report.WithStyle(head.start);
    start.Line("%s", head.title);
    start.Rule(57, '-', "    ");
    start.Line("%s%s", start.Label("Start time").c_str(), FormatReportClock(startTime).c_str());
    // Printed through "%s", so a percent sign in a row is not read as a format.
    for (const std::string& line : lines)
        report.Line("%s", line.c_str());
    const CReportWriter end = report.WithStyle(head.end);
    report.Line("%s%s", end.Label("End time").c_str(), FormatReportClock(endTime).c_str());
}
