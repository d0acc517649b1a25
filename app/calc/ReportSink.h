#pragma once
// Where a report's lines go, and what a routine's outputs write through.
//
// A routine's presentation and outputs never see the routine thread: they
// write lines to a CReportSink (the report writer, CReportWriter, is the one
// way to lay them out) and files through a CRunOutputs. The routine thread
// (CCalcThread) is both for the run it belongs to; a CReportLineList keeps
// the lines of a view or of a test in lists.
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CPointSet;
struct COutputSelection;

class CReportSink {
public:
    virtual ~CReportSink() = default;
    // One line of the report as it stands. The error banner's line
    // (kErrorBanner) fails the run.
    virtual void AddLine(const std::string& text) = 0;
    // A message line: a page that has message lines shows them instead of
    // the report, and the run has failed.
    virtual void AddMessage(const std::string& text) = 0;
    // The run has failed: none of its files goes in place.
    virtual void NoteFailure() = 0;
    // The run has ended: its held files go in place before the report's end
    // time is written (nothing to do for a list of lines).
    virtual void SettleOutputs() { }
};

// The lines and messages of a report kept in lists (a view's lines; what a
// test reads).
class CReportLineList : public CReportSink {
public:
    void AddLine(const std::string& text) override;
    void AddMessage(const std::string& text) override { messages.push_back(text); }
    void NoteFailure() override { failed = true; }
    // Kept: the run's files are settled where the report asked for it when
    // the lines are written to the run (WriteTo).
    void SettleOutputs() override
    {
        if (!settledAt)
            settledAt = lines.size();
    }

    // Every line and message, and the failure, written to another sink in
    // the order of their kind (the lines, then the messages), the run's files
    // settled before the line the report settled them at.
    void WriteTo(CReportSink& sink) const;

    std::vector<std::string> lines;
    std::vector<std::string> messages;
    bool failed = false;
    std::optional<std::size_t> settledAt;
};

// Lines appended to a list the caller keeps (a row routine's header, the
// head lines of its window); messages and failures are dropped.
class CLineAppender : public CReportSink {
public:
    explicit CLineAppender(std::vector<std::string>& lines) : m_lines(lines) { }
    void AddLine(const std::string& text) override { m_lines.push_back(text); }
    void AddMessage(const std::string&) override { }
    void NoteFailure() override { }

private:
    std::vector<std::string>& m_lines;
};

// What a routine's outputs write through: the run's report and the run's
// files. Grids and tables written here go in place with the run's other
// files once it has ended well (nothing of a failed run goes in place).
class CRunOutputs : public CReportSink {
public:
    // The grid's values by the page's output selection (a MapInfo layer of
    // the cells carries its projection); the number of files written, 0 when
    // none could be (the report says why; the session learns it).
    virtual int SaveGridOutput(const COutputSelection& selection, const CPointSet& grid, std::span<const double> values)
        = 0;
    // True once the run was asked to stop: outputs that take long may end
    // early (what they wrote is not kept).
    virtual bool IsStopRequested() const = 0;
    // The folder the Options page dumps simulated data sets to (empty: no
    // dump), and the routine's short name that names the dumped files.
    virtual std::string SimulationDumpFolder() const = 0;
    virtual std::string RoutineShortName() const = 0;
    // The report's lines so far, those the run's handlers wrote for a file
    // that could not be written among them.
    virtual std::vector<std::string> GetOutputLines() const = 0;
    // The routine's report names the output of this file name itself (a
    // surface "saved to file"): the lines that end the report, which name
    // each file the run put in place, leave its files out.
    virtual void NoteNamedInReport(const std::string& fileName) = 0;
};
