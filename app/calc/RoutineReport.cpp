/*
 * Collects a routine's output, message and closing lines under one mutex and hands them to a
 * reader as copies, so no caller holds a reference into a list another thread may be growing. Each
 * change to a list raises a version number, and TakeChanged compares it with the version last
 * taken to tell whether there is anything new to show. The free functions below share no state
 * with the class; they only build text for times, distances and areas.
 */
#include "app/calc/RoutineReport.h"

#include "data/StringUtil.h"
#include "data/UnitNames.h"

void CRoutineReport::Append(std::vector<std::string>& list, std::string line)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    list.push_back(std::move(line));
    ++m_version;
}

void CRoutineReport::AddOutput(std::string line)
{
    Append(m_output, std::move(line));
}

void CRoutineReport::AddMessage(std::string line)
{
    Append(m_messages, std::move(line));
}

void CRoutineReport::ClearOutput()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_output.clear();
    ++m_version;
}

void CRoutineReport::ClearMessages()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_messages.clear();
    ++m_version;
}

bool CRoutineReport::RemoveLastOutput()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_output.empty())
        return false;
    // Only the routine's own lines are popped; closing lines stay, and an empty list leaves the
    // version as it was.
    m_output.pop_back();
    ++m_version;
    return true;
}

void CRoutineReport::SetClosingLines(std::vector<std::string> lines)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_closing = std::move(lines);
    ++m_version;
}

// The caller must already hold m_mutex: it is not recursive, so TakeChanged could not call
// Output() instead.
std::vector<std::string> CRoutineReport::OutputLocked() const
{
    std::vector<std::string> lines = m_output;
    lines.insert(lines.end(), m_closing.begin(), m_closing.end());
    return lines;
}

std::vector<std::string> CRoutineReport::Output() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return OutputLocked();
}

std::vector<std::string> CRoutineReport::Messages() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_messages;
}

bool CRoutineReport::HasMessages() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_messages.empty();
}

bool CRoutineReport::TakeChanged(std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The version starts at 1 and the taken mark at 0, so the first call returns true even for an
    // empty report.
    if (m_taken == m_version)
        return false;
    m_taken = m_version;
    lines = m_messages.empty() ? OutputLocked() : m_messages;
    return true;
}

std::string FormatReportClock(std::time_t time)
{
    std::tm local {};
    localtime_r(&time, &local);
    // Hour 0 becomes 12 AM, 12 becomes 12 PM and 13 becomes 01 PM.
    int hour = local.tm_hour % 12;
    if (hour == 0)
        hour = 12;
    return Format("%02d:%02d:%02d %s, %02d/%02d/%04d", hour, local.tm_min, local.tm_sec,
        local.tm_hour < 12 ? "AM" : "PM", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

void ConvertToFeetMiles(double value, double& feet, double& miles, bool squared)
{
    constexpr double kFeetPerMetre = 3.280839895013123;
    constexpr double kMilesPerFoot = 0.0001893939393939394;
    if (squared) {
        feet = value * kFeetPerMetre * kFeetPerMetre;
        // Miles come from the feet just computed, so each factor is applied twice for areas.
        miles = feet * kMilesPerFoot * kMilesPerFoot;
    } else {
        feet = value * kFeetPerMetre;
        miles = feet * kMilesPerFoot;
    }
}

std::string DistanceLine(const std::string& label, double value, int dataUnit)
{
    std::string line = Format("%s:  %.2f %s", label.c_str(), value, DataUnitName(dataUnit, true));
    if (dataUnit == 0) {
        double feet = 0.0, miles = 0.0;
        ConvertToFeetMiles(value, feet, miles, false);
        line += Format(", %.2f ft, %.5f mi", feet, miles);
    }
    return line;
}

std::vector<std::string> AreaLines(const std::string& label, double value, int dataUnit)
{
    std::vector<std::string> lines {Format("%s:  %.2f sq %s", label.c_str(), value, DataUnitName(dataUnit, true))};
    if (dataUnit == 0) {
        double feet = 0.0, miles = 0.0;
        ConvertToFeetMiles(value, feet, miles, true);
        // The label is followed by a colon and two spaces, hence 3: "Area" gives 7 spaces, which
        // puts the converted figures under the first value.
        const std::string indent(label.size() + 3, ' ');
        lines.push_back(Format("%s%.2f sq ft", indent.c_str(), feet));
        lines.push_back(Format("%s%.5f sq mi", indent.c_str(), miles));
    }
    return lines;
}
