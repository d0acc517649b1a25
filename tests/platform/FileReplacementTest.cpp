// Replacing files only once the new ones are complete.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"

namespace {
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zreplace-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        m_path = ::mkdtemp(name.data());
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? Read(entry.path().string()) : "<folder>";
    return files;
}
} // namespace

TEST(CFileReplacement, TargetsChangeOnlyAtTheCommit)
{
    Folder dir;
    Write(dir / "a", "old a");
    ::chmod((dir / "a").c_str(), 0640);
    CFileReplacement group;
    const std::string ta = group.Add(dir / "a");
    const std::string tb = group.Add(dir / "b");
    EXPECT_EQ(group.Add(dir / "a"), ta); // a target once
    EXPECT_EQ(group.TemporaryOf(dir / "b"), tb);
    EXPECT_TRUE(CFileReplacement::IsTemporaryName(ta));
    EXPECT_FALSE(CFileReplacement::IsTemporaryName(dir / "a"));
    EXPECT_EQ(ta.substr(0, dir.Path().size() + 1), dir.Path() + "/"); // beside its target
    Write(ta, "new a");
    Write(tb, "new b");
    EXPECT_EQ(Read(dir / "a"), "old a");
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
    group.Commit();
    EXPECT_TRUE(group.IsEmpty());
    EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{{"a", "new a"}, {"b", "new b"}}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the old file's permissions
}

TEST(CFileReplacement, AbandonedOrDestroyedGroupsLeaveTheOldFiles)
{
    Folder dir;
    Write(dir / "a", "old a");
    {
        CFileReplacement group;
        Write(group.Add(dir / "a"), "new a");
        Write(group.Add(dir / "b"), "new b");
    }
    EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{{"a", "old a"}}));
    CFileReplacement group;
    Write(group.Add(dir / "a"), "new a");
    group.Abandon();
    EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{{"a", "old a"}}));
}

TEST(CFileReplacement, AFailedRenameRestoresEveryFileOfTheGroup)
{
    // The second of three targets becomes a folder after the files were
    // written: its rename fails, the first (already replaced) gets its old
    // bytes back, the third is never touched, and nothing else is left.
    for (int blocked = 0; blocked < 3; ++blocked) {
        Folder dir;
        const std::vector<std::string> names = {"x.shp", "x.shx", "x.dbf"};
        for (const std::string& name : names)
            Write(dir / name, "old " + name);
        Write(dir / "unrelated", "u");
        CFileReplacement group;
        for (const std::string& name : names)
            Write(group.Add(dir / name), "new " + name);
        const std::string target = dir / names[static_cast<std::size_t>(blocked)];
        std::filesystem::remove(target);
        std::filesystem::create_directories(target + "/inside");
        auto before = Snapshot(dir.Path());
        std::erase_if(before, [](const auto& file) { return CFileReplacement::IsTemporaryName(file.first); });
        try {
            group.Commit();
            ADD_FAILURE() << "replaced a folder";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_fileName, target);
            EXPECT_NE(e.m_osError, 0);
        }
        EXPECT_EQ(Snapshot(dir.Path()), before) << blocked;
        EXPECT_TRUE(group.IsEmpty());
    }
}

TEST(CFileReplacement, FilesThatMayNotBeReplacedAreRefusedAtOnce)
{
    Folder dir;
    std::filesystem::create_directory(dir / "folder");
    Write(dir / "held", "held");
    const int fd = ::open((dir / "held").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0); // a reader of ours holds it
    struct Case {
        std::string target;
        int error;
    };
    const Case cases[] = {
        {dir / "folder", EISDIR},
        {dir / "held", EBUSY},
        {dir / "missing/x", ENOENT},
    };
    for (const Case& c : cases) {
        CFileReplacement group;
        try {
            group.Add(c.target);
            ADD_FAILURE() << c.target;
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_fileName, c.target);
            EXPECT_EQ(e.m_osError, c.error) << c.target;
        }
        EXPECT_TRUE(group.IsEmpty());
    }
    ::close(fd);
    if (::geteuid() != 0) {
        // A read-only file (root may write any).
        Write(dir / "readonly", "r");
        ::chmod((dir / "readonly").c_str(), 0444);
        CFileReplacement group;
        EXPECT_THROW(group.Add(dir / "readonly"), CFileException);
    }
    EXPECT_EQ(Snapshot(dir.Path()).size(), 2u + (::geteuid() != 0 ? 1u : 0u));
}

