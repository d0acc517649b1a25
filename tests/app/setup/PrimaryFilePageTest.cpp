// The Primary File page in its roles: pokes, coordinate switches, control
// states, the input file set, parameter files and a picture of the page.
#include <gtest/gtest.h>

#include <fstream>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "tests/support/DataSetupHelpers.h"
#include "app/setup/FileCharacteristicsDlg.h"
#include "app/setup/PrimaryFilePage.h"
#include "platform/IniFile.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// The main dialog as the pages see it: the measurement settings and whether
// the primary input has a variable.
class CFakeMain : public CPageOwner, public CCoordinateSettings {
public:
    // A slot counts as assigned only when it has both a file and a column. Adding a file gives the
    // slots a file but no column, so this still answers false until a column is picked. File sets
    // other than 0 are answered with false.
    bool IsInputVariableAssigned(int fileSet, int slot) override
    {
        if (fileSet != 0 || !primary)
            return false;
        // The set is asked for on every call, so the answer follows the pokes made since the last
        // one.
        CInputFileSet* set = primary->GetInputFileSet();
        int file = -1, column = -1;
        if (!set)
            return false;
        set->GetVariable(slot, file, column);
        return file >= 0 && column >= 0;
    }
    // The titles are kept in call order, repeats included, so a test can count how often a page
    // asked to be shown.
    void ShowPageByTitle(const std::string& title) override { shown.push_back(title); }
    int GetCoordinateIndex() const override { return coordinate; }
    void SetCoordinateIndex(int index) override { coordinate = index; }
    int GetDataUnitIndex() const override { return unit; }
    void SetDataUnitIndex(int index) override { unit = index; }

    // The tests use 0 for spherical, 1 for projected and 2 for directions. The unit beside it is 0
    // for degrees, 1 for feet and 2 for meters. Pages given the same object share both values.
    int coordinate = 0;
    int unit = 0;
    // Not owned. It stays null where a test builds this object without PageFixture, and then no
    // variable counts as assigned.
    CPrimaryFilePage* primary = nullptr;
    std::vector<std::string> shown;
};

// Calls the page's own handler directly and so skips DdePoke of the page base, which also shows
// the page. The result is 0 for a refusal, otherwise a number for the item: 1 File, 2 X, 3 Y, 4
// Weight, 5 Intensity, 6 Direction, 7 Distance, 8 Time, 9 Coordinate.
int Poke(CPrimaryFilePage& page, const std::string& item, const std::string& data)
{
    return page.ApplyDdeItem(CDdePokeItem(item, data));
}

// Gives "<None>" for a slot without a file, "name:<None>" for a file without a column and
// "name:column" when both are set, so a test can tell a cleared slot from one that lost only its
// column.
std::string VariableText(CPrimaryFilePage& page, int slot)
{
    std::string file, column;
    page.GetSelector().GetVariableNames(slot, file, column);
    if (file.empty())
        return "<None>";
    return file + ":" + (column.empty() ? std::string("<None>") : column);
}

// The button is used without a null check, so the page's window must have been created first.
void ClickCoordinate(CPrimaryFilePage& page, int id)
{
    page.GetItem<QRadioButton>(id)->click();
}

// The two members hold each other's addresses, so a fixture has to stay where it was built. The
// owner is declared before the page: it is constructed first, as the page's constructor takes its
// address, and destroyed last.
struct PageFixture {
    // The title sets the page's role and names its section in a parameter file. The owner treats
    // the page as the primary one whatever the title is.
    explicit PageFixture(const std::string& title = "Primary File") : page(&main, &main, title)
    {
        main.primary = &page;
    }
    CFakeMain main;
    CPrimaryFilePage page;
};
} // namespace

