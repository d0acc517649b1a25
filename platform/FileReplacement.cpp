#include "platform/FileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/HostServices.h"

namespace {
constexpr const char* kSuffix = ".zt~";

void SplitName(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomTag()
{
    static std::atomic<unsigned> counter {0};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
        ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1));
    std::string tag(8, 'x');
    for (char& c : tag)
        c = kLetters[engine() % (sizeof kLetters - 1)];
    return tag;
}

// A new, empty file beside the target; its name is returned in name.
int MakeBeside(const std::string& target, const char* role, std::string& name)
{
    std::string folder, base;
    SplitName(target, folder, base);
    const std::string owner = "p" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "." + base + "." + role + owner + RandomTag() + kSuffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The parts of a temporary's name (".<name>.[old.]p<pid>-<random>.zt~"):
// the writer's process id and the target's name; false for any other name.
bool ParseTemporaryName(const std::string& name, long& pid, std::string& target, bool& backup)
{
    const std::size_t suffix = std::char_traits<char>::length(kSuffix);
    if (name.size() <= suffix + 1 || name[0] != '.' || name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return false;
    const std::string stem = name.substr(1, name.size() - suffix - 1); // "<name>.[old.]p<pid>-<random>"
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string tag = stem.substr(dot + 1);
    const std::size_t dash = tag.find('-');
    if (tag.size() < 3 || tag[0] != 'p' || dash == std::string::npos || dash < 2 || dash > 11)
        return false;
    pid = 0;
    for (std::size_t i = 1; i < dash; ++i) {
        if (tag[i] < '0' || tag[i] > '9')
            return false;
        pid = pid * 10 + (tag[i] - '0');
    }
    target = stem.substr(0, dot);
    backup = target.size() > 4 && target.compare(target.size() - 4, 4, ".old") == 0;
    if (backup)
        target.resize(target.size() - 4);
    return pid > 0 && !target.empty();
}

bool ProcessRuns(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

void SyncFolder(const std::string& target)
{
    std::string folder, base;
    SplitName(target, folder, base);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // the renames reach the disk; a folder that cannot be synced is no failure
        ::close(fd);
    }
}

// ---------------------------------------------------------------------------
// The journal of a commit: fields separated by NUL bytes (no path holds one),
//   "zentrafel commit 1", the number of copies, each copy's path, the number
//   of entries, for each: target, temporary, new device, new inode, backup
//   (empty: no old file), old device, old inode; then "end".
// Paths are absolute, so that a process in another working folder can read
// it. Written whole before the first rename: a journal without its end was
// cut short by a kill before any file was renamed.

constexpr const char* kJournalRole = "commit~";
constexpr const char* kJournalHeader = "zentrafel commit 1";
constexpr const char* kJournalEnd = "end";
constexpr std::size_t kMaxJournalSize = std::size_t(64) << 20;

std::atomic<CFileReplacement::CommitStepHook> g_commitStepHook {nullptr};

void CommitStep(std::size_t renamed, std::size_t count)
{
    if (const CFileReplacement::CommitStepHook hook = g_commitStepHook.load())
        hook(renamed, count);
}

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool Is(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }
};

// The identity of the file at path (false when there is none).
bool IdOf(const std::string& path, FileId& id)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Whether the file at path is the one with the id.
bool IsFile(const std::string& path, const FileId& id)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && id.Is(st);
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer))
        return path;
    return std::string(buffer) + "/" + path;
}

struct JournalEntry {
    std::string target, temporary, backup; // backup empty: there was no old file
    FileId fresh, old;
};

struct Journal {
    std::vector<std::string> copies;
    std::vector<JournalEntry> entries;
};