TEST(ReplaceFileContent, WritesTheWholeFileOrNothing)
{
    Folder dir;
    ReplaceFileContent(dir / "f", "one");
    EXPECT_EQ(Read(dir / "f"), "one");
    ReplaceFileContent(dir / "f", std::string(100000, 'x'));
    EXPECT_EQ(Read(dir / "f"), std::string(100000, 'x'));
    EXPECT_THROW(ReplaceFileContent(dir / "missing/f", "two"), CFileException);
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

TEST(CFileReplacement, TemporaryNamesCarryTheWritersProcessId)
{
    Folder dir;
    CFileReplacement group;
    const std::string temporary = group.Add(dir / "layer.shp");
    const std::string name = std::filesystem::path(temporary).filename().string();
    EXPECT_EQ(name.rfind(".layer.shp.p" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    EXPECT_TRUE(CFileReplacement::IsTemporaryName(temporary));
}

TEST(CFileReplacement, ALaterWriteRemovesTheTemporariesOfAKilledWriter)
{
    Folder dir;
    Write(dir / "layer.shp", "old layer");
    Write(dir / "kept.dbf", "old table");
    // A child process starts a group of two files and a commit's backup,
    // then is killed before it can clean up.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFileReplacement group;
        Write(group.Add(dir / "layer.shp"), "half a layer");
        Write(group.Add(dir / "layer.shx"), "half an index");
        ::close(ready[0]);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // A backup of the child's commit whose old file is still in place, and
    // one whose old file was renamed away before the kill.
    const std::string pid = std::to_string(child);
    Write(dir / (".kept.dbf.old.p" + pid + "-abcdefgh.zt~"), "old table");
    Write(dir / (".gone.dbf.old.p" + pid + "-abcdefgh.zt~"), "only copy");
    // A temporary of a process that still runs (this one) and a file that
    // only looks alike stay.
    const std::string mine = dir / (".other.shp.p" + std::to_string(::getpid()) + "-abcdefgh.zt~");
    Write(mine, "in progress");
    Write(dir / ".notes.p12-x.txt", "user's file");

    auto orphans = [&] {
        int count = 0;
        for (const auto& [name, bytes] : Snapshot(dir.Path()))
            count += name.find(".p" + pid + "-") != std::string::npos;
        return count;
    };
    EXPECT_EQ(orphans(), 4);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(orphans(), 4) << "a kill leaves the temporaries behind";

    // The next write in the folder cleans up after the dead writer.
    ReplaceFileContent(dir / "layer.shp", "new layer");
    EXPECT_EQ(orphans(), 0);
    EXPECT_EQ(Read(dir / "layer.shp"), "new layer");
    EXPECT_EQ(Read(dir / "kept.dbf"), "old table");
    EXPECT_EQ(Read(dir / "gone.dbf"), "only copy");
    EXPECT_EQ(Read(mine), "in progress");
    EXPECT_EQ(Read(dir / ".notes.p12-x.txt"), "user's file");
    EXPECT_FALSE(std::filesystem::exists(dir / "layer.shx"));
}

namespace {
// The commit step at which a child writer stops (and waits to be killed),
// and the pipe on which it says it is there.
std::size_t g_stopAt = 0;
int g_stopped = -1;

void StopAtStep(std::size_t renamed, std::size_t)
{
    if (renamed != g_stopAt)
        return;
    const char byte = 1;
    if (::write(g_stopped, &byte, 1) != 1)
        ::_exit(2);
    for (;;)
        ::pause();
}

// The names in the folder of one process's temporaries, backups and journal.
std::vector<std::string> FilesOfProcess(const std::string& folder, pid_t pid, const std::string& part = std::string())
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find("p" + std::to_string(pid) + "-") != std::string::npos && name.find(part) != std::string::npos)
            names.push_back(entry.path().string());
    }
    return names;
}

// Waits until the child writer says it stopped at its step, kills it and
// reaps it: whether it got there, and its status.
struct CStoppedWriter {
    bool reached = false;
    int status = 0;
    pid_t reaped = -1;
};
CStoppedWriter KillStoppedWriter(pid_t child, int stopped[2])
{
    CStoppedWriter writer;
    ::close(stopped[1]);
    char byte = 0;
    writer.reached = ::read(stopped[0], &byte, 1) == 1;
    ::close(stopped[0]);
    ::kill(child, SIGKILL);
    writer.reaped = ::waitpid(child, &writer.status, 0);
    return writer;
}

// A file's content as a writer of one run writes it ("old .shp", "new .shp").
std::string RunContent(const std::string& target, const char* run)
{
    return std::string(run) + " " + std::filesystem::path(target).extension().string();
}

// A child writer commits the targets' new content (RunContent "new") as one
// group and is killed once it has renamed stopAt of them; child: its id.
CStoppedWriter KillWriterInCommit(const std::vector<std::string>& targets, std::size_t stopAt, pid_t& child)
{
    int stopped[2];
    child = -1;
    if (::pipe(stopped) != 0)
        return {};
    child = ::fork();
    if (child == 0) {
        ::close(stopped[0]);
        g_stopAt = stopAt;
        g_stopped = stopped[1];
        CFileReplacement::SetCommitStepHook(StopAtStep);
        CFileReplacement group;
        for (const std::string& target : targets)
            Write(group.Add(target), RunContent(target, "new"));
        group.Commit();
        ::_exit(3); // the hook never let it get here
    }
    if (child < 0) {
        ::close(stopped[0]);
        ::close(stopped[1]);
        return {};
    }
    return KillStoppedWriter(child, stopped);
}
} // namespace

