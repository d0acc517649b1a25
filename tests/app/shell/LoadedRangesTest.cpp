// What a parameter-file load takes of a count or an index it cannot use as
// the file gives it, through the program's own load of an example: a run
// count beyond what its key holds or below 0, an index past the columns of
// the table it names, a data-file index past the files its page lists, text
// that is no number. Each is cut, taken as the page's default or kept, and
// the load's summary names the key, the value read and the value taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/setup/OptionsPage.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
#include "platform/IniFile.h"
#include "routines/hotspots/page/HotSpot1Dlg.h"
#include "tests/support/ControlClicks.h"
#include "tests/support/ExamplePageTest.h"
#include "tests/support/PageKeys.h"

namespace fs = std::filesystem;

namespace {

class LoadedRangesTest : public ExamplePageTest { };

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example with the key of its section set to the value (the key added
// at the section's head when the example lacks it).
std::string WithValue(
    const std::string& text, const std::string& section, const std::string& key, const std::string& value)
{
    const std::string head = "[" + section + "]";
    const std::size_t start = text.find(head);
    if (start == std::string::npos)
        return text + "\r\n" + head + "\r\n" + key + "=" + value + "\r\n";
    const std::size_t end = std::min(text.find("\n[", start), text.size());
    const std::regex line("(^|\n)" + key + "=[^\r\n]*");
    std::smatch found;
    const std::string body = text.substr(start, end - start);
    if (!std::regex_search(body, found, line)) {
        const std::size_t after = text.find('\n', start) + 1;
        return text.substr(0, after) + key + "=" + value + "\r\n" + text.substr(after);
    }
    const std::size_t at = start + static_cast<std::size_t>(found.position(0)) + found[1].length();
    return text.substr(0, at) + key + "=" + value + text.substr(at + found.length(0) - found[1].length());
}

// The text of the message boxes shown since the requests were cleared.
std::string Messages(const ScriptedDialogs& dialogs)
{
    std::string text;
    for (const ScriptedDialogs::Request& request : dialogs.Requests())
        if (request.kind == "message")
            text += request.text + "\n";
    return text;
}

struct LoadCase {
    const char* example;
    const char* section;
    const char* key;
    const char* value;
    // The summary's line ("*": any text; none: no message), and the value
    // the page saves after (none: not looked at).
    const char* line;
    const char* saved;
};

// Whether the line is the pattern, '*' standing for any text.
bool Matches(const std::string& line, const std::string& pattern)
{
    const std::size_t star = pattern.find('*');
    if (star == std::string::npos)
        return line == pattern;
    if (line.compare(0, star, pattern, 0, star) != 0)
        return false;
    for (std::size_t from = star; from <= line.size(); ++from)
        if (Matches(line.substr(from), pattern.substr(star + 1)))
            return true;
    return false;
}

// Whether a line of the text is the pattern.
bool HasLine(const std::string& text, const std::string& pattern)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (Matches(text.substr(start, end - start), pattern))
            return true;
        start = end + 1;
    }
    return false;
}