std::string JournalText(const Journal& journal)
{
    std::string text;
    auto field = [&text](const std::string& value) {
        text += value;
        text += '\0';
    };
    field(kJournalHeader);
    field(std::to_string(journal.copies.size()));
    for (const std::string& copy : journal.copies)
        field(copy);
    field(std::to_string(journal.entries.size()));
    for (const JournalEntry& e : journal.entries) {
        field(e.target);
        field(e.temporary);
        field(std::to_string(e.fresh.device));
        field(std::to_string(e.fresh.inode));
        field(e.backup);
        field(std::to_string(e.old.device));
        field(std::to_string(e.old.inode));
    }
    field(kJournalEnd);
    return text;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the name is a journal's (".<name>.commit~p<pid>-<random>.zt~"),
// with the writer's process id.
bool ParseJournalName(const std::string& name, long& pid)
{
    const std::size_t suffix = std::char_traits<char>::length(kSuffix);
    if (name.size() <= suffix + 1 || name[0] != '.' || name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - suffix);
    const std::size_t dot = stem.rfind('.');
    const std::string role = std::string(kJournalRole) + "p";
    if (dot == std::string::npos || stem.compare(dot + 1, role.size(), role) != 0)
        return false;
    const std::size_t digits = dot + 1 + role.size();
    const std::size_t dash = stem.find('-', digits);
    if (dash == std::string::npos || dash == digits || dash - digits > 10)
        return false;
    pid = 0;
    for (std::size_t i = digits; i < dash; ++i) {
        if (stem[i] < '0' || stem[i] > '9')
            return false;
        pid = pid * 10 + (stem[i] - '0');
    }
    return pid > 0;
}

enum class Recovery { Done, Kept };

// The folder part of a journal's path (up to its last '/') and the name.
void SplitJournalPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether name is a companion of the target's (its temporary, or its backup
// when backup is set) as this program names them.
bool IsCompanionOf(const std::string& name, const std::string& target, bool backup)
{
    long pid = 0;
    std::string original;
    bool isBackup = false;
    return ParseTemporaryName(name, pid, original, isBackup) && original == target && isBackup == backup;
}

// A journal's entry as recovery acts on it: the names of its files (no '/')
// and whether they lie in the journal's own folder; the paths of an entry of
// another folder of the group are only looked at.
struct CheckedEntry {
    bool own = false;
    std::string path; // the target's path, as the journal gives it
    std::string target, temporary, backup; // names in the own folder, else paths
    bool hadOld = false; // backup empty: there was no old file
    FileId fresh, old;
};

// The folders of a journal's group: those that hold a copy of it, and its
// own among them.
struct JournalFolders {
    std::string own;
    bool found = false;
    std::set<std::string> all;
};

// Checks one of the copies a journal names (name: the journal's own name):
// an absolute path with a journal's name. Empty when it is; else why the
// journal is left.
std::string CheckCopy(const std::string& copy, const std::string& name, JournalFolders& folders)
{
    std::string folder, base;
    SplitJournalPath(copy, folder, base);
    long pid = 0;
    if (folder.empty() || copy[0] != '/' || !ParseJournalName(base, pid))
        return "it names a journal copy that is none: \"" + copy + "\"";
    if (base == name && !folders.found) {
        folders.own = folder;
        folders.found = true;
    }
    folders.all.insert(folder);
    return {};
}

// Checks that an entry names nothing but its group's files: the target with
// its temporary and backup in one folder, a folder that holds a copy of the
// journal, under names of the group. Empty when it does; else why the
// journal is left.
std::string CheckEntry(const JournalEntry& e, const JournalFolders& folders, CheckedEntry& c)
{
    std::string folder, target, temporaryFolder, temporary, backupFolder, backup;
    SplitJournalPath(e.target, folder, target);
    SplitJournalPath(e.temporary, temporaryFolder, temporary);
    if (!e.backup.empty())
        SplitJournalPath(e.backup, backupFolder, backup);
    if (folders.all.count(folder) == 0)
        return "it names a file outside the folders of its group: \"" + e.target + "\"";
    if (target.empty() || target == "." || target == ".." || CFileReplacement::IsTemporaryName(target))
        return "it names a file that is none of its group's: \"" + e.target + "\"";
    if (temporaryFolder != folder || !IsCompanionOf(temporary, target, false))
        return "it names a file that is none of its group's: \"" + e.temporary + "\"";
    if (!e.backup.empty() && (backupFolder != folder || !IsCompanionOf(backup, target, true)))
        return "it names a file that is none of its group's: \"" + e.backup + "\"";
    c.own = folder == folders.own;
    c.path = e.target;
    c.target = c.own ? target : e.target;
    c.temporary = c.own ? temporary : e.temporary;
    c.backup = c.own ? backup : e.backup;
    c.hadOld = !e.backup.empty();
    c.fresh = e.fresh;
    c.old = e.old;
    return {};
}

// A number of a journal: decimal digits that fit.
bool ParseJournalNumber(const std::string& digits, unsigned long long& value)
{
    if (digits.empty() || digits.size() > 20)
        return false;
    value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return false;
        const unsigned long long tenfold = value * 10;
        if (value > ~0ULL / 10 || tenfold > ~0ULL - static_cast<unsigned>(digit - '0'))
            return false;
        value = tenfold + static_cast<unsigned>(digit - '0');
    }
    return true;
}

