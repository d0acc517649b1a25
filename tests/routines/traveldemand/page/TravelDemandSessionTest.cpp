// A scripted session round trip of the travel-demand pages: the program loads
// a parameter file written by hand, the user looks at both pages (offscreen
// screenshots) and saves; both pages' sections come back as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QImage>

#include "data/formats/DbfFile.h"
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
                          "/tmp/zentrafel-demo/gravity", folder.Path());
    }
    std::filesystem::create_directories(folder / "network/results");
    std::string script = ReadText(root + "/examples/gravity_network.script");
    script = ReplaceAll(script, "examples/gravity_network.param", folder / "gravity_network.param");
    script = ReplaceAll(script, "examples/streets.shp", root + "/examples/streets.shp");
    script = ReplaceAll(script, "/tmp/zentrafel-demo/gravity", folder.Path());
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