// The run counts of every simulating routine, the ID fields and the other
// indices into a table's columns, and the data-file indices.
const LoadCase kCases[] = {
    // Run counts: what an int holds at most, or the routine's own bound.
    {"distance", "Distance Analysis I", "ripleyksimulations", "3000000000",
        "Distance Analysis I: ripleyksimulations=3000000000 lies outside 0 to 9999; 99 was kept.", "99"},
    {"distance", "Distance Analysis I", "ripleyksimulations", "10000",
        "Distance Analysis I: ripleyksimulations=10000 lies outside 0 to 9999; 9999 was taken.", "9999"},
    {"correlogram", "Spatial Autocorrelation", "MoranCorrelogramSimuNum", "-1",
        "Spatial Autocorrelation: MoranCorrelogramSimuNum=-1 lies outside 0 to 2147483647; 0 was taken.", "0"},
    {"correlogram", "Spatial Autocorrelation", "GearyCorrSimNum", "3000000000",
        "Spatial Autocorrelation: GearyCorrSimNum=3000000000 lies outside 0 to 2147483647; 99 was kept.", "99"},
    {"correlogram", "Spatial Autocorrelation", "GetisOrdCorrSimNum", "-1",
        "Spatial Autocorrelation: GetisOrdCorrSimNum=-1 lies outside 0 to 2147483647; 0 was taken.", "0"},
    {"autocorrelation", "Spatial Autocorrelation", "GetisOrdSimNum", "99999999999999999999",
        "Spatial Autocorrelation: GetisOrdSimNum=99999999999999999999 lies outside 0 to 2147483647; 99 was kept.",
        "99"},
    {"hotspots", "'Hot Spot' Analysis I", "nnhsimulations", "3000000000",
        "'Hot Spot' Analysis I: nnhsimulations=3000000000 lies outside 0 to 2147483647; 19 was kept.", "19"},
    {"hotspots2", "'Hot Spot' Analysis II", "stacparam_SimulationRuns", "-1",
        "'Hot Spot' Analysis II: stacparam_SimulationRuns=-1 lies outside 0 to 2147483647; 0 was taken.", "0"},
    {"hotspot_zones", "'Hot Spot' Analysis of Zones", "nnhsimulations", "-1",
        "'Hot Spot' Analysis of Zones: nnhsimulations=-1 lies outside 0 to 2147483647; 0 was taken.", "0"},
    // (The local statistics' runs may be bounded lower by the memory they take.)
    {"hotspot_zones", "'Hot Spot' Analysis of Zones", "m_nAMCLRun", "-1",
        "'Hot Spot' Analysis of Zones: m_nAMCLRun=-1 lies outside 0 to *; 0 was taken.", "0"},
    {"hotspot_zones", "'Hot Spot' Analysis of Zones", "m_nGOSimRun", "-2147483649",
        "'Hot Spot' Analysis of Zones: m_nGOSimRun=-2147483649 lies outside 0 to *; 19 was kept.", "19"},
    {"spacetime", "Space-time analysis", "KnoxSimulations", "3000000000",
        "Space-time analysis: KnoxSimulations=3000000000 lies outside 0 to 2147483647; 19 was kept.", "19"},
    {"spacetime", "Space-time analysis", "KnoxSimulations", "2147483647", nullptr, "2147483647"},
    {"spacetime", "Space-time analysis", "MantelSimulations", "-1",
        "Space-time analysis: MantelSimulations=-1 lies outside 0 to 2147483647; 0 was taken.", "0"},
    {"spacetime", "Space-time analysis", "MantelSimulations", "many",
        "Space-time analysis: MantelSimulations=many is no number; 19 was kept.", "19"},
    // ID fields and other columns of a table (hotspot_zones.dbf and
    // headbang_zones.dbf have 5 and 6 columns).
    {"hotspot_zones", "'Hot Spot' Analysis of Zones", "m_nSelectIDField", "99",
        "'Hot Spot' Analysis of Zones: m_nSelectIDField=99 is none of -1, 0, 1, 2, 3, 4; 0 was taken.", "0"},
    {"hotspot_zones", "'Hot Spot' Analysis of Zones", "m_nSelectGetisID", "-5",
        "'Hot Spot' Analysis of Zones: m_nSelectGetisID=-5 is none of -1, 0, 1, 2, 3, 4; 0 was taken.", "0"},
    {"headbang_crate", "Interpolation II", "m_nHBCreateRateNumID", "99",
        "Interpolation II: m_nHBCreateRateNumID=99 is none of -1, 0, 1, 2, 3, 4, 5; -1 was taken.", "-1"},
    {"headbang_crate", "Interpolation II", "m_nHBCreateRateNUMField", "6",
        "Interpolation II: m_nHBCreateRateNUMField=6 is none of -1, 0, 1, 2, 3, 4, 5; -1 was taken.", "-1"},
    {"headbang_rate", "Interpolation II", "m_nHBRateID", "-5",
        "Interpolation II: m_nHBRateID=-5 is none of -1, 0, 1, 2, 3, 4, 5; -1 was taken.", "-1"},
    {"od_trips", "Describe origin-destination trips", "CODToriginid", "99",
        "Describe origin-destination trips: CODToriginid=99 is none of -1, 0, 1, 2; 0 was taken.", "0"},
    {"choice", "Discrete Choice I", "DCcasefileid", "99",
        "Discrete Choice I: DCcasefileid=99 is none of -1, 0, 1, 2, 3, 4, 5; -1 was taken.", "-1"},
    {"forecast", "Time Series Forecasting", "IDfrequency", "99",
        "Time Series Forecasting: IDfrequency=99 is none of -1, 0, 1, 2, 3; -1 was taken.", "-1"},
    // Data-file indices and counts (a page lists the secondary file when the
    // data setup declares one: an example without the section keeps the one
    // an earlier example declared).
    {"regression", "Regression I", "SRfileindex", "99",
        "Regression I: SRfileindex=99 is none of -1, 0, 1*; 0 was taken.", "0"},
    {"regression", "Regression I", "SRfilenum", "7", "Regression I: SRfilenum=7 is none of 0, 1, 2; * was taken.",
        nullptr},
    {"prediction", "Regression II", "regressiondatafile", "5",
        "Regression II: regressiondatafile=5 is none of -1, 0, 1*; 0 was taken.", "0"},
    {"diagnostics", "Calibrate model", "CTDfileindex", "99",
        "Calibrate model: CTDfileindex=99 is none of 0; 0 was taken.", "0"},
    {"travel_predict", "Make prediction", "MPfileindex", "1",
        "Make prediction: MPfileindex=1 is none of 0; 0 was taken.", "0"},
    {"choice", "Discrete Choice I", "DCfileindex", "7",
        "Discrete Choice I: DCfileindex=7 is none of 0, 1*; 0 was taken.", "0"},
    {"choice", "Discrete Choice II", "DCdatafile", "7",
        "Discrete Choice II: DCdatafile=7 is none of 0, 1*; 0 was taken.", "0"},
    {"od_trips", "Describe origin-destination trips", "CODToriginfile", "5",
        "Describe origin-destination trips: CODToriginfile=5 is none of 0; 0 was taken.", "0"},
    {"forecast", "Time Series Forecasting", "IDinputfile", "7",
        "Time Series Forecasting: IDinputfile=7 is none of -1, 0, 1; -1 was taken.", nullptr},
    {"headbang_rate", "Interpolation II", "m_nHBRateFile", "3",
        "Interpolation II: m_nHBRateFile=3 is none of 0, 1; 0 was taken.", "0"},
};