TEST(CPrimaryFilePage, FilePokes)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    struct Case {
        const char* name;
        std::string item;
        std::string data;
        int result;
        // The number of files after the poke, counted over all rows so far.
        int files;
    };
    // The rows run on one page, so the count climbs from 0 to 4 and then stays there while the
    // refused rows follow. The first row is refused because AddTextFile needs the header rows as a
    // fifth field. Item and command names match in any letter case, as "file", "FILE" and
    // "addtextfile" show.
    const Case cases[] = {
        {"text file with four fields", "File", "AddTextFile|" + PokedTextFolder() + "a.txt|3|,", 0, 0},
        {"text file", "File", "AddTextFile|" + PokedTextFolder() + "Crimes.txt|3|,|1", 1, 1},
        {"column count that is no number", "file", "addtextfile|" + PokedTextFolder() + "b.txt|many|;|0", 1, 2},
        {"dBase table", "File", "AddDbfFile|" + DataFixture("offenders.dbf"), 1, 3},
        {"point shapefile", "FILE", "AddShpFile|" + DataFixture("incidents.shp"), 1, 4},
        {"a table that cannot be read", "File", "AddDbfFile|/no/such/table.dbf", 0, 4},
        {"a text file that does not exist", "File", "AddTextFile|" + PokedTextFolder() + "missing.txt|3|,|1", 0, 4},
        {"a folder for a text file", "File", "AddTextFile|" + PokedTextFolder() + "Crimes|3|,|1", 0, 4},
        {"dBase without a name", "File", "AddDbfFile", 0, 4},
        {"unknown command", "File", "AddSomething|x", 0, 4},
        {"unknown item", "Files", "RemoveAll", 0, 4},
        {"no field", "File", "", 0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Poke(page, c.item, c.data), c.result) << c.name;
        EXPECT_EQ(page.GetSelector().GetFileCount(), c.files) << c.name;
    }
    // Refused rows leave no entry behind, so index 0 is the first file that was accepted,
    // Crimes.txt.
    const CDataFileInfo* text = page.GetSelector().GetFile(0);
    EXPECT_EQ(text->m_fileName, PokedTextFolder() + "Crimes.txt");
    EXPECT_EQ(text->m_fileType, FILE_TYPE_TEXT);
    EXPECT_EQ(text->m_separator, ",");
    EXPECT_EQ(text->m_headerRows, 1);
    EXPECT_EQ(text->GetColumnCount(), 3);
    // The word "many" is no number and was taken as 0 columns; the poke itself still succeeded.
    EXPECT_EQ(page.GetSelector().GetFile(1)->GetColumnCount(), 0);
    EXPECT_EQ(page.GetSelector().GetFile(1)->m_separator, ";");
    EXPECT_EQ(page.GetSelector().GetFile(2)->m_fileType, FILE_TYPE_DBF);
    EXPECT_EQ(page.GetSelector().GetFile(3)->m_fileType, FILE_TYPE_SHAPE);
    // The first file added went to every slot.
    EXPECT_EQ(VariableText(page, VAR_X), PokedTextFolder() + "Crimes.txt:<None>");
    // The three files added later must not move a slot: each still has file 0, and -1 because no
    // column was picked.
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        int file = -1, column = -1;
        page.GetSelector().GetVariable(slot, file, column);
        EXPECT_EQ(file, 0) << slot;
        EXPECT_EQ(column, -1) << slot;
    }
    // Removing the files has to empty the slots too, or they would point at entries that are gone.
    EXPECT_EQ(Poke(page, "File", "RemoveAll"), 1);
    EXPECT_EQ(page.GetSelector().GetFileCount(), 0);
    EXPECT_EQ(VariableText(page, VAR_X), "<None>");
}

TEST(CPrimaryFilePage, VariablePokes)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    // The order of these two pokes fixes the file numbers checked at the end: Crimes.txt is 0 and
    // the table is 1.
    ASSERT_EQ(Poke(page, "File", "AddTextFile|" + PokedTextFolder() + "Crimes.txt|3|,|1"), 1);
    ASSERT_EQ(Poke(page, "File", "AddDbfFile|" + DataFixture("offenders.dbf")), 1);
    const std::string offenders = DataFixture("offenders.dbf");
    struct Case {
        const char* name;
        std::string item;
        std::string data;
        int result;
        int slot;
        std::string after;
    };
    // The two kinds of miss differ. An unknown column in a known file is refused with 0 and the
    // slot keeps its value; an unknown file is accepted with the item's usual number and empties
    // the slot. Column names match in any case and are shown as the file spells them: "weight"
    // gives "WEIGHT". The rows build on each other, so X keeps "Column 2" until the last row.
    const Case cases[] = {
        {"X by column name", "X", PokedTextFolder() + "Crimes.txt|column 2", 2, VAR_X,
            PokedTextFolder() + "Crimes.txt:Column 2"},
        {"Y with a filter", "y", PokedTextFolder() + "Crimes.txt|Column 3|0,-1", 3, VAR_Y,
            PokedTextFolder() + "Crimes.txt:Column 3"},
        {"Weight from the table", "Weight", offenders + "|weight", 4, VAR_WEIGHT, offenders + ":WEIGHT"},
        {"Intensity", "Intensity", offenders + "|AGE", 5, VAR_INTENSITY, offenders + ":AGE"},
        {"Time", "Time", offenders + "|NAME", 8, VAR_TIME, offenders + ":NAME"},
        {"Direction", "Direction", PokedTextFolder() + "Crimes.txt|Column 1", 6, VAR_DIRECTION,
            PokedTextFolder() + "Crimes.txt:Column 1"},
        {"Distance", "Distance", PokedTextFolder() + "Crimes.txt|Column 2", 7, VAR_DISTANCE,
            PokedTextFolder() + "Crimes.txt:Column 2"},
        {"known file, unknown column: nothing changes", "X", PokedTextFolder() + "Crimes.txt|Column 9", 0, VAR_X,
            PokedTextFolder() + "Crimes.txt:Column 2"},
        {"one field only", "X", PokedTextFolder() + "Crimes.txt", 0, VAR_X, PokedTextFolder() + "Crimes.txt:Column 2"},
        // File names keep their case: another case is another file.
        {"unknown file clears the slot", "Weight", "/DATA/CRIMES.TXT|Column 1", 4, VAR_WEIGHT, "<None>"},
        {"unknown file clears X", "X", PokedTextFolder() + "other.txt|Column 1", 2, VAR_X, "<None>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Poke(page, c.item, c.data), c.result) << c.name;
        EXPECT_EQ(VariableText(page, c.slot), c.after) << c.name;
    }
    EXPECT_EQ(page.GetMissingValueText(VAR_Y), "0,-1");
    // X was poked without a filter, so its box keeps the default text.
    EXPECT_EQ(page.GetMissingValueText(VAR_X), "<Blank>");

    CInputFileSet* set = page.GetInputFileSet();
    ASSERT_EQ(set->GetFileCount(), 2);
    int file = -1, column = -1;
    std::string rule;
    set->GetVariable(VAR_Y, file, column, rule);
    EXPECT_EQ(file, 0);
    // Columns count from 0 in the input set, so "Column 3" is 2.
    EXPECT_EQ(column, 2);
    EXPECT_EQ(rule, "0,-1");
    set->GetVariable(VAR_X, file, column, rule);
    EXPECT_EQ(file, -1);
    // A slot without a file has "<None>" as its rule in the input set, although the page's own
    // text for X is still "<Blank>".
    EXPECT_EQ(rule, "<None>");
    set->GetVariable(VAR_INTENSITY, file, column, rule);
    EXPECT_EQ(file, 1);
    // AGE is the third column of the table, and its file number 1 is the table's place in the
    // list.
    EXPECT_EQ(column, 2);
    EXPECT_EQ(rule, "<Blank>");
}