// A writer killed between two renames of a commit (a layer's .shp of the new
// run beside the .shx and .dbf of the old) leaves a journal; the next write
// in any folder of the group takes the whole group back to its old files, or
// forward to its new ones when the renames were all done or the way back is
// lost: never a mix. Without a journal (a kill before the renames, or the
// temporaries of an older version) the leftovers are cleaned up as before.
TEST(CFileReplacement, AWriterKilledBetweenTwoRenamesLeavesItsGroupAllOldOrAllNew)
{
    enum Change { None, LoseFirstBackup, DropJournal, CutJournalShort };
    struct Case {
        const char* name;
        std::size_t stopAt; // renames done when the writer is killed
        bool dbfElsewhere; // the .dbf in another folder (recovered from there)
        bool shpIsNew; // no old .shp
        Change change; // done to the leftovers before the recovery
        bool mixedBefore; // the kill leaves new and old files side by side
        bool expectNew;
    };
    const Case cases[] = {
        {"killed after the first rename: back", 1, false, false, None, true, false},
        {"killed after the second rename: back", 2, false, false, None, true, false},
        {"killed before the first rename: back", 0, false, false, None, false, false},
        {"killed after the last rename: forward", 3, false, false, None, false, true},
        {"the first file's backup lost: forward", 1, false, false, LoseFirstBackup, true, true},
        {"a file that was new is removed going back", 2, false, true, None, true, false},
        {"a group over two folders, recovered from the other first", 1, true, false, None, true, false},
        {"no journal, nothing renamed: cleaned up as before", 0, false, false, DropJournal, false, false},
        {"a journal cut short: nothing was renamed", 0, false, false, CutJournalShort, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        const std::string other = dir / "other";
        std::filesystem::create_directory(other);
        const std::vector<std::string> targets
            = {dir / "layer.shp", dir / "layer.shx", c.dbfElsewhere ? other + "/layer.dbf" : dir / "layer.dbf"};
        const auto content = RunContent;
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (!(i == 0 && c.shpIsNew))
                Write(targets[i], content(targets[i], "old"));
        pid_t child = -1;
        const CStoppedWriter writer = KillWriterInCommit(targets, c.stopAt, child);
        const int status = writer.status;
        ASSERT_GT(child, 0);
        ASSERT_EQ(writer.reaped, child);
        ASSERT_TRUE(writer.reached) << "the writer did not reach the step";
        ASSERT_TRUE(WIFSIGNALED(status));

        std::set<std::string> runs;
        for (const std::string& target : targets)
            if (std::filesystem::exists(target))
                runs.insert(Read(target).substr(0, 3));
        EXPECT_EQ(runs.size() == 2, c.mixedBefore) << "the window a kill can leave";
        ASSERT_FALSE(FilesOfProcess(dir.Path(), child, "commit~").empty());

        switch (c.change) {
        case None:
            break;
        case LoseFirstBackup:
            for (const std::string& backup : FilesOfProcess(dir.Path(), child, ".layer.shp.old."))
                std::filesystem::remove(backup);
            break;
        case DropJournal:
            for (const std::string& folder : {dir.Path(), other})
                for (const std::string& journal : FilesOfProcess(folder, child, "commit~"))
                    std::filesystem::remove(journal);
            break;
        case CutJournalShort:
            for (const std::string& journal : FilesOfProcess(dir.Path(), child, "commit~"))
                ASSERT_EQ(::truncate(journal.c_str(), static_cast<off_t>(std::filesystem::file_size(journal) / 2)), 0);
            break;
        }
        // The next write in a folder of the group: each folder's recovery
        // puts back or forward the files of its own folder, deciding by the
        // group's files in all of them.
        if (c.dbfElsewhere) {
            ReplaceFileContent(other + "/notes.txt", "notes");
            EXPECT_EQ(Read(targets[2]), content(targets[2], c.expectNew ? "new" : "old"));
            EXPECT_EQ(Read(targets[0]), content(targets[0], "new")) << "the other folder's file is left to its own";
        }
        ReplaceFileContent(dir.Path() + "/notes.txt", "notes");

        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (i == 0 && c.shpIsNew && !c.expectNew)
                EXPECT_FALSE(std::filesystem::exists(targets[i]));
            else
                EXPECT_EQ(Read(targets[i]), content(targets[i], c.expectNew ? "new" : "old")) << targets[i];
        }
        for (const std::string& folder : {dir.Path(), other})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_FALSE(CFileReplacement::IsTemporaryName(entry.path().string())) << entry.path();
    }
}

