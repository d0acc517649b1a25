// The example session of discrete choice (examples/choice.script): the
// case-by-alternative data set of the example travellers and modes, the
// multinomial model of the chosen mode, the conditional model on the data
// set, and the predictions of both from their saved coefficients, run by the
// program offscreen from parameter files carrying the discrete-choice keys.
// Reference values: tools/verify/choice_reference.py examples (statsmodels
// MNLogit and ConditionalLogit, numpy distances).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "tests/support/PageHelpers.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {

// The numbers of the report line that starts with the name (after blanks).
std::vector<double> LineValues(const std::string& text, const std::string& name, size_t from = 0)
{
    // The offset lets a caller start at a certain block of the page; it must not lie beyond the
    // end of the text, or substr throws.
    std::istringstream in(text.substr(from));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // The first word must equal the name in full, colon included, so a name containing a blank
        // can never match. The first matching line wins, and later ones are reached only through
        // the offset.
        if (first != name)
            continue;
        std::vector<double> values;
        std::string w;
        while (words >> w) {
            try {
                // stod accepts a number followed by other characters, so a value with a mark
                // attached still counts as that value.
                values.push_back(std::stod(w));
            } catch (...) {
                // A word that is no number keeps its place as NAN, so the values after it do not
                // shift, and a comparison with EXPECT_NEAR fails on it.
                values.push_back(NAN);
            }
        }
        return values;
    }
    // Empty stands for a missing line as well as for a name with nothing after it; callers check
    // the size before they index.
    return {};
}

