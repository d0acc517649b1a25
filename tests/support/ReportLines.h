#pragma once
// Report lines as the routine tests read them: a line looked up whole or by
// its start, the lines without their start and end times, the lines against
// a golden file, and the fixed seed of a scope's random draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

inline bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The lines as one text, each ended by a newline (for a failure's message).
inline std::string JoinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// The lines without those of the start and end times (their dotted labels
// end in "time...").
inline std::vector<std::string> WithoutTimes(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& l : lines)
        if (l.find("time...") == std::string::npos)
            kept.push_back(l);
    return kept;
}

// The lines with `folder` (a test's folder) as "<folder>", so that the
// files a report names compare with a golden file.
inline std::vector<std::string> WithFolderNamed(std::vector<std::string> lines, const std::string& folder)
{
    for (std::string& l : lines)
        for (std::size_t at = l.find(folder); at != std::string::npos; at = l.find(folder, at))
            l.replace(at, folder.size(), "<folder>");
    return lines;
}

// The lines against the golden file at `path`, line by line; with
// ZENTRAFEL_WRITE_GOLDEN set the file is written anew first.
inline void ExpectGoldenFile(const std::vector<std::string>& lines, const std::string& path)
{
    if (std::getenv("ZENTRAFEL_WRITE_GOLDEN")) {
        std::ofstream out(path);
        for (const std::string& l : lines)
            out << l << "\n";
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::vector<std::string> expected;
    std::string line;
    while (std::getline(in, line))
        expected.push_back(line);
    ASSERT_EQ(lines.size(), expected.size()) << path;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << path << " line " << i + 1;
}

// The test folder's fixtures/<file> as the golden file.
inline void ExpectGolden(const std::vector<std::string>& lines, const std::string& file)
{
    ExpectGoldenFile(lines, std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/" + file);
}

// The text with the report clock's times ("09:41:07 AM, 12/14/2026") as
// "<time>".
inline std::string MaskedClock(const std::string& text)
{
    static const std::regex clock("[0-9]{2}:[0-9]{2}:[0-9]{2} [AP]M, [0-9]{2}/[0-9]{2}/[0-9]{4}");
    return std::regex_replace(text, clock, "<time>");
}

// The text against the golden file at `path`, byte for byte; with
// ZENTRAFEL_WRITE_GOLDEN set the file is written anew first.
inline void ExpectGoldenText(const std::string& text, const std::string& path)
{
    if (std::getenv("ZENTRAFEL_WRITE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << path;
}

// ZENTRAFEL_SEED set for the scope: the chains and draws repeat.
class SeedScope {
public:
    explicit SeedScope(const char* seed = "4242") { setenv("ZENTRAFEL_SEED", seed, 1); }
    ~SeedScope() { unsetenv("ZENTRAFEL_SEED"); }
    SeedScope(const SeedScope&) = delete;
    SeedScope& operator=(const SeedScope&) = delete;
};