// A commit of one file needs no journal (a rename is whole); a commit of
// several leaves none behind, and a writer that runs is not recovered by
// another.
TEST(CFileReplacement, AJournalLivesOnlyDuringTheRenamesOfAGroup)
{
    Folder dir;
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(stopped[0]);
        g_stopAt = 1;
        g_stopped = stopped[1];
        CFileReplacement::SetCommitStepHook(StopAtStep);
        ReplaceFileContent(dir / "single.txt", "one"); // steps 0 and 1 of one file: stops after its rename
        ::_exit(3);
    }
    ::close(stopped[1]);
    char byte = 0;
    ASSERT_EQ(::read(stopped[0], &byte, 1), 1);
    ::close(stopped[0]);
    EXPECT_TRUE(FilesOfProcess(dir.Path(), child, "commit~").empty()) << "one file, no journal";
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Read(dir / "single.txt"), "one");

    // A journal of a writer that still runs (this process) is left to it.
    const std::string journal = dir / (".a.commit~p" + std::to_string(::getpid()) + "-abcdefgh.zt~");
    Write(journal, "in progress");
    CFileReplacement group;
    Write(group.Add(dir / "a"), "new a");
    Write(group.Add(dir / "b"), "new b");
    group.Commit();
    EXPECT_EQ(Read(journal), "in progress");
    std::filesystem::remove(journal);
    EXPECT_EQ(Snapshot(dir.Path()),
        (std::map<std::string, std::string> {{"a", "new a"}, {"b", "new b"}, {"single.txt", "one"}}));
}

namespace {
// A process id that runs nowhere: a child's that has ended.
pid_t DeadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::string IdText(const std::string& path, bool inode)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return "1";
    return std::to_string(inode ? st.st_ino : st.st_dev);
}

// A commit journal as a writer makes it, of the copies and entries given
// (each entry: target, temporary, backup; the identities are those of the
// files now there: the temporary's as the new file, the backup's as the old).
std::string PlantedJournal(
    const std::vector<std::string>& copies, const std::vector<std::array<std::string, 3>>& entries)
{
    std::vector<std::string> fields = {"zentrafel commit 1", std::to_string(copies.size())};
    fields.insert(fields.end(), copies.begin(), copies.end());
    fields.push_back(std::to_string(entries.size()));
    for (const auto& [target, temporary, backup] : entries) {
        fields.insert(fields.end(),
            {target, temporary, IdText(temporary, false), IdText(temporary, true), backup, IdText(backup, false),
                IdText(backup, true)});
    }
    fields.push_back("end");
    std::string text;
    for (const std::string& field : fields)
        text += field + '\0';
    return text;
}

// The warnings said while it lives.
struct Warnings : RecordingHostServices {
    ScopedHostServices scope {this};
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Event& e : Events())
            if (e.kind == "warning")
                texts.push_back(e.text);
        return texts;
    }
};
} // namespace

