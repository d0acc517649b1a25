#pragma once
// The output folders a run found missing. Every routine of the run notes
// there the folders it could not write into (its report says so file by
// file); once the last routine of the run has computed, the user is told once
// which folders do not exist and which routines could not write there,
// instead of a message box per file.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CMissingOutputFolders {
public:
    // The run started the routine (in the run's start order): the message
    // names folders and routines in that order, whichever thread came first.
    void NoteStarted(const std::string& routine);
    // A routine could not write into the folder.
    void Add(const std::string& folder, const std::string& routine);
    // The number of routines the run started (known once they have started).
    void SetRoutineCount(int count);
    // A routine has computed. The last one (once the count is known) tells
    // the user.
    void RoutineDone();
    // The message naming the folders and their routines (empty: none).
    std::string Message() const;

private:
    void TellWhenDone(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    // The rank of a routine in the start order (one not noted goes last).
    std::size_t Rank(const std::string& routine) const;

    std::vector<std::string> m_started;
    std::vector<std::pair<std::string, std::vector<std::string>>> m_folders;
    int m_count = -1;
    int m_done = 0;
    bool m_told = false;
};

// The report line of a file not written into a missing folder.
std::string MissingFolderLine(const std::string& file);
