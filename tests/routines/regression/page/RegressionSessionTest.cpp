// A scripted session on the Regression I page: the user loads a parameter
// file naming a dBase primary file, sets the page's controls by id, opens
// "Advanced options", closes it with OK, and saves the parameters again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/PageHelpers.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {

std::string PrimaryFileSection(const std::string& dbf)
{
    std::string text = "[Primary File]\nfilecount=1\nfilename0=" + dbf + "\nfiletype0=1\nfilecols0=6\nfilehdrs0=0\nfilesep0=,\nfiletab0=\n";
    // ID, X and Y from columns 1 to 3; nothing else.
    const int columns[] = {1, 2, 3, -1, -1, -1, -1};
    for (int v = 0; v < 7; ++v)
        text += "var" + std::to_string(v) + "file=" + (columns[v] < 0 ? "-1" : "0") + "\nvar" + std::to_string(v) + "col=" + std::to_string(columns[v]) + "\n";
    return text + "coordtype=1\ndataunit=1\ntimeunit=1\n";
}
} // namespace

TEST(RegressionSession, TheUserSetsThePageByIdOpensAdvancedOptionsAndSavesTheParameters)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    {
        std::ofstream out(folder / "regression.param", std::ios::binary);
        out << PrimaryFileSection(root + "/examples/incidents.dbf");
    }
    // The example table's fields, listed alphabetically: DAY, ID, INTENSITY,
    // WEIGHT, X, Y.
    const std::string script =
        "load " + (folder / "regression.param") + "\n"
        "select Regression I\n"
        "set Regression I 11140 1\n" // Calibrate model
        "set Regression I 11141 0\n" // Data file: Primary
        "set Regression I 11145 2\n" // INTENSITY ...
        "click Regression I 11146\n" // ... is the dependent variable
        "set Regression I 11149 0\n" // DAY ...
        "click Regression I 11150\n" // ... and WEIGHT the independent ones
        "set Regression I 11149 3\n"
        "click Regression I 11150\n"
        "set Regression I 11155 1\n" // MCMC
        "set Regression I 11156 1\n" // CAR: the threshold becomes 6000
        "set Regression I 11163 30000\n"
        "click Regression I 11168\n" // Advanced options
        "set Spatial regression parameter 11180 0.5, 1, -0.25\n"
        "screenshot dialog \"Spatial regression parameter\" " + (folder / "dialog.png") + "\n"
        "click Spatial regression parameter 1\n"
        "screenshot " + (folder / "page.png") + "\n"
        "save " + (folder / "saved.param") + "\n"
        "quit\n";
    const RunResult run = RunProgram(folder, script, 120);
    ASSERT_EQ(run.status, 0) << run.errors;

    const auto keys = IniSectionKeys(ReadText(folder / "saved.param"), "Regression I");
    std::map<std::string, std::string> value(keys.begin(), keys.end());
    const std::pair<const char*, const char*> expected[] = {
        {"SRcalimodel", "1"}, {"SRfileindex", "0"}, {"SRlinkfunc", "0"}, {"SRdispersionestimate", "0"},
        {"SRestimationmethod", "1"}, {"SRautoestimate", "1"}, {"SRtestprocedure", "0"},
        {"SRdependvarlist", "INTENSITY"}, {"SRindependvarnum", "2"}, {"CTDindependvarname0", "DAY"},
        {"CTDindependvarname1", "WEIGHT"}, {"SRiternum", "30000"}, {"SRblockthreshod", "6000"},
        {"SRcalcintercept", "1"}, {"SRvvar", "-1"},
    };
    for (const auto& [key, text] : expected) {
        ASSERT_TRUE(value.count(key)) << key;
        EXPECT_EQ(value[key], text) << key;
    }
    // The page's own keys follow its two output selectors, in the page's order.
    std::vector<std::string> order;
    for (const auto& [key, text] : keys)
        if (key.rfind("SRsave", 0) != 0)
            order.push_back(key);
    const std::vector<std::string> pageOrder = {"SRcalimodel", "SRskewness", "SRfilenum", "SRlinkfunc", "SRautoestimate",
        "SRdispersionestimate", "SRtestprocedure", "SRestimationmethod", "SRfileindex", "SRdependvarlist", "SRpvaluebackward",
        "SRotherfilename", "SRindependvarnum", "CTDindependvarname0", "CTDindependvarname1", "SRiternum", "SRblocksize",
        "SRburnin", "SRblockthreshod", "SRsamplenum", "SRexpandedoutput", "SRcalcintercept", "SRcalcExposure", "SRvvar"};
    EXPECT_EQ(order, pageOrder);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front().first, "SRsaveestimateparamout_filetype");
    // The spatial parameters are not parameter-file settings.
    EXPECT_EQ(ReadText(folder / "saved.param").find("0.5, 1, -0.25"), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(folder / "dialog.png"), 1000u);
    EXPECT_GT(std::filesystem::file_size(folder / "page.png"), 1000u);
}

TEST(RegressionSession, AScriptCannotActOnADialogThatIsNotOpen)
{
    TestFolder folder;
    const RunResult run = RunProgram(folder, "set Spatial regression parameter 11180 0.5\nquit\n", 60);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("no page titled \"Spatial regression parameter\""), std::string::npos) << run.errors;
}