// A journal in an output folder is recovered only as far as it names the
// files of its own group in that folder (or in another folder of the group
// that holds a copy of it): one naming a file elsewhere (by an absolute
// path, through "..", through a symbolic link to another folder, a link in
// place of a file of the group) leaves the files it names, and itself, as
// they are, and the program says so once.
TEST(CFileReplacement, AJournalNamingFilesOutsideItsFolderChangesNothing)
{
    enum Mode { Overwrite, Move, LinkedBackup };
    enum Way { Absolute, Dots, LinkedFolder };
    struct Case {
        const char* name;
        Mode mode;
        Way way;
    };
    const Case cases[] = {
        {"forward over a file elsewhere, by an absolute path", Overwrite, Absolute},
        {"forward over a file elsewhere, through ..", Overwrite, Dots},
        {"forward over a file elsewhere, through a linked folder", Overwrite, LinkedFolder},
        {"back from a file elsewhere, by an absolute path", Move, Absolute},
        {"back from a file elsewhere, through ..", Move, Dots},
        {"back from a file elsewhere, through a linked folder", Move, LinkedFolder},
        {"a backup that is a symbolic link to a file elsewhere", LinkedBackup, Absolute},
    };
    const pid_t dead = DeadProcessId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        const std::string out = dir / "out", elsewhere = dir / "elsewhere";
        std::filesystem::create_directory(out);
        std::filesystem::create_directory(elsewhere);
        std::filesystem::create_directory_symlink(elsewhere, out + "/link");
        Write(elsewhere + "/keep.txt", "precious data");
        const std::string outside = c.way == Absolute ? elsewhere + "/keep.txt"
            : c.way == Dots                           ? out + "/../elsewhere/keep.txt"
                                                      : out + "/link/keep.txt";
        const std::string journal = out + "/.x.commit~p" + std::to_string(dead) + "-abcdefgh.zt~";
        std::array<std::string, 3> entry;
        switch (c.mode) {
        case Overwrite:
            Write(out + "/other.txt", "text of whoever wrote the journal");
            entry = {outside, out + "/other.txt", out + "/no-such-backup"};
            break;
        case Move:
            entry = {out + "/taken.txt", out + "/.none", outside};
            break;
        case LinkedBackup: {
            const std::string backup = out + "/.taken.txt.old.p" + std::to_string(dead) + "-abcdefgh.zt~";
            std::filesystem::create_symlink(outside, backup);
            entry = {out + "/taken.txt", out + "/.taken.txt.p" + std::to_string(dead) + "-abcdefgh.zt~", backup};
            // The journal takes the linked file for the old one.
            Write(journal, PlantedJournal({journal}, {entry}));
            const std::string text = Read(journal);
            std::string replaced = text;
            const std::string wrong = IdText(backup, false) + '\0' + IdText(backup, true) + '\0' + "end";
            const std::string right = IdText(outside, false) + '\0' + IdText(outside, true) + '\0' + "end";
            replaced.replace(replaced.rfind(wrong), wrong.size(), right);
            Write(journal, replaced);
            break;
        }
        }
        if (c.mode != LinkedBackup)
            Write(journal, PlantedJournal({journal}, {entry}));
        const auto before = Snapshot(out);
        Warnings warnings;
        ReplaceFileContent(out + "/saved.param", "saved");
        ReplaceFileContent(out + "/saved.param", "saved again");

        EXPECT_EQ(Read(elsewhere + "/keep.txt"), "precious data");
        auto after = Snapshot(out);
        EXPECT_EQ(after.erase("saved.param"), 1u);
        EXPECT_EQ(after, before) << "the journal and every file it names stay";
        const std::vector<std::string> said = warnings.Texts();
        ASSERT_EQ(said.size(), 1u) << "said once";
        EXPECT_NE(said[0].find(std::filesystem::absolute(journal).string()), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("was left as it is"), std::string::npos) << said[0];
    }
}

