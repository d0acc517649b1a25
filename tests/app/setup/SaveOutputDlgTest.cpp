// The output selector: the format list and its positions, the
// reference-grid restriction, the OK naming rules, the MapInfo clause,
// parameter files and the layer output it makes.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/support/ControlClicks.h"
#include "tests/support/DataSetupHelpers.h"
#include "tests/support/KmlRefusals.h"
#include "tests/support/Screenshots.h"
#include "app/calc/RunSettings.h"
#include "app/setup/SaveOutputDlg.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/formats/FileOutput.h"
#include "data/formats/PointListSource.h"
#include "platform/HostServices.h"
#include "platform/IniFile.h"
#include "platform/ui/CommonDialogs.h"

namespace {
// Restores the program folder as the projection folder after a test.
struct ProjectionFolderScope {
    // The projection folder is static state of CSaveOutputDlg, shared by all selectors in the
    // process. Without the reset in the destructor, later tests would look for the projection file
    // in a scratch folder. An empty string makes the class fall back to the program folder.
    explicit ProjectionFolderScope(const std::string& folder) { CSaveOutputDlg::SetProjectionFolder(folder); }
    ~ProjectionFolderScope() { CSaveOutputDlg::SetProjectionFolder(std::string()); }
};

// Reads the rows from top to bottom, so a comparison with the result checks the order of the
// entries as well as their texts.
std::vector<std::string> ListTexts(const CDialog& dialog, int id)
{
    std::vector<std::string> texts;
    for (int i = 0; i < dialog.ListGetCount(id); ++i)
        texts.push_back(dialog.ListGetText(id, i));
    return texts;
}

// A reference grid stand-in: any point set will do.
std::unique_ptr<CPointSet> SomeGrid()
{
    CPointListSource source(1, 0, 0, 1, 1);
    return std::make_unique<CPointSet>(source);
}
} // namespace

// Format codes are single bits and the offered set is their sum: 30 is 2 + 4 + 8 + 16. The list
// starts with code 0 for no output, then holds the offered codes in rising order. Bit 16, KML,
// also needs EnableKml(true), so mask 30 alone gives four entries and not five.
TEST(CSaveOutputDlg, ListPositionsFollowTheOfferedCodes)
{
    struct Case {
        const char* name;
        int mask;
        bool kml;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"GIS layers without KML", 30, false, {0, 2, 4, 8}},
        {"GIS layers with KML", 30, true, {0, 2, 4, 8, 16}},
        {"KML hidden moves later entries up", 31 | 128, false, {0, 1, 2, 4, 8, 128}},
        {"every code", 2047, true, {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}},
        {"nothing offered", 0, true, {0}},
    };
    for (const Case& c : cases) {
        CSaveOutputDlg selector;
        selector.SetFormats(c.mask, 0);
        selector.EnableKml(c.kml);
        EXPECT_EQ(selector.GetListCodes(), c.codes) << c.name;
        // Starts at 1 because position 0 proves nothing: it belongs to code 0 and is also the
        // answer for a code that is not in the list.
        for (std::size_t i = 1; i < c.codes.size(); ++i)
            EXPECT_EQ(selector.PositionOfCode(c.codes[i]), static_cast<int>(i)) << c.name << " code " << c.codes[i];
    }
    // KML chosen while it is not allowed: no position, nothing written.
    CSaveOutputDlg selector;
    // EnableKml has not been called on this selector, so KML starts out not allowed although both
    // the mask and the choice contain 16.
    selector.SetFormats(31 | 128, 16);
    EXPECT_EQ(selector.GetSelectionPosition(), 0);
    EXPECT_EQ(selector.GetEffectiveFormatCode(), 0);
    // The choice of 16 was kept while it had no position, so allowing KML is enough to bring it
    // back. The list is now 0, 1, 2, 4, 8, 16, 128, which puts 16 at position 5.
    selector.EnableKml(true);
    EXPECT_EQ(selector.GetSelectionPosition(), 5);
    EXPECT_EQ(selector.GetEffectiveFormatCode(), 16);
    selector.SetFormats(31 | 128, 128);
    EXPECT_EQ(selector.GetSelectionPosition(), 6);
    // Taking KML out of the list moves code 128 from position 6 to 5. A stored position would now
    // point elsewhere, so the code is what identifies a format.
    selector.EnableKml(false);
    EXPECT_EQ(selector.GetSelectionPosition(), 5);
}

