// A scripted session round trip of the travel-demand pages: the program loads
// a parameter file written by hand, the user looks at both pages (offscreen
// screenshots) and saves; both pages' sections come back as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/StringTrim.h"
#include "tests/support/PageHelpers.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
// A section's lines "key=value\n" in file order.
std::string SectionText(const std::string& text, const std::string& name)
{
    std::string out;
    for (const auto& [key, value] : IniSectionKeys(text, name))
        out += key + "=" + value + "\n";
    return out;
}


std::string SelectorKeys(const std::string& prefix, int type, const std::string& file)
{
    return prefix + "filetype=" + std::to_string(type) + "\n" + prefix + "selection=" + (type ? "1" : "0") + "\n" +
           prefix + "mifdatumnum=33\n" + prefix + "mifprojectionnum=1\n" + prefix + "filename=" + file + "\n" + prefix +
           "mifprojectionname=CoordSys Earth Projection\n" + prefix + "mifcommonproj=1\n" + prefix +
           "mifheadernamesel=-1\n" + prefix + "mifunits=\n" + prefix + "miforiginlon=\n" + prefix + "miforiginlat=\n" +
           prefix + "mifscalefactor=\n" + prefix + "miffalseeasting=\n" + prefix + "miffalsenorthing=\n" + prefix +
           "mifcoordsys=\n";
}
// A coefficients table as an earlier run left it (64 values of A); its bytes.
std::string EarlierCoefficients(const std::string& path)
{
    CDbfFile old;
    EXPECT_TRUE(old.Create(path));
    EXPECT_TRUE(old.AddField("A", CDbfFile::FIELD_DECIMAL, 15, 6));
    for (int r = 0; r < 64; ++r)
        old.WriteDouble(r, 0, 0.5 + r);
    old.Close();
    return ReadText(path);
}
} // namespace

TEST(TravelDemandSession, BothPagesRoundTripThroughLoadAndSave)
{
    TestFolder folder;
    const std::string zones = folder / "zones.dbf";
    MakeIntegerTable(zones, {"X", "Y", "CRIMES", "POP", "INCOME"});
    std::string primary = "[Primary File]\nfilecount=1\nfilename0=" + zones + "\nfiletype0=1\nfilecols0=5\nfilehdrs0=0\nfilesep0=,\nfiletab0=\n";
    for (int v = 0; v < 7; ++v)
        primary += "var" + std::to_string(v) + "file=" + (v < 2 ? "0" : "-1") + "\nvar" + std::to_string(v) +
                   "col=" + (v < 2 ? std::to_string(v + 1) : "-1") + "\n";
    primary += "coordtype=1\ndataunit=1\ntimeunit=1\n";
    const std::string project = "CTDprojectdirname=" + (folder / "model") + "\n";
    const std::string calibrate = SelectorKeys("CTDsaveestimateparamout_", 128, folder / "coeff.dbf") +
                                  SelectorKeys("CTDsaveoutputout_", 0, "") +
                                  "CTDcalimodel=1\nCTDfileindex=0\nCTDfilenum=1\nCTDmodeltype=1\nCTDfilter=0,-1\n"
                                  "CTDdependvarlist=CRIMES\nCTDdispersiondiag=1\nCTDindependvarnum=2\n"
                                  "CTDindependvarname0=INCOME\nCTDindependvarname1=POP\nCTDlinkfunc=0\n"
                                  "CTDdispersionestimate=0\nCTDestimationmethod=1\nCTDautoestimate=1\n"
                                  "CTDtestprocedure=0\nCTDpvalue=0.01\nCTDcalcintercept=1\nCTDexpandedoutput=1\n"
                                  "CTDcalcExposure=1\nCTDvvar=3\nCTDiternum=30000\nCTDburnin=3000\nCTDblocksize=400\n"
                                  "CTDblockthreshold=6000\nCTDsamplenum=10\n";
    {
        std::ofstream out(folder / "model.param", std::ios::binary);
        out << primary << "\n[Project directory]\n" << project << "\n[Calibrate model]\n" << calibrate;
    }
    const std::string script = "load " + (folder / "model.param") + "\n"
                               "select Calibrate model\n"
                               "screenshot " + (folder / "calibrate.png") + "\n"
                               "select Project directory\n"
                               "screenshot " + (folder / "project.png") + "\n"
                               "save " + (folder / "saved.param") + "\n"
                               "quit\n";
    const RunResult run = RunProgram(folder, script, 120);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string saved = ReadText(folder / "saved.param");
    EXPECT_EQ(SectionText(saved, "Project directory"), project);
    EXPECT_EQ(SectionText(saved, "Calibrate model"), calibrate);
    for (const char* picture : {"calibrate.png", "project.png"}) {
        QImage image(QString::fromStdString(folder / picture));
        EXPECT_FALSE(image.isNull()) << picture;
        EXPECT_GT(image.width(), 400) << picture;
    }
}