TEST(CPrimaryFilePage, CoordinatePokes)
{
    PageFixture f;
    struct Case {
        std::string data;
        int result;
        int coordinate;
        int unit;
    };
    // An accepted row gives 9 and sets both values; a refused one gives 0 and must leave both as
    // the row before left them. Degrees go only with the geographic system and with directions,
    // feet and meters only with projected: after row four sets 0 and 0, the feet of row five are
    // refused and both stay 0. The page does not know "Spherical" as a name, and one field without
    // a unit is not enough.
    const Case cases[] = {
        {"Projected|Decimal degrees", 0, 0, 0},
        {"projected|feet", 9, 1, 1},
        {"Projected|Meters", 9, 1, 2},
        {"Longtitude, latitude|Decimal degrees", 9, 0, 0},
        {"Longtitude, latitude|Feet", 0, 0, 0},
        {"Direction|decimal DEGREES", 9, 2, 0},
        {"Direction|Meters", 0, 2, 0},
        {"Spherical|Decimal degrees", 0, 2, 0},
        {"Projected|Miles", 0, 2, 0},
        {"Projected", 0, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Poke(f.page, "Coordinate", c.data), c.result) << c.data;
        EXPECT_EQ(f.main.coordinate, c.coordinate) << c.data;
        EXPECT_EQ(f.main.unit, c.unit) << c.data;
    }
}

TEST(CPrimaryFilePage, SecondaryFileRejectsWhatItDoesNotOffer)
{
    PageFixture f("Secondary File");
    CPrimaryFilePage& page = f.page;
    // The flags leave out Time, Direction and Distance, the three items whose pokes are refused
    // below.
    page.SetOfferedVariables(true, true, true, true, false, false, false);
    page.SetDependsOnPrimary(true);
    ASSERT_EQ(Poke(page, "File", "AddTextFile|" + PokedTextFolder() + "Police.txt|2|,|0"), 1);
    EXPECT_EQ(Poke(page, "X", PokedTextFolder() + "Police.txt|Column 1"), 2);
    EXPECT_EQ(Poke(page, "Intensity", PokedTextFolder() + "Police.txt|Column 2"), 5);
    for (const char* item : {"Time", "Direction", "Distance"})
        EXPECT_EQ(Poke(page, item, PokedTextFolder() + "Police.txt|Column 1"), 0) << item;
    // Only the primary page may set the coordinate system by a poke, so the shared settings must
    // keep their 0.
    EXPECT_EQ(Poke(page, "Coordinate", "Projected|Feet"), 0);
    EXPECT_EQ(f.main.coordinate, 0);
    // The first file still went to a slot the page does not offer; the refused poke only failed to
    // give it a column.
    EXPECT_EQ(VariableText(page, VAR_TIME), PokedTextFolder() + "Police.txt:<None>");
}

TEST(CPrimaryFilePage, DdeHelpText)
{
    PageFixture f;
    std::string help;
    f.page.GetDdeItemHelp(help);
    // The whole text is compared, so the order of the items and the indent of four and six spaces
    // are part of the check. The brackets mark the filter as optional, which agrees with the pokes
    // of X with and without one.
    const std::string expected =
        "    File\n      RemoveAll\n      AddTextFile|<name>|<number of columns>|<separator string>|<header rows>\n"
        "      AddDbfFile|<name>\n      AddShpFile|<name>\n"
        "    X\n      <file name>|<column name>[|<filter>]\n    Y\n      <file name>|<column name>[|<filter>]\n"
        "    Weight\n      <file name>|<column name>[|<filter>]\n    Intensity\n      <file name>|<column name>[|<filter>]\n"
        "    Time\n      <file name>|<column name>[|<filter>]\n    Direction\n      <file name>|<column name>[|<filter>]\n"
        "    Distance\n      <file name>|<column name>[|<filter>]\n    Coordinate\n      <coordinate>|<unit>\n";
    EXPECT_EQ(help, expected);
}

