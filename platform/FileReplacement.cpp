#include "platform/FileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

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
    static std::atomic<unsigned> counter{0};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1));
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
    struct stat st {};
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
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        long pid = 0;
        std::string original;
        bool backup = false;
        if (!ParseTemporaryName(name, pid, original, backup) || pid == self || ProcessRuns(pid))
            continue;
        const std::string path = folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A writer killed half-way through a commit may have left the only
        // copy of an old file under its backup name: it gets its name back.
        if (backup) {
            const std::string restored = folder + original;
            struct stat present {};
            if (::lstat(restored.c_str(), &present) != 0 && errno == ENOENT) {
                if (::rename(path.c_str(), restored.c_str()) == 0)
                    ++removed;
                continue;
            }
        }
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string CFileReplacement::TemporaryName(const std::string& target)
{
    RemoveOrphanedTemporaries(target);
    std::string folder, base;
    SplitName(target, folder, base);
    return folder + "." + base + ".p" + std::to_string(::getpid()) + "-" + RandomTag() + kSuffix;
}

namespace {
// The holder of the calling thread's commits, if any.
thread_local CHeldReplacements* t_holder = nullptr;
} // namespace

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
        std::string name;   // empty: there was no old file
        bool moved = false; // the old file was renamed away (no hard links here)
    };
    std::vector<Backup> backups(entries.size());
    std::size_t done = 0; // entries renamed into place
    int error = 0;
    const std::string* failed = nullptr;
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
    };
    for (std::size_t i = 0; i < entries.size() && !failed; ++i) {
        struct stat st {};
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
    while (!failed && done < entries.size()) {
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
    m_group.Commit();
}

void CHeldReplacements::Discard()
{
    m_group.Abandon();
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