// examples/gravity_network.script: the Network Parameters dialog of the
// Measurement page builds examples/streets.shp (one-way flags, lengths in
// feet), and the doubly constrained gravity model is calibrated with
// zone-to-zone distances along it. The coefficients against scipy's dijkstra
// on the same streets (tools/verify/gravity_reference.py network); with
// straight-line distances the first zone's A would be 0.00792.
TEST(TravelDemandSession, TheGravityModelCalibratedWithDistancesAlongTheExampleStreets)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    {
        std::ofstream out(folder / "gravity_network.param", std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/gravity_network.param"), "examples/", root + "/examples/"),
                          "output/demo/gravity", folder.Path());
    }
    std::filesystem::create_directories(folder / "network/results");
    std::string script = ReadText(root + "/examples/gravity_network.script");
    script = ReplaceAll(script, "examples/gravity_network.param", folder / "gravity_network.param");
    script = ReplaceAll(script, "examples/streets.shp", root + "/examples/streets.shp");
    script = ReplaceAll(script, "output/demo/gravity", folder.Path());
    const RunResult run = RunProgram(folder, script, 120);
    ASSERT_EQ(run.status, 0) << run.errors;
    CDbfFile coefficients;
    ASSERT_TRUE(coefficients.Open(folder / "network/coeff.dbf", true));
    ASSERT_EQ(coefficients.GetRecordCount(), 64);
    const struct {
        int zone;
        double a, b;
    } expected[] = {{0, 0.0108990676675, 1.45954651587},
                    {9, 0.00788741842785, 1.07257037851},
                    {27, 0.00632448181278, 0.823829975113},
                    {36, 0.00654141994974, 0.820965272918},
                    {63, 0.0119124450617, 1.34719316241}};
    for (const auto& e : expected) {
        EXPECT_NEAR(coefficients.ReadDouble(e.zone, 0), e.a, 1e-6) << e.zone;
        EXPECT_NEAR(coefficients.ReadDouble(e.zone, 1), e.b, 1e-6) << e.zone;
    }
    coefficients.Close();
    EXPECT_NE(ReadText(folder / "network/results/CaliOD.txt").find("Number of iterations:.............3"), std::string::npos);
}

// The same session over street networks that cannot be computed with: no
// line at all, coordinates too large (x 1e290), a one-way flag of 1e99. Each
// is refused at Compute, naming the layer or its table and what is wrong,
// before any routine runs: the coefficients table of an earlier run stays
// byte for byte as it was.
TEST(TravelDemandSession, StreetNetworksThatCannotBeComputedWithAreRefusedBeforeAnyOutput)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> lines; // (x, y) pairs
        const char* toFlag;
        const char* file; // the file named: ".shp" or ".dbf"
        std::string reason;
    };
    const std::vector<std::vector<double>> streets
        = {{2136875, 606875, 2140625, 606875}, {2140625, 606875, 2140625, 610625}};
    const Case cases[] = {
        {"no line", {}, "0", ".shp", "Network distance requires a street network: the network has no nodes."},
        {"coordinates of 1e290", {{2e290, 1, 3e290, 1}, {3e290, 1, 3e290, 2}}, "0", ".shp",
            "The coordinates are too large for this computation (overflow)."},
        {"a one-way flag of 1e99", streets, "1e99", ".dbf", "the one-way flag TOFLAG of record 1 is 1e+99, not 0 or 1"},
    };
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        {
            std::ofstream out(folder / "gravity_network.param", std::ios::binary);
            out << ReplaceAll(
                ReplaceAll(ReadText(root + "/examples/gravity_network.param"), "examples/", root + "/examples/"),
                "output/demo/gravity", folder.Path());
        }
        {
            CShapeFile layer;
            ASSERT_TRUE(layer.CreateWithFields(folder / "net.shp", SHAPE_POLYLINE,
                {{"FNODE", CDbfFile::FIELD_TEXT, 10, 0}, {"TNODE", CDbfFile::FIELD_TEXT, 10, 0},
                    {"FROMFLAG", CDbfFile::FIELD_TEXT, 6, 0}, {"TOFLAG", CDbfFile::FIELD_TEXT, 6, 0}}));
            for (const std::vector<double>& line : c.lines) {
                const int r = layer.WriteGeometry(static_cast<int>(line.size() / 2), 0, nullptr, line.data());
                ASSERT_GE(r, 0);
                layer.GetTable().WriteText(r, 2, "0");
                layer.GetTable().WriteText(r, 3, c.toFlag);
            }
            layer.Close();
        }
        std::filesystem::create_directories(folder / "network");
        const std::string before = EarlierCoefficients(folder / "network/coeff.dbf");
        const std::string script = "load " + (folder / "gravity_network.param")
            + "\nselect Measurement Parameters\nclick Measurement Parameters 1348\nfile " + (folder / "net.shp")
            + "\nclick Network Parameters 1358\nset Network Parameters 1256 3\n"
              "set Network Parameters 1257 4\nset Network Parameters 1437 2\n"
              "click Network Parameters 1\nselect Origin-destination model\ncompute\nwait 300\nquit\n";
        const RunResult run = RunProgram(folder, script, 120);
        ASSERT_EQ(run.status, 4) << run.errors;
        const std::string said = "message box \"'" + (folder / "net") + c.file + "': " + c.reason + "\"";
        EXPECT_NE((run.errors + run.output).find(said), std::string::npos) << run.errors << run.output;
        EXPECT_EQ(ReadText(folder / "network/coeff.dbf"), before);
    }
}

