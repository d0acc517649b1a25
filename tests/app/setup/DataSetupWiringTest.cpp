// The Primary File and Secondary File pages inside the main dialog: the
// measurement settings they share with it, the point sets Compute reads from
// them and their sections of parameter files.
#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>

#include <QRadioButton>

#include "tests/support/DataSetupHelpers.h"
#include "tests/support/PageTest.h"
#include "app/shell/MainDlg.h"
#include "app/setup/PrimaryFilePage.h"
#include "data/PointSet.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// Checks that the two data-setup pages, the main dialog that owns them and its parameter file
// agree with each other. Commands go in as poked items: Poke wraps an item name and its data,
// hands them to the page and returns the page's answer. Coordinate type and data unit are kept in
// the dialog, so a poke or click on the primary page shows up in the dialog's members. The tests
// add a file first and assign its columns afterwards, then look at the result through GetDataSet
// or through a save and a load into a second dialog.
class DataSetupWiring : public MainDialogFixture<ScratchFolder> {
protected:
    // The cast gives null when the page at this index is of another class, which is what the
    // ASSERT_TRUE after some calls looks for.
    static CPrimaryFilePage* Page(CMainDlg& dlg, int index) { return dynamic_cast<CPrimaryFilePage*>(dlg.GetPage(index)); }
    // The answer tells which item was taken: in these tests 1 for File, 2 for X, 3 for Y, 4 for
    // Weight and 9 for Coordinate. An item the page does not offer gives 0.
    static int Poke(CPrimaryFilePage* page, const std::string& item, const std::string& data)
    {
        return page->ApplyDdeItem(CDdePokeItem(item, data));
    }

};
} // namespace

TEST_F(DataSetupWiring, BothDataSetupPagesAreFilePagesInTheirRoles)
{
    CMainDlg dlg;
    CPrimaryFilePage* primary = Page(dlg, PAGE_PRIMARY_FILE);
    CPrimaryFilePage* secondary = Page(dlg, PAGE_SECONDARY_FILE);
    ASSERT_TRUE(primary);
    ASSERT_TRUE(secondary);
    EXPECT_EQ(primary->GetTitle(), "Primary File");
    EXPECT_EQ(secondary->GetTitle(), "Secondary File");
    EXPECT_FALSE(primary->DependsOnPrimary());
    EXPECT_TRUE(secondary->DependsOnPrimary());
    // The secondary input offers X, Y, weight and intensity only.
    ASSERT_EQ(Poke(secondary, "File", "AddTextFile|" + PokedTextFolder() + "Police.txt|3|,|0"), 1);
    EXPECT_EQ(Poke(secondary, "Weight", PokedTextFolder() + "Police.txt|Column 3"), 4);
    // Column 3 was just accepted as the weight, so the 0 here comes from the item and not from the
    // column.
    EXPECT_EQ(Poke(secondary, "Time", PokedTextFolder() + "Police.txt|Column 3"), 0);
    // The secondary page refuses the coordinate item, and the dialog's index must still be 0
    // afterwards: a refused poke may not touch the shared setting.
    EXPECT_EQ(Poke(secondary, "Coordinate", "Projected|Feet"), 0);
    EXPECT_EQ(dlg.m_nCoordinateIndex, 0);
    // Nothing declared: no input file set.
    EXPECT_EQ(dlg.GetInputFileSet(0), nullptr);
    // The file added above is enough for a secondary input set, although its X and Y are not
    // assigned.
    EXPECT_NE(dlg.GetInputFileSet(1), nullptr);
}

TEST_F(DataSetupWiring, CoordinatesAndUnitsAreTheMainDialogs)
{
    CMainDlg dlg;
    CPrimaryFilePage* primary = Page(dlg, PAGE_PRIMARY_FILE);
    ASSERT_TRUE(primary);
    ASSERT_EQ(Poke(primary, "Coordinate", "Projected|Meters"), 9);
    EXPECT_EQ(dlg.m_nCoordinateIndex, 1);
    EXPECT_EQ(dlg.m_nDataUnit, 2);
    // The button index and the coordinate type count in opposite directions: projected is index 1
    // and type 0, spherical is index 0 and type 1.
    EXPECT_EQ(dlg.GetCoordinateType(), 0);
    EXPECT_EQ(dlg.GetDataUnit(), 2);

    // A click on the page's buttons changes the dialog's settings.
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    dlg.GetWidget()->resize(1100, 720);
    dlg.GetWidget()->show();
    dlg.ShowPageByTitle("Primary File");
    Pump(50);
    ASSERT_TRUE(primary->IsWindow());
    EXPECT_EQ(primary->GetCheckedRadioButton(IDC_PF_SPHERICAL, IDC_PF_DIRECTIONS), static_cast<int>(IDC_PF_PROJECTED));
    primary->GetItem<QRadioButton>(IDC_PF_SPHERICAL)->click();
    EXPECT_EQ(dlg.m_nCoordinateIndex, 0);
    // Spherical puts the unit to 0. Going back to projected below brings back 2, the value the
    // Meters poke gave.
    EXPECT_EQ(dlg.m_nDataUnit, 0);
    EXPECT_EQ(dlg.GetCoordinateType(), 1);
    primary->GetItem<QRadioButton>(IDC_PF_PROJECTED)->click();
    EXPECT_EQ(dlg.m_nDataUnit, 2);
    dlg.Cleanup();
}

