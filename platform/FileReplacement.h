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
//
// A commit of more than one file writes a journal before its first rename
// (".<name>.commit~p<pid>-<random>.zt~", a copy in each folder of the group,
// synced to disk with the new files): each target with its temporary and its
// backup, and the identity (device and inode) of the new and of the old
// file. It is removed once every new file is in place, before the backups. A
// writer killed between two renames leaves a group of which some files are
// new and some old (a layer's .shp of one run beside its .shx and .dbf of
// the other); the next Add in any of the group's folders reads the journal
// and puts the whole group back to its old files, or, when the renames were
// all done or an old file can no longer be had, forward to its new ones, all
// complete before the first rename: never a mix. Leftovers of a writer without
// journal (a kill before the renames, or temporaries of older versions) are
// cleaned up as before.
//
// Recovery trusts a journal only as far as it must. It recovers only a
// journal of the program's own user (one file name, no link), and acts only
// on the files of the journal's own folder whose names are those of its
// group (the targets and their ".zt~" companions as this program names
// them), by name through the folder's descriptor, never through a symbolic
// link, checking before each step that the file is the one the journal
// names (device and inode). The group's files in its other folders are only
// looked at to decide, and are put back or forward by the copy of the
// journal in their own folder. A journal that names anything else (a path
// outside the group's folders, "..", a file of another name, a companion
// that is a link), that belongs to another user, that is no regular file
// (a link, a FIFO, a folder, a device), or that does not begin as a journal
// (it is read no further), is left with all its files, and the program says
// once (a warning) which journal it left and why. So is a journal whose
// recovery cannot be done: every file goes in place before anything is
// removed, a folder that took a file's name stops it before the first
// rename, and a step that fails stops it there, with every file the
// journal still needs. Leftovers of other users are left to them too.
#include <cstddef>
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

    // For tests of a kill inside a commit: called by Commit once the
    // group's journal is written, before each rename (renamed: the files
    // renamed so far, of count) and after the last one. Null: none.
    using CommitStepHook = void (*)(std::size_t renamed, std::size_t count);
    static void SetCommitStepHook(CommitStepHook hook);

private:
    friend class CHeldReplacements;
    // Moves every entry into other (a target other holds already gets the
    // new temporary; the older one is removed). This group is empty after.
    void MoveInto(CFileReplacement& other);

    struct Entry {
        std::string target;
        std::string temporary;
    };
    std::vector<Entry> m_entries;
    bool m_sync = true;
};

// The replacements of a run held back until the run ends. While an object of
// this class holds a thread's replacements (Hold), a Commit of any other group
// on that thread hands its files over instead of renaming them: they stay
// under their temporary names, and the old files stay as they were. The run
// then puts every held file in place at once (Commit, all or none) when it
// ended without failure, or removes them (Discard; also on destruction), so
// that a run that fails replaces nothing. Committing a file held already
// replaces the held one. The thread's readers see the held files: a
// CBinaryFile opened for reading opens CurrentFileOf(target), so a run reads
// back what it wrote.
class CHeldReplacements {
public:
    CHeldReplacements() = default;
    // Discards what is still held; stops holding if it holds this thread's.
    ~CHeldReplacements();
    CHeldReplacements(const CHeldReplacements&) = delete;
    CHeldReplacements& operator=(const CHeldReplacements&) = delete;

    // From now on the calling thread's commits are held here (in place of
    // any other holder's).
    void Hold();
    // The calling thread's commits are no longer held (when they were held
    // here); what is held stays held.
    void StopHolding();
    // Whether this object holds the calling thread's commits.
    bool IsHolding() const;
    // Puts the held files in place (CFileReplacement::Commit: all or none;
    // CFileException names the file and the reason). Nothing is held after.
    void Commit();
    // Removes the held files; the old ones stay. Nothing is held or asked
    // for after.
    void Discard();
    bool IsEmpty() const { return m_group.IsEmpty(); }
    // The held file of a target (empty when none is held).
    std::string HeldFileOf(const std::string& target) const { return m_group.TemporaryOf(target); }
    // The targets held, in the order they were first asked for.
    std::vector<std::string> HeldTargets() const;

    // A file the run asked for that is not held: a writer of the thread
    // started it (CFileReplacement::Add) and failed or gave it up, or noted
    // it with NoteNotWritten, and no later writer put it among the held.
    struct Missing {
        std::string target;
        std::string reason; // empty: told where it failed
    };
    std::vector<Missing> NotWritten() const;
    // Notes for the calling thread's holder (if any) that a file it asked
    // for is not written, and why (a chosen output that cannot be made).
    static void NoteNotWritten(const std::string& target, const std::string& reason = std::string());

    // The file that holds target's content for the calling thread: the held
    // new file when the thread's holder holds one, else target itself.
    static std::string CurrentFileOf(const std::string& target);

    // While one lives, the calling thread's commits are not held (a file the
    // user saves from a finished run's page goes in place at once).
    class Unheld {
    public:
        Unheld();
        ~Unheld();
        Unheld(const Unheld&) = delete;
        Unheld& operator=(const Unheld&) = delete;

    private:
        CHeldReplacements* m_holder;
    };

private:
    friend class CFileReplacement;
    void Ask(const std::string& target, const std::string& reason);
    CFileReplacement m_group;
    std::vector<Missing> m_asked; // every target asked for while holding
};

// Writes the bytes to the file through a one-file replacement. Throws
// CFileException (file and reason) on failure; the old file is then unchanged.
// sync: as SetSyncToDisk.
void ReplaceFileContent(const std::string& path, const std::string& bytes, bool sync = true);