// SetReferenceGrid(nullptr) is not the same as never calling it. Selectors that never make the
// call offer their whole mask; the call with null starts the restriction, and a later call with a
// grid lifts it.
TEST(CSaveOutputDlg, ReferenceGridRestrictionKeepsTheFullMask)
{
    CSaveOutputDlg selector;
    selector.EnableKml(true);
    // 382 is 2 + 4 + 8 + 16 + 32 + 64 + 256. Of these only 32 is still offered without a grid; the
    // full mask is kept beside the offered one so that the rest can return.
    selector.SetFormats(382, 64);
    selector.SetReferenceGrid(nullptr);
    EXPECT_EQ(selector.GetOfferedMask(), 32);
    EXPECT_EQ(selector.GetListCodes(), (std::vector<int>{0, 32}));
    EXPECT_EQ(selector.GetFullMask(), 382);
    // The choice of an ASCII grid is kept but not acted on without a grid.
    EXPECT_EQ(selector.GetFormatCode(), 64);
    EXPECT_EQ(selector.GetSelectionPosition(), 0);
    EXPECT_EQ(selector.GetSelection().code, 0);

    auto grid = SomeGrid();
    // With a grid the earlier choice takes effect again without another SetFormats: 64 is the
    // seventh entry of the list, hence position 6.
    selector.SetReferenceGrid(grid.get());
    EXPECT_EQ(selector.GetOfferedMask(), 382);
    EXPECT_EQ(selector.GetListCodes(), (std::vector<int>{0, 2, 4, 8, 16, 32, 64, 256}));
    EXPECT_EQ(selector.GetSelectionPosition(), 6);
    EXPECT_EQ(selector.GetSelection().code, 64);

    // Tables and distance files need no grid.
    CSaveOutputDlg tables;
    // Code 2 is in the mask as a contrast: it is the only one of the five that drops out when
    // there is no grid.
    tables.SetFormats(1 | 2 | 128 | 512 | 1024, 512);
    tables.SetReferenceGrid(nullptr);
    EXPECT_EQ(tables.GetListCodes(), (std::vector<int>{0, 1, 128, 512, 1024}));
    EXPECT_EQ(tables.GetSelection().code, 512);
}

TEST(CSaveOutputDlg, DialogListsTheFormatsAndEnablesByChoice)
{
    CSaveOutputDlg dialog;
    // The mask includes 16, but KML has not been enabled, so the list has five rows and code 4
    // stands in row 2.
    dialog.SetFormats(30 | 128, 4);
    dialog.SetCaption("Standard deviational ellipse");
    ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(dialog.GetWindowText(), "Save output");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_OUTPUT_CAPTION), "Standard deviational ellipse");
    EXPECT_EQ(ListTexts(dialog, IDC_OUTPUT_FORMATS),
              (std::vector<std::string>{"<None>", "ArcView 'SHP'", "Atlas*GIS 'BNA'", "MapInfo 'MIF'", "dBase 'DBF'"}));
    EXPECT_EQ(dialog.ListGetCurSel(IDC_OUTPUT_FORMATS), 2);
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_OUTPUT_FILE));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_MIF_DEFINE));
    // The dialog is created but never shown, so the test asks for isHidden(), which tells whether
    // the control itself was hidden. In Qt, isVisible() would be false for children of an unshown
    // window whatever the dialog did.
    EXPECT_FALSE(dialog.GetDlgItem(IDC_MIF_GROUP)->isHidden());

    // The user picks "<None>": no file; then MapInfo: the projection controls.
    dialog.GetItem<QListWidget>(IDC_OUTPUT_FORMATS)->setCurrentRow(0);
    // m_nFileType takes the format code of the chosen row, not the row number: further down, row 3
    // gives 8 and row 4 gives 128.
    EXPECT_EQ(dialog.m_nFileType, 0);
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_OUTPUT_FILE));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_OUTPUT_BROWSE));
    dialog.GetItem<QListWidget>(IDC_OUTPUT_FORMATS)->setCurrentRow(3);
    EXPECT_EQ(dialog.m_nFileType, 8);
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_MIF_COMMON));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_MIF_DEFINE));
    // Mode 1 (defined parameters) is the default.
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_MIF_FALSE_EASTING));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_MIF_COMMON_LIST));
    // The two projection modes exclude each other: mode 0 enables the list of common projections
    // and disables the parameter fields, mode 1 does the reverse.
    dialog.GetItem<QRadioButton>(IDC_MIF_COMMON)->click();
    EXPECT_EQ(dialog.m_nProjectionMode, 0);
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_MIF_COMMON_LIST));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_MIF_FALSE_EASTING));
    // Leaving MapInfo disables the mode buttons and the list too. The projection controls depend
    // on the format first and on the mode second.
    dialog.GetItem<QListWidget>(IDC_OUTPUT_FORMATS)->setCurrentRow(4);
    EXPECT_EQ(dialog.m_nFileType, 128);
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_MIF_COMMON_LIST));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_MIF_COMMON));
}