TEST_F(LoadedRangesTest, ACountOrIndexOutsideItsRangeIsTakenAsTheLoadsSummarySays)
{
    CMainDlg dlg;
    Open(dlg);
    const fs::path changed = folder / "changed.param";
    const fs::path saved = folder / "saved.param";
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(std::string(c.example) + ": " + c.key + "=" + c.value);
        // The example as it is (a value its key cannot hold leaves the
        // example's), then with the value.
        const fs::path example = m_copy / "examples" / (std::string(c.example) + ".param");
        ASSERT_TRUE(dlg.LoadParameters(example.string()));
        {
            std::ofstream out(changed, std::ios::binary | std::ios::trunc);
            out << WithValue(ReadWhole(example), c.section, c.key, c.value);
        }
        FlushProfileCache(changed.string());
        dialogs.Clear();
        ASSERT_TRUE(dlg.LoadParameters(changed.string()));
        const std::string summary = Messages(dialogs);
        if (c.line)
            EXPECT_TRUE(HasLine(summary, c.line)) << "wanted: " << c.line << "\nsummary:\n" << summary;
        else
            EXPECT_EQ(summary, "");
        if (!c.saved)
            continue;
        fs::remove(saved);
        ASSERT_TRUE(dlg.SaveParameters(saved.string()));
        FlushProfileCache(saved.string());
        EXPECT_EQ(ReadProfileString(c.section, c.key, "(none)", saved.string()), c.saved);
    }
    dlg.Cleanup();
}

