// "Make prediction" and "Balance origins/destinations": the lists filled from
// the zone table (the left one alphabetical, "Origin ID:" in table order),
// "Add to" and "Remove", the matching parameters of the coefficient table,
// the enabling, the output selectors (dBase only, opened in the project's
// trip-generation folder), the field lists' "PREDORIG" and "PREDDEST", the
// parameter-file keys and their order, and the records a Compute hands the
// routines, with the start-order rows that switch them.
#include <QApplication>
#include <QTimer>

#include <fstream>

#include "app/calc/RunSettings.h"
#include "routines/traveldemand/page/BalanceODDlg.h"
#include "routines/traveldemand/page/MakePredictionDlg.h"
#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
// Drives the two trip-generation pages inside a CMainDlg, with small dBase tables made in the test
// folder and queued answers in place of file dialogs. The fixture makes the tables, gives them to
// the dialog as inputs and enables the page; the tests then tick, pick and press its controls and
// compare Fields(), the controls' state and the record from MakeRunSettings. The parameter-file
// tests load a section written as text, save it and compare the text, so key order counts. The
// order of kZoneFields counts too: tests choose by position, 3 being POPDEN and 6 POP.
const std::vector<std::string> kZoneFields = {"ZONE", "X", "Y", "POPDEN", "JOBS", "INCOME", "POP"};

// Builds one output selector's block of keys, with p before each key name. The saved section is
// compared as one string, so the order here has to match the order in which the page saves them.
// "selection" follows the type: type 128 gives selection=1, type 0 gives selection=0.
std::string SelectorKeys(const std::string& p, int type, const std::string& file)
{
    return p + "filetype=" + std::to_string(type) + "\n" + p + "selection=" + (type ? "1" : "0") + "\n" + p
        + "mifdatumnum=33\n" + p + "mifprojectionnum=1\n" + p + "filename=" + file + "\n" + p
        + "mifprojectionname=CoordSys Earth Projection\n" + p + "mifcommonproj=1\n" + p + "mifheadernamesel=-1\n" + p
        + "mifunits=\n" + p + "miforiginlon=\n" + p + "miforiginlat=\n" + p + "mifscalefactor=\n" + p
        + "miffalseeasting=\n" + p + "miffalsenorthing=\n" + p + "mifcoordsys=\n";
}

// Turns a section back into "key=value" lines in the order IniSectionKeys returns them, so that
// one string comparison covers the keys, their values and their order.
std::string Section(const std::string& text, const std::string& name)
{
    std::string out;
    for (const auto& [key, value] : IniSectionKeys(text, name))
        out += key + "=" + value + "\n";
    return out;
}

// Replaces whatever the file held, which lets a test reuse one path for several parameter texts.
// Binary mode keeps "\n" as written on every platform, and the stream closes on return, so the
// text is on disk before the page loads it.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The text the output selector shows when its button opens it (the modal
// dialog closed at once).
std::string OpenedSelectorFile(CDialog* page, int button)
{
    std::string shown;
    // The timer has to be set before the click: a modal dialog runs its own event loop inside
    // NotifyCommand, and the timer fires in that loop, reads the file name and closes the dialog
    // so that the call can return.
    QTimer::singleShot(50, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // A modal window of another type leaves the text empty but is still closed below, so
            // the test fails on the comparison and does not hang.
            if (auto* selector = dynamic_cast<CSaveOutputDlg*>(WndFromWidget(modal)))
                shown = selector->GetDlgItemText(IDC_OUTPUT_FILE);
            modal->close();
        }
    });
    // The command goes straight to the page, whether or not the button is enabled. The folder test
    // relies on this for "Save" of the destinations, which is off while they are the held side.
    page->NotifyCommand(static_cast<unsigned>(button), BN_CLICKED);
    return shown;
}

