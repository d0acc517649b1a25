// Every example parameter file through the program's own load and save: the
// file saved after loading an example, loaded and saved again, is the same
// file, and it keeps every key of the example (the examples are written by
// hand, so a value may come back in the program's own form: "2135000" as
// "2135000.000000"), and it is the file the program saved from the example
// before (tests/app/fixtures/saved_examples, written by this test with
// ZENTRAFEL_WRITE_SAVED_EXAMPLES=<folder>). The examples are loaded from a
// copy of the checkout as committed: what earlier runs left in output/ (a
// coefficient table a page reads at load) changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/shell/MainDlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/SessionFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(ZENTRAFEL_TEST_DATA) / "../..";

std::vector<std::string> ExampleFiles()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kRoot / "examples"))
        if (entry.path().extension() == ".param")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "[section]key" -> value of a parameter file.
std::map<std::string, std::string> Keys(const fs::path& path)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(path, std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 1 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (const std::size_t equals = line.find('='); equals != std::string::npos)
            keys["[" + section + "]" + line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// The same value, as text or as a number ("2135000" and "2135000.000000");
// a quoted value is its text.
bool SameValue(const std::string& saved, const std::string& given)
{
    auto unquoted = [](const std::string& text) {
        return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
    };
    const std::string a = unquoted(saved), b = unquoted(given);
    if (a == b)
        return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

class ExampleParameterRoundTrip : public MainDialogFixture<TestFolder>,
                                  public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        MainDialogFixture<TestFolder>::SetUp();
        m_previousFolder = fs::current_path();
        // The examples name their data relative to the repository: a copy
        // of it as a fresh checkout has it.
        m_copy = CopyCommittedExamples(folder, kRoot);
        fs::current_path(m_copy);
    }
    void TearDown() override
    {
        fs::current_path(m_previousFolder);
        MainDialogFixture<TestFolder>::TearDown();
    }
    fs::path m_previousFolder;
    fs::path m_copy;
};

TEST_P(ExampleParameterRoundTrip, LoadsAndSavesToTheSameFileKeepingItsKeys)
{
    const fs::path example = m_copy / "examples" / (GetParam() + ".param");
    const fs::path first = fs::path(folder.Path()) / "first.param";
    const fs::path second = fs::path(folder.Path()) / "second.param";
    {
        CMainDlg dlg;
        ASSERT_TRUE(dlg.LoadParameters(example.string()));
        ASSERT_TRUE(dlg.SaveParameters(first.string()));
        dlg.Cleanup();
    }
    {
        CMainDlg dlg;
        ASSERT_TRUE(dlg.LoadParameters(first.string()));
        ASSERT_TRUE(dlg.SaveParameters(second.string()));
        dlg.Cleanup();
    }
    EXPECT_EQ(ReadWhole(second), ReadWhole(first));
    // The file the program saved from this example before its pages took
    // their lists from their records' tables.
    const fs::path before = fs::path(ZENTRAFEL_TEST_DATA) / "fixtures" / "saved_examples" / (GetParam() + ".param");
    if (const char* writeTo = std::getenv("ZENTRAFEL_WRITE_SAVED_EXAMPLES"))
        fs::copy_file(first, fs::path(writeTo) / before.filename(), fs::copy_options::overwrite_existing);
    ASSERT_TRUE(fs::exists(before)) << before;
    EXPECT_EQ(ReadWhole(first), ReadWhole(before));
    const std::map<std::string, std::string> saved = Keys(first);
    for (const auto& [key, value] : Keys(example)) {
        const auto found = saved.find(key);
        ASSERT_NE(found, saved.end()) << key;
        // Saved as loaded (a number may come back in the program's form),
        // whether or not a file the setting refers to exists yet; what the
        // program reads from a data file itself (its columns, a dBase
        // table's separator) and an output selector's entry, which follows
        // its format, are its own.
        const bool own = key.find("filecols") != std::string::npos || key.find("filesep") != std::string::npos
            || key.ends_with("_selection");
        if (!own) {
            EXPECT_TRUE(SameValue(found->second, value)) << key << ": " << value << " saved as " << found->second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleParameterRoundTrip, ::testing::ValuesIn(ExampleFiles()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
