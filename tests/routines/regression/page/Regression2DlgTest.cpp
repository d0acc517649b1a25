// The Regression II page inside the main dialog: the data-file list in its
// two forms, the field and variable lists, the matching parameters read from
// the coefficient table, the enabling, the parameter keys and their order,
// and the record a Compute hands the prediction routine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/page/Regression2Dlg.h"
#include "tests/support/PageHelpers.h"
#include "tests/support/PageTest.h"

namespace {
using Page = CRegression2Dlg;

// Makes a table of one record in which field f holds 0.5 * f, so Intercept, POP, INCOME and Flag
// get 0, 0.5, 1 and 1.5. The tests here look at the names, not at these values. A failed ASSERT
// leaves only this function, and the calling test goes on.
void WriteTable(const std::string& path, const std::vector<std::string>& fields)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const std::string& name : fields)
        ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_DECIMAL, 16, 12));
    for (std::size_t f = 0; f < fields.size(); ++f)
        ASSERT_TRUE(table.WriteDouble(0, static_cast<int>(f), 0.5 * static_cast<double>(f)));
    // Closed before returning, so the page opens a finished file.
    table.Close();
}

// Builds the keys of one output selector, each under the prefix p, in the order in which the page
// saves them. The selection key follows from the type: 128 gives 1, and 0 gives 0. The text is
// compared as a whole, so a key added to the selector or moved within it must be changed here too.
std::string SelectorKeys(const std::string& p, int type, const std::string& file)
{
    return p + "filetype=" + std::to_string(type) + "\n" + p + "selection=" + (type ? "1" : "0") + "\n" + p
        + "mifdatumnum=33\n" + p + "mifprojectionnum=1\n" + p + "filename=" + file + "\n" + p
        + "mifprojectionname=CoordSys Earth Projection\n" + p + "mifcommonproj=1\n" + p + "mifheadernamesel=-1\n" + p
        + "mifunits=\n" + p + "miforiginlon=\n" + p + "miforiginlat=\n" + p + "mifscalefactor=\n" + p
        + "miffalseeasting=\n" + p + "miffalsenorthing=\n" + p + "mifcoordsys=\n";
}

// Writes the section back as "key=value" lines in the order read, so comparing the result checks
// the order of the keys as well as their values, but not the section header.
std::string Section(const std::string& text, const std::string& name)
{
    std::string out;
    for (const auto& [key, value] : IniSectionKeys(text, name))
        out += key + "=" + value + "\n";
    return out;
}

// Writes four fresh tables for each test, with field names chosen to be told apart: POP begins
// POPDENS, the coefficient table shares POP and INCOME with the primary one, and the "Other" table
// has no name in common with the rest.
class Regression2DlgTest : public MainDialogPageTest {
protected:
    void SetUp() override
    {
        MainDialogPageTest::SetUp();
        primary = folder / "zones.dbf";
        secondary = folder / "points.dbf";
        other = folder / "other.dbf";
        coefficients = folder / "RegCoeff.dbf";
        WriteTable(primary, {"X", "Y", "POPDENS", "POP", "INCOME"});
        WriteTable(secondary, {"X", "Y", "AGE"});
        WriteTable(other, {"RENT", "VACANT"});
        WriteTable(coefficients, {"Intercept", "POP", "INCOME", "Flag"});
    }
    // Setting a selection from code sends no CBN_SELCHANGE in Win32, so the notification is sent
    // by hand after it; without it the page's handler would not run.
    static void Choose(Page* page, int combo, int entry)
    {
        page->ComboSetCurSel(combo, entry);
        page->NotifyCommand(static_cast<unsigned>(combo), CBN_SELCHANGE);
    }
    // The box changes before the click is reported, the order a real automatic check box follows.
    static void Tick(Page* page, int box, bool on = true)
    {
        page->CheckDlgButton(box, on ? BST_CHECKED : BST_UNCHECKED);
        page->NotifyCommand(static_cast<unsigned>(box), BN_CLICKED);
    }
    // Compares whole names, so asking for POP cannot select POPDENS. The name must be in the list:
    // otherwise the earlier selection stands and the Add click acts on that.
    static void Add(Page* page, const std::string& name)
    {
        for (int i = 0; i < page->ListGetCount(IDC_R2_FIELDS); ++i)
            if (page->ListGetText(IDC_R2_FIELDS, i) == name)
                page->ListSetCurSel(IDC_R2_FIELDS, i);
        page->NotifyCommand(IDC_R2_FIELDS, LBN_SELCHANGE);
        page->NotifyCommand(IDC_R2_ADD, BN_CLICKED);
    }
    // Keeps X and Y of the primary file present and lets the last two flags follow the secondary
    // file, which decides whether the data-file list has two or three entries.
    static void Show(Page* page, bool secondaryXY)
    {
        page->EnableControls(true, true, false, false, false, secondaryXY, secondaryXY);
    }

