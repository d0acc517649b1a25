// The "Select data" dialog: origin and destination coordinates from input
// files, the list rules shared with the data-setup pages and its keys.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "tests/support/DataSetupHelpers.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/setup/SelectDataDlg.h"
#include "platform/IniFile.h"

namespace {
// Describes a comma-separated text file by name and column count alone. The paths given to it,
// such as /data/Trips.txt, are written by no test here.
CDataFileInfo TextFile(const std::string& name, int columns)
{
    CDataFileInfo info;
    info.DescribeText(name, ",", columns, 1);
    return info;
}
} // namespace

TEST(CSelectDataDlg, VariablesWithoutFilesGiveNoneSlots)
{
    CSelectDataDlg dialog;
    CInputFileSet* set = dialog.BuildInputFileSet();
    // ASSERT, not EXPECT, because the pointer is used on the next lines.
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetFileCount(), 0);
    for (int slot = 0; slot < OD_VARIABLE_COUNT; ++slot) {
        // The locals start at 0, so a -1 read back shows that GetVariable wrote to them.
        int file = 0, column = 0;
        std::string rule;
        set->GetVariable(slot, file, column, rule);
        EXPECT_EQ(file, -1) << slot;
        EXPECT_EQ(column, -1) << slot;
        EXPECT_EQ(rule, "<None>") << slot;
    }
}

TEST(CSelectDataDlg, BuildsTheInputFileSetOfTheFourVariables)
{
    CSelectDataDlg dialog;
    CFileVariableSelector& selector = dialog.GetSelector();
    selector.InsertFile(TextFile("/data/Trips.txt", 4));
    selector.InsertFile(TextFile("/data/Zones.txt", 2));
    selector.SetVariable(OD_ORIGIN_X, 0, 0);
    selector.SetVariable(OD_ORIGIN_Y, 0, 1);
    selector.SetVariable(OD_DESTINATION_X, 1, 0);
    // A file without a column counts as no binding: file 1 with column -1 must come back as file
    // -1, column -1 and "<None>".
    selector.SetVariable(OD_DESTINATION_Y, 1, -1);
    dialog.SetMissingValueText(OD_ORIGIN_Y, "0,-1");
    CInputFileSet* set = dialog.BuildInputFileSet();
    ASSERT_EQ(set->GetFileCount(), 2);
    struct Expect {
        int file;
        int column;
        std::string rule;
    };
    // Indexed by slot, so the rows must stand in the order of the OD_ constants. Only origin Y was
    // given a rule of its own; the two other bound slots report "<Blank>".
    const Expect expected[] = {{0, 0, "<Blank>"}, {0, 1, "0,-1"}, {1, 0, "<Blank>"}, {-1, -1, "<None>"}};
    for (int slot = 0; slot < OD_VARIABLE_COUNT; ++slot) {
        int file = 0, column = 0;
        std::string rule;
        set->GetVariable(slot, file, column, rule);
        EXPECT_EQ(file, expected[slot].file) << slot;
        EXPECT_EQ(column, expected[slot].column) << slot;
        EXPECT_EQ(rule, expected[slot].rule) << slot;
    }
    // Slots beyond the four stay unbound.
    int file = 0, column = 0;
    set->GetVariable(VAR_DIRECTION, file, column);
    EXPECT_EQ(file, -1);
}