// Shared by the tests of both pages: it makes the input tables and opens a page with the zone
// table as primary input. The helpers that open a page return null after a recorded failure, so a
// test has to check the pointer before using it.
class PredictionPagesTest : public TravelDemandPageTest {
protected:
    void SetUp() override
    {
        TravelDemandPageTest::SetUp();
        zones = folder / "zones.dbf";
        secondary = folder / "points.dbf";
        coefficients = folder / "TripGenCoeff.dbf";
        MakeTable(zones, kZoneFields);
        // Has no ZONE and adds AGE, so a switch to the secondary input shows in the lists, and its
        // first field X differs from the zone table's first field.
        MakeTable(secondary, {"X", "Y", "AGE"});
        // Five names of which the matching list should keep two, POPDEN and JOBS. "Phi" and "FLAG"
        // are spelt in different cases to show that case does not matter when they are left out.
        MakeTable(coefficients, {"Intercept", "POPDEN", "JOBS", "Phi", "FLAG"});
    }
    CMakePredictionDlg* OpenPrediction(CMainDlg& dlg, bool secondaryXY = false)
    {
        auto* page = OpenTabPage<CMakePredictionDlg>(dlg, IDD_MAKE_PREDICTION);
        // EXPECT with an explicit return, because GoogleTest's ASSERT macros return without a
        // value and cannot be used in a function that returns a pointer.
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        // The input tables are set before EnableControls, so the page finds them when it is
        // enabled and can fill its lists.
        SetInputTable(dlg, 0, zones);
        if (secondaryXY)
            SetInputTable(dlg, 1, secondary);
        // The last two flags stand for the secondary input; with them set "Secondary" joins the
        // data-file list, and without them "Primary" stands alone.
        page->EnableControls(true, true, false, false, false, secondaryXY, secondaryXY);
        return page;
    }
    CBalanceODDlg* OpenBalance(CMainDlg& dlg)
    {
        auto* page = OpenTabPage<CBalanceODDlg>(dlg, IDD_BALANCE_OD);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        SetInputTable(dlg, 0, zones);
        page->EnableControls(true, true, false, false, false, false, false);
        return page;
    }
    // Does not check that the name was taken, so a test can use it for a name the page should
    // refuse.
    static void Add(CDialog* page, const std::string& name)
    {
        Pick(page, IDC_MP_FIELDS, name);
        Press(page, IDC_MP_ADD);
    }

    // Full paths, filled in SetUp. The tests use them both as inputs and as the values expected
    // back from the page and its record.
    std::string zones, secondary, coefficients;
};
} // namespace