// A parameter file loaded over another merges into it, the Primary File
// page's data files and variables as every other page's keys: a file of the
// page's section that lists no files (or a count that is no number) keeps
// the files, and a variable its keys do not name keeps its file and column.
// The user loads through the Options page's button and reads the variables
// off the Primary File page.
TEST_F(LoadedRangesTest, AFileWithoutAUsableFileCountKeepsTheDataFilesAndVariables)
{
    CMainDlg dlg;
    Open(dlg);
    auto* primary = dynamic_cast<CPrimaryFilePage*>(dlg.FindPage("Primary File"));
    ASSERT_NE(primary, nullptr);
    // What the page shows: the files listed and each variable's column.
    auto shown = [&] {
        std::vector<std::string> texts;
        auto* files = primary->GetItem<QListWidget>(IDC_PF_FILE_LIST);
        for (int row = 0; files && row < files->count(); ++row)
            texts.push_back(files->item(row)->text().toStdString());
        for (const CVariableSlotControls& slot : GetVariableSlotControls())
            if (auto* column = primary->GetItem<QComboBox>(slot.columnBox))
                texts.push_back(std::string(slot.label) + ": " + column->currentText().toStdString());
        return texts;
    };
    auto load = [&](const std::string& name, const std::string& text) {
        const fs::path path = folder / name;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        FlushProfileCache(path.string());
        dialogs.Clear();
        dialogs.QueueFileAnswer(true, path.string());
        ASSERT_TRUE(Show(dlg, "Options"));
        ClickButton(dlg.GetOptionsPage()->GetItem<QPushButton>(IDC_LOAD_PARAMETERS));
        ASSERT_EQ(dialogs.Count("open"), 1);
        ASSERT_TRUE(Show(dlg, "Primary File"));
    };

    load("example.param", ReadWhole(m_copy / "examples" / "hotspots.param"));
    const std::vector<std::string> example = shown();
    ASSERT_GE(example.size(), 3u);
    EXPECT_NE(std::find(example.begin(), example.end(), "X: X"), example.end()) << ::testing::PrintToString(example);
    EXPECT_NE(std::find(example.begin(), example.end(), "Y: Y"), example.end()) << ::testing::PrintToString(example);

    const struct {
        const char* name;
        const char* text;
        const char* line; // of the load's summary (none: no message)
    } partial[] = {
        {"coordinates.param", "[Primary File]\r\ncoordtype=1\r\n", nullptr},
        {"count.param", "[Primary File]\r\nfilecount=abc\r\n", "Primary File: filecount=abc is no number; 1 was kept."},
        {"unbound.param", "[Primary File]\r\nvar0file=\r\nvar1col=many\r\n",
            "Primary File: var1col=many is no number; 2 was kept."},
    };
    for (const auto& p : partial) {
        SCOPED_TRACE(p.name);
        load(p.name, p.text);
        EXPECT_EQ(shown(), example);
        const std::string summary = Messages(dialogs);
        if (p.line)
            EXPECT_TRUE(HasLine(summary, p.line)) << summary;
        else
            EXPECT_EQ(summary, "");
    }

    // An index past its list: the variable without it, as the summary says.
    load("past.param", "[Primary File]\r\nvar1col=6\r\nvar0file=1\r\n");
    std::vector<std::string> expected = example;
    for (std::string& text : expected)
        if (text == "X: X" || text == "Y: Y")
            text = text.substr(0, 3) + "<None>";
    EXPECT_EQ(shown(), expected);
    const std::string summary = Messages(dialogs);
    EXPECT_TRUE(HasLine(summary, "Primary File: var0file=1 is none of -1, 0; -1 was taken.")) << summary;
    EXPECT_TRUE(HasLine(summary, "Primary File: var1col=6 is none of -1, 0, 1, 2, 3, 4, 5; -1 was taken.")) << summary;
    dlg.Cleanup();
}