TEST_F(DataSetupWiring, ComputeReadsThePointSetsFromThePages)
{
    // One header row and four data rows. The poke "|3|,|1" describes them as three columns, a
    // comma and one header row, so four points must come out; counting the header would give five.
    const std::string crimes = folder.Write("Crimes.txt", "x,y,w\r\n1,2,1\r\n3,4,2\r\n5,6,3\r\n7,8,4\r\n");
    const std::string police = folder.Write("Police.txt", "10 20\r\n30 40\r\n");
    CMainDlg dlg;
    CPrimaryFilePage* primary = Page(dlg, PAGE_PRIMARY_FILE);
    CPrimaryFilePage* secondary = Page(dlg, PAGE_SECONDARY_FILE);
    ASSERT_EQ(Poke(primary, "Coordinate", "Projected|Feet"), 9);
    ASSERT_EQ(Poke(primary, "File", "AddTextFile|" + crimes + "|3|,|1"), 1);
    ASSERT_EQ(Poke(primary, "X", crimes + "|Column 1"), 2);
    ASSERT_EQ(Poke(primary, "Y", crimes + "|Column 2"), 3);
    ASSERT_EQ(Poke(primary, "Weight", crimes + "|Column 3"), 4);
    EXPECT_TRUE(dlg.IsInputVariableAssigned(0, VAR_X));
    EXPECT_TRUE(dlg.IsInputVariableAssigned(0, VAR_WEIGHT));
    EXPECT_FALSE(dlg.IsInputVariableAssigned(0, VAR_INTENSITY));

    CPointSet* points = dlg.GetDataSet(DATASET_PRIMARY);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetCount(), 4);
    // The secondary page has no file yet, so there is no point set for it.
    EXPECT_EQ(dlg.GetDataSet(DATASET_SECONDARY), nullptr);

    ASSERT_EQ(Poke(secondary, "File", "AddTextFile|" + police + "|2| |0"), 1);
    ASSERT_EQ(Poke(secondary, "X", police + "|Column 1"), 2);
    ASSERT_EQ(Poke(secondary, "Y", police + "|Column 2"), 3);
    // The secondary set was already asked for once and came back null. Freeing the sets first
    // makes the next call build from the pages as they are now.
    dlg.FreeDataSets();
    CPointSet* second = dlg.GetDataSet(DATASET_SECONDARY);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetCount(), 2);
    EXPECT_EQ(dlg.GetTimeUnit(), 1);
}

TEST_F(DataSetupWiring, PagesRoundTripThroughTheMainDialogsParameterFile)
{
    const std::string file = folder / "case.param";
    const std::string table = DataFixture("offenders.dbf");
    const std::string police = folder / "Police.txt"; // a file entry must name an existing file
    {
        // The block closes the stream, so the line is on disk before the file is added.
        std::ofstream out(police);
        out << "1,2\n";
    }
    {
        // The first dialog ends with this block; what the second one shows can only come from the
        // parameter file.
        CMainDlg dlg;
        CPrimaryFilePage* primary = Page(dlg, PAGE_PRIMARY_FILE);
        ASSERT_EQ(Poke(primary, "Coordinate", "Projected|Meters"), 9);
        ASSERT_EQ(Poke(primary, "File", "AddDbfFile|" + table), 1);
        // The third field holds the missing values of X, read back after the load as "0,-1".
        ASSERT_EQ(Poke(primary, "X", table + "|WEIGHT|0,-1"), 2);
        ASSERT_EQ(Poke(primary, "Y", table + "|AGE"), 3);
        CPrimaryFilePage* secondary = Page(dlg, PAGE_SECONDARY_FILE);
        ASSERT_EQ(Poke(secondary, "File", "AddTextFile|" + police + "|2|,|0"), 1);
        ASSERT_TRUE(dlg.SaveParameters(file));
    }
    FlushProfileCache(file);
    // The coordinate item was poked on the primary page only. The secondary section carries the
    // same two values because both pages share the dialog's settings.
    EXPECT_EQ(ReadProfileString("Secondary File", "coordtype", "", file), "1");
    EXPECT_EQ(ReadProfileString("Secondary File", "dataunit", "", file), "2");

    CMainDlg dlg;
    ASSERT_TRUE(dlg.LoadParameters(file));
    EXPECT_EQ(dlg.m_nCoordinateIndex, 1);
    EXPECT_EQ(dlg.m_nDataUnit, 2);
    CPrimaryFilePage* primary = Page(dlg, PAGE_PRIMARY_FILE);
    EXPECT_EQ(primary->GetLastFileType(), FILE_TYPE_DBF);
    ASSERT_EQ(primary->GetSelector().GetFileCount(), 1);
    EXPECT_EQ(primary->GetMissingValueText(VAR_X), "0,-1");
    EXPECT_TRUE(dlg.IsInputVariableAssigned(0, VAR_Y));
    EXPECT_EQ(Page(dlg, PAGE_SECONDARY_FILE)->GetSelector().GetFileCount(), 1);
    // A dBase primary file brings the pages read only after one.
    const std::vector<std::string> order = dlg.GetLoadOrder(primary->GetLastFileType());
    EXPECT_NE(std::find(order.begin(), order.end(), "Regression I"), order.end());
}