TEST_F(PredictionPagesTest, MakePredictionListsTheZoneTableAndTheCoefficients)
{
    CMainDlg dlg;
    auto* page = OpenPrediction(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(CMakePredictionDlg::kCaption), "Make prediction");
    EXPECT_EQ(ComboItems(*page, IDC_MP_MODELTYPE), (std::vector<std::string>{"Origin", "Destination"}));
    EXPECT_EQ(ComboItems(*page, IDC_MP_LINK), (std::vector<std::string>{"Poisson", "Normal(OLS)"}));
    EXPECT_EQ(ComboItems(*page, IDC_MP_MISSING),
              (std::vector<std::string>{"<Blank>", "<None>", "0", "-1", "0,-1", "0,-1,9999"}));
    EXPECT_EQ(page->Fields().filter, "<Blank>");
    EXPECT_EQ(ComboItems(*page, IDC_MP_DATAFILE), (std::vector<std::string>{"Primary"}));
    // The same number the parameter-file test writes as "filetype", which comes back in the record
    // as OUTPUT_DBF.
    EXPECT_EQ(page->GetOutputSelector().GetOfferedMask(), 128);
    Tick(page, IDC_MP_PREDICT);
    // The left list alphabetical, "Origin ID:" in table order with the first
    // field chosen.
    EXPECT_EQ(ListItems(*page, IDC_MP_FIELDS),
              (std::vector<std::string>{"INCOME", "JOBS", "POP", "POPDEN", "X", "Y", "ZONE"}));
    EXPECT_EQ(ComboItems(*page, IDC_MP_ORIGIN_ID), kZoneFields);
    EXPECT_EQ(page->Fields().originId, "ZONE");
    // "Add to" refuses a name already chosen, takes one that begins another;
    // "Remove" is enabled while the list holds a name.
    EXPECT_FALSE(page->IsItemEnabled(IDC_MP_REMOVE));
    // Four presses leave three names: the second POPDEN is refused and the first keeps its place,
    // while POP is accepted beside POPDEN, so whole names have to be compared and not their
    // beginnings.
    for (const char* name : {"POPDEN", "POP", "POPDEN", "JOBS"})
        Add(page, name);
    EXPECT_EQ(page->Fields().independentVariables, (std::vector<std::string>{"POPDEN", "POP", "JOBS"}));
    EXPECT_EQ(ListItems(*page, IDC_MP_INDEPENDENT), (std::vector<std::string>{"POPDEN", "POP", "JOBS"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_MP_REMOVE));
    // Removes from the middle, the end and a list of one. 1 % (left + 1) gives 1 % 3 = 1 (POP),
    // then 1 % 2 = 1 (JOBS, now last), then 1 % 1 = 0 (POPDEN), each a valid position in the list
    // at that moment.
    for (int left : {2, 1, 0}) {
        page->ListSetCurSel(IDC_MP_INDEPENDENT, 1 % (left + 1));
        Press(page, IDC_MP_REMOVE);
        EXPECT_EQ(page->Fields().independentVariables.size(), static_cast<std::size_t>(left));
        EXPECT_EQ(page->IsItemEnabled(IDC_MP_REMOVE), left > 0) << left;
    }
    // Nothing highlighted: nothing removed.
    Add(page, "INCOME");
    page->ListSetCurSel(IDC_MP_INDEPENDENT, -1);
    Press(page, IDC_MP_REMOVE);
    EXPECT_EQ(page->Fields().independentVariables, (std::vector<std::string>{"INCOME"}));

    // The coefficient table's names but the intercept, "Phi" and "Flag" in any case.
    dialogs.QueueFileAnswer(true, coefficients);
    Press(page, IDC_MP_COEFF_BROWSE);
    ASSERT_EQ(dialogs.Count("open"), 1);
    EXPECT_EQ(dialogs.Requests().back().file.filter, "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_TRUE(dialogs.Requests().back().file.hideReadOnly);
    EXPECT_EQ(page->Fields().paramFileName, coefficients);
    // The names stay in the coefficient table's order; sorted like the left list, JOBS would come
    // first.
    EXPECT_EQ(ListItems(*page, IDC_MP_MATCHING), (std::vector<std::string>{"POPDEN", "JOBS"}));
    EXPECT_EQ(page->Fields().parameters, (std::vector<std::string>{"POPDEN", "JOBS"}));
    // The Phi table's "Browse" too; a cancelled dialog keeps the name.
    Tick(page, IDC_MP_USE_PHI);
    // No table of this name is made here: the page stores the chosen name without needing to read
    // the file.
    dialogs.QueueFileAnswer(true, folder / "Phi.dbf");
    Press(page, IDC_MP_PHI_BROWSE);
    EXPECT_EQ(dialogs.Requests().back().file.filter, "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_EQ(page->Fields().phiFileName, folder / "Phi.dbf");
    // No answer is queued for this press, which counts as a cancelled dialog.
    Press(page, IDC_MP_PHI_BROWSE);
    EXPECT_EQ(page->Fields().phiFileName, folder / "Phi.dbf");

    // Another "Origin ID:" and missing-value rule as chosen.
    Choose(page, IDC_MP_ORIGIN_ID, 6);
    // Position 6 is POP in table order; in the alphabetical list it would be ZONE, so this also
    // shows which order the box uses.
    EXPECT_EQ(page->Fields().originId, "POP");
    // Setting the selection from code does not report a change, so the notification is sent by
    // hand for the page to store the text. Position 5 is the last rule in the list.
    page->ComboSetCurSel(IDC_MP_MISSING, 5);
    page->NotifyCommand(IDC_MP_MISSING, CBN_SELCHANGE);
    EXPECT_EQ(page->Fields().filter, "0,-1,9999");
    dlg.Cleanup();
}

TEST_F(PredictionPagesTest, MakePredictionReadsTheTableAnewOnlyWhenItChanges)
{
    CMainDlg dlg;
    auto* page = OpenPrediction(dlg, true);
    ASSERT_NE(page, nullptr);
    Tick(page, IDC_MP_PREDICT);
    EXPECT_EQ(ComboItems(*page, IDC_MP_DATAFILE), (std::vector<std::string>{"Primary", "Secondary"}));
    Add(page, "JOBS");
    // Position 3 is POPDEN, not the default first field, so the reset to X after the switch can be
    // seen.
    Choose(page, IDC_MP_ORIGIN_ID, 3);
    // The secondary input's table: the lists anew, the selection emptied.
    Choose(page, IDC_MP_DATAFILE, 1);
    EXPECT_EQ(page->GetListedTable(), secondary);
    EXPECT_EQ(ListItems(*page, IDC_MP_FIELDS), (std::vector<std::string>{"AGE", "X", "Y"}));
    EXPECT_TRUE(page->Fields().independentVariables.empty());
    EXPECT_FALSE(page->IsItemEnabled(IDC_MP_REMOVE));
    EXPECT_EQ(page->Fields().originId, "X");
    Choose(page, IDC_MP_DATAFILE, 0);
    Add(page, "JOBS");
    Choose(page, IDC_MP_ORIGIN_ID, 3);
    // Shown again with the same table: everything kept.
    page->OnHidePage();
    // Hiding and enabling again must not count as a new table, or the user's variables and Origin
    // ID would be lost on every change of tab.
    page->EnableControls(true, true, false, false, false, true, true);
    EXPECT_EQ(page->Fields().independentVariables, (std::vector<std::string>{"JOBS"}));
    EXPECT_EQ(page->Fields().originId, "POPDEN");
    // Without a secondary input the list holds "Primary" alone.
    page->EnableControls(true, true, false, false, false, false, false);
    EXPECT_EQ(ComboItems(*page, IDC_MP_DATAFILE), (std::vector<std::string>{"Primary"}));
    // fileNum counts the entries of the data-file list and fileIndex is the one chosen, so one
    // entry leaves Primary as the choice.
    EXPECT_EQ(page->Fields().fileNum, 1);
    EXPECT_EQ(page->Fields().fileIndex, InputFile::Primary);
    dlg.Cleanup();
}

TEST_F(PredictionPagesTest, MakePredictionEnabling)
{
    CMainDlg dlg;
    auto* page = OpenPrediction(dlg);
    ASSERT_NE(page, nullptr);
    // Controls that depend on the "predict" box alone. The external-zone and Phi file controls are
    // left out because they also follow the model type or their own box, and are checked
    // separately below.
    const int active[] = {IDC_MP_DATAFILE,  IDC_MP_MODELTYPE,  IDC_MP_FIELDS,       IDC_MP_INDEPENDENT,
                          IDC_MP_ADD,       IDC_MP_LINK,       IDC_MP_SAVE,         IDC_MP_COEFF_FILE,
                          IDC_MP_COEFF_BROWSE, IDC_MP_MATCHING, IDC_MP_MISSING,     IDC_MP_USE_PHI};
    EXPECT_TRUE(page->IsItemEnabled(IDC_MP_PREDICT));
    // Ends with the box ticked, which the checks after the loop need.
    for (bool ticked : {false, true}) {
        Tick(page, IDC_MP_PREDICT, ticked);
        for (int id : active)
            EXPECT_EQ(page->IsItemEnabled(id), ticked) << id;
    }
    // The external zone belongs to the origins; its number and ID follow its box.
    struct Case {
        int model;
        bool external, box, number;
    };
    // Model 0 is Origin, 1 Destination. In the last case the external box is still ticked, yet its
    // number and the Origin ID are off, so the model type overrules the tick.
    for (const Case& c : {Case{0, false, true, false}, Case{0, true, true, true}, Case{1, true, false, false}}) {
        Choose(page, IDC_MP_MODELTYPE, c.model);
        Tick(page, IDC_MP_EXTERNAL, c.external);
        EXPECT_EQ(page->IsItemEnabled(IDC_MP_EXTERNAL), c.box) << c.model << c.external;
        EXPECT_EQ(page->IsItemEnabled(IDC_MP_EXTERNAL_NUM), c.number) << c.model << c.external;
        EXPECT_EQ(page->IsItemEnabled(IDC_MP_ORIGIN_ID), c.number) << c.model << c.external;
    }
    for (bool usePhi : {true, false}) {
        Tick(page, IDC_MP_USE_PHI, usePhi);
        EXPECT_EQ(page->IsItemEnabled(IDC_MP_PHI_FILE), usePhi);
        EXPECT_EQ(page->IsItemEnabled(IDC_MP_PHI_BROWSE), usePhi);
    }
    // Without X and Y in the primary input nothing is on.
    Tick(page, IDC_MP_USE_PHI, true);
    // "Use Phi" was ticked again just above because the loop left it off. The Phi file box is
    // therefore disabled by the missing coordinates and not by its own box.
    page->EnableControls(false, true, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_MP_PREDICT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_MP_ADD));
    EXPECT_FALSE(page->IsItemEnabled(IDC_MP_PHI_FILE));
    dlg.Cleanup();
}

TEST_F(PredictionPagesTest, MakePredictionKeysRoundTripAndMakeTheRecord)
{
    CMainDlg dlg;
    auto* page = OpenPrediction(dlg, true);
    ASSERT_NE(page, nullptr);
    const std::string out = folder / "pred.dbf";
    // Values that differ from a plain start, so a key that is not read would show up. The trip
    // number is saved with six decimals, hence 125.500000 for 125.5; any other form would break
    // the text comparison.
    const std::string keys = "MPmakeprediction=1\nMPfileindex=0\nMPmodeltype=0\nMPfilenum=2\nMPexternaltrip=1\n"
                             "MPusephi=1\nMPlinkfunc=1\nMPextertripnum=125.500000\nMPfilter=0,-1,9999\n"
                             "MPparamfilename=" + coefficients + "\nMPphifilename=" + (folder / "Phi.dbf") + "\n";
    // The count comes first, then the names numbered from 0.
    const std::string list = "MPindependvarnum=2\nMPindependvarname0=POPDEN\nMPindependvarname1=JOBS\n";
    const std::string section = SelectorKeys("MPsavepredictvalueout_", 128, out) + keys + "MPoriginid=ZONE\n" + list;
    const std::string file = folder / "predict.param";
    WriteFile(file, "[Make prediction]\n" + section);
    ASSERT_TRUE(page->LoadParameters(file));
    // A reference to the page's live settings: the checks after later loads read the new values
    // through it without asking again.
    const CMakePredictionSettings& f = page->Fields();
    EXPECT_TRUE(f.makePrediction);
    EXPECT_EQ(f.linkFunc, PredictionLink::Normal);
    EXPECT_DOUBLE_EQ(f.externalTripNum, 125.5);
    EXPECT_EQ(f.independentVariables, (std::vector<std::string>{"POPDEN", "JOBS"}));
    // Loading fills this list from the coefficient table named in the file, with no press of
    // "Browse".
    EXPECT_EQ(ListItems(*page, IDC_MP_MATCHING), (std::vector<std::string>{"POPDEN", "JOBS"}));
    EXPECT_TRUE(page->IsItemEnabled(IDC_MP_REMOVE));
    EXPECT_TRUE(page->IsItemEnabled(IDC_MP_ORIGIN_ID));
    EXPECT_EQ(page->GetDlgItemText(IDC_MP_MISSING), "0,-1,9999");
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(page->SaveParameters(saved));
    EXPECT_EQ(Section(ReadAll(saved), "Make prediction"), section);
    // Loads the page's own output and saves once more, so a value that changes a little on each
    // pass would be caught.
    ASSERT_TRUE(page->LoadParameters(saved));
    const std::string again = folder / "again.param";
    ASSERT_TRUE(page->SaveParameters(again));
    EXPECT_EQ(Section(ReadAll(again), "Make prediction"), section);

    // The Origin ID is taken anew from its list: a name in another case is
    // the listed field, a name the table lacks its first field.
    struct Case {
        const char* loaded;
        const char* taken;
    };
    for (const Case& c : {Case{"jobs", "JOBS"}, Case{"GONE", "ZONE"}, Case{"INCOME", "INCOME"}}) {
        // A file with a single key: keys that are absent keep their present values, which the last
        // check in the loop relies on.
        WriteFile(file, "[Make prediction]\nMPoriginid=" + std::string(c.loaded) + "\n");
        ASSERT_TRUE(page->LoadParameters(file));
        EXPECT_EQ(f.originId, c.taken) << c.loaded;
        EXPECT_EQ(page->GetDlgItemText(IDC_MP_ORIGIN_ID), c.taken) << c.loaded;
        // Nothing else changed.
        EXPECT_EQ(f.independentVariables, (std::vector<std::string>{"POPDEN", "JOBS"}));
    }
    // An empty selection in the file empties the list and "Remove".
    WriteFile(file, "[Make prediction]\nMPindependvarnum=0\n");
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_TRUE(f.independentVariables.empty());
    EXPECT_FALSE(page->IsItemEnabled(IDC_MP_REMOVE));
    // "MPfilenum" 1: "Primary" alone, chosen.
    WriteFile(file, "[Make prediction]\nMPfileindex=1\nMPfilenum=1\n");
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(ComboItems(*page, IDC_MP_DATAFILE), (std::vector<std::string>{"Primary"}));
    EXPECT_EQ(f.fileIndex, InputFile::Primary);

    // The short files above emptied the variables and shortened the data-file list, so the full
    // set is loaded again before the record is made.
    ASSERT_TRUE(page->LoadParameters(saved));
    const auto record = std::dynamic_pointer_cast<const CMakePredictionSettings>(page->MakeRunSettings(CRunContext{}));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->makePrediction);
    // The record carries the path of the table behind file index 0, so the routine does not have
    // to look up the input again.
    EXPECT_EQ(record->dataFileName, zones);
    EXPECT_EQ(record->paramFileName, coefficients);
    EXPECT_EQ(record->independentVariables, (std::vector<std::string>{"POPDEN", "JOBS"}));
    EXPECT_EQ(record->parameters, (std::vector<std::string>{"POPDEN", "JOBS"}));
    EXPECT_EQ(record->originId, "ZONE");
    EXPECT_EQ(record->filter, "0,-1,9999");
    EXPECT_TRUE(record->externalTrip);
    EXPECT_EQ(record->predictionOutput.code, OUTPUT_DBF);
    EXPECT_EQ(record->predictionOutput.fileName, out);
    // The row that starts the prediction follows the box.
    const std::vector<CRoutineRow> rows = CMakePredictionDlg::Registration().rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 39);
    // The row decides from the record it is given: it names the routine when makePrediction is set
    // and returns an empty name when nothing is to run. That is why a new record is made after the
    // box is cleared below.
    EXPECT_EQ(rows[0].ChosenName(*record, CRunContext {}), "CCalcMakePrediction");
    Tick(page, IDC_MP_PREDICT, false);
    EXPECT_EQ(rows[0].ChosenName(*page->MakeRunSettings(CRunContext {}), CRunContext {}), "");
    dlg.Cleanup();
}

