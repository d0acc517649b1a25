// The three correlogram graphs in their windows, after 39 permutation runs
// on the fixture of the description tests: the curve and its two envelopes
// are drawn (the pictures are left in the build folder to look at), and
// each curve is the column of the report its legend names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/results/GraphDlg.h"
#include "data/PointSet.h"
#include "routines/description/CalcCorrelogram.h"
#include "tests/routines/description/AutocorrelationFixture.h"
#include "tests/support/GraphPicture.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

TEST(CorrelogramGraphs, EachGraphDrawsItsCurveAndEnvelopes)
{
    TestSource source(FixtureRecords(), COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = 1;
    CPointSet set(source);
    setenv("ZENTRAFEL_SEED", "11", 1);
    const char* names[] = {"moran", "geary", "getis-ord"};
    const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult>* definitions[]
        = {&kMoranCorrelogramRoutine, &kGearyCorrelogramRoutine, &kGetisOrdCorrelogramRoutine};
    for (int kind = 0; kind < 3; ++kind) {
        CCorrelogramSettings s;
        s.intervals = 8;
        s.runs = 39;
        s.unit = MeasureUnit::Feet;
        const CCorrelogramResult result
            = CallStatistic(*definitions[kind], set, s, {.studyArea = kBoundsArea, .workers = 4});
        const CGraphData graph = *CorrelogramGraph(s, result, 0);
        ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
        EXPECT_TRUE(graph.HasThirdCurve());
        CurveColours colours;
        ShowAndPictureGraph(graph, std::string("correlogram-") + names[kind], colours);
        const int red = colours.red, blue = colours.blue, green = colours.green;
        EXPECT_GT(red, 50) << names[kind];
        EXPECT_GT(blue, 50) << names[kind];
        EXPECT_GT(green, 50) << names[kind];
    }
    unsetenv("ZENTRAFEL_SEED");
}

namespace {
std::vector<std::string> ReportWords(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The report's table of bins: its column names (the header's words) and its
// rows of numbers, one per bin.
struct BinTable {
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows;

    explicit BinTable(const std::vector<std::string>& report)
    {
        for (const std::string& line : report) {
            const std::vector<std::string> words = ReportWords(line);
            if (!words.empty() && words[0] == "Bin") {
                columns = words;
                rows.clear();
                continue;
            }
            if (columns.empty() || words.size() < 3)
                continue;
            std::vector<double> row;
            for (const std::string& word : words) {
                char* end = nullptr;
                const double value = std::strtod(word.c_str(), &end);
                if (*end != '\0')
                    break;
                row.push_back(value);
            }
            if (row.size() == words.size())
                rows.push_back(row);
        }
    }
    int Column(const std::string& name) const
    {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] == name)
                return static_cast<int>(c);
        return -1;
    }
};
} // namespace

// Every curve of a correlogram's graph is the column of the report its
// legend names ("C value" the statistic's column C(B), "C(B)2.5" and
// "C(B)97.5" the percentiles of the runs): Geary's C(B) as the report shows
// it, not 1 - C(B). The x axis holds the bins' distances in the page's unit
// and says which.
TEST(CorrelogramGraphs, EachCurveIsTheReportsColumnOfItsName)
{
    TestSource source(FixtureRecords(), COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = 1;
    CPointSet set(source);
    setenv("ZENTRAFEL_SEED", "11", 1);
    struct Case {
        const char* name;
        const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult>* definition;
        int runs;
        MeasureUnit unit;
        const char* xLabel;
        const char* yLabel;
    } cases[] = {
        {"Geary with runs", &kGearyCorrelogramRoutine, 39, MeasureUnit::Feet, "Distance Interval (feet)", "C value"},
        {"Geary", &kGearyCorrelogramRoutine, 0, MeasureUnit::Miles, "Distance Interval (miles)", "C value"},
        {"Moran with runs", &kMoranCorrelogramRoutine, 39, MeasureUnit::Metres, "Distance Interval (meters)",
            "I value"},
        {"Getis-Ord with runs", &kGetisOrdCorrelogramRoutine, 39, MeasureUnit::NauticalMiles,
            "Distance Interval (nautical miles)", "G value"},
        {"Getis-Ord", &kGetisOrdCorrelogramRoutine, 0, MeasureUnit::Kilometres, "Distance Interval (kilometers)",
            "G value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCorrelogramSettings s;
        s.intervals = 6;
        s.runs = c.runs;
        s.unit = c.unit;
        auto routine = MakeRoutine(*c.definition, s);
        RunOptions options;
        options.timeoutMs = 120000;
        const RoutineOutput run = RunRoutineToEnd(*routine, &set, options);
        ASSERT_TRUE(run.done && run.ended);
        ASSERT_TRUE(routine->GetResult());
        const CGraphData graph = *CorrelogramGraph(s, *routine->GetResult(), 0);
        ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
        EXPECT_EQ(graph.GetXLabel(), c.xLabel);
        EXPECT_EQ(graph.GetYLabel(), c.yLabel);
        const BinTable table(run.report);
        ASSERT_FALSE(table.rows.empty());
        ASSERT_EQ(graph.GetCount(), static_cast<int>(table.rows.size()));
        const int distance = table.Column("Distance");
        ASSERT_GE(distance, 0);
        // The legend's lines name the curves by colour: red is the first
        // curve, blue the second, green the third.
        std::istringstream legend(graph.GetLegend());
        int named = 0;
        for (std::string entry; std::getline(legend, entry);) {
            const std::size_t colon = entry.find(": ");
            ASSERT_NE(colon, std::string::npos) << entry;
            std::string name = entry.substr(0, colon);
            const std::string colour = entry.substr(colon + 2);
            const int curve = colour == "red" ? 0 : colour == "blue" ? 1 : colour == "green" ? 2 : -1;
            ASSERT_GE(curve, 0) << entry;
            // "C value" is the statistic's column.
            if (name.size() == 7 && name.substr(1) == " value")
                name = name.substr(0, 1) + "(B)";
            const int column = table.Column(name);
            ASSERT_GE(column, 0) << name << " is no column of the report";
            ++named;
            for (std::size_t i = 0; i < table.rows.size(); ++i) {
                EXPECT_NEAR(graph.GetY(curve)[i], table.rows[i][static_cast<std::size_t>(column)], 5e-7)
                    << name << ", row " << i;
                EXPECT_NEAR(graph.GetX()[i], table.rows[i][static_cast<std::size_t>(distance)], 5e-7) << i;
            }
        }
        EXPECT_EQ(named, c.runs > 0 ? 3 : (c.definition == &kGetisOrdCorrelogramRoutine ? 2 : 1));
    }
    unsetenv("ZENTRAFEL_SEED");
}