// A mask without bit 8 hides the MapInfo group altogether. When MapInfo is offered but not chosen,
// the group stays in view and its controls are only disabled.
TEST(CSaveOutputDlg, MifOptionsHiddenWithoutMif)
{
    CSaveOutputDlg dialog;
    dialog.SetFormats(1 | 128, 128);
    ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
    EXPECT_TRUE(dialog.GetDlgItem(IDC_MIF_GROUP)->isHidden());
    EXPECT_EQ(ListTexts(dialog, IDC_OUTPUT_FORMATS), (std::vector<std::string>{"<None>", "Plain Text", "dBase 'DBF'"}));
}

// OK completes the typed name by two separate rules. A bare name gets a folder in front, the
// default folder if one is set and otherwise the current folder. A distance file (1024) also gets
// ".dist" at the end unless the name already ends so in upper or lower case. The extension is
// added and does not replace another, so "m.bin" becomes "m.bin.dist".
TEST(CSaveOutputDlg, OkNamesBareFilesAndDistanceFiles)
{
    ScratchFolder folder;
    const std::string here = GetCurrentFolder();
    struct Case {
        const char* name;
        int code;
        std::string defaultFolder;
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"distance file in the current folder", 1024, "", "matrix", here + "/matrix.dist"},
        {"extension in any case is kept", 1024, "", "matrix.DIST", here + "/matrix.DIST"},
        {"distance file in the default folder", 1024, folder.Path(), "rows", folder / "rows.dist"},
        {"a path stays as typed", 1024, "", folder / "m.bin", folder / "m.bin.dist"},
        {"a table gets no extension", 128, "", "table", here + "/table"},
        {"an empty name stays empty", 128, "", "", ""},
    };
    for (const Case& c : cases) {
        CSaveOutputDlg dialog;
        dialog.SetFormats(128 | 1024, c.code);
        dialog.SetDefaultFolder(c.defaultFolder);
        ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
        // The text is typed after Create, so the name checked below can only come from the field
        // through the OK handler, not from a name set beforehand.
        dialog.SetDlgItemText(IDC_OUTPUT_FILE, c.typed);
        dialog.GetItem<QPushButton>(IDOK)->click();
        EXPECT_EQ(dialog.GetFileName(), c.expected) << c.name;
    }
}

// A name left from elsewhere keeps only its stem: "/elsewhere/results/sde.dbf" is shown as "sde"
// inside the default folder. The change is already visible once the dialog is created, before OK.
TEST(CSaveOutputDlg, DefaultFolderReplacesTheFolderAndExtension)
{
    ScratchFolder folder;
    CSaveOutputDlg dialog;
    dialog.SetFormats(128, 128);
    dialog.SetFileName("/elsewhere/results/sde.dbf");
    dialog.SetDefaultFolder(folder.Path());
    ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(dialog.GetDlgItemText(IDC_OUTPUT_FILE), folder / "sde");
}

TEST(CSaveOutputDlg, BrowseUsesTheFilterOfTheChosenCode)
{
    ScriptedDialogs dialogs;
    // Declared after the scripted dialogs so that it is destroyed first; the pointer it was given
    // stays valid for as long as it is in place.
    ScopedCommonDialogs scope(&dialogs);
    CSaveOutputDlg dialog;
    dialog.SetFormats(2047, 256);
    dialog.EnableKml(true);
    ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
    // The answer has to be queued before the click, because the handler asks for the file name
    // while click() is still running.
    dialogs.QueueFileAnswer(true, "/data/Out/Surface.grd");
    dialog.GetItem<QPushButton>(IDC_OUTPUT_BROWSE)->click();
    // An ASSERT and not an EXPECT, since back() on an empty list of requests would be undefined
    // behaviour.
    ASSERT_EQ(dialogs.Count("save"), 1);
    const FileDialogRequest request = dialogs.Requests().back().file;
    EXPECT_EQ(request.filter, "USGS grid files (*.grd)|*.grd|All Files (*.*)|*.*||");
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_TRUE(request.hideReadOnly);
    // The name keeps its case.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_OUTPUT_FILE), "/data/Out/Surface.grd");
    // 3 is the sum of two codes and not a format of its own, so the lookup falls back to the
    // filter for all files.
    EXPECT_STREQ(GetOutputFormatFilter(3), "All Files (*.*)|*.*||");
    EXPECT_STREQ(GetOutputFormatFilter(16), "Zentrafel Google KML File (*.kml)|*.kml|All Files (*.*)|*.*||");
}