// A saved result page without its line ends' carriage returns.
std::string Page(const std::string& path)
{
    std::string text = ReadText(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

} // namespace

// One run of the program produces all the pages and tables, and the checks then follow the
// session's order: data set, multinomial model, conditional model, predictions.
TEST(ChoiceSession, TheExampleTravellersThroughBothModelsAndTheirPredictions)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    // The folders that the script and the parameter files write to are made before the run.
    for (const char* sub : {"tables", "results/first", "results/second", "results/third"})
        std::filesystem::create_directories(folder / sub);
    for (const char* name : {"choice.param", "choice_cl.param", "choice_predict.param"}) {
        // The inner replacement points the inputs at the source tree, the outer one sends the
        // outputs to the test folder. In this order the test folder's path is not itself searched
        // for "examples/". Binary mode keeps the line ends as they were read.
        std::ofstream out(folder / name, std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/" + name), "examples/", root + "/examples/"),
                          "output/choice", folder.Path());
    }
    std::string script = ReadText(root + "/examples/choice.script");
    // Only the three parameter files are redirected to their rewritten copies, each by its full
    // name.
    for (const char* name : {"choice.param", "choice_cl.param", "choice_predict.param"})
        script = ReplaceAll(script, std::string("examples/") + name, folder / name);
    script = ReplaceAll(script, "output/choice", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    // Everything below reads files that the run has written, so a failed run ends the test here
    // with the program's own errors.
    ASSERT_EQ(run.status, 0) << run.errors;

    // The data set: 300 cases x 4 modes, "Chosen" once per case, "Dist" in kilometres.
    // Its page: the routine's word, then the file the run put in place.
    EXPECT_EQ(ReplaceAll(Page(folder / "results/first/Discrete Choice.txt"), folder.Path(), "<folder>"),
        "File saved!\n\n    File written...........: '<folder>/tables/choice_set.dbf'\n");
    CDbfFile set;
    ASSERT_TRUE(set.Open(folder / "tables/choice_set.dbf", true));
    ASSERT_EQ(set.GetRecordCount(), 1200);
    // X and Y occur twice, once from the travellers and once from the modes, so the fields are
    // read by index from here on: CHOSEN is 11 and DIST is 12.
    EXPECT_EQ(CDbfFile::ReadFieldNames(folder / "tables/choice_set.dbf"),
              (std::vector<std::string>{"ID", "X", "Y", "AGE", "INCOME", "MODE", "KEY", "X", "Y", "COST", "TIME",
                                        "CHOSEN", "DIST"}));
    // The four records of a case lie together: case c has records 4c to 4c + 3, so case 2 has 8 to
    // 11.
    for (int c = 0; c < 300; ++c) {
        int chosen = 0;
        for (int a = 0; a < 4; ++a)
            chosen += static_cast<int>(set.ReadValue(4 * c + a, 11));
        ASSERT_EQ(chosen, 1) << c;
    }
    const double dist[] = {5.952439, 5.695566, 4.233357, 4.568922};
    // Records 0 to 3 are the first traveller with each of the four modes.
    for (int a = 0; a < 4; ++a)
        EXPECT_NEAR(set.ReadDouble(a, 12), dist[a], 1.5e-6) << a;
    set.Close();

    // The multinomial model: statsmodels MNLogit with Rail (the most
    // frequent) the reference; blocks by code Bus, Car, Walk.
    const std::string mnl = Page(folder / "results/first/Discrete Choice model.txt");
    EXPECT_NE(mnl.find(" Type of choice model:              Multinomial logit model"), std::string::npos) << mnl;
    EXPECT_NE(mnl.find("Reference Alternative:    Rail"), std::string::npos);
    // Three values to a mode, in the order Constant, AGE, INCOME, indexed 3 * m + t: AGE for Car
    // is 3 * 1 + 1 = 4, which is 0.008696.
    const double mnlB[] = {0.303734417380687,  -0.00614195653248109, -0.01434403483650388,
                           -2.002438966138318, 0.008696431719392762, 0.023615587049231845,
                           0.5548581634625038, -0.028814131087694768, -0.00041014874419292077};
    const double mnlSe[] = {0.6251166162243791, 0.008643952929463428, 0.010461297950111526,
                            0.6687593608286637, 0.008348198992221464, 0.010355751424166146,
                            0.6743722734856475, 0.009678476107845772, 0.011281002199341235};
    const char* modes[] = {"Bus", "Car", "Walk"};
    const char* rows[] = {"Constant", "AGE", "INCOME"};
    for (int m = 0; m < 3; ++m) {
        // The row names repeat in each mode's block, so the block's heading is found first and the
        // rows are searched from there. The line breaks around the mode keep other lines that
        // mention it from matching.
        const size_t at = mnl.find(std::string("\n      ") + modes[m] + "\n");
        ASSERT_NE(at, std::string::npos) << modes[m];
        for (int t = 0; t < 3; ++t) {
            const auto v = LineValues(mnl, rows[t], at);
            ASSERT_GE(v.size(), 2u) << modes[m] << rows[t];
            EXPECT_NEAR(v[0], mnlB[3 * m + t], 1e-4) << modes[m] << rows[t];
            // The tolerance is relative, with a small absolute part: about 0.000626 for the Bus
            // constant, but about 0.0000093 for AGE under Car.
            EXPECT_NEAR(v[1], mnlSe[3 * m + t], 1e-3 * mnlSe[3 * m + t] + 1e-6) << modes[m] << rows[t];
        }
    }
    const auto ll = LineValues(mnl, "Log-likelihood:");
    ASSERT_EQ(ll.size(), 1u);
    EXPECT_NEAR(ll[0], -389.32982415286926, 1e-5);

    // The conditional model on the data set: statsmodels ConditionalLogit.
    const std::string cl = Page(folder / "results/second/Discrete Choice model.txt");
    EXPECT_NE(cl.find(" Number of Alternatives:            4"), std::string::npos) << cl;
    // 297 is the 300 cases less the three coefficients of COST, TIME and DIST.
    EXPECT_NE(cl.find(" Df:                                297"), std::string::npos);
    const double clB[] = {-0.52829321512643, -0.08963798558148571, 0.0335950343039966};
    const double clSe[] = {0.14625467572079728, 0.02118534776742488, 0.06299656090944356};
    const char* vars[] = {"COST", "TIME", "DIST"};
    // A variable has one coefficient for all alternatives here, so there are no blocks and the
    // search starts at the top of the page.
    for (int k = 0; k < 3; ++k) {
        const auto v = LineValues(cl, vars[k]);
        ASSERT_GE(v.size(), 2u) << vars[k] << "\n" << cl;
        EXPECT_NEAR(v[0], clB[k], 2e-6) << vars[k];
        EXPECT_NEAR(v[1], clSe[k], 1e-4 * clSe[k] + 1e-6) << vars[k];
    }

    // Every case's probabilities add up to 1 in the four tables.
    const struct {
        // The two models lay out their probabilities differently. The multinomial tables have one
        // record per case with four probability fields after the six case fields; the conditional
        // ones have four records per case with one field after the 13 of the data set.
        const char* table;
        int first, count, perRecord;
    } tables[] = {{"DCOutMNLmodes.dbf", 6, 4, 1}, {"DCMakePredMNLmodes.dbf", 6, 4, 1},
                  {"DCOutCLmodes.dbf", 13, 1, 4}, {"DCMakePredCLmodes.dbf", 13, 1, 4}};
    for (const auto& t : tables) {
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / (std::string("tables/") + t.table), true)) << t.table;
        // The probabilities must be the last fields: 6 + 4 = 10 or 13 + 1 = 14 in all.
        ASSERT_EQ(table.GetFieldCount(), t.first + t.count) << t.table;
        for (int c = 0; c < 300; ++c) {
            // Case 2 adds fields 6 to 9 of record 2 in a multinomial table, and field 13 of
            // records 8 to 11 in a conditional one.
            double sum = 0.0;
            for (int r = 0; r < t.perRecord; ++r)
                for (int f = 0; f < t.count; ++f)
                    sum += table.ReadDouble(c * t.perRecord + r, t.first + f);
            ASSERT_NEAR(sum, 1.0, 5e-6) << t.table << " case " << c;
        }
        table.Close();
    }
    // The predictions from the saved coefficients are the calibration's.
    CDbfFile out, pred;
    ASSERT_TRUE(out.Open(folder / "tables/DCOutCLmodes.dbf", true));
    ASSERT_TRUE(pred.Open(folder / "tables/DCMakePredCLmodes.dbf", true));
    // A step of 97 is one more than a multiple of 4, so the sample moves on by one alternative
    // each time: records 0, 97, 194 and 291 are alternatives 0, 1, 2 and 3.
    for (int r = 0; r < 1200; r += 97)
        EXPECT_NEAR(out.ReadDouble(r, 13), pred.ReadDouble(r, 13), 1.5e-6) << r;
    out.Close();
    pred.Close();
    const std::string rowsPage = Page(folder / "results/third/Make prediction.txt");
    EXPECT_NE(rowsPage.find("    Displaying 45 points(s) starting from 1"), std::string::npos) << rowsPage;
    EXPECT_NE(rowsPage.find("    Type of discrete choice model:        Conditional logit model"), std::string::npos);
    EXPECT_NE(Page(folder / "results/second/Make prediction.txt").find("    Case ID       Choice0      Choice1"),
              std::string::npos);
}