enum class JournalRead { Whole, CutShort, Wrong };

// Reads a journal's text (name: the journal's own name in its folder) field
// by field, each checked as it comes, so that a file of anything else is
// refused at its first wrong field: Whole, with the group's entries; CutShort
// when the text is the beginning of a journal (a kill before the first
// rename); Wrong, with why it is left.
JournalRead ReadJournal(
    const std::string& text, const std::string& name, std::vector<CheckedEntry>& entries, std::string& why)
{
    std::size_t at = 0;
    // A field is whole once its NUL byte is there.
    auto next = [&](std::string& value) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            return false;
        value.assign(text, at, end - at);
        at = end + 1;
        return true;
    };
    const std::string unreadable = "it is no commit journal as this program writes them";
    std::string field;
    bool wrong = false;
    auto number = [&](unsigned long long& value) {
        if (!next(field))
            return false;
        wrong = !ParseJournalNumber(field, value);
        return !wrong;
    };
    auto outcome = [&] {
        if (!wrong)
            return JournalRead::CutShort;
        if (why.empty())
            why = unreadable;
        return JournalRead::Wrong;
    };
    if (!next(field))
        return JournalRead::CutShort;
    if (field != kJournalHeader) {
        why = "it does not begin as a commit journal does";
        return JournalRead::Wrong;
    }
    unsigned long long count = 0;
    if (!number(count))
        return outcome();
    JournalFolders folders;
    for (unsigned long long i = 0; i < count; ++i) {
        if (!next(field))
            return JournalRead::CutShort;
        why = CheckCopy(field, name, folders);
        if (!why.empty())
            return JournalRead::Wrong;
    }
    if (!folders.found) {
        why = "it is not among the copies it names";
        return JournalRead::Wrong;
    }
    if (!number(count))
        return outcome();
    JournalEntry e;
    for (unsigned long long i = 0; i < count; ++i) {
        unsigned long long fd = 0, fi = 0, od = 0, oi = 0;
        if (!next(e.target) || !next(e.temporary) || !number(fd) || !number(fi) || !next(e.backup) || !number(od)
            || !number(oi))
            return outcome();
        e.fresh = {static_cast<dev_t>(fd), static_cast<ino_t>(fi)};
        e.old = {static_cast<dev_t>(od), static_cast<ino_t>(oi)};
        CheckedEntry c;
        why = CheckEntry(e, folders, c);
        if (!why.empty())
            return JournalRead::Wrong;
        entries.push_back(std::move(c));
    }
    if (!next(field))
        return JournalRead::CutShort;
    if (field != kJournalEnd || at != text.size()) {
        why = unreadable;
        return JournalRead::Wrong;
    }
    return JournalRead::Whole;
}

// Whether the file of the name in the folder (never through a symbolic
// link) is the one with the id.
bool IsFileAt(int folder, const std::string& name, const FileId& id)
{
    struct stat st { };
    return !name.empty() && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && id.Is(st);
}

// Says once for each journal (by its file) that recovery left it, and why.
void SayJournalLeft(const std::string& path, const struct stat& st, const std::string& why)
{
    // A file by its path and identity (an inode of a removed journal may
    // come back for another).
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const std::string key = path + '\0' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':'
            + std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
        if (!said.insert(key).second)
            return;
    }
    GetHostServices().Warning(
        "The commit journal " + path + " was left as it is, with the files it names: " + why + ".");
}

