/*
 * Tests the page that supplies the reference points, either as a generated grid or as points read
 * from a DBF file. Each test gets the page from a main dialog, sets its fields, pokes DDE items or
 * works its controls, and then checks the fields, the built point set or the text written out. For
 * a file source the order matters: the file and its X and Y columns are named first, and only then
 * can the points be counted or built. Named grids are kept in the registry and travel through
 * ".ref" files, while page settings go through parameter files. The exact counts of stored grids
 * need a registry key that holds no sets when a test starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/shell/MainApp.h"
#include "app/shell/MainDlg.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/setup/ReferenceFilePage.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/PointSet.h"
#include "data/geometry/ReferenceGrid.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/ControlClicks.h"
#include "tests/support/PageTest.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
class ReferenceFilePageTest : public ScriptedDialogsTest {
protected:
    // The cast result is dereferenced unchecked, so PAGE_REFERENCE_FILE must stay the index of a
    // CReferenceFilePage. Most tests call this without creating a window, so the page has to work
    // from its fields alone.
    static CReferenceFilePage& Page(CMainDlg& dlg) { return *dynamic_cast<CReferenceFilePage*>(dlg.GetPage(PAGE_REFERENCE_FILE)); }
};

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps "\r\n" as two characters, which the exact comparisons of exported files
    // depend on. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(ReferenceFilePageTest, GeneratedGridMendsZeroColumnsAndZeroSpacing)
{
    CMainDlg dlg;
    dlg.m_nCoordinateIndex = 1; // projected
    CReferenceFilePage& page = Page(dlg);
    page.m_dLowerLeftX = 0;
    page.m_dLowerLeftY = 0;
    page.m_dUpperRightX = 10;
    page.m_dUpperRightY = 5;

    page.m_nCellSpec = CellSpecification::ByColumns;
    // Zero columns would leave no cell width to divide by. The build takes 1 instead and writes it
    // back to the field, so page and grid agree.
    page.m_nColumns = 0;
    std::unique_ptr<CPointSet> grid = page.BuildReferenceGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColumnCount(), 1);
    EXPECT_EQ(page.m_nColumns, 1u);

    // Ten columns over a width of 10 give cells of 1, and the height of 5 then gives 5 rows.
    page.m_nColumns = 10;
    grid = page.BuildReferenceGrid();
    EXPECT_EQ(grid->GetColumnCount(), 10);
    EXPECT_EQ(grid->GetRowCount(), 5);

    page.m_nCellSpec = CellSpecification::BySpacing;
    // A zero spacing is replaced too, here by 0.1, and stored in the page. The extent of 10 by 5
    // then gives 10 / 0.1 = 100 columns and 5 / 0.1 = 50 rows.
    page.m_dCellSpacing = 0.0;
    grid = page.BuildReferenceGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColumnCount(), 100);
    EXPECT_EQ(grid->GetRowCount(), 50);
    EXPECT_DOUBLE_EQ(page.m_dCellSpacing, 0.1);
    EXPECT_TRUE(page.IsReferenceDefined());

    // The main dialog builds data set 2 through the page, once.
    CPointSet* cached = dlg.GetDataSet(DATASET_REFERENCE);
    // The second request must return the same pointer, which shows that the set is kept and not
    // built again. Its 5000 points are the 100 x 50 cells of the mended spacing, so the dialog
    // built it from the page's current fields.
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(dlg.GetDataSet(DATASET_REFERENCE), cached);
    EXPECT_EQ(cached->GetCount(), 5000);
}

TEST_F(ReferenceFilePageTest, AGridWhoseCornersAreSwappedIsRefused)
{
    // Corners given the wrong way round are no grid the user meant: Compute
    // refuses it with a line that names both corners.
    CMainDlg dlg;
    dlg.m_nCoordinateIndex = 1; // projected
    CReferenceFilePage& page = Page(dlg);
    page.m_nInputSource = ReferenceSource::GeneratedGrid;
    // Each axis is judged by itself. For {10, 0, 0, 5}, 10 > 0 makes X wrong while 0 < 5 leaves Y
    // right, so the text says "right of" and not "above".
    const struct {
        double llx, lly, urx, ury;
        const char* where; // empty: taken
    } cases[] = {
        {0, 0, 10, 5, ""},
        {10, 0, 0, 5, "right of"},
        {0, 5, 10, 0, "above"},
        {10, 5, 0, 0, "right of and above"},
        {2147483.8, 621740.7, 2147000, 621000, "right of and above"},
    };
    for (const auto& c : cases) {
        page.m_dLowerLeftX = c.llx;
        page.m_dLowerLeftY = c.lly;
        page.m_dUpperRightX = c.urx;
        page.m_dUpperRightY = c.ury;
        const std::string refusal = page.GridRefusal();
        // The page's answer must equal that of the free function for the same corners, so the
        // exact wording can be checked below without a page.
        EXPECT_EQ(refusal, SwappedCornersRefusal(c.llx, c.lly, c.urx, c.ury));
        // An empty refusal means the corners are accepted, and there is no message whose parts
        // could be checked.
        if (*c.where == '\0') {
            EXPECT_EQ(refusal, "");
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(refusal.rfind("The reference grid's corners are swapped: its lower-left corner (", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(std::string(" lies ") + c.where + " its upper-right corner ("), std::string::npos)
            << refusal;
    }
    EXPECT_EQ(SwappedCornersRefusal(10, 5, 0, 0),
        "The reference grid's corners are swapped: its lower-left corner (10, 5) lies right of and above its "
        "upper-right corner (0, 0). Give the smaller X and Y as the lower-left corner on the Reference File page.");
    // Coordinates as the data give them, never in exponent form.
    EXPECT_EQ(SwappedCornersRefusal(2165000, 621740.75, 2147000.5, 621000),
        "The reference grid's corners are swapped: its lower-left corner (2165000, 621740.75) lies right of and "
        "above its upper-right corner (2147000.5, 621000). Give the smaller X and Y as the lower-left corner on the "
        "Reference File page.");
    // A file of reference points has no corners to swap.
    page.m_nInputSource = ReferenceSource::ExternalFile;
    // The page still holds the swapped corners of the last case, so the empty answer comes from
    // the change of source alone.
    EXPECT_EQ(page.GridRefusal(), "");
}

TEST_F(ReferenceFilePageTest, ExternalFileGridKeepsItsColumnsOnlyAsATrueGrid)
{
    {
        // The inner block ends the writer's life before the page opens the same file.
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Create(folder / "ref.dbf"));
        ASSERT_TRUE(dbf.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 3));
        ASSERT_TRUE(dbf.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 3));
        // X runs fastest: the records are (0,0), (1,0), (2,0), (0,1), (1,1), (2,1). That is the
        // row-by-row order from which 3 columns and 2 rows are found later.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                const int i = dbf.AppendRecord();
                // The second argument is the field's index in the order of the AddField calls, so
                // 0 is X and 1 is Y.
                dbf.WriteDouble(i, 0, c);
                dbf.WriteDouble(i, 1, r);
            }
        dbf.Close();
    }
    CMainDlg dlg;
    dlg.m_nCoordinateIndex = 1;
    CReferenceFilePage& page = Page(dlg);
    page.m_nInputSource = ReferenceSource::ExternalFile;
    // Choosing the external source is not enough. Until a file and its columns are named, the page
    // counts as undefined and the build returns null.
    EXPECT_FALSE(page.IsReferenceDefined());
    EXPECT_EQ(page.BuildReferenceGrid(), nullptr);

    // A DDE client names the file and its columns.
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("File", "AddDbfFile|" + (folder / "ref.dbf"))), 5);
    // The lower-case "x" is accepted like "Y" below, so item names match without regard to case.
    // The value holds the file path and the column name, parted by "|".
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("x", (folder / "ref.dbf") + "|X")), 5);
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("Y", (folder / "ref.dbf") + "|Y")), 5);
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("Weight", (folder / "ref.dbf") + "|Y")), 0) << "the reference file offers X and Y only";
    EXPECT_TRUE(page.IsReferenceDefined());
    // The argument is the code the file and column pokes returned. This step fills in the counts:
    // 6 points with 3 columns leave 6 / 3 = 2 rows.
    page.RefreshAfterDde(5);
    EXPECT_EQ(page.m_nFilePoints, 6u);
    EXPECT_EQ(page.m_nFileColumns, 3u);
    EXPECT_EQ(page.m_nFileRows, 2u);
    EXPECT_EQ(page.m_nInputSource, ReferenceSource::ExternalFile);

    // The column count of 3 is still known here, but with the flag off the set must come back as
    // loose points.
    page.m_bFileIsGrid = false;
    std::unique_ptr<CPointSet> set = page.BuildReferenceGrid();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 6);
    EXPECT_FALSE(set->IsGrid());
    // The build gives its set away, so the page holds none afterwards. The build further down must
    // still be able to deliver a new one.
    EXPECT_EQ(page.GetFilePointSet(), nullptr) << "the set is handed over";

    // The number is the column count and also turns the grid flag on. The same 6 points now form 3
    // columns by 2 rows.
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("True Grid", "3")), 2);
    EXPECT_TRUE(page.m_bFileIsGrid);
    set = page.BuildReferenceGrid();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->IsGrid());
    EXPECT_EQ(set->GetColumnCount(), 3);
    EXPECT_EQ(set->GetRowCount(), 2);
}

TEST_F(ReferenceFilePageTest, DdePokesChangeOnlyWhatTheyAccept)
{
    CMainDlg dlg;
    CReferenceFilePage& page = Page(dlg);
    page.m_dLowerLeftX = 1;
    page.m_dLowerLeftY = 2;
    page.m_dUpperRightX = 3;
    page.m_dUpperRightY = 4;
    struct Case {
        const char* item;
        const char* data;
        int result;
    };
    // The cases run in order on one page, so accepted values stay in place while later refusals
    // are tried. Zero means refused. The bad bounds are a number with trailing text, a missing
    // fourth value and a decimal comma.
    const Case cases[] = {
        {"Bound", "10|20|12a|40", 0},
        {"Bound", "10|20|30", 0},
        {"Bound", "10|20|12,5|40", 0},
        {"Source", "generated", 1},
        {"Source", "somewhere", 0},
        {"Cell Specification", "By cell-spacing|x", 0},
        {"Cell Specification", "by cell-spacing|2.5", 4},
        {"Cell Specification", "By number of columns", 0},
        {"Unknown", "1", 0},
        {"Source", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem(c.item, c.data)), c.result) << c.item << " " << c.data;
    // The first bad bound starts with the readable values 10 and 20, yet the corners are still 1,
    // 2, 3, 4. A bound is taken whole or not at all.
    EXPECT_DOUBLE_EQ(page.m_dLowerLeftX, 1);
    EXPECT_DOUBLE_EQ(page.m_dLowerLeftY, 2);
    EXPECT_DOUBLE_EQ(page.m_dUpperRightX, 3);
    EXPECT_DOUBLE_EQ(page.m_dUpperRightY, 4);
    // "generated" was accepted, and neither the unknown word nor the empty value after it moved
    // the source.
    EXPECT_EQ(page.m_nInputSource, ReferenceSource::GeneratedGrid);
    // The value 2.5 was the one accepted. "By number of columns" without a value must not switch
    // the mode, or the page would be left with half of a change.
    EXPECT_EQ(page.m_nCellSpec, CellSpecification::BySpacing);
    EXPECT_DOUBLE_EQ(page.m_dCellSpacing, 2.5);

    // Signs and exponents are valid numbers here: 7e2 is stored as 700.
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("Bound", "-5|-6.5|7e2|8")), 3);
    EXPECT_DOUBLE_EQ(page.m_dLowerLeftY, -6.5);
    EXPECT_DOUBLE_EQ(page.m_dUpperRightX, 700);
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("Cell Specification", "By number of columns|25")), 4);
    EXPECT_EQ(page.m_nCellSpec, CellSpecification::ByColumns);
    EXPECT_EQ(page.m_nColumns, 25u);
    // Upper case is accepted, so the source words are compared without regard to case.
    EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem("Source", "FROM FILE")), 1);
    EXPECT_EQ(page.m_nInputSource, ReferenceSource::ExternalFile);

    std::string help;
    page.GetDdeItemHelp(help);
    // The help is compared character by character, so a change to its indents or line ends has to
    // be made here as well.
    EXPECT_EQ(help, "    Source\n      <source>\n        *See: \"Primary File\" for file-specification help\n    True Grid\n      <number of columns (0 == not a true grid)>\n"
                    "    Bound\n      <lower-left x>|<lower-left y>|<upper-right x>|<upper-right y>\n    Cell Specification\n      <source>|<value>\n");
}

TEST_F(ReferenceFilePageTest, ANonNumericBoundIsRefusedByTheControls)
{
    CMainDlg dlg;
    // The controls exist only once the dialog has been created, and this test reads values from
    // them and not just from the fields.
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    CReferenceFilePage& page = Page(dlg);
    ASSERT_TRUE(page.IsWindow());
    page.SetDlgItemText(IDC_REF_UPPER_RIGHT_X, "12a");
    // UpdateData(true) carries the controls' text into the fields. It must report failure for
    // "12a" and not take the leading 12.
    EXPECT_FALSE(page.UpdateData(true));
    page.SetDlgItemText(IDC_REF_UPPER_RIGHT_X, "12.5");
    EXPECT_TRUE(page.UpdateData(true));
    EXPECT_DOUBLE_EQ(page.m_dUpperRightX, 12.5);
    // The enabling rules follow the source and the cell specification.
    EXPECT_FALSE(page.IsItemEnabled(IDC_REF_SELECT_FILE));
    EXPECT_TRUE(page.IsItemEnabled(IDC_REF_COLUMNS));
    EXPECT_FALSE(page.IsItemEnabled(IDC_REF_SPACING));
    // The button is checked first and the click is sent after it, because the handler must find
    // the new choice when it works out which boxes to enable.
    page.CheckRadioButton(IDC_REF_BY_SPACING, IDC_REF_BY_COLUMNS, IDC_REF_BY_SPACING);
    page.NotifyCommand(IDC_REF_BY_SPACING, BN_CLICKED);
    EXPECT_TRUE(page.IsItemEnabled(IDC_REF_SPACING));
    EXPECT_FALSE(page.IsItemEnabled(IDC_REF_COLUMNS));
    page.CheckRadioButton(IDC_REF_EXTERNAL, IDC_REF_CREATE_GRID, IDC_REF_EXTERNAL);
    page.NotifyCommand(IDC_REF_EXTERNAL, BN_CLICKED);
    EXPECT_TRUE(page.IsItemEnabled(IDC_REF_SELECT_FILE));
    EXPECT_FALSE(page.IsItemEnabled(IDC_REF_LOWER_LEFT_X));
    // Spacing is still the chosen cell specification, but the external source overrules it and the
    // box goes grey.
    EXPECT_FALSE(page.IsItemEnabled(IDC_REF_SPACING));
    EXPECT_FALSE(page.IsItemEnabled(IDC_REF_TRUE_GRID)) << "the file has no points";
    EXPECT_FALSE(page.IsItemEnabled(IDC_REF_ORIGIN_X));
    page.CheckRadioButton(IDC_REF_ORIGIN_LOWER_LEFT, IDC_REF_ORIGIN_POINT, IDC_REF_ORIGIN_POINT);
    page.NotifyCommand(IDC_REF_ORIGIN_POINT, BN_CLICKED);
    // The origin boxes follow the origin choice alone. They open here although the source is an
    // external file without points.
    EXPECT_TRUE(page.IsItemEnabled(IDC_REF_ORIGIN_X));
    dlg.Cleanup();
}

TEST_F(ReferenceFilePageTest, StoredSetsLiveInTheRegistryAndDamagedOnesAreIgnored)
{
    CMainDlg dlg;
    CReferenceFilePage& page = Page(dlg);
    page.m_dLowerLeftX = -1.5;
    page.m_dLowerLeftY = 2;
    page.m_dUpperRightX = 30;
    page.m_dUpperRightY = 40.25;
    page.m_nCellSpec = CellSpecification::BySpacing;
    page.m_dCellSpacing = 0.5;
    page.m_nColumns = 60;
    ASSERT_TRUE(page.StoreCurrentGrid("Downtown"));
    std::string text;
    ASSERT_TRUE(ReadRegString("Downtown", text, nullptr, kReferencesSubkey));
    // The record holds lower-left X and Y, upper-right X and Y, the cell specification, the
    // spacing and the columns. Real numbers get six decimals, and 0 stands for BySpacing. Spacing
    // and columns are both kept, whichever one is in use.
    EXPECT_EQ(text, "-1.500000,2.000000,30.000000,40.250000,0,0.500000,60");

    // The corners and the mode are overwritten so that the values checked below can only come from
    // the stored record.
    page.m_dLowerLeftX = page.m_dLowerLeftY = page.m_dUpperRightX = page.m_dUpperRightY = 0;
    page.m_nCellSpec = CellSpecification::ByColumns;
    // The set was stored as "Downtown", so this also shows that names are found without regard to
    // case.
    ASSERT_TRUE(page.LoadStoredGrid("downtown"));
    EXPECT_DOUBLE_EQ(page.m_dLowerLeftX, -1.5);
    EXPECT_DOUBLE_EQ(page.m_dUpperRightY, 40.25);
    EXPECT_EQ(page.m_nCellSpec, CellSpecification::BySpacing);
    EXPECT_DOUBLE_EQ(page.m_dCellSpacing, 0.5);
    EXPECT_EQ(page.m_nColumns, 60u);

    // A damaged record does nothing.
    ASSERT_TRUE(WriteRegString("Broken", "1,2,3,zz,0,1,5", kReferencesSubkey));
    // "Broken" begins with a readable 1, so a load that wrote each field as it parsed would
    // replace this 9. The record has to be checked in full before the page is touched.
    page.m_dLowerLeftX = 9;
    EXPECT_FALSE(page.LoadStoredGrid("Broken"));
    EXPECT_FALSE(page.LoadStoredGrid("Missing"));
    EXPECT_DOUBLE_EQ(page.m_dLowerLeftX, 9);
    // "Broken" is still in the registry, but the listing skips it because its fourth value is not
    // a number.
    const std::vector<CReferenceGrid> listed = CReferenceFilePage::ListStoredGrids();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].m_name, "Downtown");

    ASSERT_TRUE(CReferenceFilePage::DeleteStoredGrid("Downtown"));
    EXPECT_TRUE(CReferenceFilePage::ListStoredGrids().empty());
}

TEST_F(ReferenceFilePageTest, RefFilesCarryTheStoredSets)
{
    {
        std::ofstream out(folder / "in.ref", std::ios::binary);
        // Only the first and last lines are valid. The others lack a comma, lack a name, have six
        // values in place of seven, or hold a value that is not a number. Both "\r\n" and "\n"
        // line ends have to be read.
        out << "North,0,0,100,50,1,1,20\r\n"
            << "no comma here\n"
            << ",1,2,3,4,1,1,5\n"
            << "Short,1,2,3,4,1,1\n"
            << "Bad,1,2,3,x,1,1,5\n"
            << "South,-10.5,-20,10,20,0,2.5,8\n";
    }
    int stored = -1;
    // Bad lines are skipped and do not fail the import. The count covers the sets stored, here 2
    // of 6 lines.
    ASSERT_TRUE(CReferenceFilePage::ImportStoredGrids(folder / "in.ref", &stored));
    EXPECT_EQ(stored, 2);
    std::vector<CReferenceGrid> sets = CReferenceFilePage::ListStoredGrids();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].m_name, "North");
    EXPECT_EQ(sets[0].m_columns, 20);
    EXPECT_EQ(sets[1].m_name, "South");
    EXPECT_DOUBLE_EQ(sets[1].m_lowerLeftX, -10.5);
    EXPECT_DOUBLE_EQ(sets[1].m_cellSize, 2.5);

    // A set of the same name is replaced.
    {
        std::ofstream out(folder / "again.ref");
        out << "North,1,1,2,2,1,1,7\n";
    }
    // The count argument may be left out. "North" is overwritten, so the list keeps two sets and
    // its columns go from 20 to 7.
    ASSERT_TRUE(CReferenceFilePage::ImportStoredGrids(folder / "again.ref"));
    sets = CReferenceFilePage::ListStoredGrids();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].m_columns, 7);

    ASSERT_TRUE(CReferenceFilePage::ExportStoredGrids(folder / "out.ref"));
    // The export writes numbers in the registry's six-decimal form and ends lines with "\r\n",
    // whatever the imported file looked like.
    EXPECT_EQ(ReadAll(folder / "out.ref"),
              "North,1.000000,1.000000,2.000000,2.000000,1,1.000000,7\r\n"
              "South,-10.500000,-20.000000,10.000000,20.000000,0,2.500000,8\r\n");
    EXPECT_FALSE(CReferenceFilePage::ImportStoredGrids(folder / "missing.ref"));
    // The export reports a folder that does not exist as a failure.
    EXPECT_FALSE(CReferenceFilePage::ExportStoredGrids(folder / "no/such/folder/out.ref"));
}

TEST_F(ReferenceFilePageTest, ChoicesOutsideTheListsReadAsTheDefaultsAndTheLoadSaysSo)
{
    // A file may hold an index no radio button has: it reads as the
    // default, the load's summary names it, and the default is saved.
    const std::string file = folder / "odd.param";
    {
        std::ofstream out(file, std::ios::binary);
        // Each index lies outside its list: 5 is above 0..1, -1 is below it, and 7 is above 0..2.
        out << "[Reference File]\r\ninputsource=5\r\ncellspec=-1\r\noriginopt=7\r\n";
    }
    CMainDlg dlg;
    CReferenceFilePage& page = Page(dlg);
    ASSERT_TRUE(page.LoadParameters(file));
    EXPECT_EQ(page.m_nInputSource, ReferenceSource::GeneratedGrid);
    EXPECT_EQ(page.m_nCellSpec, CellSpecification::ByColumns);
    EXPECT_EQ(page.m_nOriginOption, BearingOrigin::LowerLeft);
    // The load itself succeeds, and the replacements are reported by this later call, one line
    // each with no line end after the last.
    EXPECT_EQ(page.DropTicksAfterLoad(), "Reference File: inputsource=5 is none of 0, 1; 1 was taken.\n"
                                         "Reference File: cellspec=-1 is none of 0, 1; 1 was taken.\n"
                                         "Reference File: originopt=7 is none of 0, 1, 2; 0 was taken.");
    const std::string saved = folder / "saved.param";
    ASSERT_TRUE(page.SaveParameters(saved));
    const std::string text = ReadAll(saved);
    // Saving writes the replacement values, so loading the saved file would find nothing to
    // correct.
    for (const char* line : {"inputsource=1", "cellspec=1", "originopt=0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(ReferenceFilePageTest, ParametersRoundTrip)
{
    CMainDlg dlg;
    CReferenceFilePage& page = Page(dlg);
    // The three choices here differ from the defaults, so a load that skipped them would be
    // noticed.
    page.m_nInputSource = ReferenceSource::ExternalFile;
    page.m_dLowerLeftX = 1.25;
    page.m_dUpperRightY = 9.5;
    page.m_nCellSpec = CellSpecification::BySpacing;
    page.m_dCellSpacing = 0.75;
    page.m_nColumns = 33;
    page.m_bFileIsGrid = true;
    page.m_nFileColumns = 4;
    page.m_dOriginX = -3;
    page.m_nOriginOption = BearingOrigin::Given;
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Create(folder / "pts.dbf"));
        ASSERT_TRUE(dbf.AddField("EAST", CDbfFile::FIELD_DECIMAL, 12, 3));
        ASSERT_TRUE(dbf.AddField("NORTH", CDbfFile::FIELD_DECIMAL, 12, 3));
        // One record is enough, as this test checks the file and column choices and not the
        // points. AppendRecord returns the record index that WriteDouble needs.
        dbf.WriteDouble(dbf.AppendRecord(), 0, 1.0);
        dbf.Close();
    }
    // The pokes come before the save because the file and its chosen columns are part of what is
    // saved.
    ASSERT_EQ(page.ApplyDdeItem(CDdePokeItem("File", "AddDbfFile|" + (folder / "pts.dbf"))), 5);
    ASSERT_EQ(page.ApplyDdeItem(CDdePokeItem("X", (folder / "pts.dbf") + "|EAST")), 5);
    ASSERT_EQ(page.ApplyDdeItem(CDdePokeItem("Y", (folder / "pts.dbf") + "|NORTH")), 5);
    const std::string file = folder / "r.param";
    ASSERT_TRUE(page.SaveParameters(file));
    const std::string text = ReadAll(file);
    EXPECT_NE(text.find("[Reference File]"), std::string::npos);
    EXPECT_NE(text.find("lowerleftX=1.250000"), std::string::npos) << text;
    EXPECT_NE(text.find("columns=33"), std::string::npos);

    // A second dialog starts with its own page, so the values must come from the parameter file
    // and not from fields already set.
    CMainDlg other;
    CReferenceFilePage& again = Page(other);
    ASSERT_TRUE(again.LoadParameters(file));
    EXPECT_EQ(again.m_nInputSource, ReferenceSource::ExternalFile);
    EXPECT_DOUBLE_EQ(again.m_dLowerLeftX, 1.25);
    EXPECT_DOUBLE_EQ(again.m_dUpperRightY, 9.5);
    EXPECT_EQ(again.m_nCellSpec, CellSpecification::BySpacing);
    EXPECT_DOUBLE_EQ(again.m_dCellSpacing, 0.75);
    EXPECT_EQ(again.m_nColumns, 33u);
    EXPECT_TRUE(again.m_bFileIsGrid);
    EXPECT_EQ(again.m_nFileColumns, 4u);
    EXPECT_DOUBLE_EQ(again.m_dOriginX, -3);
    EXPECT_EQ(again.m_nOriginOption, BearingOrigin::Given);
    // The file and its columns come back with the settings.
    EXPECT_TRUE(again.IsReferenceDefined());
    ASSERT_NE(again.GetFilePage().GetInputFileSet(), nullptr);
    ASSERT_EQ(again.GetFilePage().GetInputFileSet()->GetFileCount(), 1);
    // Both indexes start at -1, which is no valid answer. Y was poked as "NORTH", the second field
    // of the only file, so file 0 and column 1 are expected.
    int f = -1, c = -1;
    again.GetFilePage().GetInputFileSet()->GetVariable(VAR_Y, f, c);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(c, 1);

    // A file that is gone fails the load.
    std::filesystem::remove(folder / "pts.dbf");
    // The parameter file is unchanged and only the DBF file it names is gone. That alone must make
    // the load return false.
    CMainDlg third;
    EXPECT_FALSE(Page(third).LoadParameters(file));
}

TEST_F(ReferenceFilePageTest, LoadDialogOffersLoadAndDeleteForOneSelectedSet)
{
    CMainDlg dlg;
    CReferenceFilePage& page = Page(dlg);
    ASSERT_TRUE(WriteRegString("A", "1,2,3,4,1,1.000000,10", kReferencesSubkey));
    ASSERT_TRUE(WriteRegString("B", "5,6,7,8,0,2.000000,20", kReferencesSubkey));
    CLoadRefCoordsDlg load(&page);
    ASSERT_TRUE(load.Create(IDD_LOAD_REF_COORDS, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(load.ListGetCount(IDC_REF_SET_LIST), 2);
    // Nothing is selected at first, and both Load and Delete need a set to work on.
    EXPECT_FALSE(load.IsItemEnabled(IDOK));
    EXPECT_FALSE(load.IsItemEnabled(IDC_REF_DELETE));
    load.ListSetCurSel(IDC_REF_SET_LIST, 0);
    // The selection was set by code, so the test refreshes the buttons itself. The mouse test
    // further down relies on the dialog doing this.
    load.UpdateButtons();
    EXPECT_TRUE(load.IsItemEnabled(IDC_REF_DELETE));
    load.NotifyCommand(IDC_REF_DELETE, BN_CLICKED);
    // Deleting "A" also leaves no selection behind, which is why Load is disabled again although
    // "B" is still listed.
    EXPECT_EQ(load.ListGetCount(IDC_REF_SET_LIST), 1);
    EXPECT_FALSE(load.IsItemEnabled(IDOK));
    // ".ref" files through the dialog's buttons.
    dialogs.QueueFileAnswer(true, folder / "sets.ref");
    load.NotifyCommand(IDC_REF_SAVE_TO_FILE, BN_CLICKED);
    // "B" was stored as "5,6,7,8,..." and comes out with six decimals, so the export formats the
    // parsed values and does not copy the registry text.
    EXPECT_EQ(ReadAll(folder / "sets.ref"), "B,5.000000,6.000000,7.000000,8.000000,0,2.000000,20\r\n");
    {
        std::ofstream out(folder / "more.ref");
        out << "C,0,0,1,1,1,1,3\n";
    }
    dialogs.QueueFileAnswer(true, folder / "more.ref");
    load.NotifyCommand(IDC_REF_LOAD_FROM_FILE, BN_CLICKED);
    EXPECT_EQ(load.ListGetCount(IDC_REF_SET_LIST), 2);
    dialogs.QueueFileAnswer(true, folder / "missing.ref");
    load.NotifyCommand(IDC_REF_LOAD_FROM_FILE, BN_CLICKED);
    // Just one message is expected, which also shows that the save and the load before it raised
    // none.
    EXPECT_EQ(dialogs.Count("message"), 1) << "a file that cannot be read is reported";
    // With "A" deleted, row 0 is "B", so confirming must bring its 5 and its 20 columns to the
    // page.
    load.ListSetCurSel(IDC_REF_SET_LIST, 0);
    load.UpdateButtons();
    load.NotifyCommand(IDOK, BN_CLICKED);
    EXPECT_DOUBLE_EQ(page.m_dLowerLeftX, 5);
    EXPECT_EQ(page.m_nColumns, 20u);
    load.DestroyWindow();
}

TEST_F(ReferenceFilePageTest, HostDialogShowsTheFilePageAndOkRebuildsTheFileSet)
{
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Create(folder / "ref.dbf"));
        ASSERT_TRUE(dbf.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 3));
        ASSERT_TRUE(dbf.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 3));
        for (int i = 0; i < 4; ++i) {
            const int r = dbf.AppendRecord();
            // The remainder gives X and the quotient gives Y: i = 0..3 yields (0,0), (1,0), (0,1),
            // (1,1), a grid of 2 by 2.
            dbf.WriteDouble(r, 0, i % 2);
            dbf.WriteDouble(r, 1, i / 2);
        }
        dbf.Close();
    }
    CMainDlg dlg;
    dlg.m_nCoordinateIndex = 1;
    CReferenceFilePage& page = Page(dlg);
    page.m_nInputSource = ReferenceSource::ExternalFile;
    ASSERT_EQ(page.ApplyDdeItem(CDdePokeItem("File", "AddDbfFile|" + (folder / "ref.dbf"))), 5);
    ASSERT_EQ(page.ApplyDdeItem(CDdePokeItem("X", (folder / "ref.dbf") + "|X")), 5);
    ASSERT_EQ(page.ApplyDdeItem(CDdePokeItem("Y", (folder / "ref.dbf") + "|Y")), 5);

    CPageHostDlg& host = page.GetHostDialog();
    // The host shows the page's own file page and not a copy, so the pokes above are already in it
    // when the window opens.
    EXPECT_EQ(host.GetPage(), &page.GetFilePage());
    ASSERT_TRUE(host.Create(IDD_PAGE_HOST, static_cast<QWidget*>(nullptr)));
    ASSERT_TRUE(page.GetFilePage().IsWindow());
    const QRect area = page.GetFilePage().GetWidget()->geometry();
    EXPECT_EQ(area.x(), 13);
    EXPECT_EQ(area.y(), 13);
    // The page starts 13 pixels in and is 39 narrower than the host, which leaves 39 - 13 = 26
    // pixels at its right.
    EXPECT_EQ(area.width(), host.GetWidget()->width() - 39);
    // Cancel changes nothing; OK rebuilds the file's set.
    host.NotifyCommand(IDCANCEL, BN_CLICKED);
    // The file and its columns are known from the pokes, but its points are not counted until OK
    // is pressed.
    EXPECT_EQ(page.m_nFilePoints, 0u);
    host.DestroyWindow();
    // The same host object gets a new window after the first was destroyed, so it must be possible
    // to open it repeatedly.
    ASSERT_TRUE(host.Create(IDD_PAGE_HOST, static_cast<QWidget*>(nullptr)));
    host.NotifyCommand(IDOK, BN_CLICKED);
    EXPECT_EQ(page.m_nFilePoints, 4u);
    EXPECT_EQ(page.m_nFileColumns, 2u);
    EXPECT_EQ(page.m_nFileRows, 2u);
    host.DestroyWindow();
}

TEST_F(ReferenceFilePageTest, AStoredSetClickedWithTheMouseIsTheOneLoaded)
{
    CMainDlg dlg;
    CReferenceFilePage& page = Page(dlg);
    ASSERT_TRUE(WriteRegString("A", "1,2,3,4,1,1.000000,10", kReferencesSubkey));
    ASSERT_TRUE(WriteRegString("B", "5,6,7,8,0,2.000000,20", kReferencesSubkey));
    CLoadRefCoordsDlg load(&page);
    ASSERT_TRUE(load.Create(IDD_LOAD_REF_COORDS, static_cast<QWidget*>(nullptr)));
    // A mouse click needs a real position, so the window is shown and events are processed before
    // the row is aimed at.
    load.GetWidget()->show();
    Pump(5);
    auto* sets = load.GetItem<QListWidget>(IDC_REF_SET_LIST);
    // The listed text starts with the name and a space. Checking it first makes sure that row 1 is
    // "B" before it is clicked.
    ASSERT_EQ(load.ListGetText(IDC_REF_SET_LIST, 1).rfind("B ", 0), 0u);
    ASSERT_TRUE(ClickListItem(sets, 1));
    EXPECT_EQ(load.ListGetCurSel(IDC_REF_SET_LIST), 1);
    // UpdateButtons is not called here. The click on the row must enable the buttons through the
    // dialog's own handling.
    EXPECT_TRUE(load.IsItemEnabled(IDOK));
    EXPECT_TRUE(load.IsItemEnabled(IDC_REF_DELETE));
    QTest::mouseClick(load.GetItem<QPushButton>(IDOK), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(page.m_dLowerLeftX, 5);
    EXPECT_DOUBLE_EQ(page.m_dUpperRightY, 8);
    EXPECT_EQ(page.m_nColumns, 20u);
    load.DestroyWindow();
}

TEST_F(ReferenceFilePageTest, TheCornerBoxesStandUnderXAndYHeadings)
{
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    CReferenceFilePage& page = Page(dlg);
    QWidget* area = page.GetDlgItem(IDC_REF_GRID_AREA);
    ASSERT_NE(area, nullptr);
    area->window()->resize(1200, 720);
    area->window()->show();
    // The positions are compared below, so the window is sized, the page brought to the front and
    // events processed before they are read.
    dlg.ShowPage(PAGE_REFERENCE_FILE);
    Pump(20);
    page.GetItem<QRadioButton>(IDC_REF_CREATE_GRID)->click();
    SaveScreenshot(area->window(), "reference-grid-corners");
    // The heading over each column of boxes names its coordinate.
    for (const auto& [heading, boxes] : {std::pair{std::string("X"), std::vector<int>{IDC_REF_LOWER_LEFT_X, IDC_REF_UPPER_RIGHT_X}},
             std::pair{std::string("Y"), std::vector<int>{IDC_REF_LOWER_LEFT_Y, IDC_REF_UPPER_RIGHT_Y}}}) {
        QLabel* label = nullptr;
        // The search covers nested children and wants the exact text. If several labels matched,
        // the last one found would be used.
        for (QLabel* candidate : area->findChildren<QLabel*>())
            if (candidate->text().toStdString() == heading)
                label = candidate;
        ASSERT_NE(label, nullptr) << heading;
        // Label and boxes may have different parents, so both are mapped into the grid area before
        // their edges are compared.
        const QRect shown(label->mapTo(area, QPoint(0, 0)), label->size());
        for (int id : boxes) {
            QWidget* box = page.GetDlgItem(id);
            const QRect at(box->mapTo(area, QPoint(0, 0)), box->size());
            EXPECT_LE(shown.bottom(), at.top()) << heading << " over box " << id;
            // The heading may begin up to 2 pixels left of the box, and otherwise must start
            // within its width.
            EXPECT_GE(shown.left(), at.left() - 2) << heading << " over box " << id;
            EXPECT_LE(shown.left(), at.right()) << heading << " over box " << id;
        }
    }
}