// The clause is the projection name, the projection number and the datum, followed by units,
// origin longitude, origin latitude, scale factor, false easting and false northing. Only the
// units are put in quotes. The parameters are strings and go in as typed.
TEST(CSaveOutputDlg, ClauseFromDefinedParameters)
{
    CSaveOutputDlg selector;
    // The defaults alone: projection number 1 and datum 33. Empty parameters are left out together
    // with their commas.
    EXPECT_EQ(selector.GetCoordSysClause(), "CoordSys Earth Projection 1, 33\n");
    selector.m_strUnits = "m";
    selector.m_strFalseEasting = "500";
    // The false easting follows the units directly because the three parameters between them are
    // empty and hold no place in the clause.
    EXPECT_EQ(selector.GetCoordSysClause(), "CoordSys Earth Projection 1, 33, \"m\", 500\n");
    selector.m_strOriginLon = "-3";
    // A typed "0" counts as given and appears in the clause; only an empty string leaves a
    // parameter out.
    selector.m_strOriginLat = "0";
    selector.m_strScaleFactor = "0.9996";
    selector.m_strFalseNorthing = "0";
    selector.m_nProjectionNumber = 8;
    selector.m_nDatum = 104;
    EXPECT_EQ(selector.GetCoordSysClause(), "CoordSys Earth Projection 8, 104, \"m\", -3, 0, 0.9996, 500, 0\n");
    // Without a name the blank before the projection number remains, so the clause starts with a
    // space.
    selector.m_strProjectionName.clear();
    EXPECT_EQ(selector.GetCoordSysClause(), " 8, 104, \"m\", -3, 0, 0.9996, 500, 0\n");
}

TEST(CSaveOutputDlg, CommonProjectionsFromTheProjectionFile)
{
    ScratchFolder folder;
    // The lines cover the cases the reader must cope with: CR LF line ends, a blank line, blanks
    // around an entry, and a name that has a comma in it.
    folder.Write("MAPINFOW.prj", "\"Longitude / Latitude\", 1, 104\r\n"
                                 "\r\n"
                                 "   \"UTM Zone 33, Northern Hemisphere (WGS 84)\", 8, 104, \"m\", 15, 0, 0.9996, 500000, 0   \r\n");
    ProjectionFolderScope scope(folder.Path());
    // Reading trims each line and drops the opening quote but keeps the closing one, which marks
    // where the name ends. The blank line stays as an empty entry, so list positions match the
    // lines of the file.
    EXPECT_EQ(CSaveOutputDlg::ReadProjectionFile(folder.Path()),
              (std::vector<std::string>{"Longitude / Latitude\", 1, 104", "",
                                        "UTM Zone 33, Northern Hemisphere (WGS 84)\", 8, 104, \"m\", 15, 0, 0.9996, 500000, 0"}));

    CSaveOutputDlg dialog;
    dialog.SetFormats(8, 8);
    dialog.m_nProjectionMode = 0;
    ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(dialog.ListGetCount(IDC_MIF_COMMON_LIST), 3);
    // Nothing stored: the first entry.
    EXPECT_EQ(dialog.ListGetCurSel(IDC_MIF_COMMON_LIST), 0);
    // The clause takes what follows the name: from `Longitude / Latitude", 1, 104` it keeps 1, 104
    // and puts the usual projection name in front.
    EXPECT_EQ(dialog.GetCoordSysClause(), "CoordSys Earth Projection 1, 104\n");
    dialog.GetItem<QListWidget>(IDC_MIF_COMMON_LIST)->setCurrentRow(2);
    EXPECT_EQ(dialog.m_nCommonSelection, 2);
    // The name of this entry contains a comma, so cutting at the first comma would leave "Northern
    // Hemisphere" in the clause. The numbers start only after the closing quote.
    EXPECT_EQ(dialog.GetCoordSysClause(), "CoordSys Earth Projection 8, 104, \"m\", 15, 0, 0.9996, 500000, 0\n");
    // An empty line gives only the line break.
    dialog.GetItem<QListWidget>(IDC_MIF_COMMON_LIST)->setCurrentRow(1);
    EXPECT_EQ(dialog.GetCoordSysClause(), "\n");

    // Without the file the list is empty.
    ScratchFolder empty;
    // A missing file is not an error for the caller: the result is simply empty.
    EXPECT_TRUE(CSaveOutputDlg::ReadProjectionFile(empty.Path()).empty());
}