TEST(CPrimaryFilePage, PokesShowAfterTheRefresh)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    // Unlike most poke tests, this one needs a window, since it reads the controls and not only
    // the page's values.
    ASSERT_TRUE(page.Create(static_cast<QWidget*>(nullptr)));
    page.ShowWindow(SW_SHOW);
    // Through the page base, as the DDE service calls it.
    EXPECT_EQ(page.DdePoke(CDdePokeItem("File", "AddTextFile|" + PokedTextFolder() + "Crimes.txt|4|,|1")), 1);
    EXPECT_EQ(page.DdePoke(CDdePokeItem("X", PokedTextFolder() + "Crimes.txt|Column 3|-1")), 2);
    EXPECT_EQ(page.DdePoke(CDdePokeItem("Coordinate", "Projected|Meters")), 9);
    // The controls are read only after the event loop has run, because the refresh that follows a
    // poke may wait for it.
    Pump(50);
    // Each poke through the base asks the owner to show the page, also when it is the one already
    // shown.
    EXPECT_EQ(f.main.shown, (std::vector<std::string>{"Primary File", "Primary File", "Primary File"}));
    EXPECT_EQ(page.ListGetText(IDC_PF_FILE_LIST, 1), PokedTextFolder() + "Crimes.txt");
    // Entry 0 of the box is "<None>", so the first file is entry 1, as in the file list above.
    EXPECT_EQ(page.ComboGetCurSel(1103), 1);
    EXPECT_EQ(page.ComboGetLBText(1107, page.ComboGetCurSel(1107)), "Column 3");
    EXPECT_EQ(page.GetDlgItemText(1119), "-1");
    EXPECT_EQ(page.GetCheckedRadioButton(IDC_PF_SPHERICAL, IDC_PF_DIRECTIONS), static_cast<int>(IDC_PF_PROJECTED));
    EXPECT_EQ(page.GetCheckedRadioButton(IDC_PF_UNIT_DEGREES, IDC_PF_UNIT_NAUTICAL), static_cast<int>(IDC_PF_UNIT_METERS));
    // The poke of the projected system must also switch the unit buttons: meters can be chosen now
    // and degrees cannot.
    EXPECT_TRUE(page.IsItemEnabled(IDC_PF_UNIT_METERS));
    EXPECT_FALSE(page.IsItemEnabled(IDC_PF_UNIT_DEGREES));
}

TEST(CPrimaryFilePage, UnitMemoryAcrossCoordinateSwitches)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    ASSERT_TRUE(page.Create(static_cast<QWidget*>(nullptr)));
    ASSERT_EQ(Poke(page, "File", "AddTextFile|" + PokedTextFolder() + "Crimes.txt|4|,|1"), 1);
    // The file has four columns, so slot % 4 stays within 0 to 3 and gives every slot a column
    // that a later clearing can be seen to remove. Direction gets 0, shown as "Column 1", and Time
    // gets 2, shown as "Column 3".
    for (int slot = 0; slot < VAR_COUNT; ++slot)
        page.GetSelector().SetVariable(slot, 0, slot % 4);
    page.GetSelector().RefreshAll();

    // Spherical to directions to projected: Feet.
    ClickCoordinate(page, IDC_PF_DIRECTIONS);
    EXPECT_EQ(f.main.coordinate, 2);
    EXPECT_EQ(f.main.unit, 0);
    // Directions clear X, Y, Weight and Intensity; Time stays.
    for (int slot : {VAR_X, VAR_Y, VAR_WEIGHT, VAR_INTENSITY})
        EXPECT_EQ(VariableText(page, slot), PokedTextFolder() + "Crimes.txt:<None>") << slot;
    // A cleared slot loses its column but keeps its file, as the loop above expects; the
    // directional slot and Time keep both.
    EXPECT_EQ(VariableText(page, VAR_DIRECTION), PokedTextFolder() + "Crimes.txt:Column 1");
    EXPECT_EQ(VariableText(page, VAR_TIME), PokedTextFolder() + "Crimes.txt:Column 3");
    ClickCoordinate(page, IDC_PF_PROJECTED);
    EXPECT_EQ(f.main.coordinate, 1);
    // No projected unit has been picked yet, so the switch takes feet.
    EXPECT_EQ(f.main.unit, 1);
    EXPECT_EQ(page.GetCheckedRadioButton(IDC_PF_UNIT_DEGREES, IDC_PF_UNIT_NAUTICAL), static_cast<int>(IDC_PF_UNIT_FEET));
    // Projected clears the directional pair.
    EXPECT_EQ(VariableText(page, VAR_DIRECTION), PokedTextFolder() + "Crimes.txt:<None>");

    // Meters, then spherical and back: Meters again.
    page.GetItem<QRadioButton>(IDC_PF_UNIT_METERS)->click();
    // Reads the unit buttons back into the page so that the settings follow the click. The clicks
    // on the coordinate buttons are checked without this step.
    page.UpdateData(true);
    EXPECT_EQ(f.main.unit, 2);
    ClickCoordinate(page, IDC_PF_SPHERICAL);
    EXPECT_EQ(f.main.unit, 0);
    // The unit in force is now degrees, but the page still remembers meters, and this memory is
    // what the next switch back to projected restores.
    EXPECT_EQ(page.GetProjectedUnit(), 2);
    ClickCoordinate(page, IDC_PF_PROJECTED);
    EXPECT_EQ(f.main.unit, 2);

    // Feet, then spherical and back: Feet.
    page.GetItem<QRadioButton>(IDC_PF_UNIT_FEET)->click();
    // The feet must be read back before the switch, so that they replace the remembered meters.
    page.UpdateData(true);
    ClickCoordinate(page, IDC_PF_SPHERICAL);
    ClickCoordinate(page, IDC_PF_PROJECTED);
    EXPECT_EQ(f.main.unit, 1);
    // Clicking the system in force changes nothing.
    ClickCoordinate(page, IDC_PF_PROJECTED);
    EXPECT_EQ(f.main.unit, 1);
}

