/*
 * Checks the store of parameter files (INI text) at two levels: free functions that take the
 * file's path with each call and share a cached copy, and CIniFile, which parses, edits and writes
 * a text in memory. The fixture gives each of its tests a fresh folder and an emptied cache. Many
 * tests write through the functions, flush the cache and read again, so that the answer has to
 * come from the disk. The later IniText tests need no file: they parse a text, write it out and
 * compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/System.h"

namespace {
std::string ReadAll(const std::string& path)
{
    // An absent file gives an empty string here, so the tests that no file was made ask access()
    // instead.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    // Opening replaces earlier content, and the stream closes the file on return, so the next
    // reading sees the whole text.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The cache belongs to the process and not to a test, so it is flushed on both sides of a test;
// otherwise a copy could outlive the folder it was read from.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = GetTemporaryFolder() + "/zentrafel-ini-XXXXXX";
        // mkdtemp overwrites the six X in place, so it needs a writable buffer with a closing zero
        // rather than the string's own constant text.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        m_folder = buffer.data();
        m_file = m_folder + "/test.param";
        FlushProfileCache();
    }
    void TearDown() override
    {
        FlushProfileCache();
        // The quotes keep a temporary path with blanks in it together as one argument of the
        // shell.
        std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string m_folder;
    std::string m_file;
};

// Page titles are the section names of parameter files; they hold quotes,
// "&", "/", ":" and trailing blanks.
const std::vector<std::string> kTitles = {
    "'Hot Spot' Analysis I",
    "Compare observed & predicted  ",
    "Balance origins/destinations",
    "Calibrate mode split:I",
    "Primary File",
};
} // namespace

TEST_F(IniFileTest, SectionsWithSpecialCharactersRoundTrip)
{
    int n = 0;
    for (const std::string& title : kTitles) {
        ASSERT_TRUE(WriteProfileString(title, "value", std::to_string(++n), m_file)) << title;
        // The first "=" of a line parts key and value; a further "=", a ";" or a bracket after it
        // is plain text of the value.
        ASSERT_TRUE(WriteProfileString(title, "text", "a=b;c [d]", m_file)) << title;
    }
    FlushProfileCache();
    const std::string text = ReadAll(m_file);
    EXPECT_NE(text.find("[Compare observed & predicted  ]\r\n"), std::string::npos) << "the title is kept with its blanks";
    EXPECT_NE(text.find("['Hot Spot' Analysis I]\r\n"), std::string::npos);
    // The count starts again so that a title meets the number it was written with: "1" for the
    // first, "5" for the last.
    n = 0;
    for (const std::string& title : kTitles) {
        EXPECT_EQ(ReadProfileString(title, "value", "missing", m_file), std::to_string(++n)) << title;
        EXPECT_EQ(ReadProfileString(title, "text", "missing", m_file), "a=b;c [d]") << title;
    }
    CIniFile profile;
    ASSERT_TRUE(profile.Load(m_file));
    // Ten writes give five sections: a title's second key joins the section its first key opened,
    // trailing blanks included, and the order of writing is kept.
    EXPECT_EQ(profile.GetSectionNames(), kTitles);
}

TEST_F(IniFileTest, LookupIgnoresCaseOfSectionsAndKeys)
{
    ASSERT_TRUE(WriteProfileString("Primary File", "FileCount", "2", m_file));
    EXPECT_EQ(ReadProfileString("primary file", "filecount", "", m_file), "2");
    EXPECT_EQ(ReadProfileString("PRIMARY FILE", "FILECOUNT", "", m_file), "2");
    // Writing under another spelling changes the same key, keeping the first spelling.
    ASSERT_TRUE(WriteProfileString("PRIMARY FILE", "filecount", "3", m_file));
    FlushProfileCache();
    const std::string text = ReadAll(m_file);
    EXPECT_EQ(text, "[Primary File]\r\nFileCount=3\r\n");
}

TEST_F(IniFileTest, ForeignSectionsKeysAndCommentsStayUntouched)
{
    const std::string original =
        "; written by hand\n"
        "[Options]\n"
        "DumpSimData=1\n"
        "DumpPath = C:\\sim\\   \n"
        "\n"
        "[Regression I]\n"
        "; a comment inside\n"
        "model=3\n"
        "odd line without equals\n"
        "\n"
        "[Spatial Distribution]\n"
        "mcsd=1\n";
    // The text has bare LF line ends and loose blanks on purpose, to show what a save puts in
    // normal form and what it leaves as it is.
    WriteAll(m_file, original);
    ASSERT_TRUE(WriteProfileString("Spatial Distribution", "mcsd", "0", m_file));
    ASSERT_TRUE(WriteProfileString("Spatial Distribution", "sde", "1", m_file));
    ASSERT_TRUE(WriteProfileString("Options", "NewKey", "x", m_file));
    ASSERT_TRUE(WriteProfileString("Interpolation I", "bandwidth", "2", m_file));
    // A write puts out the whole file again. Line ends become CR LF, and the blanks around
    // "DumpPath" and its value go although no call touched that key, while comments and the line
    // without "=" stay. New keys go before the blank line that closes their section, and a new
    // section at the end gets a blank line in front.
    const std::string expected =
        "; written by hand\r\n"
        "[Options]\r\n"
        "DumpSimData=1\r\n"
        "DumpPath=C:\\sim\\\r\n"
        "NewKey=x\r\n"
        "\r\n"
        "[Regression I]\r\n"
        "; a comment inside\r\n"
        "model=3\r\n"
        "odd line without equals\r\n"
        "\r\n"
        "[Spatial Distribution]\r\n"
        "mcsd=0\r\n"
        "sde=1\r\n"
        "\r\n"
        "[Interpolation I]\r\n"
        "bandwidth=2\r\n";
    EXPECT_EQ(ReadAll(m_file), expected);
    EXPECT_EQ(ReadProfileString("Options", "DumpPath", "", m_file), "C:\\sim\\");
    EXPECT_EQ(ReadProfileString("Regression I", "model", "", m_file), "3");
}

TEST_F(IniFileTest, MissingKeySectionAndFileGiveTheDefault)
{
    // This has to come before the first write, which creates the file.
    EXPECT_EQ(ReadProfileString("Primary File", "filecount", "dflt", m_file), "dflt") << "no file";
    ASSERT_TRUE(WriteProfileString("Primary File", "filecount", "1", m_file));
    EXPECT_EQ(ReadProfileString("Primary File", "missing", "dflt", m_file), "dflt");
    EXPECT_EQ(ReadProfileString("Other", "filecount", "dflt", m_file), "dflt");
    std::string value = "untouched";
    // The return value tells an absent key from an empty one, and the output string keeps its old
    // content on failure.
    EXPECT_FALSE(LookupProfileString("Other", "filecount", m_file, value));
    EXPECT_EQ(value, "untouched");
}

TEST_F(IniFileTest, ValuesThatReadingWouldChangeAreQuoted)
{
    struct Case {
        std::string value;
        std::string written;
    };
    // Reading takes off outer blanks and one pair of enclosing quotes, so a value that would lose
    // something gets an extra pair. "quoted" is written with two pairs and comes back with one.
    // 'Hot Spot' Analysis starts with a quote but does not end with one, so it stays bare. CR and
    // LF become a blank each, hence the two blanks between a and b.
    const std::vector<Case> cases = {
        {" ", "\" \""}, // the blank separator of text files
        {"  lead", "\"  lead\""},
        {"trail ", "\"trail \""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"'single'", "\"'single'\""},
        {"plain text", "plain text"},
        {"'Hot Spot' Analysis", "'Hot Spot' Analysis"},
        {"", ""},
        {"a\r\nb", "a  b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CIniFile::EncodeValue(c.value), c.written) << c.value;
        ASSERT_TRUE(WriteProfileString("S", "k", c.value, m_file));
        // Without the flush the value could come from the copy in memory and the quoting would go
        // untested.
        FlushProfileCache();
        std::string expected = c.value;
        // The one value that does not come back as given: a line break cannot stand inside a line.
        if (c.value == "a\r\nb")
            expected = "a  b";
        EXPECT_EQ(ReadProfileString("S", "k", "missing", m_file), expected) << c.value;
    }
    // Quotes written by other programs are taken off.
    WriteAll(m_file, "[S]\nk=\"C:\\My Files\\a.dbf\"\nm='x'\n");
    FlushProfileCache();
    EXPECT_EQ(ReadProfileString("S", "k", "", m_file), "C:\\My Files\\a.dbf");
    // Single quotes are taken off on reading too, though writing uses double ones.
    EXPECT_EQ(ReadProfileString("S", "m", "", m_file), "x");
}

TEST_F(IniFileTest, LongValuesAreKept)
{
    const std::string value(1024, 'v');
    const std::string longer(5000, 'w');
    ASSERT_TRUE(WriteProfileString("S", "a", value, m_file));
    ASSERT_TRUE(WriteProfileString("S", "b", longer, m_file));
    // The comparison has to run against the file, so that a value cut short in writing or in
    // reading would show.
    FlushProfileCache();
    EXPECT_EQ(ReadProfileString("S", "a", "", m_file), value);
    EXPECT_EQ(ReadProfileString("S", "b", "", m_file), longer);
}

TEST_F(IniFileTest, NamesThatCannotStandInALineAreRefused)
{
    // Such names would be read back as something else: "a=b" as key a, a line break as the start
    // of a new line or even of section [T], ";comment" as a comment, and a blank key as no name at
    // all.
    EXPECT_FALSE(WriteProfileString("S", "a=b", "1", m_file));
    EXPECT_FALSE(WriteProfileString("S", "a\nb", "1", m_file));
    EXPECT_FALSE(WriteProfileString("S\n[T]", "a", "1", m_file));
    EXPECT_FALSE(WriteProfileString("", "a", "1", m_file));
    EXPECT_FALSE(WriteProfileString("S", " ", "1", m_file));
    EXPECT_FALSE(WriteProfileString("S", ";comment", "1", m_file));
    EXPECT_FALSE(WriteProfileString("S", "a", "1", ""));
    // The refusal comes before the file is created, not after an empty one has been left behind.
    EXPECT_NE(::access(m_file.c_str(), F_OK), 0) << "nothing was written";
}

TEST_F(IniFileTest, CacheFollowsChangesMadeByOthers)
{
    ASSERT_TRUE(WriteProfileString("S", "k", "1", m_file));
    EXPECT_EQ(ReadProfileString("S", "k", "", m_file), "1");
    // Another program rewrites the file (a different size, so that even a
    // coarse file time tells).
    WriteAll(m_file, "[S]\r\nk=22\r\n");
    // No flush comes before this: the reading itself must notice that its copy is stale. The file
    // grew from 10 to 11 bytes, since "k=1" became "k=22".
    EXPECT_EQ(ReadProfileString("S", "k", "", m_file), "22");
    ::unlink(m_file.c_str());
    // A file that is gone must drop the copy too, or "22" would still be returned.
    EXPECT_EQ(ReadProfileString("S", "k", "gone", m_file), "gone");
}

TEST_F(IniFileTest, DeleteKeyAndSection)
{
    ASSERT_TRUE(WriteProfileString("A", "x", "1", m_file));
    ASSERT_TRUE(WriteProfileString("A", "y", "2", m_file));
    ASSERT_TRUE(WriteProfileString("B", "z", "3", m_file));
    // Deleting ignores case like reading does: "a" and "X" remove x from [A].
    EXPECT_TRUE(DeleteProfileKey("a", "X", m_file));
    EXPECT_TRUE(DeleteProfileKey("A", "missing", m_file)) << "already absent is fine";
    EXPECT_TRUE(DeleteProfileSection("b", m_file));
    FlushProfileCache();
    // The blank line that was put in before [B] counts as the end of section A, so it stays when B
    // goes.
    EXPECT_EQ(ReadAll(m_file), "[A]\r\ny=2\r\n\r\n");
}

TEST_F(IniFileTest, UnreadableFileFailsWrites)
{
    const std::string folderAsFile = m_folder; // a folder cannot be read as a file
    // Unlike a missing file, which a write creates, a path that exists but cannot be read makes
    // the write fail; reading falls back to the default in both cases.
    EXPECT_FALSE(WriteProfileString("S", "k", "v", folderAsFile));
    EXPECT_EQ(ReadProfileString("S", "k", "d", folderAsFile), "d");
}

TEST_F(IniFileTest, WritesFromSeveralThreadsAllArrive)
{
    // Four threads make 25 writes each to one shared file. The sections differ, so two writes that
    // overlapped and lost one another's change would show as a missing key among the 100 read
    // below.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i)
                WriteProfileString("T" + std::to_string(t), "k" + std::to_string(i), std::to_string(i), m_file);
        });
    for (auto& thread : threads)
        thread.join();
    FlushProfileCache();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(ReadProfileString("T" + std::to_string(t), "k" + std::to_string(i), "", m_file), std::to_string(i));
}

// Saving all pages writes thousands of keys: inside a write batch they reach
// the file once, at the commit, and read back meanwhile from the copy.
TEST_F(IniFileTest, AWriteBatchWritesTheFileOnceAtItsEnd)
{
    // Written ahead of the batch, so that there is a file to compare with and a key for the batch
    // to delete.
    ASSERT_TRUE(WriteProfileString("S", "first", "0", m_file));
    const std::string before = ReadAll(m_file);
    {
        CProfileWriteBatch batch(m_file);
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(WriteProfileString("S", "k" + std::to_string(i), std::to_string(i), m_file));
        EXPECT_TRUE(DeleteProfileKey("S", "first", m_file));
        EXPECT_EQ(ReadProfileString("S", "k499", "", m_file), "499") << "the batch's writes read back";
        EXPECT_EQ(ReadAll(m_file), before) << "nothing on disk before the end";
        // Both forms of the flush are tried, for one file and for the whole cache. Dropping the
        // copy here would lose 500 keys that are not on disk yet.
        FlushProfileCache(m_file);
        FlushProfileCache();
        EXPECT_EQ(ReadProfileString("S", "k7", "", m_file), "7") << "a flush keeps what the batch holds";
        {
            CProfileWriteBatch inner(m_file);
            ASSERT_TRUE(WriteProfileString("T", "x", "1", m_file));
            // Success here means that the changes were handed on, not that they are on disk; the
            // next check shows the file still unchanged.
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(ReadAll(m_file), before) << "an inner batch leaves the writing to the outer one";
        EXPECT_TRUE(batch.Commit());
        // Committing by hand before the block ends gives a result to test, and repeating it must
        // do no harm.
        EXPECT_TRUE(batch.Commit()) << "a second commit changes nothing";
    }
    FlushProfileCache();
    // A separate object loads the file, so these checks see what was saved and not the shared
    // copy.
    CIniFile written;
    ASSERT_TRUE(written.Load(m_file));
    EXPECT_FALSE(written.HasKey("S", "first"));
    // k0 to k499 make 500; "first" would be the 501st had its deletion not reached the file.
    EXPECT_EQ(written.GetKeyNames("S").size(), 500u);
    EXPECT_EQ(written.GetString("S", "k123", ""), "123");
    EXPECT_EQ(written.GetString("T", "x", ""), "1");
}

TEST_F(IniFileTest, AWriteBatchThatCannotWriteSaysSoAndTheFileIsReadAgain)
{
    // A batch without changes writes nothing: no file appears.
    {
        CProfileWriteBatch batch(m_file);
        EXPECT_EQ(ReadProfileString("S", "k", "d", m_file), "d");
        // Having nothing to write counts as success.
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_NE(::access(m_file.c_str(), F_OK), 0);
    // The folder goes away while the batch is open: the commit fails, and
    // the next reading finds no file rather than the lost copy.
    const std::string inner = m_folder + "/inner";
    ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
    const std::string file = inner + "/gone.param";
    // This write needs the folder and puts k=1 on disk, so the batch below starts from an existing
    // file.
    ASSERT_TRUE(WriteProfileString("S", "k", "1", file));
    {
        CProfileWriteBatch batch(file);
        ASSERT_TRUE(WriteProfileString("S", "k", "2", file));
        ASSERT_EQ(std::system(("rm -rf '" + inner + "'").c_str()), 0);
        EXPECT_FALSE(batch.Commit());
        // Asking again must not turn a failed save into a success.
        EXPECT_FALSE(batch.Commit()) << "the failure is kept";
    }
    // "2" here would mean that the unsaved copy outlived the batch, and "1" that an older copy
    // did.
    EXPECT_EQ(ReadProfileString("S", "k", "none", file), "none");
}

namespace {
// Everything the profile reads from a text: sections, keys and values in order.
std::string Reading(const CIniFile& ini)
{
    // Sections without keys leave no trace in this text. Values are fetched by name, so a "?"
    // would show a key that is listed but not found.
    std::string out;
    for (const std::string& section : ini.GetSectionNames())
        for (const std::string& key : ini.GetKeyNames(section))
            out += "[" + section + "]" + key + "=" + ini.GetString(section, key, "?") + "\n";
    return out;
}
} // namespace

TEST(IniText, OnlyOneByteOrderMarkIsSkippedAndTheTextRoundTrips)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        bool canonical; // written back byte for byte
    };
    // The s suffix keeps the zero bytes of the last text, where a plain literal would end at the
    // first of them. In these literals a letter from a to f right after a \x escape would be read
    // as part of it.
    const Case cases[] = {
        {"no mark", "[A]\r\nk=v\r\n", true},
        {"one mark", "\xEF\xBB\xBF[A]\r\nk=v\r\n", true},
        {"two marks: the second is text of the first line", "\xEF\xBB\xBF\xEF\xBB\xBFk=v\r\n[A]\r\nx=1\r\n", true},
        {"three marks", "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nk=v\r\n", true},
        {"a mark inside a section name", "[\xEF\xBB\xBF\xEF\xBB\xBF]\r\nk=v\r\n", true},
        // A first key that starts with a mark once the blanks before it are
        // taken off: written after the file's own mark, it comes back whole.
        {"a first key starting with a mark after blanks", "\t\t\xEF\xBB\xBF\t\xEF\xBB\xBFkount=5\r\n", false},
        // The reproducer the fuzzer found (two marks, binary bytes, repeated sections).
        {"fuzzer reproducer", "\xEF\xBB\xBF\xEF\xBB\xBF\x6B\x31\x3D\x76\x0D\xEF\x3D\x40\x94\xCF\xC6\x89\xF2\xF5\x3B\x20\x63\x2D\x0D\x0A\x5B\x41\x5D\x0D\x0A\x0A\x76\x61\x72\x30\x66\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x69\x6C\x65\x3D\x0A\x3B\x20\x63\x0D\x0A\x5B\x41\x5D\x0D\x0A\x41\xF4\x6C\x6B\x0A\x7E\x0A\x58\x5B\x20\x0A\xF3"s, false},
    };
    for (const Case& c : cases) {
        CIniFile first;
        first.Parse(c.text);
        const std::string written = first.ToText();
        if (c.canonical) {
            // Rows marked false are put in normal form on writing, so for them the checks below on
            // the second pass have to do.
            EXPECT_EQ(written, c.text) << c.name;
        }
        CIniFile second;
        second.Parse(written);
        EXPECT_EQ(Reading(second), Reading(first)) << c.name;
        // Writing must settle after one pass: what the first save produced is saved again
        // unchanged, whatever the input looked like.
        EXPECT_EQ(second.ToText(), written) << c.name;
    }
}

TEST(IniText, ALoneCarriageReturnEndsALineAndEveryReadingSurvivesASave)
{
    struct Case {
        const char* name;
        std::string text;
        std::string reading;
    };
    // In the first row the lone CR makes a line of its own out of the text that starts with "[".
    // It has no closing bracket and so opens no section, and j still belongs to [A].
    const Case cases[] = {
        // Found by the parameter-file fuzzer: the CR stayed in the value and
        // was written as a blank, so the reloaded value differed.
        {"a lone CR inside a section", "[A]\r\nk=1\r[\"x \r\nj=2\r\n", "[A]k=1\n[A]j=2\n"},
        {"a file of old systems", "[A]\rk=1\rj=2\r", "[A]k=1\n[A]j=2\n"},
        {"CRs before the LF", "[A]\r\r\nk=1\r\r\nj=2\r\n", "[A]k=1\n[A]j=2\n"},
        {"LF only", "[A]\nk=1\nj=2", "[A]k=1\n[A]j=2\n"},
    };
    for (const Case& c : cases) {
        CIniFile first;
        first.Parse(c.text);
        // The expected reading is spelled out, since comparing two passes alone would not notice a
        // mistake that both make.
        EXPECT_EQ(Reading(first), c.reading) << c.name;
        CIniFile second;
        second.Parse(first.ToText());
        EXPECT_EQ(Reading(second), c.reading) << c.name;
        EXPECT_EQ(second.ToText(), first.ToText()) << c.name;
    }
}

// A file far larger than any parameter file is refused before it is read
// (a sparse file: nothing is written to the disk), and the refusal names its
// size; a file at the limit is read.
TEST_F(IniFileTest, AFileLargerThanAParameterFileIsRefusedByItsSizeBeforeItIsRead)
{
    struct Case {
        const char* name;
        unsigned long long size;
        bool read;
        const char* reason;
    };
    // 1800 << 20 is 1887436800 bytes, which the message rounds to 1.9 GB in powers of ten. The
    // limit of 16 MiB is 16777216 bytes: that size is still read, and 16777217 is the first one
    // refused.
    const Case cases[] = {
        {"1.8 GB", 1800ULL << 20, false, "The file is 1.9 GB (1887436800 bytes); a parameter file is at most 16 MiB."},
        {"400 MB", 400ULL << 20, false, "(419430400 bytes)"},
        {"one byte over the limit", kMaxProfileFileSize + 1, false, "(16777217 bytes)"},
        {"at the limit", kMaxProfileFileSize, true, ""},
    };
    for (const Case& c : cases) {
        // A copy left from the row before could answer in place of the file.
        FlushProfileCache();
        WriteAll(m_file, "[Options]\r\nDumpSimData=1\r\n");
        // truncate lengthens the file with zero bytes after the two lines, so at the limit the
        // setting must still be found in front of them.
        ASSERT_EQ(::truncate(m_file.c_str(), static_cast<off_t>(c.size)), 0) << c.name;
        CIniFile profile;
        EXPECT_EQ(profile.Load(m_file), c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(profile.GetLoadError(), "") << c.name;
            EXPECT_EQ(ProfileFileSizeRefusal(m_file), "") << c.name;
        } else {
            EXPECT_NE(profile.GetLoadError().find(c.reason), std::string::npos)
                << c.name << ": " << profile.GetLoadError();
            // The check by path and the loading must give the same wording.
            EXPECT_EQ(ProfileFileSizeRefusal(m_file), profile.GetLoadError()) << c.name;
        }
        EXPECT_EQ(ReadProfileString("Options", "DumpSimData", "none", m_file), c.read ? "1" : "none") << c.name;
        // Nor is a file too large to read written over.
        EXPECT_EQ(WriteProfileString("Options", "DumpSimData", "0", m_file), c.read) << c.name;
    }
    // A missing file is no refusal by size: the text is empty, as for a file that fits.
    EXPECT_EQ(ProfileFileSizeRefusal(m_folder + "/none.param"), "");
    CIniFile unreadable;
    // A folder fails for another reason than size, and the error text says so.
    EXPECT_FALSE(unreadable.Load(m_folder));
    EXPECT_NE(unreadable.GetLoadError().find("The file cannot be read ("), std::string::npos)
        << unreadable.GetLoadError();
}

// Keys are found through an index: writing and reading back 100,000 keys of
// one section (a long list of names) looks at each about once, where a
// search line by line looks at n * n / 2 of them.
TEST_F(IniFileTest, ReadingAndWritingEveryKeyOfALongSectionCostsInProportionToItsKeys)
{
    const int count = 100000;
    auto name = [](int i) { return "name" + std::to_string(i); };
    // The counter is static and goes on from earlier tests, so only differences from this start
    // are compared.
    const std::uint64_t before = CIniFile::LookupSteps();
    {
        // The batch holds the saving back to one at the end; without it the 100,001 writes would
        // be saved one after another.
        CProfileWriteBatch batch(m_file);
        ASSERT_TRUE(WriteProfileString("Regression I", "namenum", std::to_string(count), m_file));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(WriteProfileString("Regression I", name(i), "FIELD" + std::to_string(i), m_file));
        ASSERT_TRUE(batch.Commit());
    }
    const std::uint64_t written = CIniFile::LookupSteps() - before;
    FlushProfileCache();
    // The default "0" converts without an exception, so a missing count fails at the next line
    // instead.
    const int read = std::stoi(ReadProfileString("regression i", "NAMENUM", "0", m_file));
    ASSERT_EQ(read, count);
    for (int i = 0; i < read; ++i)
        ASSERT_EQ(ReadProfileString("Regression I", name(i), "", m_file), "FIELD" + std::to_string(i)) << i;
    const std::uint64_t all = CIniFile::LookupSteps() - before;
    // Four steps a key allow 400,000, where a line-by-line search would take about 5,000,000,000.
    // The bound counts steps and not time, so a slow machine does not upset it.
    EXPECT_LE(written, 4ULL * count);
    // The 12 steps a key cover the writing above and the reading back together.
    EXPECT_LE(all, 12ULL * count);
    // The file holds them in the order written.
    const std::string text = ReadAll(m_file);
    // rfind with position 0 tries the start of the text alone, which makes it a test of the
    // prefix.
    EXPECT_EQ(text.rfind("[Regression I]\r\nnamenum=100000\r\nname0=FIELD0\r\nname1=FIELD1\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nname99999=FIELD99999\r\n"), std::string::npos);
}

// Where a new key goes and which of two keys of one name is read, with the
// index as without: after the section's last key (before the comments and
// blank lines that close it), the first of a name read until it is deleted.
TEST(IniText, NewKeysFollowTheSectionsLastKeyAndTheFirstOfANameIsRead)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::vector<std::string>> edits; // {"set", section, key, value} or {"delete", section, key}
        std::string expected;
        std::vector<std::pair<std::string, std::string>> reads; // {key of [S], value or "<none>"}
    };
    // In the row that deletes b, the place for new keys falls back to the line after a=1, so c
    // lands before the comment. With [S] and [s], edits and lookups stop at the first section:
    // once its a is deleted, the a=2 of the second does not show through. It is found only when
    // the whole first section is gone.
    const Case cases[] = {
        {"after the last key, before the closing lines", "[S]\na=1\n; note\n\n[T]\nb=2\n",
            {{"set", "S", "c", "3"}, {"set", "T", "d", "4"}},
            "[S]\r\na=1\r\nc=3\r\n; note\r\n\r\n[T]\r\nb=2\r\nd=4\r\n", {{"c", "3"}}},
        {"a section without keys: before its lines", "[S]\n; only a note\n\n", {{"set", "S", "a", "1"}},
            "[S]\r\na=1\r\n; only a note\r\n\r\n", {{"a", "1"}}},
        {"the last key deleted: after the one before it", "[S]\na=1\n; between\nb=2\n\n",
            {{"delete", "S", "b"}, {"set", "S", "c", "3"}}, "[S]\r\na=1\r\nc=3\r\n; between\r\n\r\n",
            {{"b", "<none>"}}},
        {"two keys of one name", "[S]\n K =1\nk=2\n", {{"set", "S", "k", "9"}}, "[S]\r\nK=9\r\nk=2\r\n",
            {{" k ", "9"}}},
        {"the first of two deleted", "[S]\nk=1\nK=2\n", {{"delete", "s", "k"}}, "[S]\r\nK=2\r\n", {{"k", "2"}}},
        {"two sections of one name", "[S]\na=1\n[s]\na=2\n", {{"set", "S", "b", "3"}, {"delete", "S", "a"}},
            "[S]\r\nb=3\r\n[s]\r\na=2\r\n", {{"a", "<none>"}, {"b", "3"}}},
        {"the first of two sections deleted", "[S]\na=1\n[s]\na=2\n", {{"deletesection", "S"}}, "[s]\r\na=2\r\n",
            {{"a", "2"}}},
        {"a new section after a section without a closing blank line", "[S]\na=1", {{"set", "U", "x", "1"}},
            "[S]\r\na=1\r\n\r\n[U]\r\nx=1\r\n", {}},
    };
    for (const Case& c : cases) {
        CIniFile profile;
        profile.Parse(c.text);
        for (const std::vector<std::string>& e : c.edits) {
            // An operation other than "set" and "delete" is taken as "deletesection", whose row
            // holds two entries, so e[2] must not be touched there.
            const bool done = e[0] == "set" ? profile.SetString(e[1], e[2], e[3])
                : e[0] == "delete"          ? profile.DeleteKey(e[1], e[2])
                                            : profile.DeleteSection(e[1]);
            // Later edits of a row build on earlier ones, so a failed edit ends the test.
            ASSERT_TRUE(done) << c.name << ": " << e[0];
        }
        EXPECT_EQ(profile.ToText(), c.expected) << c.name;
        // The key " k " among the rows shows that a lookup ignores blanks around the name, as
        // parsing does for " K =1".
        for (const auto& [key, value] : c.reads)
            EXPECT_EQ(profile.GetString("S", key, "<none>"), value) << c.name << ": " << key;
    }
}