TEST(CSaveOutputDlg, ProjectionFileIsLookedForInTheProgramFolder)
{
    // Set explicitly, so that the result does not depend on what an earlier test left in the
    // shared folder setting.
    CSaveOutputDlg::SetProjectionFolder(std::string());
    // /proc/self/exe is the Linux link to the running program; canonical() follows it to the real
    // path, whose parent is the program folder.
    const std::string program = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(CSaveOutputDlg::GetProjectionFolder(), program);
    EXPECT_EQ(GetProgramFolder(), program);
}

// The page's title names the section and the prefix is put in front of each key, so several
// selectors can share one section of a parameter file, each with its own prefix.
TEST(CSaveOutputDlg, ParameterKeysInOrderAndRoundTrip)
{
    ScratchFolder folder;
    const std::string file = folder / "params.par";
    CPlainSettingsPage page("Spatial Distribution");
    CSaveOutputDlg saved;
    saved.SetFormats(30, 8);
    saved.SetFileName("/data/Case/Out.mif");
    saved.m_nDatum = 104;
    saved.m_nProjectionNumber = 8;
    saved.m_strProjectionName = "CoordSys Earth Projection";
    saved.m_strUnits = "m";
    saved.m_strOriginLon = "15";
    saved.m_strOriginLat = "0.5";
    saved.m_strScaleFactor = "0.9996";
    saved.m_strFalseEasting = "500000";
    saved.m_strFalseNorthing = "10";
    saved.m_nCommonSelection = 2;
    saved.m_nProjectionMode = 0;
    // No dialog is opened here, so no projection list has been read. In mode 0 the clause then has
    // to come from this stored text, and it is what the loaded selector must give back.
    saved.m_strCoordSys = "CoordSys Earth Projection 8, 104, \"m\", 15, 0, 0.9996, 500000, 0\n";
    ASSERT_TRUE(saved.SaveParameters(&page, "sde", file));
    // Flushed first because the check below reads the file through a separate CIniFile and must
    // find what SaveParameters wrote.
    FlushProfileCache(file);

    CIniFile ini;
    ASSERT_TRUE(ini.Load(file));
    EXPECT_EQ(ini.GetKeyNames("Spatial Distribution"),
              (std::vector<std::string>{"sdefiletype", "sdeselection", "sdemifdatumnum", "sdemifprojectionnum", "sdefilename",
                                        "sdemifprojectionname", "sdemifcommonproj", "sdemifheadernamesel", "sdemifunits",
                                        "sdemiforiginlon", "sdemiforiginlat", "sdemifscalefactor", "sdemiffalseeasting",
                                        "sdemiffalsenorthing", "sdemifcoordsys"}));
    // Both the code and the list position are saved. With mask 30 and no KML the list is 0, 2, 4,
    // 8, so code 8 goes with position 3.
    EXPECT_EQ(ini.GetString("Spatial Distribution", "sdefiletype", ""), "8");
    EXPECT_EQ(ini.GetString("Spatial Distribution", "sdeselection", ""), "3");

    CSaveOutputDlg loaded;
    // The mask is not among the saved keys, so the caller has to set it before loading. The choice
    // starts at 0 so that the 8 checked below can only come from the file.
    loaded.SetFormats(30, 0);
    ASSERT_TRUE(loaded.LoadParameters(&page, "sde", file));
    EXPECT_EQ(loaded.GetFormatCode(), 8);
    EXPECT_EQ(loaded.GetSelectionPosition(), 3);
    EXPECT_EQ(loaded.GetFileName(), "/data/Case/Out.mif");
    EXPECT_EQ(loaded.m_nDatum, 104);
    EXPECT_EQ(loaded.m_nProjectionNumber, 8);
    EXPECT_EQ(loaded.m_strUnits, "m");
    EXPECT_EQ(loaded.m_strOriginLon, "15");
    EXPECT_EQ(loaded.m_strOriginLat, "0.5");
    EXPECT_EQ(loaded.m_strScaleFactor, "0.9996");
    EXPECT_EQ(loaded.m_strFalseEasting, "500000");
    EXPECT_EQ(loaded.m_strFalseNorthing, "10");
    EXPECT_EQ(loaded.m_nCommonSelection, 2);
    EXPECT_EQ(loaded.m_nProjectionMode, 0);
    // The common projection's clause comes back with the file.
    EXPECT_EQ(loaded.GetCoordSysClause(), saved.GetCoordSysClause());

    // Missing keys keep the values; another prefix reads nothing.
    CSaveOutputDlg other;
    other.SetFormats(30, 2);
    other.SetFileName("keep.shp");
    // Loading succeeds even though no key has this prefix; a true result does not mean that
    // anything was read.
    ASSERT_TRUE(other.LoadParameters(&page, "msd", file));
    EXPECT_EQ(other.GetFormatCode(), 2);
    EXPECT_EQ(other.GetFileName(), "keep.shp");
    EXPECT_EQ(other.m_nDatum, 33);
}

