/*
 * Exercises small platform helpers: temporary files, text files, number parsing, host dialogs and
 * the clock part of random seeds. Several cases go through process-wide state, namely the shared
 * temporary-file object, the host services in force and an environment variable. The test of the
 * default host therefore needs the recording host to be out of force again when it runs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <cstdlib>
#include <ctime>

#include <sys/stat.h>

#include "platform/Random.h"
#include "platform/HostServices.h"
#include "platform/NumberText.h"
#include "platform/TempFiles.h"
#include "platform/TextFile.h"

namespace {
bool Exists(const std::string& name)
{
    // The struct keyword is needed because stat is also the name of the function called next.
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

std::string ReadBytes(const std::string& name)
{
    // Binary mode keeps the CR and LF bytes as stored, which the text-mode test compares.
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(CTemporaryFiles, NamesAreUniqueAndDeletedTogether)
{
    auto& temp = CTemporaryFiles::Instance();
    std::string a = temp.NewFileName("ztest", ".dbf");
    // Prefix and extension are the same as before, so the difference must come from the generated
    // part.
    std::string b = temp.NewFileName("ztest", ".dbf");
    EXPECT_NE(a, b);
    // The file is there although the test wrote nothing: asking for a name creates it.
    EXPECT_TRUE(Exists(a));
    EXPECT_EQ(a.substr(a.size() - 4), ".dbf");
    temp.DeleteAll();
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
}

TEST(CTextFile, TextModeWritesCrLfAndReadsLinesBack)
{
    std::string name = CTemporaryFiles::Instance().NewFileName("ztext", ".txt");
    {
        // The block ends the writer's life before the bytes are read back.
        CTextFile f;
        ASSERT_TRUE(f.Open(name, CTextFile::modeWrite | CTextFile::modeCreate));
        // A bare LF gains a CR, while a CR LF already present is not doubled.
        f.WriteString("first\nsecond\r\n");
        f.WriteString("third");
    }
    EXPECT_EQ(ReadBytes(name), "first\r\nsecond\r\nthird");
    CTextFile f;
    ASSERT_TRUE(f.Open(name, CTextFile::modeRead));
    std::string line;
    std::vector<std::string> lines;
    while (f.ReadString(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
    CTextFile missing;
    EXPECT_FALSE(missing.Open("/nonexistent/folder/x.txt", CTextFile::modeRead));
    EXPECT_NE(missing.GetLastError(), 0);
}

TEST(NumberText, ReadsInTheCLocaleLikePercentLf)
{
    struct Case {
        const char* text;
        bool scans;
        double value;
        bool parses;
    };
    // Scanning takes the leading number, parsing wants the whole text: "12,5" scans as 12 because
    // the comma ends the number, and does not parse.
    const Case cases[] = {
        {"12.5", true, 12.5, true},  {"  -3e2 ", true, -300, true}, {"7abc", true, 7, false},
        {"12,5", true, 12, false},   {".", false, 0, false},        {"", false, 0, false},
        {"abc", false, 0, false},    {"  ", false, 0, false},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(ScanDouble(c.text, v), c.scans) << c.text;
        if (c.scans) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(ParseDouble(c.text, v), c.parses) << c.text;
    }
}

TEST(HostServices, RecordingServicesAnswerFromTheirQueue)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    host.QueueAnswer(IDNO);
    EXPECT_EQ(GetHostServices().MessageBox("Exit program?", "Zentrafel", MB_YESNO), IDNO);
    // The single queued answer is used up, so a yes/no question now gets IDYES.
    EXPECT_EQ(GetHostServices().MessageBox("Again?", "Zentrafel", MB_YESNO), IDYES);
    {
        CWaitWindow wait("Reading...");
    }
    GetHostServices().Warning("careful");
    auto events = host.Events();
    // Two questions, the start and end of the wait, and the warning make five; the indexing below
    // needs them.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].text, "Exit program?");
    EXPECT_EQ(events[2].kind, "wait");
    EXPECT_EQ(events[3].kind, "endwait");
    EXPECT_EQ(host.Count("warning"), 1);
}

TEST(HostServices, NullServicesAreInForceByDefault)
{
    EXPECT_EQ(GetHostServices().MessageBox("text", "caption", MB_OKCANCEL), IDOK);
}

// The fixed-seed setting replaces the clock part of the seeds; anything but
// a whole number leaves the clock.
TEST(SeedClock, TheEnvironmentFixesTheSeedsClockPart)
{
    ::setenv("ZENTRAFEL_SEED", "12345", 1);
    EXPECT_EQ(SeedClock(), 12345u);
    ::setenv("ZENTRAFEL_SEED", "12a", 1);
    const unsigned clock = SeedClock();
    EXPECT_NE(clock, 12u);
    // The clock was read a moment earlier than time() here, hence the margin of 5 seconds.
    EXPECT_GE(clock, static_cast<unsigned>(std::time(nullptr)) - 5u);
    ::unsetenv("ZENTRAFEL_SEED");
    EXPECT_GE(SeedClock(), static_cast<unsigned>(std::time(nullptr)) - 5u);
}