// The example zones with one trip total "nan" (record 11, as another
// program may write it), calibrated with straight-line distances: refused
// naming the table, the field and the record, and the coefficients table of
// an earlier run stays byte for byte as it was (it used to be overwritten
// with blanks after 45 rows of "nan" reported as a success).
TEST(TravelDemandSession, AZoneTripTotalThatIsNotANumberRefusesTheCalibration)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    std::filesystem::copy_file(root + "/examples/gravity_zones.dbf", folder / "zones.dbf");
    {
        // PREDICTED (N 8.1) of record 11: after the deletion flag, X and Y
        // (12 each) and ID (8).
        std::fstream raw(folder / "zones.dbf", std::ios::in | std::ios::out | std::ios::binary);
        unsigned char header[12];
        raw.read(reinterpret_cast<char*>(header), sizeof header);
        const int headerLength = header[8] | header[9] << 8, recordLength = header[10] | header[11] << 8;
        raw.seekp(headerLength + 10 * recordLength + 1 + 12 + 12 + 8);
        raw.write("     nan", 8);
    }
    {
        std::string param = ReadText(root + "/examples/gravity_network.param");
        param = ReplaceAll(param, "examples/gravity_zones.dbf", folder / "zones.dbf");
        param = ReplaceAll(param, "output/demo/gravity", folder.Path());
        param = ReplaceAll(param, "measuretype=2", "measuretype=0");
        std::ofstream(folder / "gravity.param", std::ios::binary) << param;
    }
    std::filesystem::create_directories(folder / "network/results");
    const std::string before = EarlierCoefficients(folder / "network/coeff.dbf");
    const RunResult run = RunProgram(folder,
        "load " + (folder / "gravity.param") + "\nselect Origin-destination model\ncompute\nwait 300\nsave-results "
            + (folder / "network/results") + "\nquit\n",
        120);
    ASSERT_EQ(run.status, 4) << run.errors;
    EXPECT_EQ(ReadText(folder / "network/coeff.dbf"), before);
    const std::string report = ReadText(folder / "network/results/CaliOD.txt");
    EXPECT_NE(
        report.find("    Error! '" + (folder / "zones.dbf") + "': PREDICTED of record 11 is nan, not a finite number."),
        std::string::npos)
        << report;
    EXPECT_EQ(report.find("nan\n"), std::string::npos) << report;
}