TEST(CSelectDataDlg, DialogShowsTheOwnersCoordinatesAndResetsRulesOnRemove)
{
    CSelectDataDlg dialog;
    // Set before Create, so that the radio buttons show it from the start: index 1 checks
    // Projected and unit 2 checks Meters.
    dialog.SetCoordinateSystem(1, 2);
    dialog.GetSelector().InsertFile(TextFile("/data/Trips.txt", 4));
    dialog.GetSelector().SetVariable(OD_DESTINATION_X, 0, 2);
    dialog.SetMissingValueText(OD_DESTINATION_X, "-1");
    ASSERT_TRUE(dialog.Create(IDD_SELECT_DATA, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(dialog.GetWindowText(), "Select data");
    // The coordinate system is shown, not chosen.
    EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_PF_SPHERICAL, IDC_PF_DIRECTIONS), static_cast<int>(IDC_PF_PROJECTED));
    EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_PF_UNIT_DEGREES, IDC_PF_UNIT_NAUTICAL), static_cast<int>(IDC_PF_UNIT_METERS));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_PF_PROJECTED));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_PF_UNIT_METERS));
    const auto& controls = GetSelectDataControls();
    // File 0 stands at entry 1 of the box, one further down than its index. In the same way column
    // index 2 is shown as "Column 3".
    EXPECT_EQ(dialog.ComboGetCurSel(controls[OD_DESTINATION_X].fileBox), 1);
    EXPECT_EQ(dialog.ComboGetLBText(controls[OD_DESTINATION_X].columnBox, dialog.ComboGetCurSel(controls[OD_DESTINATION_X].columnBox)), "Column 3");
    // Stored rules show after the boxes were filled.
    EXPECT_EQ(dialog.GetDlgItemText(controls[OD_DESTINATION_X].missingBox), "-1");
    EXPECT_EQ(dialog.GetDlgItemText(controls[OD_ORIGIN_X].missingBox), "<Blank>");
    EXPECT_EQ(dialog.ComboGetCount(controls[OD_ORIGIN_X].missingBox), 6);
    // The file list rule: the last file selected, Edit and Remove on.
    EXPECT_EQ(dialog.ListGetCurSel(IDC_PF_FILE_LIST), 1);
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_PF_REMOVE));
    // Row 0 of the list is no file, so there is nothing to edit or remove while it is selected.
    dialog.GetItem<QListWidget>(IDC_PF_FILE_LIST)->setCurrentRow(0);
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_PF_EDIT));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_PF_REMOVE));
    // The file must be selected again before the click below, as a disabled QPushButton ignores
    // click().
    dialog.GetItem<QListWidget>(IDC_PF_FILE_LIST)->setCurrentRow(1);

    // Removing the only file must empty the selector and put every rule box back to "<Blank>",
    // including the one that held "-1".
    dialog.GetItem<QPushButton>(IDC_PF_REMOVE)->click();
    EXPECT_EQ(dialog.GetSelector().GetFileCount(), 0);
    for (const CSelectDataControls& box : controls)
        EXPECT_EQ(dialog.GetDlgItemText(box.missingBox), "<Blank>") << box.label;
    EXPECT_EQ(dialog.ListGetCurSel(IDC_PF_FILE_LIST), 0);
    // OK stores what the boxes show, so the "-1" set before the dialog was created is replaced by
    // "<Blank>".
    dialog.GetItem<QPushButton>(IDOK)->click();
    EXPECT_EQ(dialog.GetMissingValueText(OD_DESTINATION_X), "<Blank>");
    // The owner's coordinates are what the dialog keeps.
    EXPECT_EQ(dialog.GetCoordinateIndex(), 1);
    EXPECT_EQ(dialog.GetUnitIndex(), 2);
}

TEST(CSelectDataDlg, CoordinateKeysInThePagesSection)
{
    ScratchFolder folder;
    const std::string file = folder / "od.par";
    // The page lends its title as the section name, and the prefix "trip" begins both key names.
    CPlainSettingsPage page("Describe Origin-Destination Trips");
    CSelectDataDlg saved;
    saved.SetCoordinateSystem(2, 0);
    ASSERT_TRUE(saved.SaveParameters(&page, "trip", file));
    // Read with the plain profile function rather than the dialog, which pins the section and key
    // names in the file. The empty default would make a missing key fail.
    EXPECT_EQ(ReadProfileString("Describe Origin-Destination Trips", "tripCoordType", "", file), "2");
    EXPECT_EQ(ReadProfileString("Describe Origin-Destination Trips", "tripUnitType", "", file), "0");
    CSelectDataDlg loaded;
    // Starts from values other than the saved 2 and 0, so that a load that did nothing would be
    // noticed.
    loaded.SetCoordinateSystem(1, 4);
    ASSERT_TRUE(loaded.LoadParameters(&page, "trip", file));
    EXPECT_EQ(loaded.GetCoordinateIndex(), 2);
    EXPECT_EQ(loaded.GetUnitIndex(), 0);
    // A missing key keeps the value.
    CSelectDataDlg other;
    other.SetCoordinateSystem(1, 4);
    // No key begins with "none", yet the load still succeeds.
    ASSERT_TRUE(other.LoadParameters(&page, "none", file));
    EXPECT_EQ(other.GetCoordinateIndex(), 1);
    EXPECT_EQ(other.GetUnitIndex(), 4);
}