// The prefix is used in two ways: it goes in front of the file name in the path, giving
// SDEEllipse.mif, and after the stem in the returned name, giving EllipseSDE, which has neither
// folder nor extension.
TEST(CSaveOutputDlg, CreateFileOutputOnlyForLayers)
{
    CSaveOutputDlg selector;
    selector.SetFormats(2047, 8);
    selector.EnableKml(true);
    selector.SetFileName("/data/Results/Ellipse.mif");
    selector.m_strUnits = "m";
    std::string outName;
    std::unique_ptr<CFileOutput> output = selector.CreateFileOutput("SDE", &outName);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->GetPath(), "/data/Results/SDEEllipse.mif");
    EXPECT_EQ(output->GetPrefix(), "SDE");
    EXPECT_EQ(output->GetCode(), 8);
    EXPECT_EQ(outName, "EllipseSDE");
    EXPECT_EQ(output->GetProjectionName(), "CoordSys Earth Projection");
    EXPECT_EQ(output->GetProjectionNumber(), 1);
    EXPECT_EQ(output->GetDatum(), 33);
    // The output carries the finished clause as well as its separate parts, so the units set above
    // show up here.
    EXPECT_EQ(output->GetCoordSys(), "CoordSys Earth Projection 1, 33, \"m\"\n");

    // The remaining layer codes, with an empty prefix and no place for the returned name: both are
    // accepted. Code 16 works only because KML was enabled above.
    for (int code : {2, 4, 16}) {
        selector.SetFormats(2047, code);
        EXPECT_TRUE(selector.CreateFileOutput("", nullptr)) << code;
    }
    // Text, tables, grids and distance files are not layers, so the result is null although all
    // these codes are offered and a file name is set.
    for (int code : {0, 1, 32, 64, 128, 256, 512, 1024}) {
        selector.SetFormats(2047, code);
        EXPECT_FALSE(selector.CreateFileOutput("SDE", &outName)) << code;
    }
    // A layer code withdrawn by the reference-grid restriction makes none.
    selector.SetFormats(2047, 2);
    selector.SetReferenceGrid(nullptr);
    EXPECT_FALSE(selector.CreateFileOutput("SDE"));
}