TEST(CPrimaryFilePage, ControlStatesFollowTheCoordinateSystem)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    ASSERT_TRUE(page.Create(static_cast<QWidget*>(nullptr)));
    // The table gives the control ids of each slot and is indexed by the VAR_ constants; it serves
    // the reference page below as well.
    const auto& table = GetVariableSlotControls();
    // Spherical: the planar variables, degrees only.
    EXPECT_TRUE(page.IsItemEnabled(table[VAR_X].fileBox));
    EXPECT_TRUE(page.IsItemEnabled(table[VAR_TIME].missingBox));
    EXPECT_FALSE(page.IsItemEnabled(table[VAR_DIRECTION].fileBox));
    EXPECT_TRUE(page.IsItemEnabled(IDC_PF_UNIT_DEGREES));
    EXPECT_FALSE(page.IsItemEnabled(IDC_PF_UNIT_FEET));
    // No file has been added, so there is nothing to edit or remove.
    EXPECT_FALSE(page.IsItemEnabled(IDC_PF_EDIT));
    EXPECT_FALSE(page.IsItemEnabled(IDC_PF_REMOVE));
    ClickCoordinate(page, IDC_PF_DIRECTIONS);
    EXPECT_FALSE(page.IsItemEnabled(table[VAR_X].columnBox));
    EXPECT_TRUE(page.IsItemEnabled(table[VAR_DISTANCE].columnBox));
    // Directions are also measured in degrees, so this button stays on while the sets of variables
    // change places.
    EXPECT_TRUE(page.IsItemEnabled(IDC_PF_UNIT_DEGREES));

    // The reference file offers X and Y and no coordinate controls.
    CFakeMain main;
    CPrimaryFilePage reference(&main, &main, "Reference File");
    reference.SetOfferedVariables(true, true, false, false, false, false, false);
    ASSERT_TRUE(reference.Create(static_cast<QWidget*>(nullptr)));
    EXPECT_TRUE(reference.IsItemEnabled(table[VAR_Y].fileBox));
    EXPECT_FALSE(reference.IsItemEnabled(table[VAR_WEIGHT].fileBox));
    EXPECT_FALSE(reference.IsItemEnabled(IDC_PF_SPHERICAL));
    EXPECT_FALSE(reference.IsItemEnabled(IDC_PF_HOURS));
    EXPECT_FALSE(reference.IsItemEnabled(IDC_PF_UNIT_DEGREES));
}

TEST(CPrimaryFilePage, SecondaryPageDisabledWithoutPrimaryXAndY)
{
    PageFixture f;
    // It shares the owner with the primary page, and that is how it learns of the primary's X and
    // Y: the owner looks them up in f.page.
    CPrimaryFilePage secondary(&f.main, &f.main, "Secondary File");
    secondary.SetOfferedVariables(true, true, true, true, false, false, false);
    secondary.SetDependsOnPrimary(true);
    ASSERT_TRUE(secondary.Create(static_cast<QWidget*>(nullptr)));
    const auto& table = GetVariableSlotControls();
    struct Step {
        const char* name;
        std::string item;
        std::string data;
        bool enabled;
    };
    // Each step builds on the one before. The added file fills the slots without a column, which
    // is not enough; X alone is not enough either; with Y the page opens. The last step names a
    // file that was never added, which empties Y and closes the page again.
    const Step steps[] = {
        {"no primary file", "", "", false},
        {"a file, no columns", "File", "AddTextFile|" + PokedTextFolder() + "Crimes.txt|3|,|0", false},
        {"X only", "X", PokedTextFolder() + "Crimes.txt|Column 1", false},
        {"X and Y", "Y", PokedTextFolder() + "Crimes.txt|Column 2", true},
        {"Y gone", "Y", PokedTextFolder() + "none.txt|Column 2", false},
    };
    for (const Step& s : steps) {
        // The first step pokes nothing and checks the state before there is a primary file.
        if (!s.item.empty()) {
            // The last step passes here as well, because a poke that empties a slot through an
            // unknown file counts as accepted.
            ASSERT_NE(Poke(f.page, s.item, s.data), 0) << s.name;
        }
        // Shown again: the page base asks the owner.
        secondary.ShowWindow(SW_HIDE);
        secondary.ShowWindow(SW_SHOW);
        EXPECT_EQ(secondary.IsPageEnabled(), s.enabled) << s.name;
        EXPECT_EQ(secondary.IsItemEnabled(IDC_PF_SELECT_FILES), s.enabled) << s.name;
        EXPECT_EQ(secondary.IsItemEnabled(IDC_PF_FILE_LIST), s.enabled) << s.name;
        EXPECT_EQ(secondary.IsItemEnabled(table[VAR_X].fileBox), s.enabled) << s.name;
        // Time and the coordinate buttons stay off even in the step where the page is enabled,
        // since a secondary page does not offer them.
        EXPECT_FALSE(secondary.IsItemEnabled(table[VAR_TIME].fileBox)) << s.name;
        EXPECT_FALSE(secondary.IsItemEnabled(IDC_PF_PROJECTED)) << s.name;
    }
}