// A parameter file is loaded and saved again without running a model. The saved sections are
// checked twice: selected keys by their text, then all keys outside the DCsave group by their
// order.
TEST(ChoiceSession, ThePagesKeepTheirKeysThroughLoadAndSave)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    {
        // The inner block closes the file, so that its text is written out before the program
        // loads it.
        std::ofstream out(folder / "choice.param", std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/choice_cl.param"), "examples/", root + "/examples/"),
                          "output/choice", folder.Path());
    }
    const RunResult run = RunProgram(
        folder, "load " + (folder / "choice.param") + "\nselect Discrete Choice II\nsave " + (folder / "saved.param") + "\nquit\n", 120);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string saved = ReadText(folder / "saved.param");
    // The pairs are kept as a list for the order check further down; the map is only for looking
    // up a key by name.
    const auto one = IniSectionKeys(saved, "Discrete Choice I");
    std::map<std::string, std::string> first(one.begin(), one.end());
    // The list entries as indexes; the data table's "Other" path is not kept.
    const std::pair<const char*, const char*> expected1[] = {
        {"DCcreateconditionalmodel", "0"}, {"DCcalimodel", "1"}, {"DCdiscretechoicemodel", "0"},
        {"DCdependvarlist", "CHOSEN"}, {"DCindependvarnum", "3"}, {"CTDindependvarname2", "DIST"},
        {"DCchoiceid", "0"}, {"DCdistanceunit", "3"}, {"DCcasefilechoicevar", "5"}, {"DCfileindex", "2"},
        {"DCfilenum", "2"}, {"DCsaveestimateparamout_filetype", "128"}};
    for (const auto& [key, text] : expected1) {
        // The key is asserted first because operator[] would add a missing one with an empty text
        // and hide that it was absent.
        ASSERT_TRUE(first.count(key)) << key;
        EXPECT_EQ(first[key], text) << key;
    }
    const auto two = IniSectionKeys(saved, "Discrete Choice II");
    std::map<std::string, std::string> second(two.begin(), two.end());
    // No coefficient table yet: the model and the number of alternatives
    // stay as the file gave them.
    const std::pair<const char*, const char*> expected2[] = {
        {"DCmakeprediction", "1"}, {"DClinkfunc", "1"}, {"DCchoicenum", "4"}, {"DCcaseid", "0"},
        {"DCchoicevar", "5"}, {"DCdatafile", "0"}, {"DCindependvarnum", "2"}, {"MPindependvarname0", "AGE"},
        {"MPindependvarname1", "INCOME"}};
    for (const auto& [key, text] : expected2) {
        ASSERT_TRUE(second.count(key)) << key;
        EXPECT_EQ(second[key], text) << key;
    }
    ASSERT_FALSE(two.empty());
    // The section opens with a DCsave key, which the order list below leaves out, so its place is
    // checked separately.
    EXPECT_EQ(two.front().first, "DCsavepredictvalueout_filetype");
    // Each page's keys in the order the pages write them.
    std::vector<std::string> order1;
    // rfind with position 0 only tests whether the key begins with DCsave; such keys are skipped.
    for (const auto& [key, text] : one)
        if (key.rfind("DCsave", 0) != 0)
            order1.push_back(key);
    // The lists are compared whole, so a missing, added or moved key fails. The count
    // DCindependvarnum comes before the numbered names it counts, here 0 to 2.
    EXPECT_EQ(order1, (std::vector<std::string>{"DCcreateconditionalmodel", "DCcreatedatasetcasefile",
                          "DCcreatedatasetchoicefile", "DCcasefilename", "DCchoicefilename", "DCcasefileid",
                          "DCcasefilechoicevar", "DCchoicefilevar", "DCchoiceid", "DCcalimodel", "DCfilenum",
                          "DCfileindex", "DCdiscretechoicemodel", "DCrefvalue", "DCrefvarlist", "DCdistanceunit",
                          "DCdependvarlist", "DCindependvarnum", "CTDindependvarname0", "CTDindependvarname1",
                          "CTDindependvarname2"}));
    std::vector<std::string> order2;
    for (const auto& [key, text] : two)
        if (key.rfind("DCsave", 0) != 0)
            order2.push_back(key);
    // Some keys, such as DCfilenum and DCindependvarnum, occur in both sections, which is why each
    // section is read on its own. The variable names start with MP here and with CTD in the first.
    EXPECT_EQ(order2, (std::vector<std::string>{"DCmakeprediction", "DCdatafile", "DCfilenum", "DClinkfunc",
                          "DCparamfilename", "DCdatafilename", "DCrefvar", "DCchoicevar", "DCcaseid", "DCchoicenum",
                          "DCindependvarnum", "MPindependvarname0", "MPindependvarname1"}));
}