TEST_F(PredictionPagesTest, BalanceListsPreselectThePredictedFields)
{
    // Mixed case here and lower case in the next table: the preselection has to find the names
    // whatever their case, and the stored field names come back in capitals.
    MakeTable(folder / "origins.dbf", {"ZONE", "X", "Y", "ORIGINS", "PredOrig", "PREDDEST"});
    // PREDORIGX is there to be passed over. Only the whole name counts, so as an origin table this
    // one falls back to position 0, ZONE.
    MakeTable(folder / "destinations.dbf", {"ZONE", "PREDORIGX", "preddest"});
    MakeTable(folder / "plain.dbf", {"A", "B"});
    CMainDlg dlg;
    auto* page = OpenBalance(dlg);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(CBalanceODDlg::kCaption), "Balance origins/destinations");
    EXPECT_EQ(page->GetOutputSelector(true).GetOfferedMask(), 128);
    EXPECT_EQ(page->GetOutputSelector(false).GetOfferedMask(), 128);
    Tick(page, IDC_BOD_BALANCE);
    struct Case {
        bool origin;
        const char* table;
        int chosen;
        const char* name;
    };
    // origins.dbf serves both sides and gives position 4 for the origins and 5 for the
    // destinations, so each list looks for its own name. plain.dbf has neither name and falls back
    // to its first field, A.
    for (const Case& c : {Case{true, "origins.dbf", 4, "PREDORIG"}, Case{false, "destinations.dbf", 2, "PREDDEST"},
                          Case{false, "origins.dbf", 5, "PREDDEST"}, Case{true, "plain.dbf", 0, "A"},
                          Case{true, "destinations.dbf", 0, "ZONE"}}) {
        dialogs.QueueFileAnswer(true, folder / c.table);
        Press(page, c.origin ? IDC_BOD_ORIGIN_BROWSE : IDC_BOD_DEST_BROWSE);
        EXPECT_EQ(dialogs.Requests().back().file.filter, "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||");
        EXPECT_TRUE(dialogs.Requests().back().file.hideReadOnly);
        const int list = c.origin ? IDC_BOD_ORIGIN_VAR : IDC_BOD_DEST_VAR;
        EXPECT_EQ(ComboItems(*page, list), page->TableFields(c.origin)) << c.table;
        EXPECT_EQ(page->ComboGetCurSel(list), c.chosen) << c.table;
        EXPECT_EQ(c.origin ? page->Fields().originVar : page->Fields().destVar, c.chosen) << c.table;
        EXPECT_EQ(c.origin ? page->Fields().originField : page->Fields().destField, c.name) << c.table;
        EXPECT_EQ(page->GetDlgItemText(c.origin ? IDC_BOD_ORIGIN_FILE : IDC_BOD_DEST_FILE), folder / c.table);
    }
    // A choice stores its position and text.
    Choose(page, IDC_BOD_DEST_VAR, 3);
    // The destination list still holds origins.dbf from the third case, where position 3 is
    // ORIGINS.
    EXPECT_EQ(page->Fields().destVar, 3);
    EXPECT_EQ(page->Fields().destField, "ORIGINS");
    dlg.Cleanup();
}

