#pragma once
// Temporary files handed out to the program: each name is a file made with
// mkstemp (so no two callers get the same name), remembered, and deleted when
// DeleteAll runs (the application does so when it ends; also at process exit).
#include <mutex>
#include <string>
#include <vector>

class CTemporaryFiles {
public:
    static CTemporaryFiles& Instance();

    // A new, empty file in the temporary folder; the name ends with the extension
    // (which may be empty or start with a dot). Throws CFileException on failure.
    std::string NewFileName(const std::string& prefix = "zentrafel", const std::string& extension = ".tmp");
    // Deletes every file handed out so far (files already gone are skipped).
    void DeleteAll();
    std::vector<std::string> Names() const;

    ~CTemporaryFiles();

private:
    CTemporaryFiles() = default;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_names;
};