// Why a file under a journal's name is none to recover (empty: it is one):
// only a regular file of the program's own user is.
std::string UnfitJournal(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (S_ISFIFO(st.st_mode))
        return "it is a FIFO";
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "it is a device";
    if (S_ISSOCK(st.st_mode))
        return "it is a socket";
    if (!S_ISREG(st.st_mode))
        return "it is no regular file";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return {};
}

// Reads up to size bytes more of the file into text (fewer at its end);
// false (errno set) when a read fails.
bool ReadMore(int fd, std::size_t size, std::string& text)
{
    char buffer[65536];
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, std::min(size, sizeof buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Takes the group of a journal whose writer is gone back to its old files,
// or forward to its new ones, as a whole; then removes its own files. Only
// a journal of the program's own user is recovered, and only the files of
// its own folder, by name through the folder, never through a symbolic
// link; each step checks first that the file is the one the journal names
// (device and inode). The files of the group in another folder are looked
// at to decide, and are recovered by that folder's copy of the journal.
// Every file goes in place before anything is removed; a step that fails
// stops the recovery there, and the journal stays with every file it still
// needs. A journal that names anything else, is no regular file of the
// user's, or cannot be recovered, is left with all its files (and said
// once). Kept: the journal is another process's to recover just now, or it
// was left.
Recovery RecoverJournal(int folder, const std::string& path, const std::string& name, int& count)
{
    struct stat st { };
    int fd = -1;
    auto leave = [&](const std::string& why) {
        SayJournalLeft(path, st, why);
        if (fd >= 0)
            ::close(fd);
        return Recovery::Kept;
    };
    auto failure = [](const std::string& what) { return what + " (" + std::strerror(errno) + ")"; };
    // Looked at before it is opened: a FIFO or a device under the name is
    // never opened.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Recovery::Done : leave(failure("it cannot be looked at"));
    std::string why = UnfitJournal(st);
    if (!why.empty())
        return leave(why);
    fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Recovery::Done : leave(failure("it cannot be opened"));
    if (::fstat(fd, &st) != 0)
        return leave(failure("it cannot be looked at"));
    why = UnfitJournal(st); // what was opened (a file may have taken the name since)
    if (!why.empty())
        return leave(why);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return leave(failure("it cannot be locked"));
        ::close(fd); // another process recovers it just now
        return Recovery::Kept;
    }
    if (::fstat(fd, &st) != 0)
        return leave(failure("it cannot be looked at"));
    if (st.st_nlink == 0) { // recovered by another process meanwhile
        ::close(fd);
        return Recovery::Done;
    }
    if (st.st_nlink > 1)
        return leave("it has more than one name");
    // The journal's file is the one its name gives (nothing took the name since).
    auto isJournal = [&] {
        struct stat now { };
        return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
            && now.st_ino == st.st_ino;
    };
    // Its first bytes say whether it is a journal at all: anything else is
    // read no further.
    const std::string header = std::string(kJournalHeader) + '\0';
    std::string text;
    if (!ReadMore(fd, header.size(), text))
        return leave(failure("it cannot be read"));
    if (header.compare(0, text.size(), text) != 0)
        return leave("it does not begin as a commit journal does");
    if (text.size() == header.size()) {
        if (static_cast<unsigned long long>(st.st_size) > kMaxJournalSize)
            return leave("it cannot be read whole");
        if (!ReadMore(fd, kMaxJournalSize + 1 - text.size(), text))
            return leave(failure("it cannot be read"));
        if (text.size() > kMaxJournalSize)
            return leave("it cannot be read whole");
    }
    std::vector<CheckedEntry> entries;
    switch (ReadJournal(text, name, entries, why)) {
    case JournalRead::Wrong:
        return leave(why);
    case JournalRead::CutShort:
        // Cut short: no file of the group was renamed yet; its temporaries and
        // backups go as any others of a writer that is gone.
        if (isJournal())
            count += ::unlinkat(folder, name.c_str(), 0) == 0;
        ::close(fd);
        return Recovery::Done;
    case JournalRead::Whole:
        break;
    }
    struct State {
        bool isNew, isOld, temporaryThere, backupThere;
    };
    auto is = [folder](const CheckedEntry& c, const std::string& file, const FileId& id) {
        return c.own ? IsFileAt(folder, file, id) : IsFile(file, id);
    };
    std::vector<State> states;
    bool allNew = true, canGoBack = true, canGoForward = true;
    for (const CheckedEntry& c : entries) {
        State s {is(c, c.target, c.fresh), c.hadOld && is(c, c.target, c.old), is(c, c.temporary, c.fresh),
            c.hadOld && is(c, c.backup, c.old)};
        states.push_back(s);
        // A file of another folder that is neither of the group's old nor
        // of its new files was settled there (and written anew since).
        if (!c.own && !s.isNew && !s.isOld && !s.temporaryThere && !s.backupThere)
            continue;
        allNew = allNew && s.isNew;
        canGoBack = canGoBack && (!c.hadOld || s.isOld || s.backupThere);
        canGoForward = canGoForward && (s.isNew || s.temporaryThere);
    }
    const bool back = !allNew && canGoBack;
    if (!back && !canGoForward)
        return leave("its files are neither all old nor all new to be had");
    // The files of the folder to rename into place: the backups going back,
    // the new files going forward.
    std::vector<std::size_t> renames;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].own && (back ? entries[i].hadOld && !states[i].isOld : !states[i].isNew))
            renames.push_back(i);
    // A folder that took a file's name since refuses the rename: the group
    // is left as it is.
    for (const std::size_t i : renames) {
        struct stat there { };
        if (::fstatat(folder, entries[i].target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(there.st_mode))
            return leave("a folder has taken the name of its file \"" + entries[i].path + "\"");
    }
    const std::string journalFolder = path.substr(0, path.rfind('/') + 1);
    auto stopped = [&](const std::string& why) {
        ::fsync(folder);
        return leave(why);
    };
    for (const std::size_t i : renames) {
        const CheckedEntry& c = entries[i];
        const std::string& from = back ? c.backup : c.temporary;
        if (!IsFileAt(folder, from, back ? c.old : c.fresh))
            return stopped("\"" + journalFolder + from + "\" changed while the journal was recovered");
        if (::renameat(folder, from.c_str(), folder, c.target.c_str()) != 0)
            return stopped(failure(std::string(back ? "the old content of \"" : "the new content of \"") + c.path
                + (back ? "\" could not be put back" : "\" could not be put in place")));
        ++count;
    }
    // Every file is in place: what is no longer needed goes.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CheckedEntry& c = entries[i];
        const State& s = states[i];
        if (!c.own)
            continue;
        std::vector<std::pair<const std::string*, const FileId*>> gone;
        if (back && !c.hadOld && s.isNew)
            gone.emplace_back(&c.target, &c.fresh); // a new file where there was none
        if (back && s.temporaryThere)
            gone.emplace_back(&c.temporary, &c.fresh);
        if (c.hadOld)
            gone.emplace_back(&c.backup, &c.old);
        for (const auto& [file, id] : gone) {
            if (!IsFileAt(folder, *file, *id))
                continue;
            if (::unlinkat(folder, file->c_str(), 0) != 0)
                return stopped(failure("\"" + journalFolder + *file + "\" could not be removed"));
            ++count;
        }
    }
    ::fsync(folder);
    if (isJournal())
        count += ::unlinkat(folder, name.c_str(), 0) == 0;
    ::close(fd);
    return Recovery::Done;
}
} // namespace