TEST_F(PredictionPagesTest, BalanceEnablingFollowsTheBoxAndTheMethod)
{
    CMainDlg dlg;
    auto* page = OpenBalance(dlg);
    ASSERT_NE(page, nullptr);
    const int active[] = {IDC_BOD_ORIGIN_FILE, IDC_BOD_ORIGIN_BROWSE, IDC_BOD_DEST_FILE, IDC_BOD_DEST_BROWSE,
                          IDC_BOD_HOLD_DEST,   IDC_BOD_HOLD_ORIGIN,   IDC_BOD_ORIGIN_VAR, IDC_BOD_DEST_VAR};
    EXPECT_TRUE(page->IsItemEnabled(IDC_BOD_BALANCE));
    // Ends ticked, so the selector checks below start with the page active and the destinations
    // held, which makes the origins the scaled side.
    for (bool ticked : {false, true}) {
        Tick(page, IDC_BOD_BALANCE, ticked);
        for (int id : active)
            EXPECT_EQ(page->IsItemEnabled(id), ticked) << id;
    }
    // Only the scaled side's selector.
    EXPECT_TRUE(page->IsItemEnabled(IDC_BOD_SAVE_ORIGIN));
    EXPECT_FALSE(page->IsItemEnabled(IDC_BOD_SAVE_DEST));
    // CheckRadioButton sets the marks of the pair; the press then reports the click, from which
    // the page takes the new choice.
    page->CheckRadioButton(IDC_BOD_HOLD_DEST, IDC_BOD_HOLD_ORIGIN, IDC_BOD_HOLD_ORIGIN);
    Press(page, IDC_BOD_HOLD_ORIGIN);
    // destConst names the side that is held, not a yes or no: holding the origins means the
    // destinations are scaled and written.
    EXPECT_EQ(page->Fields().destConst, BalanceHold::Origins);
    EXPECT_FALSE(page->IsItemEnabled(IDC_BOD_SAVE_ORIGIN));
    EXPECT_TRUE(page->IsItemEnabled(IDC_BOD_SAVE_DEST));
    // Turns off the second flag and leaves the first on, the reverse of the prediction page's
    // test. The destination selector was enabled just before, so its change is due to this call.
    page->EnableControls(true, false, false, false, false, false, false);
    EXPECT_FALSE(page->IsItemEnabled(IDC_BOD_BALANCE));
    EXPECT_FALSE(page->IsItemEnabled(IDC_BOD_SAVE_DEST));
    EXPECT_FALSE(page->IsItemEnabled(IDC_BOD_ORIGIN_VAR));
    dlg.Cleanup();
}