// Every number a page's loads read through its field tables, the file
// giving text that is no number, or an integer beyond what an int holds: the
// load's summary names the key and the text (the value kept, or cut to the
// key's range).
TEST_F(LoadedRangesTest, EveryNumberAPageReadsNamesWhatItDidNotTake)
{
    CMainDlg dlg;
    Open(dlg);
    const std::string probe = folder / "probe.param";
    const std::string bad = folder / "bad.param";
    int checked = 0;
    for (CChildDlg* page : dlg.GetSettingsPages()) {
        ASSERT_NE(page, nullptr);
        const std::string title = page->GetTitle();
        ShowAnyPage(dlg, page);
        const std::map<std::string, CKeyRead> keys = KeysOfPage(*page, probe);
        for (const std::string text : {"abc", "3000000000"}) {
            // The check boxes ticked (a page reads some keys only then), the
            // other numbers given the text; an integer beyond an int is a
            // number for a double.
            std::map<std::string, std::string> values;
            std::vector<std::string> given;
            for (const auto& [key, read] : keys) {
                const bool number = std::holds_alternative<int>(read.value)
                    || std::holds_alternative<std::vector<std::string>>(read.value)
                    || (std::holds_alternative<double>(read.value) && text == "abc");
                if (std::holds_alternative<bool>(read.value))
                    values[key] = "1";
                if (number) {
                    values[key] = text;
                    given.push_back(key);
                }
            }
            WriteSection(bad, title, values);
            page->LoadParameters(bad);
            const std::string summary = page->DropTicksAfterLoad();
            for (const std::string& key : given) {
                EXPECT_NE(summary.find(title + ": " + key + "=" + text + (text == "abc" ? " is no number; " : "")),
                    std::string::npos)
                    << title << ": " << key << "=" << text << "\nsummary:\n"
                    << summary;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 300);
    dlg.Cleanup();
}

// A run count typed beyond what its key holds (an int) is refused with the
// range, not taken as a negative count, and the largest it holds is taken:
// the page's edit box as the user types into it.
TEST_F(LoadedRangesTest, ARunCountTypedBeyondWhatItsKeyHoldsIsRefused)
{
    CMainDlg dlg;
    Open(dlg);
    ASSERT_TRUE(Show(dlg, CHotSpot1Dlg::kCaption));
    auto* page = dynamic_cast<CHotSpot1Dlg*>(dlg.FindPage(CHotSpot1Dlg::kCaption));
    ASSERT_NE(page, nullptr);
    page->EnableControls(true, true, false, false, false, false, false);
    ClickButton(page->GetItem<QAbstractButton>(IDC_CALC_NNH));
    auto* runs = page->GetItem<QLineEdit>(IDC_NNH_SIMULATIONS);
    ASSERT_NE(runs, nullptr);
    ASSERT_TRUE(runs->isEnabled());
    const std::string file = folder / "runs.param";
    const struct {
        const char* typed;
        const char* refusal; // none: taken
    } cases[] = {{"3000000000", "Please enter an integer between 0 and 2147483647."},
        {"4294967295", "Please enter an integer between 0 and 2147483647."}, {"2147483647", nullptr},
        {"-1", "Please enter a positive integer."}, {"19", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.Clear();
        runs->setFocus();
        QTest::keyClick(runs, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(runs, c.typed);
        Pump(2);
        ASSERT_EQ(runs->text().toStdString(), c.typed);
        EXPECT_EQ(page->SaveParameters(file), c.refusal == nullptr);
        if (c.refusal)
            EXPECT_TRUE(Messages(dialogs).rfind(c.refusal, 0) == 0) << Messages(dialogs);
        else
            EXPECT_NE(ReadWhole(file).find(std::string("nnhsimulations=") + c.typed + "\r\n"), std::string::npos);
    }
    dlg.Cleanup();
}

} // namespace