// examples/mode_split.script: the example predicted trips split over Walk
// (default impedance) and Drive, whose network (examples/streets.shp, one-way
// flags) is set in the mode's own Network Parameters dialog opened by its
// button. The tables, layers and report against
// tools/verify/mode_split_reference.py example.
TEST(TravelDemandSession, TheExampleTripsSplitOverWalkAndDriveAlongTheExampleStreets)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    {
        std::ofstream out(folder / "mode_split.param", std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/mode_split.param"), "examples/", root + "/examples/"),
                          "output/demo/modesplit", folder.Path());
    }
    std::filesystem::create_directories(folder / "results");
    std::string script = ReadText(root + "/examples/mode_split.script");
    script = ReplaceAll(script, "examples/mode_split.param", folder / "mode_split.param");
    script = ReplaceAll(script, "examples/streets.shp", root + "/examples/streets.shp");
    script = ReplaceAll(script, "output/demo/modesplit", folder.Path());
    const RunResult run = RunProgram(folder, script, 120);
    ASSERT_EQ(run.status, 0) << run.errors;
    CDbfFile walk, drive;
    ASSERT_TRUE(walk.Open(folder / "TMode1result.dbf", true));
    ASSERT_TRUE(drive.Open(folder / "TMode3result.dbf", true));
    EXPECT_FALSE(std::filesystem::exists(folder / "TMode2result.dbf"));
    ASSERT_EQ(walk.GetRecordCount(), 4096);
    ASSERT_EQ(drive.GetRecordCount(), 4096);
    double walkTotal = 0, driveTotal = 0;
    for (int p = 0; p < 4096; ++p) {
        walkTotal += walk.ReadDouble(p, 6);
        driveTotal += drive.ReadDouble(p, 6);
    }
    EXPECT_NEAR(walkTotal, 99.238996796293009, 1e-3);
    EXPECT_NEAR(driveTotal, 50.761004203706996, 1e-3);
    const struct {
        int pair;
        const char* origin;
        const char* dest;
        double walk, drive;
    } pairs[] = {{1, "Z01", "Z02", 0.162941, 0},
                 {3, "Z01", "Z04", 3.273158601238946e-07, 0.013074672684139876},
                 {11, "Z01", "Z12", 1.8316373749882867e-07, 0.011923816836262504},
                 {4092, "Z64", "Z61", 1.0981543640954902e-06, 0.040463901845635905}};
    for (const auto& p : pairs) {
        EXPECT_EQ(TrimWhitespace(walk.ReadText(p.pair, 0)), p.origin);
        EXPECT_EQ(TrimWhitespace(drive.ReadText(p.pair, 1)), p.dest);
        EXPECT_NEAR(walk.ReadDouble(p.pair, 6), p.walk, 5e-7) << p.pair;
        EXPECT_NEAR(drive.ReadDouble(p.pair, 6), p.drive, 5e-7) << p.pair;
    }
    // The 50 largest pairs of each mode as lines (Drive's first: Z50 to Z36),
    // every zone's own pair as a point.
    for (const char* layer : {"TripMode1trips.shp", "TripMode3trips.shp"}) {
        CShapeFile lines;
        ASSERT_TRUE(lines.Open(folder / layer, true)) << layer;
        EXPECT_EQ(lines.GetRecordCount(), 50) << layer;
    }
    for (const char* layer : {"TripMode1Pointstrips.shp", "TripMode3Pointstrips.shp"}) {
        CShapeFile points;
        ASSERT_TRUE(points.Open(folder / layer, true)) << layer;
        EXPECT_EQ(points.GetRecordCount(), 64) << layer;
    }
    CShapeFile lines;
    ASSERT_TRUE(lines.Open(folder / "TripMode3trips.shp", true));
    int count = 0, parts = 0;
    std::unique_ptr<int[]> starts;
    std::unique_ptr<double[]> xy = lines.ReadShape(0, count, parts, starts);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(TrimWhitespace(drive.ReadText(3171, 0)), "Z50");
    EXPECT_EQ(TrimWhitespace(drive.ReadText(3171, 1)), "Z36");
    EXPECT_DOUBLE_EQ(xy[0], drive.ReadDouble(3171, 2));
    EXPECT_DOUBLE_EQ(xy[3], drive.ReadDouble(3171, 5));
    // The report: both modes' columns and the first pairs.
    const std::string report = ReadText(folder / "results/ModeSplit.txt");
    EXPECT_NE(report.find("Mode split:"), std::string::npos);
    EXPECT_NE(report.find("    Displaying 45 points(s) starting from 1"), std::string::npos);
    EXPECT_NE(report.find("    Origin    Dest      Mode1        Mode3        "), std::string::npos);
    EXPECT_NE(report.find("    ID        ID        Walk         Drive     "), std::string::npos);
    EXPECT_NE(report.find("     Z01       Z04      0.00000      0.01307"), std::string::npos);
}

namespace {
// The 100-byte header of an empty polyline shapefile (.shp or .shx): file
// code 9994, length 50 words, version 1000, shape type 3, no bounds.
std::string EmptyPolylineHeader()
{
    std::string header(100, '\0');
    header[2] = '\x27';
    header[3] = '\x0a';
    header[27] = '\x32';
    header[28] = '\xe8';
    header[29] = '\x03';
    header[32] = '\x03';
    return header;
}
} // namespace