    std::string primary, secondary, other, coefficients;
};
} // namespace

TEST_F(Regression2DlgTest, TheListsOfTheDataTableAndTheCoefficientTable)
{
    CMainDlg dlg;
    Page* page = OpenPage<Page>(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ComboItems(*page, IDC_R2_MODEL),
              (std::vector<std::string>{"Poisson", "Normal(OLS)", "Binomial Probit", "Binomial Logit (logistic)"}));
    EXPECT_EQ(page->GetPredictionOutput().GetOfferedMask(), 128);
    SetInputTable(dlg, 0, primary);
    Show(page, false);
    Tick(page, IDC_R2_PREDICT);
    EXPECT_EQ(ComboItems(*page, IDC_R2_DATAFILE), (std::vector<std::string>{"Primary", "Other"}));
    EXPECT_EQ(page->GetDataFilePath(), primary);
    EXPECT_EQ(ListItems(*page, IDC_R2_FIELDS), (std::vector<std::string>{"X", "Y", "POPDENS", "POP", "INCOME"}));
    // A name already listed is not added again; a name that begins another
    // listed name is another name.
    for (const char* name : {"POPDENS", "POP", "POPDENS", "INCOME"})
        Add(page, name);
    EXPECT_EQ(page->GetIndependentVariables(), (std::vector<std::string>{"POPDENS", "POP", "INCOME"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_R2_REMOVE));
    // Entry 0 is POPDENS, the first one added; the others keep their order when it goes.
    page->ListSetCurSel(IDC_R2_INDEPENDENT, 0);
    page->NotifyCommand(IDC_R2_REMOVE, BN_CLICKED);
    EXPECT_EQ(page->GetIndependentVariables(), (std::vector<std::string>{"POP", "INCOME"}));
    // The coefficient table's names but Intercept and Flag.
    dialogs.QueueFileAnswer(true, coefficients);
    page->NotifyCommand(IDC_R2_COEFF_BROWSE, BN_CLICKED);
    EXPECT_EQ(page->GetCoefficientFile(), coefficients);
    // These names come from the coefficient table and are independent of the variables chosen
    // above, which merely happen to be the same two.
    EXPECT_EQ(page->GetMatchingParameters(), (std::vector<std::string>{"POP", "INCOME"}));
    EXPECT_EQ(ListItems(*page, IDC_R2_MATCHING), (std::vector<std::string>{"POP", "INCOME"}));

    // "Other" keeps a browsed table; showing the page again keeps the
    // choice, the field list and the chosen variables.
    Choose(page, IDC_R2_DATAFILE, 1);
    // No "Other" table has been browsed yet, so there are no fields to offer, and variables chosen
    // from the previous table are dropped with it.
    EXPECT_TRUE(page->GetIndependentVariables().empty());
    EXPECT_TRUE(ListItems(*page, IDC_R2_FIELDS).empty());
    EXPECT_FALSE(page->IsItemEnabled(IDC_R2_REMOVE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_R2_OTHER_FILE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_R2_OTHER_BROWSE));
    dialogs.QueueFileAnswer(true, other);
    page->NotifyCommand(IDC_R2_OTHER_BROWSE, BN_CLICKED);
    EXPECT_EQ(page->GetDataFilePath(), other);
    Add(page, "VACANT");
    // The four passes keep the list at two entries, lengthen it, keep it at three and shorten it
    // again. "Other" must stay chosen while its index goes 1, 2, 2, 1; a page that kept the bare
    // number would end on "Secondary" in the second pass.
    for (bool secondaryXY : {false, true, true, false}) {
        page->OnHidePage();
        if (secondaryXY)
            SetInputTable(dlg, 1, secondary);
        // In the last pass the secondary table is still set, but its X and Y flags are off and the
        // list has two entries: the flags decide, not the table.
        Show(page, secondaryXY);
        EXPECT_EQ(ComboItems(*page, IDC_R2_DATAFILE).size(), secondaryXY ? 3u : 2u);
        EXPECT_EQ(page->Fields().dataFileIndex, secondaryXY ? 2 : 1);
        EXPECT_EQ(page->GetDataFilePath(), other);
        EXPECT_EQ(ListItems(*page, IDC_R2_FIELDS), (std::vector<std::string>{"RENT", "VACANT"}));
        EXPECT_EQ(page->GetIndependentVariables(), (std::vector<std::string>{"VACANT"}));
    }
    // The secondary file's table in the three-entry list.
    Show(page, true);
    // Entry 1 meant "Other" in the two-entry list earlier in this test and means "Secondary" here.
    Choose(page, IDC_R2_DATAFILE, 1);
    EXPECT_EQ(page->GetDataFilePath(), secondary);
    // Leaving "Other" clears its path, so choosing it again starts without a table.
    EXPECT_EQ(page->Fields().otherFile, "");
    EXPECT_FALSE(page->IsItemEnabled(IDC_R2_OTHER_BROWSE));
    dlg.Cleanup();
}

TEST_F(Regression2DlgTest, EnablingFollowsTheBoxesAndThePrimaryFile)
{
    CMainDlg dlg;
    Page* page = OpenPage<Page>(dlg);
    ASSERT_NE(page, nullptr);
    page->EnableControls(false, false, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_R2_PREDICT));
    SetInputTable(dlg, 0, primary);
    Show(page, false);
    EXPECT_TRUE(page->IsItemEnabled(IDC_R2_PREDICT));
    // Holds the controls that need only the prediction box. The "Other" path and its Browse
    // button, the Remove button and the Phi file controls are left out because each depends on a
    // further choice.
    const int active[] = {IDC_R2_DATAFILE, IDC_R2_FIELDS, IDC_R2_INDEPENDENT, IDC_R2_ADD, IDC_R2_MODEL, IDC_R2_SAVE,
                          IDC_R2_COEFF_BROWSE, IDC_R2_COEFF_FILE, IDC_R2_MATCHING, IDC_R2_USE_PHI};
    // Starts unticked, ticks, then unticks, so both the opening and the closing again are seen.
    for (bool ticked : {false, true, false}) {
        Tick(page, IDC_R2_PREDICT, ticked);
        for (int id : active)
            EXPECT_EQ(page->IsItemEnabled(id), ticked) << id;
        // Stays closed even with the box ticked, because the data file is still "Primary".
        EXPECT_FALSE(page->IsItemEnabled(IDC_R2_OTHER_BROWSE));
    }
    // The loop above ended with the prediction box unticked, so the Phi path and its Browse button
    // are seen to follow their own box alone.
    for (bool usePhi : {true, false}) {
        Tick(page, IDC_R2_USE_PHI, usePhi);
        EXPECT_EQ(page->GetUsePhi(), usePhi);
        EXPECT_EQ(page->IsItemEnabled(IDC_R2_PHI_FILE), usePhi);
        EXPECT_EQ(page->IsItemEnabled(IDC_R2_PHI_BROWSE), usePhi);
    }
    Tick(page, IDC_R2_USE_PHI, true);
    // This file is never written; the page keeps the browsed path without needing the table to
    // exist.
    const std::string phi = folder / "Phi.dbf";
    dialogs.QueueFileAnswer(true, phi);
    page->NotifyCommand(IDC_R2_PHI_BROWSE, BN_CLICKED);
    EXPECT_EQ(page->GetPhiFile(), phi);
    // Without X and Y in the primary file everything is off.
    page->EnableControls(false, true, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_R2_PREDICT));
    // Use-Phi is still ticked here, so it is the missing X and Y that close the path.
    EXPECT_FALSE(page->IsItemEnabled(IDC_R2_PHI_FILE));
    dlg.Cleanup();
}

