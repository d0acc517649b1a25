/*
 * Tests the measurement page and its network parameter dialog from input files to measured
 * results. The helpers write small line layers and dBase tables into a test folder. The tests then
 * set the dialog's members directly, build a network and check its counts, path lengths,
 * directions and error texts. Other tests drive the windows themselves: they press buttons by
 * sending the click notification, then look at which controls are enabled and which messages the
 * scripted dialogs recorded. Field numbers in the dialog count from 1, with 0 for none, while
 * columns in the tables and in the segment bindings count from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shell/MainDlg.h"
#include "app/setup/MeasurementPage.h"
#include "data/formats/DataFileInfo.h"
#include "data/DataPoint.h"
#include "data/formats/DbfFile.h"
#include "data/distance/Network.h"
#include "data/formats/ShapeFile.h"
#include "data/SpatialException.h"
#include "platform/HostServices.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/PageTest.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
class MeasurementPageTest : public ScriptedDialogsTest {
protected:
    // Requires that PAGE_MEASUREMENT is a CMeasurementPage: the pointer cast gives null for
    // another type, and the result is dereferenced at once.
    static CMeasurementPage& Page(CMainDlg& dlg) { return *dynamic_cast<CMeasurementPage*>(dlg.GetPage(PAGE_MEASUREMENT)); }
};

// A line layer: each record a list of (x, y) pairs, with a numeric "COST"
// and text "FNODE", "TNODE" attributes.
void WriteLines(const std::string& path, int shapeType, const std::vector<std::vector<double>>& lines,
                const std::vector<double>& costs)
{
    // The path comes without an extension: callers write "streets" and then open "streets.shp". A
    // failed ASSERT leaves only this helper, not the test that called it. The costs must hold at
    // least one entry per line.
    CShapeFile shp;
    ASSERT_TRUE(shp.CreateWithFields(path, shapeType,
                                     {{"COST", CDbfFile::FIELD_DECIMAL, 12, 3}, {"FNODE", CDbfFile::FIELD_TEXT, 6, 0}, {"TNODE", CDbfFile::FIELD_TEXT, 6, 0}}));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Coordinates lie flat as x, y, x, y, so ten numbers make five points. The returned record
        // number also addresses the attribute row, which keeps shape and attributes together.
        const int r = shp.WriteGeometry(static_cast<int>(lines[i].size() / 2), 0, nullptr, lines[i].data());
        ASSERT_GE(r, 0);
        shp.GetTable().WriteDouble(r, 0, costs[i]);
        shp.GetTable().WriteText(r, 1, "N" + std::to_string(i));
        shp.GetTable().WriteText(r, 2, "N" + std::to_string(i + 1));
    }
    shp.Close();
}

// A dBase table of numeric columns, one vector per row.
void WriteTable(const std::string& path, const std::vector<std::string>& names, const std::vector<std::vector<double>>& rows)
{
    // Unlike WriteLines, this takes the path with its .dbf extension.
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Create(path));
    for (const std::string& name : names)
        ASSERT_TRUE(dbf.AddField(name, CDbfFile::FIELD_DECIMAL, 12, 3));
    for (const auto& row : rows) {
        const int r = dbf.AppendRecord();
        // Values go to columns by position, so a row must not be longer than the list of names.
        for (std::size_t c = 0; c < row.size(); ++c)
            dbf.WriteDouble(r, static_cast<int>(c), row[c]);
    }
    dbf.Close();
}

// Returns the index of the file in the selector, which is the first number of the inner pair that
// Bind takes; the second is the column. The check is an EXPECT because gtest's ASSERT can only be
// used in functions that return void.
int AddFile(CNetworkParamDlg& net, const std::string& path)
{
    CDataFileInfo info;
    EXPECT_TRUE(info.DescribeDbf(path));
    return net.GetSelector().InsertFile(info);
}

// Every variable unbound, then the given ones bound.
void Bind(CNetworkParamDlg& net, const std::vector<std::pair<int, std::pair<int, int>>>& bindings)
{
    // Clearing first keeps a binding of an earlier build from leaking into the next. In the
    // segment test, for example, SEG_WEIGHT would otherwise stay bound in the builds that check
    // only the flags.
    for (int v = 0; v < SEG_VARIABLE_COUNT; ++v)
        net.GetSelector().SetVariable(v, -1, -1);
    for (const auto& b : bindings)
        net.GetSelector().SetVariable(b.first, b.second.first, b.second.second);
}

// Two five-point lines: (0,0)..(4,0) wiggling, then (4,0)..(4,3).
const std::vector<std::vector<double>> kFivePointLines = {
    {0, 0, 1, 0.5, 2, 0, 3, 0.5, 4, 0},
    {4, 0, 4.2, 1, 4, 1.5, 3.8, 2, 4, 3},
};
} // namespace

TEST_F(MeasurementPageTest, FivePointPolylinesGiveOneEdgeEachAndMainDialogMeasuresThroughTheNetwork)
{
    WriteLines(folder / "streets", SHAPE_POLYLINE, kFivePointLines, {1, 2});
    CMainDlg dlg;
    CMeasurementPage& page = Page(dlg);
    CNetworkParamDlg& net = page.GetNetworkDialog();
    net.m_nInputType = NetworkInput::Shapefile;
    net.m_strShapefile = folder / "streets.shp";
    net.m_nDistanceUnit = MeasureUnit::Metres;
    // The network dialog holds the layer and its options, but the coordinate system, data unit and
    // distance type are set on the main dialog.
    dlg.m_nCoordinateIndex = 1; // projected
    dlg.m_nDataUnit = DATA_METRES;
    dlg.m_nDistanceType = 2;

    dlg.BuildStreetNetwork();
    CNetworkPointSet* network = dlg.GetStreetNetwork();
    ASSERT_NE(network, nullptr);
    // Network distances as a run of the dialog measures them.
    auto NetworkDistanceFunc = [&dlg](double x1, double y1, double x2, double y2) {
        return ChooseDistanceFunc(COORD_PROJECTED, DISTANCE_NETWORK, dlg.MakeRunContext().network)(x1, y1, x2, y2);
    };
    EXPECT_EQ(network->GetEdgeCount(), 2);
    // Two edges have four ends, but both lines meet at (4,0), so three nodes remain.
    EXPECT_EQ(network->GetCount(), 3);
    ASSERT_EQ(network->GetShapeCount(), 2);
    EXPECT_EQ(network->GetShapePointCount(0), 5);
    // Two lines with four points each and two numbers per point give 2 * 4 * 2 = 16, although each
    // line has five points.
    EXPECT_EQ(network->GetShapePoints().size(), 16u); // four points of each line
    // Data and distance unit are both metres, so nothing is scaled.
    EXPECT_DOUBLE_EQ(network->GetUnitDivisor(), 1.0);
    EXPECT_DOUBLE_EQ(network->GetAccessFactor(), 1.0);
    // Edges run first point to last point: 4 along X, then 3 up.
    EXPECT_NEAR(NetworkDistanceFunc(0, 0, 4, 3), 7.0, 1e-9);
    EXPECT_NEAR(ChooseDistanceFunc(COORD_PROJECTED, DISTANCE_NETWORK, network->GetNetwork())(0, 0, 4, 3), 7.0, 1e-9);
    // An access leg of 1 from (0, -1).
    EXPECT_NEAR(NetworkDistanceFunc(0, -1, 4, 3), 8.0, 1e-9);

    // The weight column replaces the lengths.
    net.m_nWeightField = 1;
    dlg.BuildStreetNetwork();
    EXPECT_NEAR(NetworkDistanceFunc(0, 0, 4, 3), 3.0, 1e-9);

    // Both ways to the network, the getter and the run context, have to end up null, or a later
    // run could still be handed a network that was freed.
    dlg.FreeDataSets();
    EXPECT_EQ(dlg.GetStreetNetwork(), nullptr);
    EXPECT_EQ(dlg.MakeRunContext().network, nullptr);
}

// Bad layers are tried along two routes: Build throws an exception that carries the text, while
// LoadShapefileFields returns false and shows the text in a message.
TEST_F(MeasurementPageTest, ShapefileFailuresStopTheBuildWithTheirTexts)
{
    TestFolder dir;
    {
        CShapeFile points;
        ASSERT_TRUE(points.CreateWithFields(dir / "points", SHAPE_POINT, {{"ID", CDbfFile::FIELD_INTEGER, 4, 0}}));
        const double p[] = {1, 2};
        points.WriteGeometry(1, 0, nullptr, p);
        points.Close();
    }
    CNetworkParamDlg net;
    net.m_strShapefile = dir / "points.shp";
    // The try block with FAIL is used instead of EXPECT_THROW because the text of the exception
    // matters too: each kind of failure has its own.
    try {
        net.Build(DATA_METRES, false);
        FAIL() << "a point layer was taken";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kNotPolylineError);
    }
    net.m_strShapefile = dir / "missing.shp";
    try {
        net.Build(DATA_METRES, false);
        FAIL() << "a missing layer was taken";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kNotAShapefileError);
    }

    // The dialog refuses the point layer too, and forgets its name.
    net.m_strShapefile = dir / "points.shp";
    // A choice is set beforehand so that the reset to 0 can be seen: a field number means nothing
    // once the layer it counted in is gone.
    net.m_nWeightField = 1;
    EXPECT_FALSE(net.LoadShapefileFields(false));
    EXPECT_TRUE(net.m_strShapefile.empty());
    EXPECT_EQ(net.m_nWeightField, 0);
    // A count of one also shows that the two failed Build calls above put up no message of their
    // own.
    ASSERT_EQ(dialogs.Count("message"), 1);
    EXPECT_EQ(dialogs.Requests().back().text, kNotPolylineError);
    net.m_strShapefile = dir / "missing.shp";
    EXPECT_FALSE(net.LoadShapefileFields(false));
    EXPECT_EQ(dialogs.Requests().back().text, "Not a valid shape file!");

    // A polyline layer lists its fields and keeps valid choices.
    WriteLines(dir / "lines", SHAPE_POLYLINE, kFivePointLines, {1, 2});
    net.m_strShapefile = dir / "lines.shp";
    // Set again because the refused layer reset it to 0. It survives this time, since 1 lies
    // within the three fields of the layer.
    net.m_nWeightField = 1;
    EXPECT_TRUE(net.LoadShapefileFields(false));
    // The list holds only the layer's own fields; the "<None>" entry is added in the combo boxes.
    EXPECT_EQ(net.GetShapefileFields(), (std::vector<std::string>{"COST", "FNODE", "TNODE"}));
    EXPECT_EQ(net.m_nWeightField, 1);
}

TEST_F(MeasurementPageTest, NodeIdsAreRequiredOnlyWhenAskedAndStoredWhenChosen)
{
    WriteLines(folder / "lines", SHAPE_POLYLINE, kFivePointLines, {1, 2});
    CNetworkParamDlg net;
    net.m_strShapefile = folder / "lines.shp";
    net.m_nNetworkType = NetworkDirection::SingleDirection;
    try {
        // The second argument of Build asks for node ids. No node fields are chosen yet, so the
        // build has to stop.
        net.Build(DATA_METRES, true);
        FAIL();
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kNodeIdsMissingError);
    }
    // Counted from 1, fields 2 and 3 are FNODE and TNODE.
    net.m_nFromNodeField = 2;
    net.m_nToNodeField = 3;
    auto network = net.Build(DATA_METRES, true);
    ASSERT_EQ(network->GetLinkTable().size(), 2u);
    // Entry 1 is the second line, for which WriteLines stored N1 and N2.
    EXPECT_EQ(network->GetLinkTable()[1].fromId, "N1");
    EXPECT_EQ(network->GetLinkTable()[1].toId, "N2");
    // Single directional without flag columns: every edge from-to only.
    std::vector<int> nodes, links;
    EXPECT_TRUE(network->GetNetwork()->FindPath(0, 0, 4, 3, nodes, links));
    EXPECT_FALSE(network->GetNetwork()->FindPath(4, 3, 0, 0, nodes, links));
}

TEST_F(MeasurementPageTest, WeightFactorsFollowTheWeightKind)
{
    CNetworkParamDlg net;
    double s = 0, w = 0;
    // Distance in kilometres over data in metres.
    net.m_nWeightKind = NetworkWeight::Distance;
    net.m_nDistanceUnit = MeasureUnit::Kilometres;
    // Both results come back through the reference arguments: s takes the unit scale and w the
    // factor for the weight.
    net.ComputeFactors(DATA_METRES, s, w);
    // A kilometre holds 1000 data units of one metre, and the weight factor is the reciprocal, 1 /
    // 1000.
    EXPECT_DOUBLE_EQ(s, 1000.0);
    EXPECT_DOUBLE_EQ(w, 0.001);
    // Travel time: seconds give 60 times the weight per data unit of minutes.
    net.m_nWeightKind = NetworkWeight::TravelTime;
    net.m_nTimeUnit = TravelTimeUnit::Minutes;
    // The result for minutes is kept in its own variables as the base for the ratio with seconds.
    double sMinutes = 0, wMinutes = 0;
    net.ComputeFactors(DATA_FEET, sMinutes, wMinutes);
    net.m_nTimeUnit = TravelTimeUnit::Seconds;
    net.ComputeFactors(DATA_FEET, s, w);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_NEAR(w / wMinutes, 60.0, 1e-12);
    // A mile has 5280 feet and an hour 60 minutes, so this is the time for one foot at 25 miles an
    // hour: 60 / 132000, about 0.00045 minutes.
    EXPECT_NEAR(wMinutes, 60.0 / (25.0 * 5280.0), 1e-15);
    // Speed in km/h.
    net.m_nWeightKind = NetworkWeight::Speed;
    net.m_nSpeedUnit = SpeedUnit::KilometresPerHour;
    net.ComputeFactors(DATA_METRES, s, w);
    EXPECT_DOUBLE_EQ(s, 1000.0);
    // The 25 of the travel time case returns here without the factor 60, and the unit factor is
    // taken from DistanceUnitFactor because the data are now in metres.
    EXPECT_NEAR(w, 1.0 / (25.0 * DistanceUnitFactor(DATA_METRES, OUT_MILES)), 1e-15);
    // Cost per kilometre.
    net.m_nWeightKind = NetworkWeight::TravelCost;
    net.m_dCostPerUnit = 2.5;
    net.m_nCostUnit = MeasureUnit::Kilometres;
    net.ComputeFactors(DATA_METRES, s, w);
    EXPECT_DOUBLE_EQ(s, 1.0);
    // 2.5 per kilometre spread over 1000 metres is 0.0025 per metre. The scale stays 1, as for
    // travel time.
    EXPECT_DOUBLE_EQ(w, 0.0025);
}

TEST_F(MeasurementPageTest, SegmentFilesBuildTheNetworkWithWeightsAndFlags)
{
    // Three segments in a row: (0,0)-(1,0)-(2,0)-(2,5).
    WriteTable(folder / "segs.dbf", {"FX", "FY", "TX", "TY", "W"},
               {{0, 0, 1, 0, 10}, {1, 0, 2, 0, 20}, {2, 0, 2, 5, 30}});
    CNetworkParamDlg net;
    net.m_nInputType = NetworkInput::SegmentFiles;
    net.m_nCoordinateIndex = 1;
    net.m_nDataUnitIndex = DATA_METRES;
    net.m_nDistanceUnit = MeasureUnit::Metres;
    const int f = AddFile(net, folder / "segs.dbf");
    // Only the four coordinates are bound, so the edges are weighted by length alone and are open
    // both ways.
    Bind(net, {{SEG_FROM_X, {f, 0}}, {SEG_FROM_Y, {f, 1}}, {SEG_TO_X, {f, 2}}, {SEG_TO_Y, {f, 3}}});
    auto network = net.Build(DATA_METRES, false);
    EXPECT_EQ(network->GetEdgeCount(), 3);
    // Each segment starts where the one before it ends, so three segments share four nodes; the
    // lengths 1 + 1 + 5 give 7.
    EXPECT_EQ(network->GetCount(), 4);
    EXPECT_NEAR(network->GetNetwork()->Distance(0, 0, 2, 5, false), 7.0, 1e-9);

    // With the weight column.
    Bind(net, {{SEG_FROM_X, {f, 0}}, {SEG_FROM_Y, {f, 1}}, {SEG_TO_X, {f, 2}}, {SEG_TO_Y, {f, 3}}, {SEG_WEIGHT, {f, 4}}});
    network = net.Build(DATA_METRES, false);
    // The weights 10 + 20 + 30 give 60. The last argument is now true, where the length check
    // above passed false.
    EXPECT_NEAR(network->GetNetwork()->Distance(0, 0, 2, 5, true), 60.0, 1e-9);

    // From flags from one file, to flags from another of a different record
    // count: the to flags cannot be matched to the links.
    WriteTable(folder / "fromflags.dbf", {"FFLAG"}, {{0}, {0}, {0}});
    WriteTable(folder / "toflags.dbf", {"TFLAG"}, {{1}, {1}});
    const int ff = AddFile(net, folder / "fromflags.dbf");
    const int tf = AddFile(net, folder / "toflags.dbf");
    // Three from flags match the three segments, so the two to flags are the only thing that can
    // stop this build.
    Bind(net, {{SEG_FROM_X, {f, 0}}, {SEG_FROM_Y, {f, 1}}, {SEG_TO_X, {f, 2}}, {SEG_TO_Y, {f, 3}}, {SEG_FROM_FLAG, {ff, 0}}, {SEG_TO_FLAG, {tf, 0}}});
    try {
        net.Build(DATA_METRES, false);
        FAIL() << "two to flags for three from flags were dropped silently";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kFlagCountError);
    }
    std::vector<int> nodes, links;

    // To flags of the right count in the same file as the from flags: one way.
    WriteTable(folder / "flags.dbf", {"FFLAG", "TFLAG"}, {{0, 1}, {0, 1}, {0, 1}});
    const int both = AddFile(net, folder / "flags.dbf");
    // A from flag of 0 with a to flag of 1 on all three edges leaves the way from (0,0) to (2,5)
    // open and closes the way back.
    Bind(net, {{SEG_FROM_X, {f, 0}}, {SEG_FROM_Y, {f, 1}}, {SEG_TO_X, {f, 2}}, {SEG_TO_Y, {f, 3}}, {SEG_FROM_FLAG, {both, 0}}, {SEG_TO_FLAG, {both, 1}}});
    network = net.Build(DATA_METRES, false);
    EXPECT_TRUE(network->GetNetwork()->FindPath(0, 0, 2, 5, nodes, links));
    EXPECT_FALSE(network->GetNetwork()->FindPath(2, 5, 0, 0, nodes, links));

    // To flags alone, of the right count, are taken.
    Bind(net, {{SEG_FROM_X, {f, 0}}, {SEG_FROM_Y, {f, 1}}, {SEG_TO_X, {f, 2}}, {SEG_TO_Y, {f, 3}}, {SEG_TO_FLAG, {both, 1}}});
    network = net.Build(DATA_METRES, false);
    // Leaving the from flags unbound must not open the way back.
    EXPECT_FALSE(network->GetNetwork()->FindPath(2, 5, 0, 0, nodes, links));

    // Flags whose count differs from the segments stop the build.
    Bind(net, {{SEG_FROM_X, {f, 0}}, {SEG_FROM_Y, {f, 1}}, {SEG_TO_X, {f, 2}}, {SEG_TO_Y, {f, 3}}, {SEG_TO_FLAG, {tf, 0}}});
    try {
        net.Build(DATA_METRES, false);
        FAIL() << "two flags for three segments were taken";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kFlagCountError);
    }
    // Both flags come from the same two-row file, so their counts agree with each other. The build
    // has to compare them with the number of segments to notice the mismatch.
    Bind(net, {{SEG_FROM_X, {f, 0}}, {SEG_FROM_Y, {f, 1}}, {SEG_TO_X, {f, 2}}, {SEG_TO_Y, {f, 3}}, {SEG_FROM_FLAG, {tf, 0}}, {SEG_TO_FLAG, {tf, 0}}});
    EXPECT_THROW(net.Build(DATA_METRES, false), CSpatialException);
}

// Pokes are applied in sequence to one dialog, and the values left at the end show that the
// refused ones changed nothing.
TEST_F(MeasurementPageTest, DdePokesSetTheMainDialogsValues)
{
    CMainDlg dlg;
    CMeasurementPage& page = Page(dlg);
    struct Case {
        const char* item;
        const char* data;
        int result;
    };
    // A result of 0 means the poke was refused; otherwise it is the item's place in the help text:
    // 1 for the measurement type, 2 for the area, 3 for the length. Item names ignore case, as
    // "length" shows. A decimal comma, an unknown unit, a missing unit, an unknown item and empty
    // data are all refused.
    const Case cases[] = {
        {"Measurement Type", "Network", 0},
        {"Measurement Type", "indirect", 1},
        {"Area", "12.5|square feet", 2},
        {"Area", "12,5|square feet", 0},
        {"Area", "99|acres", 0},
        {"length", "3.25|Kilometers", 3},
        {"Length", "3.25", 0},
        {"Bound", "1|2|3|4", 0},
        {"Area", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.ApplyDdeItem(CDdePokeItem(c.item, c.data)), c.result) << c.item << " " << c.data;
    EXPECT_EQ(dlg.m_nDistanceType, 1);
    // The good area comes before the bad ones in the table, so finding 12.5 here proves that
    // "99|acres" did not overwrite it.
    EXPECT_DOUBLE_EQ(dlg.m_dStudyArea, 12.5);
    // The area unit is stored as the unit of its side: square feet become Feet.
    EXPECT_EQ(dlg.m_nAreaUnit, MeasureUnit::Feet);
    EXPECT_DOUBLE_EQ(dlg.m_dNetworkLength, 3.25);
    EXPECT_EQ(dlg.m_nLengthUnit, MeasureUnit::Kilometres);
    std::string help;
    page.GetDdeItemHelp(help);
    EXPECT_EQ(help, "    Measurement Type\n      <measurement type>\n    Area\n      <area of coverage>|<unit>\n    Length\n      <length of street network>|<unit>");
}

TEST_F(MeasurementPageTest, ParametersRoundTripAndControlsFollow)
{
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    CMeasurementPage& page = Page(dlg);
    dlg.m_dStudyArea = 42.5;
    dlg.m_nAreaUnit = MeasureUnit::Kilometres;
    dlg.m_dNetworkLength = 7.25;
    dlg.m_nLengthUnit = MeasureUnit::Metres;
    dlg.m_nDistanceType = 2;
    const std::string file = folder / "m.param";
    ASSERT_TRUE(page.SaveParameters(file));
    // Each member gets a value other than the saved one, so that a field the load skips would show
    // up below.
    dlg.m_dStudyArea = 0;
    dlg.m_nAreaUnit = MeasureUnit::Miles;
    dlg.m_dNetworkLength = 0;
    dlg.m_nLengthUnit = MeasureUnit::Miles;
    dlg.m_nDistanceType = 0;
    ASSERT_TRUE(page.LoadParameters(file));
    EXPECT_DOUBLE_EQ(dlg.m_dStudyArea, 42.5);
    EXPECT_EQ(dlg.m_nAreaUnit, MeasureUnit::Kilometres);
    EXPECT_DOUBLE_EQ(dlg.m_dNetworkLength, 7.25);
    EXPECT_EQ(dlg.m_nLengthUnit, MeasureUnit::Metres);
    EXPECT_EQ(dlg.m_nDistanceType, 2);
    // The control checks need a window, so they run only if the page has one.
    if (page.IsWindow()) {
        EXPECT_TRUE(page.IsItemEnabled(IDC_NETWORK_PARAMS));
        // Checking the button only changes its state; the click is then sent separately so that
        // the page's handler runs, takes over the choice and disables the network button.
        page.CheckRadioButton(IDC_DIRECT, IDC_NETWORK_DISTANCE, IDC_DIRECT);
        page.NotifyCommand(IDC_DIRECT, BN_CLICKED);
        EXPECT_FALSE(page.IsItemEnabled(IDC_NETWORK_PARAMS));
        EXPECT_EQ(dlg.m_nDistanceType, 0);
    }
    dlg.Cleanup();
}

TEST_F(MeasurementPageTest, ComputeWithNetworkDistanceBuildsUnderTheWaitWindowAndReportsFailures)
{
    // Declared before the scope and the dialog, so it is destroyed after both and stays valid
    // while they use it.
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    Page(dlg).GetNetworkDialog().m_strShapefile = folder / "none.shp";
    dlg.m_nDistanceType = 2;
    // Passing false copies the members into the controls, as in MFC, so that a later read of the
    // controls finds the network distance chosen.
    Page(dlg).UpdateData(false);
    dlg.OnCompute();
    ASSERT_GE(host.Count("wait"), 1);
    EXPECT_EQ(host.Events().front().text, "Computing shortest paths...");
    // Each wait has to be ended even though the build fails, or the wait window would stay up.
    EXPECT_EQ(host.Count("endwait"), host.Count("wait"));
    ASSERT_EQ(dialogs.Count("message"), 1);
    // A file that is no shapefile is the user's data, not a fault of the
    // program: its reason alone, without "Irrecoverable error".
    EXPECT_EQ(dialogs.Requests().back().text, kNotAShapefileError);
    // After a failure the user must be able to correct the input and compute again.
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
    EXPECT_EQ(dlg.GetStreetNetwork(), nullptr);
    // No network named at all: the user hears that none was given and where
    // to give it, not that a file is damaged.
    Page(dlg).GetNetworkDialog().m_strShapefile = "";
    Page(dlg).UpdateData(false);
    dlg.OnCompute();
    ASSERT_EQ(dialogs.Count("message"), 2);
    EXPECT_EQ(dialogs.Requests().back().text, kNoNetworkError);
    // The comparison with the constant would pass whatever the constant says, so this pins part of
    // its wording.
    EXPECT_NE(std::string(kNoNetworkError).find("No street network was given"), std::string::npos);
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_COMPUTE));
    dlg.Cleanup();
}

TEST_F(MeasurementPageTest, NetworkDialogEnablesTheControlsOfItsInputAndWeight)
{
    WriteLines(folder / "lines", SHAPE_POLYLINE, kFivePointLines, {1, 2});
    CNetworkParamDlg net;
    net.m_strShapefile = folder / "lines.shp";
    // The choices are set before Create, because filling the combo boxes from the layer is what
    // could lose them.
    net.m_nWeightField = 1;
    net.m_nWeightKind = NetworkWeight::TravelTime;
    ASSERT_TRUE(net.Create(IDD_NETWORK_PARAMS, static_cast<QWidget*>(nullptr)));
    // The remembered choice survives the refill from the shapefile.
    EXPECT_EQ(net.ComboGetCount(IDC_NET_WEIGHT_FIELD), 4);
    EXPECT_EQ(net.ComboGetCurSel(IDC_NET_WEIGHT_FIELD), 1);
    EXPECT_EQ(net.ComboGetLBText(IDC_NET_WEIGHT_FIELD, 0), "<None>");
    EXPECT_EQ(net.ComboGetLBText(IDC_NET_TIME_UNIT, 2), "Seconds");
    // Shapefile input on a bi-directional network.
    EXPECT_TRUE(net.IsItemEnabled(IDC_NET_SHAPEFILE));
    EXPECT_TRUE(net.IsItemEnabled(IDC_NET_FROM_FLAG_FIELD));
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_FROM_NODE_FIELD));
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_FILE_LIST));
    // Travel time: only the time unit.
    EXPECT_TRUE(net.IsItemEnabled(IDC_NET_TIME_UNIT));
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_DISTANCE_UNIT));
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_COST));

    net.CheckRadioButton(IDC_NET_BIDIRECTIONAL, IDC_NET_SINGLE_DIRECTION, IDC_NET_SINGLE_DIRECTION);
    net.NotifyCommand(IDC_NET_SINGLE_DIRECTION, BN_CLICKED);
    // The two kinds of direction columns trade places: a single directional network takes node
    // ids, a bi-directional one takes flags.
    EXPECT_TRUE(net.IsItemEnabled(IDC_NET_FROM_NODE_FIELD));
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_FROM_FLAG_FIELD));

    net.CheckRadioButton(IDC_NET_INPUT_SHAPE, IDC_NET_INPUT_OTHER, IDC_NET_INPUT_OTHER);
    net.NotifyCommand(IDC_NET_INPUT_OTHER, BN_CLICKED);
    EXPECT_EQ(net.m_nInputType, NetworkInput::SegmentFiles);
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_SHAPEFILE));
    // The node field combos belong to the shapefile, so they go off with it even though the
    // network is still single directional; the file boxes take over.
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_FROM_NODE_FIELD));
    EXPECT_TRUE(net.IsItemEnabled(IDC_NET_FILE_LIST));
    EXPECT_TRUE(net.IsItemEnabled(1267)); // FromNode ID file box, single directional
    EXPECT_FALSE(net.IsItemEnabled(1264)); // from one-way flag file box

    net.CheckRadioButton(IDC_NET_WEIGHT_DISTANCE, IDC_NET_WEIGHT_COST, IDC_NET_WEIGHT_COST);
    net.NotifyCommand(IDC_NET_WEIGHT_COST, BN_CLICKED);
    EXPECT_TRUE(net.IsItemEnabled(IDC_NET_COST));
    EXPECT_TRUE(net.IsItemEnabled(IDC_NET_COST_UNIT));
    EXPECT_FALSE(net.IsItemEnabled(IDC_NET_TIME_UNIT));

    // Browsing to a point layer is refused and clears the name.
    {
        CShapeFile points;
        ASSERT_TRUE(points.CreateWithFields(folder / "points", SHAPE_POINT, {{"ID", CDbfFile::FIELD_INTEGER, 4, 0}}));
        const double p[] = {1, 2};
        points.WriteGeometry(1, 0, nullptr, p);
        points.Close();
    }
    // The answer is queued before the click because the browse handler asks for a file while it
    // runs.
    dialogs.QueueFileAnswer(true, folder / "points.shp");
    net.NotifyCommand(IDC_NET_BROWSE, BN_CLICKED);
    EXPECT_EQ(net.GetDlgItemText(IDC_NET_SHAPEFILE), "");
    // Only "<None>" is left, so no field of the earlier layer can be chosen.
    EXPECT_EQ(net.ComboGetCount(IDC_NET_WEIGHT_FIELD), 1);
    ASSERT_EQ(dialogs.Count("message"), 1);
    net.DestroyWindow();
}

// The dialog fits a 768-pixel screen with its title bar (it was 985 pixels
// high); its three radio groups still exclude within themselves only.
TEST_F(MeasurementPageTest, NetworkDialogFitsASmallScreen)
{
    CNetworkParamDlg net;
    ASSERT_TRUE(net.Create(IDD_NETWORK_PARAMS, static_cast<QWidget*>(nullptr)));
    QWidget* window = net.GetWidget();
    // The size is adjusted to the content first, so the hints describe the finished layout. A
    // limit of 700 leaves 68 of the 768 pixels for the title bar and the rest of the screen.
    window->adjustSize();
    EXPECT_LE(window->sizeHint().height(), 700);
    EXPECT_LE(window->sizeHint().width(), 1000);
    // One button of each group is checked in turn. If the groups were not separate, checking the
    // last would clear the two before it.
    for (int id : {IDC_NET_SINGLE_DIRECTION, IDC_NET_INPUT_OTHER, IDC_NET_WEIGHT_COST})
        net.CheckDlgButton(id, BST_CHECKED);
    EXPECT_TRUE(net.IsDlgButtonChecked(IDC_NET_SINGLE_DIRECTION));
    EXPECT_TRUE(net.IsDlgButtonChecked(IDC_NET_INPUT_OTHER));
    EXPECT_TRUE(net.IsDlgButtonChecked(IDC_NET_WEIGHT_COST));
    // The other half of the rule: within each group, the partner of the checked button has to be
    // off.
    EXPECT_FALSE(net.IsDlgButtonChecked(IDC_NET_BIDIRECTIONAL));
    EXPECT_FALSE(net.IsDlgButtonChecked(IDC_NET_INPUT_SHAPE));
    EXPECT_FALSE(net.IsDlgButtonChecked(IDC_NET_WEIGHT_DISTANCE));
}
