/*
 * Collects missing folders from several routine threads and warns the user once, when the last
 * routine is done. NoteStarted fixes the order of the message, Add records folder and routine
 * pairs, and SetRoutineCount and RoutineDone both check whether the run is complete. The public
 * methods take the one mutex that guards all this state; Rank and TellWhenDone rely on the caller
 * holding it.
 */
#include "app/calc/MissingFolders.h"

#include <algorithm>

#include "platform/HostServices.h"

void CMissingOutputFolders::NoteStarted(const std::string& routine)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_started.push_back(routine);
}

std::size_t CMissingOutputFolders::Rank(const std::string& routine) const
{
    // A routine that was not noted gets the list's size, one past the last rank, and so sorts
    // last. Taking the mutex here would lock it twice, since Message already holds it.
    return static_cast<std::size_t>(std::find(m_started.begin(), m_started.end(), routine) - m_started.begin());
}

void CMissingOutputFolders::Add(const std::string& folder, const std::string& routine)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto entry = std::find_if(m_folders.begin(), m_folders.end(), [&](const auto& f) { return f.first == folder; });
    if (entry == m_folders.end())
        entry = m_folders.insert(m_folders.end(), {folder, {}});
    // A routine that misses the folder for several files is listed under it once.
    if (std::find(entry->second.begin(), entry->second.end(), routine) == entry->second.end())
        entry->second.push_back(routine);
}

void CMissingOutputFolders::SetRoutineCount(int count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_count = count;
    // Routines may finish before the count is known. If all 3 are done by then, no RoutineDone is
    // left to tell the user, so this call does.
    TellWhenDone(lock);
}

void CMissingOutputFolders::RoutineDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_done;
    TellWhenDone(lock);
}

void CMissingOutputFolders::TellWhenDone(std::unique_lock<std::mutex>& lock)
{
    if (m_told || m_count < 0 || m_done < m_count || m_folders.empty())
        return;
    // Set while the lock is still held, so no second thread can pass the test above. The lock is
    // then released because Message takes the same mutex, which is not recursive.
    m_told = true;
    lock.unlock();
    // Posted: the routine's thread does not wait for the answer.
    GetHostServices().Warning(Message());
}

std::string CMissingOutputFolders::Message() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_folders.empty())
        return std::string();
    // The start order, not the order the routines' threads came in.
    auto folders = m_folders;
    // Routines are sorted before folders, because a folder ranks by its first routine. With A, B,
    // C started, X noted by C and Y by B then A, the message gives Y (A, B), then X (C). Add never
    // leaves a folder without a routine, so front() has one to return.
    for (auto& entry : folders)
        std::stable_sort(entry.second.begin(), entry.second.end(),
            [this](const std::string& a, const std::string& b) { return Rank(a) < Rank(b); });
    std::stable_sort(folders.begin(), folders.end(),
        [this](const auto& a, const auto& b) { return Rank(a.second.front()) < Rank(b.second.front()); });
    std::string text = m_folders.size() == 1 ? "An output folder does not exist; nothing was written into it:"
                                             : "Output folders do not exist; nothing was written into them:";
    for (const auto& [folder, routines] : folders) {
        text += "\n" + folder + " (";
        for (std::size_t i = 0; i < routines.size(); ++i)
            text += (i ? ", " : "") + routines[i];
        text += ")";
    }
    text += "\nMake the folders or choose others, then compute again.";
    return text;
}

std::string MissingFolderLine(const std::string& file)
{
    return "    " + file + " was not written: the folder does not exist.";
}
