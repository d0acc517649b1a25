// The diagnostics report, display and text file, in the three variants
// over 31 offenders: the window of 30 from the slider, the requested range
// of the file, and the texts kept as they are. The golden files hold the
// exact text (the numbers are checked against the reference elsewhere);
// ZENTRAFEL_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/StringUtil.h"
#include "platform/Executor.h"
#include "routines/interpolation/BayesJtcReport.h"
#include "routines/common/DecayFunction.h"
#include "tests/routines/interpolation/BayesJtcFixture.h"
#include "tests/support/TestFolder.h"

namespace {
// 31 offenders "1" .. "31" (in byte order "1", "10", "11", ...), two or
// three incidents each, residences inside and outside the grid.
struct Big {
    TestFolder folder;
    CBayesGrid grid;
    CBayesOffenders offenders;
    CBayesTripTable trips;
    CBayesPoints filter1, filter2;
    CDecayNegExponential decay{1.0, 0.01};

    Big()
    {
        grid = CBayesGrid::From(*MakeBayesGrid());
        EXPECT_TRUE(WriteBayesTrips(folder / "trips.dbf"));
        EXPECT_TRUE(WriteBayesFilter(folder / "f1.dbf", BayesFilter1()));
        EXPECT_TRUE(WriteBayesFilter(folder / "f2.dbf", BayesFilter2()));
        std::string message;
        EXPECT_TRUE(ReadBayesTrips(folder / "trips.dbf",
                                   CBayesTripColumns{"ORIG_ID", "ORIG_X", "ORIG_Y", "DEST_X", "DEST_Y", "TRIPS"}, trips,
                                   message));
        EXPECT_TRUE(ReadBayesFilter(0, folder / "f1.dbf", "X", "Y", "INTENSITY", filter1, message));
        EXPECT_TRUE(ReadBayesFilter(1, folder / "f2.dbf", "X", "Y", "INTENSITY", filter2, message));
        std::vector<double> x, y, ox, oy;
        std::vector<std::string> ids;
        for (int k = 1; k <= 31; ++k)
            for (int i = 0; i < 2 + k % 2; ++i) {
                x.push_back(40.0 + (k * 37 + i * 71) % 430);
                y.push_back(30.0 + (k * 53 + i * 29) % 450);
                ox.push_back(10.0 + (k * 97) % 560);
                oy.push_back(20.0 + (k * 61) % 520);
                ids.push_back(std::to_string(k));
            }
        offenders = GroupBayesOffenders(x, y, ox, oy, ids);
    }

    CDiagnosticsResult Run(int filters)
    {
        CDiagnosticsInput in;
        in.grid = &grid;
        in.function = &decay;
        in.offenders = &offenders;
        in.trips = &trips;
        in.distance = grid.distance;
        // Distances in feet from metres.
        in.outputFactor = 0.3048;
        if (filters >= 1)
            in.filter[0] = &filter1;
        if (filters == 2)
            in.filter[1] = &filter2;
        CExecutor executor;
        return ComputeBayesDiagnostics(in, executor);
    }
};

CBayesReportHeader Header()
{
    CBayesReportHeader h;
    h.functionName = "Distance decay (negative exponential)";
    h.cells = 25;
    h.measurementType = "Direct";
    h.outputUnit = "ft";
    h.offenders = 31;
    return h;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void CompareGolden(const std::string& name, const std::string& text)
{
    const std::string path = std::string(ZENTRAFEL_TEST_DATA) + "/golden/" + name;
    if (std::getenv("ZENTRAFEL_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << name;
}
} // namespace

TEST(BayesJtcReport, DisplayAndFileOfTheThreeVariantsMatchTheirGoldenFiles)
{
    Big big;
    ASSERT_EQ(big.offenders.Count(), 31);
    EXPECT_EQ(big.offenders.ids[1], "10"); // byte order
    const char* names[3] = {"none", "f1", "f1f2"};
    for (int filters = 0; filters <= 2; ++filters) {
        const CDiagnosticsResult r = big.Run(filters);
        // Slider at 1: offenders 1 to 30; at 31: offender 31 alone.
        std::vector<std::string> first, last;
        BayesDisplayBody(r, big.offenders.ids, 0, 30, first);
        BayesDisplayBody(r, big.offenders.ids, 30, 31, last);
        CompareGolden(std::string("bayjtc_display_") + names[filters] + "_1.txt", Join(first));
        CompareGolden(std::string("bayjtc_display_") + names[filters] + "_31.txt", Join(last));
        EXPECT_NE(std::find(first.begin(), first.end(), "    Displaying 30 points(s) starting from 1"), first.end());
        EXPECT_NE(std::find(last.begin(), last.end(), "    Displaying 1 points(s) starting from 31"), last.end());
        // The file of offenders 5 to 7.
        const std::string file = BayesFileReport(Header(), r, big.offenders.ids, 4, 7);
        CompareGolden(std::string("bayjtc_file_") + names[filters] + "_5_7.txt", file);
        EXPECT_NE(file.find("    Displaying 3 points(s) starting from 5\n"), std::string::npos);
    }
}

TEST(BayesJtcReport, TheTextsKeptAsTheyAre)
{
    Big big;
    const CDiagnosticsResult none = big.Run(0), f1 = big.Run(1), f1f2 = big.Run(2);
    const std::string fileNone = BayesFileReport(Header(), none, big.offenders.ids, 4, 7);
    const std::string fileF1 = BayesFileReport(Header(), f1, big.offenders.ids, 4, 7);
    const std::string fileF1F2 = BayesFileReport(Header(), f1f2, big.offenders.ids, 4, 7);
    // The header of the F1*F2 distance table breaks before its last bracket.
    EXPECT_NE(fileF1F2.find("Distance(Bayes Risk*F1*F2\n) ---------"), std::string::npos);
    // The rows of the unfiltered distance table end with a line break and a blank.
    EXPECT_NE(fileNone.find("\n  00006     "), std::string::npos);
    EXPECT_NE(fileNone.find("\n \n Mean distance"), std::string::npos);
    // The dot leaders broken by blanks.
    std::vector<std::string> lines;
    BayesDisplayBody(f1, big.offenders.ids, 0, 30, lines);
    EXPECT_EQ(lines[17].substr(0, 68), " Jtc*F1 produces the lowest percentile........... .................:");
    EXPECT_NE(fileF1.find(" Product of Jtc * O|Jtc*F1 produces the highest probability.  .....:"), std::string::npos);
    lines.clear();
    BayesDisplayBody(f1f2, big.offenders.ids, 0, 30, lines);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.rfind(" O|Jtc*F1*F2 produces the lowest percentile.............. .........:", 0) == 0;
                           }),
              lines.end());
    // Without filters no filter line, column or summary.
    EXPECT_EQ(fileNone.find("F1"), std::string::npos);
    lines.clear();
    BayesDisplayBody(none, big.offenders.ids, 0, 30, lines);
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("F1"), std::string::npos) << l;
    // Tallies: three decimals with a blank for the sign.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 12), Format("% 12.3f", none.highest[0]));
    EXPECT_EQ(fileNone.rfind("Diagnostics for Journey to crime methods:\n------------------------------------------\n"
                             "    Probability function......: Distance decay (negative exponential)\n",
                             0),
              0u);
}
