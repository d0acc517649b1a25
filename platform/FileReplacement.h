#pragma once
// Replacing files only once their new content is complete.
//
// A writer asks for a temporary name beside each file it will replace (same
// folder, so the rename that follows never copies), writes and closes the
// temporary files, and then commits: every temporary is renamed over its
// file. Until the commit the old files are untouched, so a failure or a kill
// half-way through leaves them byte for byte as they were. The commit replaces
// the files of a group all or none: when one rename fails, the files already
// replaced get their old content back. Temporaries not committed are removed
// (by Abandon, or when the object is destroyed).
//
// Temporary names are hidden and recognisable, and carry the writer's process
// id: ".<name>.p<pid>-<random>.zt~" (a kept old file during a commit:
// ".<name>.old.p<pid>-<random>.zt~"). A writer killed before it could remove
// its temporaries leaves them behind; the next Add in that folder removes the
// temporaries of processes that no longer run (an old file kept under its
// backup name whose own name is gone gets its name back). A file
// that cannot be replaced (a folder of that name, a file the user may not
// write) is refused when it is added, before anything is written.
#include <string>
#include <vector>

class CFileReplacement {
public:
    CFileReplacement() = default;
    ~CFileReplacement();
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;
    CFileReplacement(CFileReplacement&& other) noexcept;
    CFileReplacement& operator=(CFileReplacement&& other) noexcept;

    // Makes an empty temporary file beside target and returns its name. A
    // target already in the group gives its temporary again. Throws
    // CFileException naming the target and the reason when it cannot be
    // replaced or no temporary can be made there.
    std::string Add(const std::string& target);
    // Renames every temporary over its target (the files' data are synced to
    // disk first). All or none: on failure the targets keep their old
    // content, the temporaries are removed and CFileException names the file
    // and the reason. The group is empty afterwards either way.
    void Commit();
    // Whether Commit first syncs the new files' data to disk (the default).
    void SetSyncToDisk(bool sync) { m_sync = sync; }
    // Removes the temporaries; the targets stay as they are.
    void Abandon();

    bool IsEmpty() const { return m_entries.empty(); }
    // The temporary of a target in the group (empty when it is none).
    std::string TemporaryOf(const std::string& target) const;

    // Whether a name is one of our temporaries (".<name>.<random>.zt~").
    static bool IsTemporaryName(const std::string& path);
    // Removes the temporaries left in target's folder by writers that no
    // longer run (see above); returns how many were removed or restored.
    static int RemoveOrphanedTemporaries(const std::string& target);
    // A fresh temporary name beside target for a writer that renames its
    // file into place itself (the file is not made); the orphaned
    // temporaries of the folder are removed first.
    static std::string TemporaryName(const std::string& target);

private:
    struct Entry {
        std::string target;
        std::string temporary;
    };
    std::vector<Entry> m_entries;
    bool m_sync = true;
};

// Writes the bytes to the file through a one-file replacement. Throws
// CFileException (file and reason) on failure; the old file is then unchanged.
// sync: as SetSyncToDisk.
void ReplaceFileContent(const std::string& path, const std::string& bytes, bool sync = true);