// This page offers the formats in a combo box and not in a list, and without SetFormats it already
// has the layer codes 2, 4 and 8.
TEST(COutputFilePage, OffersTextAndLayersWithProjectionForMif)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    COutputFilePage page(nullptr);
    EXPECT_EQ(page.GetTitle(), "Output File");
    EXPECT_EQ(page.GetListCodes(), (std::vector<int>{0, 2, 4, 8}));
    // Bit 128 is passed but does not appear in the list below: the page offers text and layers
    // only, even when asked for more.
    page.SetFormats(15 | 128);
    EXPECT_EQ(page.GetListCodes(), (std::vector<int>{0, 1, 2, 4, 8}));
    ASSERT_TRUE(page.Create(static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(page.ComboGetCount(IDC_OUTPUT_FORMATS), 5);
    EXPECT_EQ(page.ComboGetLBText(IDC_OUTPUT_FORMATS, 0), "<None>");
    EXPECT_FALSE(page.IsItemEnabled(IDC_OUTPUT_FILE));
    EXPECT_FALSE(page.IsItemEnabled(IDC_OUTPUT_BROWSE));
    EXPECT_FALSE(page.IsItemEnabled(IDC_MIF_PROJECTION_NAME));
    EXPECT_EQ(page.GetDlgItemText(IDC_MIF_PROJECTION_NAME), "Earth Projection");
    EXPECT_EQ(page.GetDlgItemText(IDC_MIF_DATUM), "33");

    page.ComboSetCurSel(IDC_OUTPUT_FORMATS, 4);
    // Selecting a combo entry from code sends no CBN_SELCHANGE under the Win32 rules, so the test
    // sends it to make the page take over the choice.
    page.NotifyCommand(IDC_OUTPUT_FORMATS, CBN_SELCHANGE);
    EXPECT_EQ(page.GetFormatCode(), 8);
    EXPECT_TRUE(page.IsItemEnabled(IDC_OUTPUT_FILE));
    EXPECT_TRUE(page.IsItemEnabled(IDC_MIF_DATUM));
    dialogs.QueueFileAnswer(true, "/out/Layer.mif");
    page.GetItem<QPushButton>(IDC_OUTPUT_BROWSE)->click();
    EXPECT_EQ(dialogs.Requests().back().file.filter, "MapInfo files (*.mif)|*.mif|All Files (*.*)|*.*||");
    // The browsed name is available at once; unlike the dialog, the page is not closed with OK
    // here.
    EXPECT_EQ(page.GetFileName(), "/out/Layer.mif");

    page.ComboSetCurSel(IDC_OUTPUT_FORMATS, 1);
    page.NotifyCommand(IDC_OUTPUT_FORMATS, CBN_SELCHANGE);
    EXPECT_EQ(page.GetFormatCode(), 1);
    EXPECT_FALSE(page.IsItemEnabled(IDC_MIF_DATUM));
}

TEST(CSaveOutputDlg, PictureOfTheDialog)
{
    CSaveOutputDlg dialog;
    dialog.SetFormats(2047, 8);
    dialog.EnableKml(true);
    dialog.SetCaption("Standard deviational ellipse");
    dialog.SetFileName("/data/Results/Ellipse.mif");
    dialog.m_strUnits = "m";
    dialog.m_strFalseEasting = "500000";
    ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
    dialog.ShowWindow(SW_SHOW);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/save-output.png";
    // Removes the picture of an earlier run, so that a failed save cannot pass by loading the old
    // file.
    std::filesystem::remove(path);
    ASSERT_TRUE(dialog.SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), 300);
}