// Where another file system is at hand (a RAM disk beside the temporary
// folder), a journal naming a file there leaves it too: a rename across file
// systems fails, and the file was then taken for a backup no longer needed.
TEST(CFileReplacement, AJournalNamingAFileOnAnotherFileSystemChangesNothing)
{
    Folder dir;
    struct stat here {
    }, there {};
    if (::stat("/dev/shm", &there) != 0 || ::access("/dev/shm", W_OK) != 0 || ::stat(dir.Path().c_str(), &here) != 0
        || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no writable folder on another file system than " << dir.Path() << " (/dev/shm)";
    char pattern[] = "/dev/shm/zreplace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string elsewhere = pattern;
    Write(elsewhere + "/keep.txt", "precious data");
    const std::string journal = dir / (".x.commit~p" + std::to_string(DeadProcessId()) + "-abcdefgh.zt~");
    Write(journal, PlantedJournal({journal}, {{dir / "taken.txt", dir / ".none", elsewhere + "/keep.txt"}}));
    Warnings warnings;
    ReplaceFileContent(dir / "saved.param", "saved");
    EXPECT_EQ(Read(elsewhere + "/keep.txt"), "precious data");
    EXPECT_FALSE(std::filesystem::exists(dir / "taken.txt"));
    EXPECT_TRUE(std::filesystem::exists(journal));
    EXPECT_EQ(warnings.Texts().size(), 1u);
    std::filesystem::remove_all(elsewhere);
}

// In a shared folder (sticky, open to all), a journal another user left
// there is not recovered: its files are his, whatever it names. Here the
// user "nobody" leaves a journal that takes the folder's report.txt, a file
// of this user, back to a "backup" of his own.
TEST(CFileReplacement, AJournalOfAnotherUserIsLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root; this test runs as uid " << ::geteuid();
    const uid_t nobody = 65534;
    Folder dir;
    const std::string shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    Write(shared + "/report.txt", "this user's report");
    ASSERT_EQ(::chmod((shared + "/report.txt").c_str(), 0600), 0);
    const pid_t dead = DeadProcessId();
    const std::string journal = shared + "/.report.txt.commit~p" + std::to_string(dead) + "-abcdefgh.zt~";
    const std::string backup = shared + "/.report.txt.old.p" + std::to_string(dead) + "-abcdefgh.zt~";
    const std::string temporary = shared + "/.report.txt.p" + std::to_string(dead) + "-abcdefgh.zt~";
    // The other user writes his files as a writer of ours would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
            || ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(2);
        Write(backup, "the other user's text");
        Write(journal, PlantedJournal({journal}, {{shared + "/report.txt", temporary, backup}}));
        ::_exit(std::filesystem::exists(journal) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not write his files";
    struct stat st { };
    ASSERT_EQ(::stat(journal.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, nobody);

    Warnings warnings;
    ReplaceFileContent(shared + "/notes.txt", "notes");
    ReplaceFileContent(shared + "/notes.txt", "notes again");
    EXPECT_EQ(Read(shared + "/report.txt"), "this user's report");
    EXPECT_EQ(Read(backup), "the other user's text");
    EXPECT_TRUE(std::filesystem::exists(journal));
    const std::vector<std::string> said = warnings.Texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("belongs to another user (uid 65534)"), std::string::npos) << said[0];
}

// A step of a recovery that cannot be done leaves the journal and every file
// of the group where it is, and the program says which journal it left and
// why: here a folder took the name of a file of a group whose writer was
// killed after its first rename (the folder refuses the rename that would
// put the file back or forward). Once the folder is gone, the next write
// recovers the group as a whole.
TEST(CFileReplacement, ARecoveryStepThatCannotBeDoneLeavesTheJournalAndItsFiles)
{
    struct Case {
        const char* name;
        bool loseFirstBackup; // the way back lost: forward
        std::size_t folderAt; // the file whose name a folder takes
        bool expectNew;
    };
    const Case cases[] = {
        {"going back, a folder where an old file goes back", false, 1, false},
        {"going forward, a folder where a new file goes", true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        const std::vector<std::string> targets = {dir / "layer.shp", dir / "layer.shx", dir / "layer.dbf"};
        const auto content = RunContent;
        for (const std::string& target : targets)
            Write(target, content(target, "old"));
        pid_t child = -1;
        const CStoppedWriter writer = KillWriterInCommit(targets, 1, child);
        ASSERT_GT(child, 0);
        ASSERT_EQ(writer.reaped, child);
        ASSERT_TRUE(writer.reached) << "the writer did not reach the step";
        const std::vector<std::string> journals = FilesOfProcess(dir.Path(), child, "commit~");
        ASSERT_EQ(journals.size(), 1u);
        if (c.loseFirstBackup)
            for (const std::string& backup : FilesOfProcess(dir.Path(), child, ".layer.shp.old."))
                std::filesystem::remove(backup);
        const std::string taken = targets[c.folderAt];
        std::filesystem::remove(taken);
        std::filesystem::create_directory(taken);
        const auto before = Snapshot(dir.Path());

        Warnings warnings;
        ReplaceFileContent(dir / "notes.txt", "notes");
        ReplaceFileContent(dir / "notes.txt", "notes again");
        auto after = Snapshot(dir.Path());
        EXPECT_EQ(after.erase("notes.txt"), 1u);
        EXPECT_EQ(after, before) << "the journal and every file of the group stay";
        const std::vector<std::string> said = warnings.Texts();
        EXPECT_EQ(said.size(), 1u) << "said once";
        if (said.empty())
            continue;
        EXPECT_EQ(said[0],
            "The commit journal " + journals[0]
                + " was left as it is, with the files it names: a folder has taken the name of its file \"" + taken
                + "\".");

        // The folder goes: the group is put back (or forward) whole.
        std::filesystem::remove(taken);
        ReplaceFileContent(dir / "notes.txt", "notes once more");
        for (const std::string& target : targets)
            EXPECT_EQ(Read(target), content(target, c.expectNew ? "new" : "old")) << target;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_FALSE(CFileReplacement::IsTemporaryName(entry.path().string())) << entry.path();
        EXPECT_EQ(warnings.Texts().size(), 1u);
    }
}

// What takes a journal's name and is no journal to recover is left as it is,
// with the files of its writer, and the program says once which it left and
// why: a symbolic link (even to a sound journal), a FIFO, a folder, a device,
// a file of the user's that does not begin as a journal (one of NUL bytes is
// refused by its first bytes), a journal whose fields are wrong, another
// user's journal the user may not read. A journal cut short by a kill before
// its first rename (even inside its first field) is removed without a word.
TEST(CFileReplacement, WhatHoldsAJournalsNameAndIsNoneToRecoverIsLeftAndSaidOnce)
{
    enum Kind { Link, Fifo, Directory, Device, NulBytes, BadNumber, OtherUsersUnreadable, Empty, HalfAHeader };
    struct Case {
        const char* name;
        Kind kind;
        const char* reason; // null: removed without a word
    };
    const Case cases[] = {
        {"a symbolic link to a sound journal", Link, "it is a symbolic link"},
        {"a FIFO", Fifo, "it is a FIFO"},
        {"a folder", Directory, "it is a folder"},
        {"a device", Device, "it is a device"},
        {"a file of NUL bytes", NulBytes, "it does not begin as a commit journal does"},
        {"another user's journal the user may not read", OtherUsersUnreadable, "it belongs to another user (uid 0)"},
        {"an empty journal", Empty, nullptr},
        {"half a header", HalfAHeader, nullptr},
        {"a number past the largest", BadNumber, "it is no commit journal as this program writes them"},
    };
    const pid_t dead = DeadProcessId();
    const uid_t nobody = 65534;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.kind == Device || c.kind == OtherUsersUnreadable) && ::geteuid() != 0) {
            std::cout << "skipped without root: " << c.name << "\n";
            continue;
        }
        Folder dir;
        const std::string out = dir / "out";
        std::filesystem::create_directory(out);
        const std::string journal = out + "/.t0.txt.commit~p" + std::to_string(dead) + "-abcdefgh.zt~";
        const std::string target = out + "/t0.txt";
        const std::string temporary = out + "/.t0.txt.p" + std::to_string(dead) + "-aaaaaaaa.zt~";
        Write(target, "old");
        Write(temporary, "new");
        const std::string sound = PlantedJournal({journal}, {{target, temporary, ""}});
        switch (c.kind) {
        case Link:
            Write(dir / "journal", sound);
            std::filesystem::create_symlink(dir / "journal", journal);
            break;
        case Fifo:
            ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
            break;
        case Directory:
            std::filesystem::create_directory(journal);
            break;
        case Device:
            if (::mknod(journal.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                std::cout << "skipped: no device can be made here (" << std::strerror(errno) << ")\n";
                continue;
            }
            break;
        case NulBytes:
            Write(journal, "");
            ASSERT_EQ(::truncate(journal.c_str(), off_t(1) << 20), 0);
            break;
        case BadNumber: {
            std::string text = sound;
            const std::string copies = std::string("zentrafel commit 1") + '\0' + "1" + '\0';
            text.replace(0, copies.size(), std::string("zentrafel commit 1") + '\0' + "99999999999999999999" + '\0');
            Write(journal, text);
            break;
        }
        case OtherUsersUnreadable:
            Write(journal, sound);
            ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
            ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
            ASSERT_EQ(::chmod(out.c_str(), 01777), 0);
            break;
        case Empty:
            Write(journal, "");
            break;
        case HalfAHeader:
            Write(journal, "zentrafel com");
            break;
        }
        const auto before = Snapshot(out);
        std::vector<std::string> said;
        if (c.kind == OtherUsersUnreadable) {
            // The user who recovers is "nobody"; the journal is root's.
            int pipe[2];
            ASSERT_EQ(::pipe(pipe), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(pipe[0]);
                if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                    || ::setresuid(nobody, nobody, nobody) != 0)
                    ::_exit(2);
                Warnings warnings;
                ReplaceFileContent(out + "/saved.param", "saved");
                ReplaceFileContent(out + "/saved.param", "saved again");
                for (const std::string& text : warnings.Texts())
                    if (::write(pipe[1], (text + '\n').data(), text.size() + 1) < 0)
                        ::_exit(3);
                ::_exit(0);
            }
            ::close(pipe[1]);
            std::string text;
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<std::size_t>(n));
            ::close(pipe[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                said.push_back(line);
        } else {
            Warnings warnings;
            ReplaceFileContent(out + "/saved.param", "saved");
            ReplaceFileContent(out + "/saved.param", "saved again");
            said = warnings.Texts();
        }
        auto after = Snapshot(out);
        EXPECT_EQ(after.erase("saved.param"), 1u);
        if (!c.reason) {
            EXPECT_TRUE(said.empty());
            EXPECT_EQ(after, (std::map<std::string, std::string> {{"t0.txt", "old"}})) << "cleaned up";
            continue;
        }
        EXPECT_EQ(after, before) << "the journal's name and its writer's files stay";
        struct stat st { };
        EXPECT_EQ(::lstat(journal.c_str(), &st), 0);
        EXPECT_EQ(said.size(), 1u) << "said once";
        if (said.empty())
            continue;
        EXPECT_EQ(said[0],
            "The commit journal " + journal + " was left as it is, with the files it names: " + c.reason + ".");
    }
}

// A run's layers (here two, of three files each, each committed by its
// writer as a group of its own) are held until the run ends and then go in
// place as one group: a writer killed between any two of its renames leaves
// the next write in the folder to put all of them back (or forward once
// every rename was done), never one layer of each run.
TEST(CHeldReplacements, ARunsLayersKilledBetweenAnyTwoRenamesGoBackOrForwardTogether)
{
    const std::vector<std::string> names = {"SDEe.shp", "SDEe.shx", "SDEe.dbf", "2SDEe.shp", "2SDEe.shx", "2SDEe.dbf"};
    for (std::size_t stopAt = 0; stopAt <= names.size(); ++stopAt) {
        SCOPED_TRACE("killed after " + std::to_string(stopAt) + " renames");
        Folder dir;
        for (const std::string& name : names)
            Write(dir / name, "old " + name);
        int stopped[2];
        ASSERT_EQ(::pipe(stopped), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(stopped[0]);
            g_stopAt = stopAt;
            g_stopped = stopped[1];
            CFileReplacement::SetCommitStepHook(StopAtStep);
            CHeldReplacements run;
            run.Hold();
            for (std::size_t layer = 0; layer < 2; ++layer) {
                CFileReplacement group; // one layer's writer
                for (std::size_t i = 3 * layer; i < 3 * layer + 3; ++i)
                    Write(group.Add(dir / names[i]), "new " + names[i]);
                group.Commit(); // held: nothing renamed yet
            }
            run.StopHolding();
            for (const std::string& name : names)
                if (Read(dir / name) != "old " + name)
                    ::_exit(4); // a layer went in place before the run ended
            run.Commit();
            ::_exit(3); // the hook never let it get here
        }
        const CStoppedWriter writer = KillStoppedWriter(child, stopped);
        const int status = writer.status;
        ASSERT_EQ(writer.reaped, child);
        ASSERT_TRUE(writer.reached) << "the writer did not reach the step (status " << status << ")";
        ASSERT_EQ(FilesOfProcess(dir.Path(), child, "commit~").size(), 1u) << "one journal for the run's files";

        ReplaceFileContent(dir / "notes.txt", "notes");
        const bool forward = stopAt == names.size();
        for (const std::string& name : names)
            EXPECT_EQ(Read(dir / name), (forward ? "new " : "old ") + name);
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_FALSE(CFileReplacement::IsTemporaryName(entry.path().string())) << entry.path();
    }
}
