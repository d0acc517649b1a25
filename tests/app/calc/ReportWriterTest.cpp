/*
 * Checks the text a report writer hands to its routine: label padding for each style, then the
 * lines of a small report in order. The first test compares returned labels directly, while the
 * second writes through the report and reads the lines back from the routine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"
#include "tests/app/calc/TestRoutine.h"

// The label layouts the reports use: the dots reach the style's width, a
// longer label keeps its length.
TEST(ReportWriter, LabelsRunInDotsToTheColon)
{
    TestRoutine routine;
    struct Case {
        CReportStyle style;
        const char* label;
        const char* expected;
    };
    // The width counts the label, the blank before the dots and the dots, but not the indent: by
    // default 11 + 1 + 11 = 23 for "Sample size". At width 8 the label is already longer, so
    // neither dots nor blank follow.
    const Case cases[] = {
        {CReportStyle{}, "Sample size", "    Sample size ...........:  "},
        {CReportStyle{}, "Measurement type", "    Measurement type ......:  "},
        {CReportStyle{19, false, " "}, "Sample size", "    Sample size........: "},
        {CReportStyle{28, false, " "}, "End time", "    End time....................: "},
        {CReportStyle{36, false, " "}, "Start time", "    Start time..........................: "},
        {CReportStyle{8, true, " "}, "Sample size", "    Sample size: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CReportWriter(routine, c.style).Label(c.label), c.expected) << c.label;
}

TEST(ReportWriter, TitleRowsAndErrors)
{
    TestRoutine routine;
    CReportWriter report(routine);
    report.Title("Convex Hull:");
    report.SampleSize(12);
    report.Row("Mean", "%12.6f", 1.5);
    report.InsufficientData();
    report.Blank();
    EXPECT_EQ(routine.GetOutputLines(), (std::vector<std::string>{"Convex Hull:", "------------", "",
                                                                   "    Sample size ...........:  12",
                                                                   "    Mean ..................:      1.500000",
                                                                   "    Error: insufficient data.", ""}));
}