TEST(CPrimaryFilePage, SelectFilesEditAndRemove)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    ASSERT_TRUE(page.Create(static_cast<QWidget*>(nullptr)));
    // "Select Files": the File Characteristics dialog describes a dBase table.
    WhenModalShows([](QWidget* dialog) {
        // This function has to be in place before the click on "Select Files", because that click
        // returns only when the modal dialog has closed, and the OK click in here is what closes
        // it.
        EXPECT_EQ(dialog->windowTitle().toStdString(), "File Characteristics");
        ControlOf<QLineEdit>(dialog, IDC_FILE_NAME)->setText(QString::fromStdString(DataFixture("offenders.dbf")));
        // The file is declared as text, so the 5 typed below is its column count, whatever the
        // table on disk holds.
        ControlOf<QComboBox>(dialog, IDC_FILE_TYPE)->setCurrentIndex(FileTypeEntryOfCode(FILE_TYPE_TEXT));
        // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex,
        // so the test sends it by hand to make the dialog take the new type.
        emit ControlOf<QComboBox>(dialog, IDC_FILE_TYPE)->activated(0);
        ControlOf<QLineEdit>(dialog, IDC_FILE_COLUMNS)->setText("5");
        ControlOf<QPushButton>(dialog, IDOK)->click();
    });
    page.GetItem<QPushButton>(IDC_PF_SELECT_FILES)->click();
    ASSERT_EQ(page.GetSelector().GetFileCount(), 1);
    EXPECT_EQ(page.GetSelector().GetFile(0)->GetColumnCount(), 5);
    // Row 0 of the list is "<None>", so the new file is row 1, and it is selected at once; that is
    // why Edit and Remove are on.
    EXPECT_EQ(page.ListGetCurSel(IDC_PF_FILE_LIST), 1);
    EXPECT_TRUE(page.IsItemEnabled(IDC_PF_EDIT));
    EXPECT_TRUE(page.IsItemEnabled(IDC_PF_REMOVE));
    // The user picks columns and a rule.
    page.ComboSetCurSel(1107, 2);
    page.NotifyCommand(1107, CBN_SELCHANGE);
    EXPECT_EQ(VariableText(page, VAR_X), DataFixture("offenders.dbf") + ":Column 2");
    // Puts a rule into one of the boxes, so that the check after "Remove" has a text to see reset.
    page.SetDlgItemText(1120, "0,-1,9999");

    // "Edit": the same file described with 3 columns.
    WhenModalShows([](QWidget* dialog) {
        EXPECT_EQ(ControlOf<QLineEdit>(dialog, IDC_FILE_COLUMNS)->text().toStdString(), "5");
        ControlOf<QLineEdit>(dialog, IDC_FILE_COLUMNS)->setText("3");
        ControlOf<QPushButton>(dialog, IDOK)->click();
    });
    page.GetItem<QPushButton>(IDC_PF_EDIT)->click();
    EXPECT_EQ(page.GetSelector().GetFile(0)->GetColumnCount(), 3);
    // The edit dropped the column of X, although the file still has a "Column 2" among its three:
    // a file described anew has its columns picked again.
    EXPECT_EQ(VariableText(page, VAR_X), DataFixture("offenders.dbf") + ":<None>");

    // Selecting "<None>" in the list turns Edit and Remove off.
    page.GetItem<QListWidget>(IDC_PF_FILE_LIST)->setCurrentRow(0);
    EXPECT_FALSE(page.IsItemEnabled(IDC_PF_EDIT));
    page.GetItem<QListWidget>(IDC_PF_FILE_LIST)->setCurrentRow(1);
    EXPECT_TRUE(page.IsItemEnabled(IDC_PF_REMOVE));

    // "Remove": the file goes and every missing-value box is "<Blank>" again.
    page.GetItem<QPushButton>(IDC_PF_REMOVE)->click();
    // With the last file gone, the list falls back to its "<None>" row, and Remove goes off with
    // it.
    EXPECT_EQ(page.GetSelector().GetFileCount(), 0);
    for (const CVariableSlotControls& slot : GetVariableSlotControls())
        EXPECT_EQ(page.GetDlgItemText(slot.missingBox), "<Blank>") << slot.label;
    EXPECT_EQ(page.ListGetCurSel(IDC_PF_FILE_LIST), 0);
    EXPECT_FALSE(page.IsItemEnabled(IDC_PF_REMOVE));
}

TEST(CPrimaryFilePage, DuplicateAndCaseDifferentFilesInTheInputSet)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    // Three entries are added on purpose: the page's list takes the same name twice, and only the
    // input set merges them. The name in capitals is a file of its own.
    ASSERT_EQ(Poke(page, "File", "AddTextFile|" + PokedTextFolder() + "a.txt|2|,|0"), 1);
    ASSERT_EQ(Poke(page, "File", "AddTextFile|" + PokedTextFolder() + "A.txt|2|,|0"), 1);
    ASSERT_EQ(Poke(page, "File", "AddTextFile|" + PokedTextFolder() + "a.txt|2|,|0"), 1);
    page.GetSelector().SetVariable(VAR_X, 1, 0);
    // Y points at entry 2, the second "a.txt". The set holds just two files, so this number cannot
    // be passed on as it is and has to lead to the merged entry.
    page.GetSelector().SetVariable(VAR_Y, 2, 1);
    CInputFileSet* set = page.GetInputFileSet();
    ASSERT_EQ(set->GetFileCount(), 2);
    int file = -1, column = -1;
    set->GetVariable(VAR_X, file, column);
    // The file is looked up through the number the set returned, so the check does not depend on
    // the order of the files in the set.
    EXPECT_EQ(set->GetFile(file)->m_fileName, PokedTextFolder() + "A.txt");
    set->GetVariable(VAR_Y, file, column);
    EXPECT_EQ(set->GetFile(file)->m_fileName, PokedTextFolder() + "a.txt");
    EXPECT_EQ(column, 1);
}

