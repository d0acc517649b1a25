#pragma once
// A row routine's report as the user sees it: the routine run as the run
// controller runs it, its page with the slider moved to a row, and its rows
// saved to a text file by range. The golden texts of the interpolation
// routines are made from these (the lines of the start and end times left
// out: their labels end in "time...").
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/ResultPageLink.h"
#include "data/StringUtil.h"
#include "platform/TextFile.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

struct RowReport {
    // The page with the slider at row 1, then at the row asked for.
    std::vector<std::string> first;
    std::vector<std::string> moved;
    // The file of the rows asked for.
    std::vector<std::string> file;
    std::vector<std::string> messages;
};

// The text file's lines (CR LF or LF ends).
inline std::vector<std::string> FileLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Runs the routine on the sets (and the run's reference grid), moves the
// slider to `row` (from 1) and saves rows fileFirst..fileLast (from 1). The
// routine has ended when this returns.
inline RowReport RunRowReport(
    CCalcThread& routine, HeadlessRun& run, CPointSet* primary, CPointSet* second, int row, int fileFirst, int fileLast)
{
    RowReport report;
    run.StartRows(routine, primary, second);
    EXPECT_TRUE(WaitFor([&] {
        FakePage* page = run.LastPage();
        return page && (page->HasLine("    End time") || routine.HasMessages());
    }));
    FakePage* page = run.LastPage();
    report.messages = routine.GetMessageLines();
    if (report.messages.empty()) {
        // The rows come after the end time: the page shows them once the
        // routine has posted its rows.
        EXPECT_TRUE(WaitFor([&] { return page->HasLine("    Displaying "); }));
        report.first = WithoutTimes(page->Lines());
        page->Go(row);
        const std::string from = Format(" starting from %d", row);
        EXPECT_TRUE(WaitFor([&] {
            for (const std::string& line : page->Lines())
                if (line.rfind("    Displaying ", 0) == 0 && line.size() >= from.size() &&
                    line.compare(line.size() - from.size(), from.size(), from) == 0)
                    return true;
            return false;
        }));
        report.moved = WithoutTimes(page->Lines());
        TestFolder folder;
        const std::string path = folder / "rows.txt";
        auto request = std::make_unique<CSaveRowsRequest>();
        request->file = std::make_unique<CTextFile>();
        EXPECT_TRUE(request->file->Open(request->replacement.Add(path),
                                        CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
        request->firstRow = fileFirst;
        request->lastRow = fileLast;
        EXPECT_TRUE(PostSaveRowsRequest(&routine, std::move(request)));
        EXPECT_TRUE(WaitFor([&] { return FileExists(path); }));
        report.file = WithoutTimes(FileLines(ReadFileBytes(path)));
    }
    EXPECT_TRUE(run.Close(routine));
    routine.Join();
    return report;
}

// The report's three texts against golden/<stem>_page.txt, _moved.txt and
// _file.txt (ZENTRAFEL_WRITE_GOLDEN writes them anew).
inline void ExpectRowGolden(const RowReport& report, const std::string& stem)
{
    const std::string base = std::string(ZENTRAFEL_TEST_DATA) + "/golden/" + stem;
    EXPECT_TRUE(report.messages.empty()) << JoinedLines(report.messages);
    ExpectGoldenFile(report.first, base + "_page.txt");
    ExpectGoldenFile(report.moved, base + "_moved.txt");
    ExpectGoldenFile(report.file, base + "_file.txt");
}
