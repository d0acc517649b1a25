#pragma once
// A routine's report: its output lines and its message lines (validation and
// error messages, shown instead of the report when there are any), which the
// routine's own thread and its row workers append to, and what the page was
// last handed of them. Also the formats of the report's common lines (times,
// distances, areas).
//
// The lines that name the run's files (those it wrote and those it could
// not) are kept apart from the routine's own and end the report: a routine
// that rebuilds its page (ClearOutput, then its lines again: a window of
// rows moved by the slider) keeps them.
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class CRoutineReport {
public:
    void AddOutput(std::string line);
    void AddMessage(std::string line);
    void ClearOutput();
    void ClearMessages();
    bool RemoveLastOutput();
    // The lines that end the report whatever the routine's own lines become
    // (the files of the run, known once it has ended); replaces earlier ones.
    void SetClosingLines(std::vector<std::string> lines);
    // The routine's lines, then the closing lines.
    std::vector<std::string> Output() const;
    std::vector<std::string> Messages() const;
    bool HasMessages() const;
    // The lines the page shows (the messages when there are any, else the
    // output) when they changed since they were last taken; false (lines
    // left alone) when the page has them already.
    bool TakeChanged(std::vector<std::string>& lines);

private:
    void Append(std::vector<std::string>& list, std::string line);
    std::vector<std::string> OutputLocked() const;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_output;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_closing;
    // Changes of the lists, and the change last taken.
    unsigned long long m_version = 1;
    unsigned long long m_taken = 0;
};

// Local time as the reports give it: "%I:%M:%S %p, %m/%d/%Y", whatever the
// user's locale.
std::string FormatReportClock(std::time_t time);
// Metres to feet and miles (squared: square metres to square feet and miles).
void ConvertToFeetMiles(double value, double& feet, double& miles, bool squared);
// "%s:  %.2f %s" with the short name of the data unit; for degrees
// (distances in metres) ", %.2f ft, %.5f mi" follows on the same line.
std::string DistanceLine(const std::string& label, double value, int dataUnit);
// "%s:  %.2f sq %s"; for degrees (square metres) two lines follow, indented
// by the label's length plus 3: "%.2f sq ft" and "%.5f sq mi".
std::vector<std::string> AreaLines(const std::string& label, double value, int dataUnit);