TEST(CPrimaryFilePage, SettingsRoundTripThroughAParameterFile)
{
    ScratchFolder folder;
    const std::string file = folder / "Case Study.par";
    const std::string crimes = folder / "Crimes.txt"; // a file entry must name an existing file
    {
        // The inner block closes the stream, so the file is complete before the page is asked to
        // add it.
        std::ofstream out(crimes);
        out << "x;y;w;t\n1;2;3;4\n";
    }
    CFakeMain main;
    // The settings are put straight into the owner: projected and meters, which must turn up as
    // "1" and "2" in the file.
    main.coordinate = 1;
    main.unit = 2;
    CPrimaryFilePage saved(&main, &main, "Primary File");
    ASSERT_EQ(Poke(saved, "File", "AddTextFile|" + crimes + "|4|;|1"), 1);
    ASSERT_EQ(Poke(saved, "File", "AddShpFile|" + DataFixture("incidents.shp")), 1);
    ASSERT_EQ(Poke(saved, "X", DataFixture("incidents.shp") + "|X"), 2);
    ASSERT_EQ(Poke(saved, "Y", DataFixture("incidents.shp") + "|y|<None>"), 3);
    ASSERT_EQ(Poke(saved, "Time", crimes + "|Column 4|0,-1"), 8);
    ASSERT_EQ(Poke(saved, "Weight", crimes + "|Column 2|-1"), 4);
    ASSERT_TRUE(saved.SaveParameters(file));
    // Has to come between the save and the load below, since CIniFile reads the file by itself and
    // would not see lines still held in the cache.
    FlushProfileCache(file);

    CIniFile ini;
    ASSERT_TRUE(ini.Load(file));
    const std::vector<std::string> keys = ini.GetKeyNames("Primary File");
    // Takes the last ten keys in file order, so the check covers their sequence as well as their
    // presence. It relies on the section having at least ten keys.
    const std::vector<std::string> tail(keys.end() - 10, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"coordtype", "dataunit", "timeunit", "filterx", "filtery", "filteri", "filterw",
                                              "filtert", "filterd", "filterr"}));
    EXPECT_EQ(keys.front(), "filecount");
    EXPECT_EQ(ini.GetString("Primary File", "coordtype", ""), "1");
    EXPECT_EQ(ini.GetString("Primary File", "dataunit", ""), "2");
    // Nothing in this test picks a time unit, so 1 is the page's default being written out.
    EXPECT_EQ(ini.GetString("Primary File", "timeunit", ""), "1");

    // A new owner starts with 0 and 0, so the 1 and 2 found after the load can come only from the
    // file.
    CFakeMain other;
    CPrimaryFilePage loaded(&other, &other, "Primary File");
    ASSERT_TRUE(loaded.Create(static_cast<QWidget*>(nullptr)));
    ASSERT_TRUE(loaded.LoadParameters(file));
    EXPECT_EQ(other.coordinate, 1);
    EXPECT_EQ(other.unit, 2);
    // The type of the last file in the list, the shapefile, is the one remembered.
    EXPECT_EQ(loaded.GetLastFileType(), FILE_TYPE_SHAPE);
    ASSERT_EQ(loaded.GetSelector().GetFileCount(), 2);
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        EXPECT_EQ(VariableText(loaded, slot), VariableText(saved, slot)) << slot;
        EXPECT_EQ(loaded.GetMissingValueText(slot), saved.GetMissingValueText(slot)) << slot;
    }
    // What the window shows is what was saved.
    EXPECT_EQ(loaded.GetDlgItemText(GetVariableSlotControls()[VAR_TIME].missingBox), "0,-1");
    EXPECT_EQ(loaded.GetCheckedRadioButton(IDC_PF_SPHERICAL, IDC_PF_DIRECTIONS), static_cast<int>(IDC_PF_PROJECTED));
    // Two files and the "<None>" row.
    EXPECT_EQ(loaded.ListGetCount(IDC_PF_FILE_LIST), 3);

    // Compares what the rest of the program would be given: file number, column and rule of each
    // slot must be the same from the page that saved and the page that loaded.
    CInputFileSet* a = saved.GetInputFileSet();
    CInputFileSet* b = loaded.GetInputFileSet();
    ASSERT_EQ(a->GetFileCount(), b->GetFileCount());
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        int fa, ca, fb, cb;
        std::string ra, rb;
        a->GetVariable(slot, fa, ca, ra);
        b->GetVariable(slot, fb, cb, rb);
        EXPECT_EQ(fa, fb) << slot;
        EXPECT_EQ(ca, cb) << slot;
        EXPECT_EQ(ra, rb) << slot;
    }

    // The Secondary File section sets the coordinate system too.
    CFakeMain third;
    CPrimaryFilePage secondary(&third, &third, "Secondary File");
    // The second page reads the section with its own title, so both sections can share one file.
    // With no file count in this section, the load still succeeds.
    ASSERT_TRUE(WriteProfileString("Secondary File", "coordtype", "2", file));
    ASSERT_TRUE(WriteProfileString("Secondary File", "dataunit", "0", file));
    ASSERT_TRUE(secondary.LoadParameters(file));
    EXPECT_EQ(third.coordinate, 2);
    // A section that lists a file type the page cannot rebuild fails.
    ASSERT_TRUE(WriteProfileString("Secondary File", "filecount", "1", file));
    ASSERT_TRUE(WriteProfileString("Secondary File", "filename0", "x", file));
    ASSERT_TRUE(WriteProfileString("Secondary File", "filetype0", "9", file));
    // The count announces one file and type 9 cannot be made into one, so the load must report
    // failure and not go on with a shorter list.
    EXPECT_FALSE(secondary.LoadParameters(file));
}