namespace {
// The holder of the calling thread's commits, if any.
thread_local CHeldReplacements* t_holder = nullptr;
} // namespace

CFileReplacement::~CFileReplacement()
{
    Abandon();
}

CFileReplacement::CFileReplacement(CFileReplacement&& other) noexcept
    : m_entries(std::move(other.m_entries)), m_sync(other.m_sync)
{
    other.m_entries.clear();
}

CFileReplacement& CFileReplacement::operator=(CFileReplacement&& other) noexcept
{
    if (this != &other) {
        Abandon();
        m_entries = std::move(other.m_entries);
        other.m_entries.clear();
    }
    return *this;
}

std::string CFileReplacement::Add(const std::string& target)
{
    for (const Entry& entry : m_entries)
        if (entry.target == target)
            return entry.temporary;
    // The run that holds this thread's files learns what it asked for.
    if (t_holder && this != &t_holder->m_group)
        t_holder->Ask(target, std::string());
    struct stat st { };
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw CFileException(target, EISDIR, "Unable to replace the file");
        if (!S_ISREG(st.st_mode))
            throw CFileException(target, EINVAL, "Unable to replace the file: it is no regular file");
        // A file the user may not write is not replaced behind his back.
        if (::access(target.c_str(), W_OK) != 0)
            throw CFileException(target, errno, "Unable to replace the file");
        // Nor is one that a writer of ours holds (CBinaryFile's shareDenyWrite).
        const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (held >= 0) {
            const bool busy = ::flock(held, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(held);
            if (busy)
                throw CFileException(target, EBUSY, "The file is open in another application");
        }
    }
    RemoveOrphanedTemporaries(target);
    std::string temporary;
    const int fd = MakeBeside(target, "", temporary);
    if (fd < 0) {
        const int reason = errno;
        std::string folder, name;
        SplitName(target, folder, name);
        struct stat folderStat { };
        if (reason == ENOENT && ::stat(folder.empty() ? "." : folder.c_str(), &folderStat) != 0) {
            // Said once for the run by the routine's handler (when there is one).
            NoteMissingOutputFolder(target);
            throw CFileException(target, ENOENT, "Unable to create the file, the folder does not exist");
        }
        throw CFileException(target, reason, "Unable to create the file");
    }
    // The new file keeps the old one's permissions; a new file gets the usual ones.
    if (st.st_mode != 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    m_entries.push_back({target, temporary});
    return temporary;
}

std::string CFileReplacement::TemporaryOf(const std::string& target) const
{
    for (const Entry& entry : m_entries)
        if (entry.target == target)
            return entry.temporary;
    return std::string();
}

void CFileReplacement::Abandon()
{
    for (const Entry& entry : m_entries)
        ::unlink(entry.temporary.c_str());
    m_entries.clear();
}

bool CFileReplacement::IsTemporaryName(const std::string& path)
{
    std::string folder, name;
    SplitName(path, folder, name);
    const std::size_t suffix = std::char_traits<char>::length(kSuffix);
    return name.size() > suffix + 1 && name[0] == '.' && name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

int CFileReplacement::RemoveOrphanedTemporaries(const std::string& target)
{
    std::string folder, base;
    SplitName(target, folder, base);
    const long self = static_cast<long>(::getpid());
    auto names = [&folder] {
        std::vector<std::string> found;
        if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                found.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        return found;
    };
    int removed = 0;
    // First the journals of commits whose writer is gone: each group goes
    // back or forward as a whole. The files of a writer whose journal stays
    // are left alone.
    std::vector<long> kept;
    int folderFd = -1;
    for (const std::string& name : names()) {
        long pid = 0;
        if (!ParseJournalName(name, pid) || pid == self || ProcessRuns(pid))
            continue;
        if (folderFd < 0)
            folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0 || RecoverJournal(folderFd, AbsolutePath(folder + name), name, removed) == Recovery::Kept)
            kept.push_back(pid);
    }
    if (folderFd >= 0)
        ::close(folderFd);
    for (const std::string& name : names()) {
        long pid = 0;
        std::string original;
        bool backup = false;
        if (!ParseTemporaryName(name, pid, original, backup) || pid == self || ProcessRuns(pid)
            || std::find(kept.begin(), kept.end(), pid) != kept.end())
            continue;
        const std::string path = folder + name;
        struct stat st { };
        // Another user's leftovers are his own to clean up.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // A writer killed before its commit's first rename may have left the
        // only copy of an old file under its backup name (renamed away where
        // no hard link could be made): it gets its name back.
        if (backup) {
            const std::string restored = folder + original;
            struct stat present { };
            if (::lstat(restored.c_str(), &present) != 0 && errno == ENOENT) {
                if (::rename(path.c_str(), restored.c_str()) == 0)
                    ++removed;
                continue;
            }
        }
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::string CFileReplacement::TemporaryName(const std::string& target)
{
    RemoveOrphanedTemporaries(target);
    std::string folder, base;
    SplitName(target, folder, base);
    return folder + "." + base + ".p" + std::to_string(::getpid()) + "-" + RandomTag() + kSuffix;
}

void CFileReplacement::SetCommitStepHook(CommitStepHook hook)
{
    g_commitStepHook.store(hook);
}

void CFileReplacement::MoveInto(CFileReplacement& other)
{
    for (Entry& entry : m_entries) {
        auto held = std::find_if(other.m_entries.begin(), other.m_entries.end(),
            [&entry](const Entry& e) { return e.target == entry.target; });
        if (held == other.m_entries.end()) {
            other.m_entries.push_back(std::move(entry));
        } else if (held->temporary != entry.temporary) {
            ::unlink(held->temporary.c_str());
            held->temporary = std::move(entry.temporary);
        }
    }
    m_entries.clear();
}

void CFileReplacement::Commit()
{
    if (t_holder && this != &t_holder->m_group) {
        MoveInto(t_holder->m_group);
        return;
    }
    std::vector<Entry> entries;
    entries.swap(m_entries);
    auto removeTemporaries = [&entries] {
        for (const Entry& entry : entries)
            ::unlink(entry.temporary.c_str());
    };
    for (const Entry& entry : entries) {
        if (m_sync && !SyncFile(entry.temporary)) {
            const int error = errno;
            removeTemporaries();
            throw CFileException(entry.target, error, "Unable to write the file");
        }
    }

    // Keep the old files under a second name (a hard link, so the file name
    // never goes missing) until every new file is in place.
    struct Backup {
        std::string name; // empty: there was no old file
        bool moved = false; // the old file was renamed away (no hard links here)
        FileId old; // the old file
    };
    std::vector<Backup> backups(entries.size());
    std::size_t done = 0; // entries renamed into place
    int error = 0;
    const std::string* failed = nullptr;
    std::vector<std::string> journals;
    auto removeJournals = [&journals] {
        for (const std::string& journal : journals)
            ::unlink(journal.c_str());
        journals.clear();
    };
    auto rollBack = [&] {
        for (std::size_t i = entries.size(); i-- > 0;) {
            const Backup& backup = backups[i];
            if (i < done || backup.moved) {
                if (!backup.name.empty())
                    ::rename(backup.name.c_str(), entries[i].target.c_str());
                else if (i < done)
                    ::unlink(entries[i].target.c_str());
            } else if (!backup.name.empty()) {
                ::unlink(backup.name.c_str());
            }
        }
        removeTemporaries();
        removeJournals();
    };
    for (std::size_t i = 0; i < entries.size() && !failed; ++i) {
        struct stat st { };
        // A name taken by a folder since Add is left to the rename, which
        // refuses it (and so undoes the group).
        if (::lstat(entries[i].target.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        std::string name;
        const int fd = MakeBeside(entries[i].target, "old.", name);
        if (fd < 0) {
            error = errno;
            failed = &entries[i].target;
            break;
        }
        ::close(fd);
        ::unlink(name.c_str());
        backups[i].old = {st.st_dev, st.st_ino};
        if (::link(entries[i].target.c_str(), name.c_str()) == 0) {
            backups[i].name = name;
        } else if (::rename(entries[i].target.c_str(), name.c_str()) == 0) {
            backups[i].name = name;
            backups[i].moved = true;
        } else {
            error = errno;
            failed = &entries[i].target;
        }
    }
    // A group of files is replaced as a whole even when the writer is
    // killed between two renames: the journal tells the next writer in
    // these folders how to finish or undo it.
    if (!failed && entries.size() > 1) {
        Journal journal;
        std::vector<std::string> folders;
        for (const Entry& entry : entries) {
            std::string folder, base;
            SplitName(entry.target, folder, base);
            if (std::find(folders.begin(), folders.end(), folder) != folders.end())
                continue;
            folders.push_back(folder);
            std::string name;
            const int fd = MakeBeside(entry.target, kJournalRole, name);
            if (fd < 0) {
                error = errno;
                failed = &entry.target;
                break;
            }
            ::close(fd);
            journals.push_back(name);
            journal.copies.push_back(AbsolutePath(name));
        }
        for (std::size_t i = 0; i < entries.size() && !failed; ++i) {
            JournalEntry e;
            e.target = AbsolutePath(entries[i].target);
            e.temporary = AbsolutePath(entries[i].temporary);
            if (!backups[i].name.empty()) {
                e.backup = AbsolutePath(backups[i].name);
                e.old = backups[i].old;
            }
            if (!IdOf(entries[i].temporary, e.fresh)) {
                error = errno;
                failed = &entries[i].target;
            }
            journal.entries.push_back(std::move(e));
        }
        const std::string text = failed ? std::string() : JournalText(journal);
        for (std::size_t i = 0; i < journals.size() && !failed; ++i) {
            const int fd = ::open(journals[i].c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
            const bool ok = fd >= 0 && WriteAll(fd, text) && (!m_sync || ::fsync(fd) == 0 || errno == EINVAL);
            error = errno;
            if (fd >= 0)
                ::close(fd);
            if (!ok)
                failed = &entries.front().target;
        }
        if (!failed && m_sync)
            for (const std::string& journal : journals)
                SyncFolder(journal);
    }
    while (!failed && done < entries.size()) {
        CommitStep(done, entries.size());
        if (::rename(entries[done].temporary.c_str(), entries[done].target.c_str()) != 0) {
            error = errno;
            failed = &entries[done].target;
        } else {
            ++done;
        }
    }
    if (failed) {
        const std::string target = *failed;
        rollBack();
        throw CFileException(target, error, "Unable to replace the file");
    }
    CommitStep(done, entries.size());
    // Every new file is in place: the journal goes first, then the backups
    // (a backup of a writer gone without journal is removed where its file
    // is in place).
    removeJournals();
    for (const Backup& backup : backups)
        if (!backup.name.empty())
            ::unlink(backup.name.c_str());
    if (m_sync && !entries.empty())
        SyncFolder(entries.front().target);
}

CHeldReplacements::~CHeldReplacements()
{
    StopHolding();
    Discard();
}

void CHeldReplacements::Hold()
{
    t_holder = this;
}

void CHeldReplacements::StopHolding()
{
    if (t_holder == this)
        t_holder = nullptr;
}

bool CHeldReplacements::IsHolding() const
{
    return t_holder == this;
}

void CHeldReplacements::Commit()
{
    const Unheld unheld; // the group's own commit is the real one
    m_asked.clear();
    m_group.Commit();
}

void CHeldReplacements::Discard()
{
    m_group.Abandon();
    m_asked.clear();
}

void CHeldReplacements::Ask(const std::string& target, const std::string& reason)
{
    for (Missing& asked : m_asked) {
        if (asked.target == target) {
            if (asked.reason.empty())
                asked.reason = reason;
            return;
        }
    }
    m_asked.push_back({target, reason});
}

std::vector<std::string> CHeldReplacements::HeldTargets() const
{
    std::vector<std::string> targets;
    for (const Missing& asked : m_asked)
        if (!m_group.TemporaryOf(asked.target).empty())
            targets.push_back(asked.target);
    // Files held without being asked for here (moved in by hand) come last.
    for (const CFileReplacement::Entry& entry : m_group.m_entries)
        if (std::find(targets.begin(), targets.end(), entry.target) == targets.end())
            targets.push_back(entry.target);
    return targets;
}

std::vector<CHeldReplacements::Missing> CHeldReplacements::NotWritten() const
{
    std::vector<Missing> missing;
    for (const Missing& asked : m_asked)
        if (m_group.TemporaryOf(asked.target).empty())
            missing.push_back(asked);
    return missing;
}

void CHeldReplacements::NoteNotWritten(const std::string& target, const std::string& reason)
{
    if (t_holder)
        t_holder->Ask(target, reason);
}

std::string CHeldReplacements::CurrentFileOf(const std::string& target)
{
    if (t_holder) {
        const std::string held = t_holder->HeldFileOf(target);
        if (!held.empty())
            return held;
    }
    return target;
}

CHeldReplacements::Unheld::Unheld() : m_holder(t_holder)
{
    t_holder = nullptr;
}

CHeldReplacements::Unheld::~Unheld()
{
    t_holder = m_holder;
}

void ReplaceFileContent(const std::string& path, const std::string& bytes, bool sync)
{
    CFileReplacement replacement;
    replacement.SetSyncToDisk(sync);
    const std::string temporary = replacement.Add(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        throw CFileException(path, errno, "Unable to write the file");
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        throw CFileException(path, error, "Unable to write the file");
    replacement.Commit();
}
