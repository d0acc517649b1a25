#pragma once
// The travel-demand routines that take the distances between their origin
// and destination zones row by row: the gravity model's calibration and
// application (row routines of the framework, CalcCaliOD.h and
// CalcApplyOD.h) and the mode split (over the base class here). Each sets
// itself up while it is initialised (no rows are asked for when it cannot
// run), the distance matrix of its zones is its row source, and its page
// shows one window of rows: the report's head, then the error, or the start
// time, the routine's input lines, "Calculating, please wait..." until the
// rows are ready, the end time (and, measured on a street network that
// leaves zones apart, how many zone pairs fell back to a straight line) and
// the rows from the page's slider (ZonePairPageLines makes every such
// page). The rows are not written to a text file (NoZonePairFile).
//
// No Qt here.
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "app/calc/ReportWriter.h"

class CDistanceMatrix;

// A zone-pair routine's page: the report's head, then the error, or the
// start time, the input lines, "Calculating, please wait..." until the rows
// are ready, the end time (and, measured on a street network that leaves
// zones apart, how many zone pairs fell back to a straight line), the
// window of rows and the trailing lines.
// "    Start time................: "
inline constexpr CReportStyle kZonePairTimeStyle {26, false, " "};

struct CZonePairPage {
    std::vector<std::string> header;
    std::string error;
    std::vector<std::string> input;
    bool ready = false;
    long long unjoinedPairs = 0;
    std::vector<std::string> window;
    std::vector<std::string> trailing;
};
void ZonePairPageLines(CCalcThread& routine, const CZonePairPage& page, std::optional<std::time_t> start,
    std::optional<std::time_t> end, std::vector<std::string>& lines);

// The zone-pair rows are not written to a text file: no file.
template <class Settings, class Result> bool NoZonePairFile(std::string&, const Settings&, const Result&, int, int)
{
    return false;
}

// Counts the pairs of a row that the street network joins by no path
// (measured along a straight line).
void CountUnjoinedPairs(const CDistanceRow& row, std::atomic<long long>& count);

class CCalcZonePairRoutine : public CCalcThreadRow {
public:
    ~CCalcZonePairRoutine() override;

    std::shared_ptr<CRowIterator> GetRowSource() override;
    // A routine that could not set itself up ends its pass at once;
    // otherwise StartReadyPass.
    void StartPass() override;
    // A row as the page shows it.
    void FormatFileRow(std::string& text, int row) override { FormatRow(text, row); }

    const std::string& GetError() const { return m_error; }
    // The zone pairs the street network joins by no path (see CountUnjoined).
    long long GetUnjoinedPairs() const { return m_unjoinedPairs.load(); }
    // A routine that could not set itself up or failed later.
    bool RoutineFailed() const override { return !m_error.empty(); }

protected:
    // clearsProgress: the progress bar goes back to 0 once the window is
    // shown.
    explicit CCalcZonePairRoutine(bool clearsProgress);

    // The routine's own set-up (false, with m_error, when it cannot run).
    virtual bool SetUp() = 0;
    void OnInit() override;
    // The main step of a routine that is set up; nothing in the base.
    virtual void StartReadyPass() { }

    // The window's parts besides the report's head and the rows.
    // A routine that failed on its way shows nothing (the error is shown).
    virtual bool ShowsWindow() const { return true; }
    // Lines after the start time.
    virtual void InputLines(std::vector<std::string>& lines) const { (void)lines; }
    // The rows are there to be shown (until then: "Calculating...").
    virtual bool RowsReady() const { return true; }
    // Lines after the rows.
    virtual void TrailingLines(std::vector<std::string>& lines) const { (void)lines; }

    void OnShowRows(CResultPageLink* page) override;
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override;

    // The zone-pair rows are not written to a text file: no file.
    template <class Settings, class Result> bool NoZonePairFile(std::string&, const Settings&, const Result&, int, int)
    {
        return false;
    }

    // Counts the pairs of a row that the street network joins by no path
    // (measured along a straight line): the report says how many, after the
    // end time.
    void CountUnjoined(const CDistanceRow& row);

    // "    Start time................: "
    static constexpr CReportStyle kTimeStyle = kZonePairTimeStyle;

    std::string m_error;
    std::shared_ptr<CDistanceMatrix> m_matrix;
    bool m_ready = false;

private:
    std::atomic<long long> m_unjoinedPairs {0};

    const bool m_clearsProgress;
};