// The time unit is one of the five buttons; a file's other value reads as
// the default (days) and the load's summary says so.
TEST(CPrimaryFilePage, ATimeUnitOutsideTheButtonsReadsAsTheDefault)
{
    PageFixture f;
    EXPECT_EQ(f.page.GetTimeUnit(), 1);
    ScratchFolder folder;
    const std::string file = folder / "t.par";
    // One page loads all the values in turn, which shows that a bad value gives the default and
    // does not keep the one before: 5 comes after 4 and gives 1, and -1 comes after 0 and gives 1
    // too. The values 5 and -1 lie just outside the range.
    for (const auto& [text, expected] :
        std::vector<std::pair<std::string, int>> {{"4", 4}, {"5", 1}, {"7", 1}, {"0", 0}, {"-1", 1}}) {
        ASSERT_TRUE(WriteProfileString("Primary File", "timeunit", text, file));
        ASSERT_TRUE(f.page.LoadParameters(file));
        EXPECT_EQ(f.page.GetTimeUnit(), expected) << text;
        const std::string summary = f.page.DropTicksAfterLoad();
        // The two texts are equal only when the file's value was taken as it stood, and then the
        // summary must not mention the key. Otherwise it has to name the section, the refused
        // value and the one used instead.
        if (text == std::to_string(expected))
            EXPECT_EQ(summary.find("timeunit"), std::string::npos) << summary;
        else
            EXPECT_NE(summary.find("Primary File: timeunit=" + text + " is none of 0, 1, 2, 3, 4; 1 was taken."),
                std::string::npos)
                << summary;
    }
}

TEST(CPrimaryFilePage, PictureOfThePage)
{
    PageFixture f;
    CPrimaryFilePage& page = f.page;
    // The files and the coordinate system are poked before the window exists and the variables
    // after it, so the picture shows values that arrived both ways.
    ASSERT_EQ(Poke(page, "File", "AddTextFile|" + PokedTextFolder() + "Crimes/Burglary 2024.txt|5|,|1"), 1);
    ASSERT_EQ(Poke(page, "File", "AddDbfFile|" + DataFixture("offenders.dbf")), 1);
    ASSERT_EQ(Poke(page, "Coordinate", "Projected|Feet"), 9);
    ASSERT_TRUE(page.Create(static_cast<QWidget*>(nullptr)));
    ASSERT_EQ(Poke(page, "X", PokedTextFolder() + "Crimes/Burglary 2024.txt|Column 1"), 2);
    ASSERT_EQ(Poke(page, "Y", PokedTextFolder() + "Crimes/Burglary 2024.txt|Column 2|0,-1"), 3);
    ASSERT_EQ(Poke(page, "Weight", DataFixture("offenders.dbf") + "|WEIGHT"), 4);
    // Poke skips the page base, so the refresh that belongs to a DDE poke is called by hand,
    // followed by the transfer of the values to the controls and the update of their states. The 2
    // is the result number of the X poke.
    page.RefreshAfterDde(2);
    page.UpdateData(false);
    page.UpdateControlStates();
    QWidget* window = page.GetWidget();
    // The margin of 20 on each side length leaves the whole content inside the window.
    window->resize(page.GetContentRect().Width() + 20, page.GetContentRect().Height() + 20);
    page.ShowWindow(SW_SHOW);
    Pump(30);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/primary-file-page.png";
    // A picture from an earlier run would let the checks pass even if nothing was written now.
    std::filesystem::remove(path);
    ASSERT_TRUE(page.SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // Only a minimum size is asked for, since the exact pixels depend on fonts and style.
    EXPECT_GE(image.width(), 600);
    EXPECT_GE(image.height(), 300);
}

TEST(CPrimaryFilePage, AWindowMadeAfterALoadShowsTheLoadedSettingsAndChangesNone)
{
    // Both file pages: settings loaded into a page without a window, then
    // the window made (the page shown for the first time), then saved.
    for (const char* title : {"Primary File", "Secondary File"}) {
        // Each title gets its own folder, owner and page, so the second pass cannot find settings
        // left by the first.
        ScratchFolder folder;
        const std::string file = folder / "p.par";
        ASSERT_TRUE(WriteProfileString(title, "coordtype", "1", file));
        ASSERT_TRUE(WriteProfileString(title, "dataunit", "2", file));
        ASSERT_TRUE(WriteProfileString(title, "timeunit", "3", file));
        CFakeMain main;
        CPrimaryFilePage page(&main, &main, title);
        ASSERT_TRUE(page.LoadParameters(file));
        // The owner has the loaded values before there is a window. Creating one makes new
        // controls, and these must take the values 1 and 2, not put their own starting state in
        // place of them.
        ASSERT_EQ(main.coordinate, 1) << title;
        ASSERT_TRUE(page.Create(static_cast<QWidget*>(nullptr)));
        page.ShowWindow(SW_SHOW);
        Pump(20);
        EXPECT_EQ(main.coordinate, 1) << title;
        EXPECT_EQ(main.unit, 2) << title;
        EXPECT_EQ(page.GetCheckedRadioButton(IDC_PF_SPHERICAL, IDC_PF_DIRECTIONS), static_cast<int>(IDC_PF_PROJECTED)) << title;
        // The result goes to a second file, so the settings as loaded and as saved can be compared
        // key by key.
        const std::string saved = folder / "saved.par";
        ASSERT_TRUE(page.SaveParameters(saved));
        FlushProfileCache(saved);
        // The fallbacks "?" and "!" differ on purpose: a key missing from both files would
        // otherwise compare as equal.
        for (const char* key : {"coordtype", "dataunit", "timeunit"})
            EXPECT_EQ(ReadProfileString(title, key, "?", saved), ReadProfileString(title, key, "!", file)) << title << " " << key;
    }
}