TEST_F(PredictionPagesTest, BalanceKeysRoundTripAndMakeTheRecord)
{
    // The tables have to exist before the load, because the file gives positions and the page
    // reads the field names from the tables. In both of them the predicted field is at position 2.
    MakeTable(folder / "origins.dbf", {"ZONE", "ORIGINS", "PREDORIG"});
    MakeTable(folder / "destinations.dbf", {"ZONE", "DESTINS", "PREDDEST", "RESID"});
    CMainDlg dlg;
    auto* page = OpenBalance(dlg);
    ASSERT_NE(page, nullptr);
    // The positions 1 and 3 select ORIGINS and RESID, not the preselected fields, so the loaded
    // positions must win over the preselection. The origins are held, so their selector is written
    // with type 0 and no file name.
    const std::string section = SelectorKeys("BODsaveoriginout_", 0, "") +
                                SelectorKeys("BODsavedestout_", 128, folder / "balanced.dbf") +
                                "BODbalanceod=1\nBODdestinconst=1\nBODoriginfilename=" + (folder / "origins.dbf") +
                                "\nBODdestinfilename=" + (folder / "destinations.dbf") + "\nBODoriginvar=1\nBODdestvar=3\n";
    const std::string file = folder / "balance.param";
    WriteFile(file, "[Balance origins/destinations]\n" + section);
    ASSERT_TRUE(page->LoadParameters(file));
    const CBalanceODSettings& f = page->Fields();
    EXPECT_TRUE(f.balanceOD);
    EXPECT_EQ(f.destConst, BalanceHold::Origins);
    EXPECT_EQ(f.originField, "ORIGINS");
    EXPECT_EQ(f.destField, "RESID");
    EXPECT_EQ(page->ComboGetCurSel(IDC_BOD_DEST_VAR), 3);
    EXPECT_TRUE(page->IsItemEnabled(IDC_BOD_SAVE_DEST));
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(page->SaveParameters(saved));
    EXPECT_EQ(Section(ReadAll(saved), "Balance origins/destinations"), section);
    // Without the positions the lists keep "PREDORIG" and "PREDDEST"; a
    // position beyond the table too.
    WriteFile(file, "[Balance origins/destinations]\nBODoriginfilename=" + (folder / "origins.dbf") +
                        "\nBODdestinfilename=" + (folder / "destinations.dbf") + "\nBODdestvar=9\n");
    // The origin position is absent and 9 lies beyond the last position, 3. Both lists go back to
    // position 2, and the positions 1 and 3 from the earlier load are not kept.
    ASSERT_TRUE(page->LoadParameters(file));
    EXPECT_EQ(f.originField, "PREDORIG");
    EXPECT_EQ(f.destField, "PREDDEST");
    EXPECT_EQ(f.destVar, 2);

    ASSERT_TRUE(page->LoadParameters(saved));
    const auto record = std::dynamic_pointer_cast<const CBalanceODSettings>(page->MakeRunSettings(CRunContext{}));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->balanceOD);
    EXPECT_EQ(record->originFileName, folder / "origins.dbf");
    EXPECT_EQ(record->originField, "ORIGINS");
    EXPECT_EQ(record->destField, "RESID");
    EXPECT_EQ(record->destOutput.code, OUTPUT_DBF);
    EXPECT_EQ(record->destOutput.fileName, folder / "balanced.dbf");
    // The held side has no output, as its selector was loaded with type 0.
    EXPECT_EQ(record->originOutput.code, 0);
    const std::vector<CRoutineRow> rows = CBalanceODDlg::Registration().rows;
    ASSERT_EQ(rows.size(), 1u);
    // One after the prediction's 39 in the start order.
    EXPECT_EQ(rows[0].number, 40);
    EXPECT_EQ(rows[0].ChosenName(*record, CRunContext {}), "CCalcBalanceOD");
    Tick(page, IDC_BOD_BALANCE, false);
    EXPECT_EQ(rows[0].ChosenName(*page->MakeRunSettings(CRunContext {}), CRunContext {}), "");
    dlg.Cleanup();
}