TEST_F(Regression2DlgTest, TheKeysRoundTripAndMakeTheRecord)
{
    CMainDlg dlg;
    Page* page = OpenPage<Page>(dlg);
    ASSERT_NE(page, nullptr);
    SetInputTable(dlg, 0, primary);
    SetInputTable(dlg, 1, secondary);
    // The three-entry list is needed before loading: the file's regressiondatafile=2 means "Other"
    // only when "Secondary" is present.
    Show(page, true);
    const std::string out = folder / "pred.dbf";
    // One text serves as the input and as the expected output, so a key that is lost, added, moved
    // or changed between loading and saving fails the comparison. Link function 3 is the fourth
    // model, the logit.
    const std::string section = SelectorKeys("regressionsavepredictvalueout_", 128, out)
        + "regressionmakeprediction=1\nregressiondatafile=2\nregressionfilenum=2\nregressionlinkfunc=3\n"
          "regressionparamfilename=" + coefficients + "\nregressionotherfilename=" + other
        + "\nregressionusephi=0\nregressionphifilename=\n"
          "regressionindependvarnum=2\nMPindependvarname0=VACANT\nMPindependvarname1=RENT\n";
    const std::string file = folder / "second.param";
    {
        // The inner scope closes the stream, so the text is on disk before the page loads it.
        std::ofstream f(file, std::ios::binary);
        f << "[Regression II]\n" << section;
    }
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_TRUE(page->GetMakePrediction());
    EXPECT_EQ(page->GetDataFilePath(), other);
    EXPECT_EQ(ListItems(*page, IDC_R2_FIELDS), (std::vector<std::string>{"RENT", "VACANT"}));
    // The order is that of the numbered keys, VACANT then RENT, not that of the table, which has
    // RENT first.
    EXPECT_EQ(page->GetIndependentVariables(), (std::vector<std::string>{"VACANT", "RENT"}));
    EXPECT_EQ(page->GetModelType(), 3);
    // Read again from the table the file names.
    EXPECT_EQ(page->GetMatchingParameters(), (std::vector<std::string>{"POP", "INCOME"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_R2_OTHER_BROWSE));
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(page->SaveParameters(saved));
    EXPECT_EQ(Section(ReadAll(saved), "Regression II"), section);
    ASSERT_TRUE(page->LoadParameters(saved));
    // Loads what the page itself wrote and saves it once more, to show that the text does not
    // drift from one save to the next.
    const std::string again = folder / "again.param";
    ASSERT_TRUE(page->SaveParameters(again));
    EXPECT_EQ(Section(ReadAll(again), "Regression II"), section);
    // Use-Phi and the Phi table are kept (none given here).
    EXPECT_NE(Section(ReadAll(again), "Regression II").find("regressionusephi=0\nregressionphifilename=\n"),
        std::string::npos);

    // A file without the page's keys changes nothing.
    const std::string empty = folder / "empty.param";
    {
        std::ofstream f(empty, std::ios::binary);
        f << "[Regression II]\n";
    }
    ASSERT_TRUE(page->LoadParameters(empty));
    EXPECT_EQ(page->GetIndependentVariables(), (std::vector<std::string>{"VACANT", "RENT"}));
    EXPECT_EQ(page->GetCoefficientFile(), coefficients);

    // Ticked after the last save, where the key was 0, so a true value in the record can only come
    // from the page's present state.
    Tick(page, IDC_R2_USE_PHI, true);
    CRunContext context;
    auto record = std::dynamic_pointer_cast<const CRegression2Settings>(page->MakeRunSettings(context));
    // The cast gives null for any other kind of settings, and the checks below read through the
    // pointer.
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->makePrediction);
    EXPECT_EQ(record->dataFileName, other);
    EXPECT_EQ(record->paramFileName, coefficients);
    EXPECT_EQ(record->modelType, PredictionLink::Logit);
    EXPECT_EQ(record->independentVariables, (std::vector<std::string>{"VACANT", "RENT"}));
    // The variables and the parameters name different fields here, and the record is still made
    // with both: the page hands the two lists over as they are and does not match them.
    EXPECT_EQ(record->parameters, (std::vector<std::string>{"POP", "INCOME"}));
    EXPECT_TRUE(record->usePhi);
    // The file type 128 read from the parameter file arrives as OUTPUT_DBF.
    EXPECT_EQ(record->predictionOutput.code, OUTPUT_DBF);
    EXPECT_EQ(record->predictionOutput.fileName, out);
    dlg.Cleanup();
}