TEST(CSaveOutputDlg, TheFormatClickedOrKeyedIsTheFormatTheRunGets)
{
    // Every entry of the list clicked with the mouse (and reached with the
    // arrow keys), then OK: the selector keeps the clicked format, and the
    // layer it makes for a run is of that format.
    ScratchFolder folder;
    CSaveOutputDlg probe;
    probe.SetFormats(30, 0);
    probe.EnableKml(true);
    const std::vector<int> codes = probe.GetListCodes();
    // The loops below use the index in this list as the row to click, so the test stops here if
    // the list is not the expected one.
    ASSERT_EQ(codes, (std::vector<int>{0, 2, 4, 8, 16}));
    for (const bool keyed : {false, true}) {
        // Row 0 is left out because code 0 makes no layer. Each pass builds a new dialog, so a
        // choice cannot carry over from the previous row.
        for (std::size_t row = 1; row < codes.size(); ++row) {
            SCOPED_TRACE(std::string(keyed ? "keyed to " : "clicked on ") + GetOutputFormatLabel(codes[row]));
            CSaveOutputDlg dialog;
            dialog.SetFormats(30, 0);
            dialog.EnableKml(true);
            ASSERT_TRUE(dialog.Create(IDD_SAVE_OUTPUT, static_cast<QWidget*>(nullptr)));
            // Real mouse and key events need a window that is shown and laid out, hence show() and
            // a few rounds of the event loop before any input.
            dialog.GetWidget()->show();
            Pump(5);
            auto* list = dialog.GetItem<QListWidget>(IDC_OUTPUT_FORMATS);
            if (keyed) {
                list->setFocus();
                // The dialog starts on row 0 because its choice is 0, so as many presses of Down
                // as the row number lead to the row.
                for (std::size_t i = 0; i < row; ++i)
                    QTest::keyClick(list, Qt::Key_Down);
            } else {
                ASSERT_TRUE(ClickListItem(list, static_cast<int>(row)));
            }
            EXPECT_EQ(dialog.ListGetCurSel(IDC_OUTPUT_FORMATS), static_cast<int>(row));
            EXPECT_EQ(dialog.GetFormatCode(), codes[row]);
            EXPECT_TRUE(dialog.IsItemEnabled(IDC_OUTPUT_FILE));
            EXPECT_EQ(dialog.IsItemEnabled(IDC_MIF_DEFINE), codes[row] == 8);
            auto* file = dialog.GetItem<QLineEdit>(IDC_OUTPUT_FILE);
            file->setFocus();
            QTest::keyClicks(file, QString::fromStdString(folder / "layer"));
            if (!keyed && codes[row] == 8)
                SaveScreenshot(dialog.GetWidget(), "save-output-mif-clicked");
            QTest::mouseClick(dialog.GetItem<QPushButton>(IDOK), Qt::LeftButton);
            // OK must have closed the dialog; the format is read again afterwards because closing
            // could still change it.
            EXPECT_FALSE(dialog.GetWidget()->isVisible());
            EXPECT_EQ(dialog.GetFormatCode(), codes[row]);
            EXPECT_EQ(dialog.GetEffectiveFormatCode(), codes[row]);
            std::unique_ptr<CFileOutput> output = dialog.CreateFileOutput("GM");
            ASSERT_TRUE(output);
            EXPECT_EQ(output->GetCode(), codes[row]);
        }
    }
}

// KML chosen while the data were longitude and latitude, and the data then
// made projected or directions: the run's selection keeps KML, so that the
// run refuses it with its reason and says so (its report names the file not
// written) instead of writing nothing without a word; the list offers KML no
// more. The selection a page reads without the run's data keeps it too: no
// page's run drops it.
TEST(CSaveOutputDlg, KmlChosenForDataNowProjectedReachesTheRunToBeRefused)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    for (const KmlRefusalCase& c : kKmlRefusals) {
        SCOPED_TRACE(c.reason);
        CSaveOutputDlg selector;
        selector.EnableKml(true);
        selector.SetFormats(31, 16);
        selector.SetFileName("/tmp/city.kml");
        CRunContext context;
        context.ofRun = true;
        context.coordinateType = c.coordinateType;
        // Asking for the run's selection also updates the selector: the coordinate type in the
        // context withdraws the permission for KML, as the checks below show, while the chosen
        // code and the file name pass through unchanged.
        const COutputSelection selection = selector.GetRunSelection(context);
        EXPECT_EQ(selection.code, 16);
        EXPECT_EQ(selection.fileName, "/tmp/city.kml");
        EXPECT_FALSE(selector.IsKmlAllowed());
        EXPECT_EQ(selector.GetSelectionPosition(), 0);
        EXPECT_EQ(selector.GetSelection().code, 16) << "without the run's data";
        EXPECT_TRUE(RefuseKmlForData(selection, &context));
        EXPECT_EQ(KmlRefusal("/tmp/city.kml", c.coordinateType),
            std::string("No KML file was written to /tmp/city.kml: ") + c.reason + ".");
        // The leading :: picks the free function that takes a selection, not the selector's method
        // of the same name. It makes no output for refused data.
        EXPECT_EQ(::CreateFileOutput(selection, "CH", &context), nullptr);

        // Only the coordinate type differs in this copy, so it alone decides between refusing and
        // writing. The same selector still returns 16 after the refusal above.
        CRunContext spherical = context;
        spherical.coordinateType = COORD_SPHERICAL;
        EXPECT_EQ(selector.GetRunSelection(spherical).code, 16);
        EXPECT_FALSE(RefuseKmlForData(selection, &spherical));
    }
    // A format held back by the grid restriction is none, as before.
    CSaveOutputDlg grid;
    // The contrast to KML: a code withheld for lack of a grid is reported as 0 in the selection,
    // whereas KML withheld because of the data stays 16.
    grid.SetFormats(382, 64);
    grid.SetReferenceGrid(nullptr);
    EXPECT_EQ(grid.GetSelection().code, 0);
}