TEST_F(PredictionPagesTest, SelectorsOpenInTheTripGenerationFolder)
{
    CMainDlg dlg;
    auto* prediction = OpenPrediction(dlg);
    ASSERT_NE(prediction, nullptr);
    // Takes the page from the same dialog, so that one project folder applies to both pages. It
    // was not opened through OpenBalance and has to be enabled here.
    auto* balance = dynamic_cast<CBalanceODDlg*>(dlg.FindTabPage(IDD_BALANCE_OD));
    ASSERT_NE(balance, nullptr);
    balance->EnableControls(true, true, false, false, false, false, false);
    Tick(prediction, IDC_MP_PREDICT);
    Tick(balance, IDC_BOD_BALANCE);
    auto* project = dynamic_cast<CProjectDirDlg*>(dlg.FindTabPage(IDD_PROJECT_DIRECTORY));
    ASSERT_NE(project, nullptr);
    struct Case {
        CDialog* page;
        CSaveOutputDlg* selector;
        int button;
    };
    const Case cases[] = {{prediction, &prediction->GetOutputSelector(), IDC_MP_SAVE},
                          {balance, &balance->GetOutputSelector(true), IDC_BOD_SAVE_ORIGIN},
                          {balance, &balance->GetOutputSelector(false), IDC_BOD_SAVE_DEST}};
    // First pass, before a project folder is set: the selector shows the name exactly as it was
    // given.
    for (const Case& c : cases) {
        c.selector->SetFormats(OUTPUT_DBF, OUTPUT_DBF);
        c.selector->SetFileName("/elsewhere/table.dbf");
        EXPECT_EQ(OpenedSelectorFile(c.page, c.button), "/elsewhere/table.dbf") << c.button;
    }
    project->EnableControls(true, true, false, false, false, false, false);
    // The directory text goes in first and the button then applies it, after which the selectors
    // should follow the project.
    project->SetDlgItemText(IDC_PD_DIRECTORY, folder.Path());
    project->NotifyCommand(IDC_PD_RUN, BN_CLICKED);
    // Second pass: the project's "trip generation" folder replaces the old one, and the base name
    // stays without its extension, so "/elsewhere/table.dbf" becomes "trip generation/table" under
    // the test folder.
    for (const Case& c : cases)
        EXPECT_EQ(OpenedSelectorFile(c.page, c.button), folder / "trip generation/table") << c.button;
    dlg.Cleanup();
}