// The origin-destination calibration over a street network without records
// fails ("the network has no nodes", said at Compute, naming the layer): the
// coefficients table an earlier run saved stays byte for byte as it was (it
// is not replaced by one of A = B = 1), and no temporary file is left beside
// it.
TEST(TravelDemandSession, ACalibrationThatFailsLeavesTheEarlierCoefficientsTable)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    for (const char* extension : {".shp", ".shx"})
        std::ofstream(folder / (std::string("net") + extension), std::ios::binary) << EmptyPolylineHeader();
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(folder / "net.dbf"));
        ASSERT_TRUE(table.AddField("FNODE", CDbfFile::FIELD_TEXT, 10, 0));
        ASSERT_TRUE(table.AddField("TNODE", CDbfFile::FIELD_TEXT, 10, 0));
        ASSERT_TRUE(table.AddField("FROMONEWAY", CDbfFile::FIELD_INTEGER, 2, 0));
        ASSERT_TRUE(table.AddField("TOONEWAY", CDbfFile::FIELD_INTEGER, 2, 0));
        ASSERT_TRUE(table.AddField("SPEED", CDbfFile::FIELD_INTEGER, 4, 0));
        table.Close();
    }
    std::filesystem::create_directories(folder / "out");
    const std::string earlier = folder / "out/coeff.dbf";
    const std::string earlierBytes = "an earlier run's coefficients";
    std::ofstream(earlier, std::ios::binary) << earlierBytes;
    std::string primary = "[Primary File]\nfilecount=1\nfilename0=" + root
        + "/examples/gravity_zones.dbf\nfiletype0=1\nfilecols0=4\nfilehdrs0=0\nfilesep0=,\nfiletab0=\n";
    for (int v = 0; v < 7; ++v)
        primary += "var" + std::to_string(v) + "file=" + (v < 2 ? "0" : "-1") + "\nvar" + std::to_string(v)
            + "col=" + (v < 2 ? std::to_string(v) : "-1") + "\n";
    primary += "coordtype=1\ndataunit=1\ntimeunit=1\n";
    std::ofstream(folder / "case.param", std::ios::binary)
        << primary
        << "\n[Setup origin-destination model]\nSETODJtcParam1=1.000000\nSETODJtcParam2=-0.500000\n"
           "SETODusejtcfunc=1\nSETODJtcProbFunction=0\nSETODpredictoriginfile=0\nSETODpredictdestinfile=0\n"
           "SETODfilenum=1\nSETODoriginid=2\nSETODdestinid=2\nSETODoriginvar=3\nSETODdestinvar=3\n"
           "SETODoriginexp=1.000000\nSETODdestexp=1.000000\nSETODminitripnum=0.050000\n"
           "SETODexterzoneimped=25.000000\nSETODintrazoneimped=0.250000\nSETODexterzoneimpedunit=0\n"
           "SETODintrazoneimpedunit=0\nSETODconstraintype=2\nSETODdistanceunit=0\n\n"
           "[Origin-destination model]\nAODsaveimpedparamout_filetype=128\nAODsaveimpedparamout_selection=1\n"
           "AODsaveimpedparamout_filename="
        << earlier
        << "\nAODcaliod=1\nAODapplyod=0\nAODmeancenter=0\nAODlinknum=100.000000\nAODexterx=0.000000\n"
           "AODextery=0.000000\nAODimpedfilename=\n\n[Measurement Parameters]\nmeasuretype=2\n";
    const std::string script = "load " + (folder / "case.param")
        + "\nselect Measurement Parameters\nclick Measurement Parameters 1348\nfile " + (folder / "net.shp")
        + "\nclick Network Parameters 1358\nset Network Parameters 1256 3\n"
          "set Network Parameters 1257 4\nset Network Parameters 1437 2\n"
          "click Network Parameters 1\nselect Origin-destination model\ncompute\nwait 300\nquit\n";
    // The empty network is refused when Compute builds it, before any
    // routine starts: the refusal is the Compute message, and no results
    // window opens.
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 4) << run.errors;
    const std::string said = "message box \"'" + (folder / "net.shp")
        + "': Network distance requires a street network: the network has no nodes.\"";
    EXPECT_NE((run.errors + run.output).find(said), std::string::npos) << run.errors << run.output;
    EXPECT_EQ(ReadText(earlier), earlierBytes);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> {"coeff.dbf"});
}
