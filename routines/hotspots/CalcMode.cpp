/*
 * Ranks the distinct locations of a point set by how many points lie on them or, for the fuzzy
 * variant, within a radius of them. Both routines share one path: prepare puts the data, the reach
 * and a distance matrix in a CModeState, StartRows sizes the counters, row workers add rows in
 * whatever order they come, and the finish step builds and sorts the ranking that the table and
 * the page show. Over a symmetric matrix a pair is met once and credited to both ends; otherwise
 * whole rows are counted and their locations appended under a mutex. StartRows has to run before
 * the first row, because it chooses between the two.
 */
#include "routines/hotspots/CalcMode.h"

#include <algorithm>
#include <cstdint>

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/RowScan.h"
#include "data/formats/DbfFile.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"

namespace {
// Per worker: the positions of a row's earlier points within reach (kept
// from row to row).
thread_local std::vector<std::uint32_t> t_positions;

// The first point of each location with its frequency.
CModeLocation Located(const CPointSet& data, int point, int frequency)
{
    // The index must belong to the data set, since the point is dereferenced at once.
    const CDataPoint& p = *data.GetPoint(point);
    return CModeLocation {point, frequency, p.x, p.y};
}
} // namespace

// Over a symmetric matrix both read the values before each row's index.
bool CModeState::ReadsEarlierColumnsOnly(const CRowIterator& source) const
{
    return source.IsSymmetric();
}

// Resets the state for a pass. The earlier-columns method needs row i to be point i, so besides
// symmetry the row count must match the data; failing that, points is 0, the arrays are empty and
// AddRankingRow counts whole rows instead.
void CModeState::StartRows(const CRowIterator& source, int)
{
    earlierOnly = data && source.IsSymmetric() && source.RowCount() == data->GetCount();
    points = earlierOnly ? data->GetCount() : 0;
    const auto n = static_cast<std::size_t>(points);
    // The array form of make_unique value-initializes its elements, so the counts start at 0.
    later = std::make_unique<std::atomic<int>[]>(n);
    earlier.assign(n, 0);
    repeat.assign(n, 0);
    std::lock_guard<std::mutex> guard(*foundMutex);
    found.clear();
}

namespace {

CModeState PrepareRanking(const CRowRoutineInputs& inputs, double reach)
{
    CModeState state;
    state.data = inputs.data;
    state.reach = reach;
    // Without data the source stays null, and RankingSources then offers no rows.
    if (state.data)
        state.source = GetDistanceMatrix(*state.data, *state.data);
    return state;
}

CModeState PrepareMode(const CRowRoutineInputs& inputs, const CHotSpot1Settings&)
{
    return PrepareRanking(inputs, 0.0);
}

CModeState PrepareFuzzyMode(const CRowRoutineInputs& inputs, const CHotSpot1Settings& settings)
{
    const CPointSet* data = inputs.data;
    // The radius is converted to the data's units: 0.5 with a unit factor of 1000 gives a reach of
    // 500.
    double radius
        = settings.fuzzyRadius * (data ? data->GetUnitFactor(static_cast<int>(settings.fuzzyRadiusUnit)) : 1.0);
    // A negative radius holds no point: it counts as 0 (Mode's frequencies),
    // so that coincident points still make one location.
    if (!(radius > 0.0))
        radius = 0.0;
    return PrepareRanking(inputs, radius);
}

std::vector<std::shared_ptr<CRowIterator>> RankingSources(const CModeState& state)
{
    if (!state.source)
        return {};
    return {state.source};
}

// Row i's values before i: its earlier points within reach.
void AddEarlierColumns(CModeState& state, const CDistanceRow& row)
{
    // Row i settles its pairs with the points before it. The number found goes to earlier[i], and
    // each point found gets one more in later, so both ends of a pair are counted although it is
    // read once.
    const int i = row.GetIndex();
    if (i < 0 || i >= state.points)
        return;
    const double* d = row.GetValues();
    const auto before = static_cast<std::size_t>(std::max(0, std::min(i, row.GetCount())));
    // FindEqual gives a position below the length only on a match, so this marks a point that
    // coincides with an earlier one. Its pairs are still counted below, because it adds to the
    // frequency of other locations.
    if (FindEqual(d, before, 0.0) < before)
        state.repeat[static_cast<std::size_t>(i)] = 1;
    std::vector<std::uint32_t>& positions = t_positions;
    // The buffer must hold the worst case, every earlier point within reach. It only grows, so
    // later rows on the same thread seldom allocate.
    if (positions.size() < before)
        positions.resize(before);
    const std::size_t found = PositionsAtMost(d, before, state.reach, positions.data());
    state.earlier[static_cast<std::size_t>(i)] = static_cast<int>(found);
    // Rows on other workers may raise the same point's count at the same moment, hence the atomic
    // add. Relaxed order is enough because only the totals matter, whereas repeat[i] and
    // earlier[i] are written by row i alone.
    for (std::size_t k = 0; k < found; ++k)
        state.later[positions[k]].fetch_add(1, std::memory_order_relaxed);
}

void AddRankingRow(CModeState& state, CDistanceRow& row, int)
{
    if (state.earlierOnly) {
        AddEarlierColumns(state, row);
        return;
    }
    const int frequency = ModeFrequency(row, state.reach);
    // A frequency of 0 marks a point that repeats an earlier location, which must not be listed
    // twice.
    if (frequency < 1 || !state.data)
        return;
    // The location is built before the lock is taken, so workers hold the mutex only for the
    // append.
    const CModeLocation location = Located(*state.data, row.GetIndex(), frequency);
    std::lock_guard<std::mutex> guard(*state.foundMutex);
    state.found.push_back(location);
}

CModeRanking FinishRanking(CModeState& state, const CRowRoutineInputs&, const CHotSpot1Settings&, CProgress&)
{
    CModeRanking ranking;
    ranking.radius = state.reach;
    {
        std::lock_guard<std::mutex> guard(*state.foundMutex);
        // The list is moved out, so the state cannot be finished a second time without new rows.
        ranking.locations = std::move(state.found);
    }
    if (state.earlierOnly) {
        // Each location at its first point: 1 + the later and earlier
        // points within reach (a first point has no earlier one at
        // distance 0, so Mode's earlier count is 0).
        for (int i = 0; i < state.points; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // A repeat is dropped only here, after its row has raised the counts of the points
            // within its reach.
            if (state.repeat[k])
                continue;
            // Take points 0 and 2 at one place, point 1 at distance 5, and a reach of 5. Row 1
            // finds point 0, and row 2 finds points 0 and 1. Point 0 gets 1 + 2 + 0 = 3, point 1
            // gets 1 + 1 + 1 = 3, and point 2 is a repeat. With reach 0 the frequencies are 2 and
            // 1.
            const int frequency = 1 + state.later[k].load(std::memory_order_relaxed) + state.earlier[k];
            ranking.locations.push_back(Located(*state.data, i, frequency));
        }
    }
    // Highest frequency first; equal frequencies by point index, lowest
    // first, whatever order the row workers delivered them in.
    std::sort(ranking.locations.begin(), ranking.locations.end(), [](const CModeLocation& a, const CModeLocation& b) {
        if (a.frequency != b.frequency)
            return a.frequency > b.frequency;
        // No two locations share a point index, so the order is total and std::sort, which is not
        // stable, still gives one result.
        return a.pointIndex < b.pointIndex;
    });
    return ranking;
}

bool WriteRankingTable(CDbfFile& table, const CModeRanking& ranking)
{
    table.AddField("Rank", CDbfFile::FIELD_INTEGER, 5, 0);
    table.AddField("Freq", CDbfFile::FIELD_INTEGER, 5, 0);
    table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6);
    for (std::size_t k = 0; k < ranking.locations.size(); ++k) {
        const int r = static_cast<int>(k);
        const CModeLocation& location = ranking.locations[k];
        // Records count from 0 and ranks from 1; tied locations still get different ranks.
        table.WriteInt(r, 0, r + 1);
        table.WriteInt(r, 1, location.frequency);
        table.WriteDouble(r, 2, location.x);
        table.WriteDouble(r, 3, location.y);
    }
    return true;
}

// The ranking's table with the prefix in front of the chosen name; a table
// that cannot be written is said in the report.
void WriteRanking(CReportSink& report, const COutputSelection& out, const char* prefix, const CModeRanking& ranking)
{
    WriteResultTable(
        CReportWriter(report), out, prefix, [&](CDbfFile& table) { return WriteRankingTable(table, ranking); });
}

std::vector<std::string> WriteModeTable(
    CRunOutputs& outputs, const CRowRoutineInputs&, const CHotSpot1Settings& settings, const CModeRanking& ranking)
{
    WriteRanking(outputs, settings.modeOut, "Mode", ranking);
    return {};
}

std::vector<std::string> WriteFuzzyModeTable(
    CRunOutputs& outputs, const CRowRoutineInputs&, const CHotSpot1Settings& settings, const CModeRanking& ranking)
{
    WriteRanking(outputs, settings.fuzzyModeOut, "FMode", ranking);
    return {};
}

void RankingHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs, const char* title)
{
    const CPointSet* data = inputs.data;
    CReportLines report(lines, CReportStyle {23, false, " "});
    report.Title(title);
    report.SampleSize(data ? data->GetCount() : 0, data);
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
}

std::vector<std::string> RankingWindowHeader(int first, int last)
{
    // last is exclusive: first 20 and last 40 read as 20 results starting from 21.
    return {Format("    Displaying %d results(s) starting from %d", last - first, first + 1), "",
        "    Rank   Freq            X            Y", ColumnRuleText("    ", {4, 4, 10, 10}, "   ")};
}

std::string RankingRow(const CModeRanking& ranking, int row)
{
    if (row < 0 || row >= static_cast<int>(ranking.locations.size()))
        return std::string();
    const CModeLocation& location = ranking.locations[static_cast<std::size_t>(row)];
    return Format("    %4d   %4d   %10.5f   %10.5f", row + 1, location.frequency, location.x, location.y);
}

// The ranking under the title's header: a row per location, and its table.
CRowView RankingView(const CRowRoutineInputs& inputs, const CModeRanking* ranking, const char* title)
{
    CRowView view;
    RankingHeader(view.header, inputs, title);
    // Before there is a result the page has the header alone, with no rows and no table.
    if (!ranking)
        return view;
    view.rows = static_cast<int>(ranking->locations.size());
    view.windowHeader = RankingWindowHeader;
    // The view keeps the pointer and not a copy, so the ranking must outlive it.
    view.row = [ranking](int row) { return RankingRow(*ranking, row); };
    view.dbf = [ranking](CDbfFile& table) { return WriteRankingTable(table, *ranking); };
    return view;
}

CRowView ModeView(const CRowRoutineInputs& inputs, const CHotSpot1Settings&, const CModeRanking* ranking)
{
    return RankingView(inputs, ranking, "Mode:");
}

CRowView FuzzyModeView(const CRowRoutineInputs& inputs, const CHotSpot1Settings&, const CModeRanking* ranking)
{
    return RankingView(inputs, ranking, "Fuzzy Mode:");
}
} // namespace

// Counts one location from a complete row, with 0 meaning that the point repeats an earlier one.
// The point itself is the leading 1, and its own column is left out of both ranges.
int ModeFrequency(const CDistanceRow& row, double reach)
{
    const int i = row.GetIndex();
    const int n = row.GetCount();
    const double* d = row.GetValues();
    // A location is counted at its first point: a point coinciding with an
    // earlier one adds none (the reach is never negative, so a coincident
    // point is within it).
    const auto before = static_cast<std::size_t>(std::max(0, std::min(i, n)));
    if (FindEqual(d, before, 0.0) < before)
        return 0;
    const int after = n - i - 1;
    // With no reach only coincident points count, and the check above has ruled out earlier ones,
    // so the later columns suffice. For point 0 with distances 0, 5, 0 this gives 1 + 1 = 2.
    if (!(reach > 0.0))
        return 1 + (after > 0 ? static_cast<int>(CountEqual(d + i + 1, static_cast<std::size_t>(after), 0.0)) : 0);
    const std::size_t count = CountAtMost(d, before, reach)
        + (after > 0 ? CountAtMost(d + i + 1, static_cast<std::size_t>(after), reach) : 0);
    return 1 + static_cast<int>(count);
}

namespace {
using CRankingDefinition = CRowRoutineDefinition<CHotSpot1Settings, CModeState, CModeRanking>;

// Mode and Fuzzy Mode differ in their names, reach, table and title.
constexpr CRankingDefinition RankingRoutine(const char* shortName, const char* longName,
    CModeState (*prepare)(const CRowRoutineInputs&, const CHotSpot1Settings&),
    std::vector<std::string> (*outputs)(
        CRunOutputs&, const CRowRoutineInputs&, const CHotSpot1Settings&, const CModeRanking&),
    CRowView (*view)(const CRowRoutineInputs&, const CHotSpot1Settings&, const CModeRanking*))
{
    // The row step and the finish are common to both routines, so the reach stored by prepare is
    // all that makes their counts differ.
    return CRankingDefinition {
        .shortName = shortName,
        .longName = longName,
        .prepare = prepare,
        .rowSources = RankingSources,
        .addRow = AddRankingRow,
        .finish = FinishRanking,
        .outputs = outputs,
        .view = view,
    };
}
} // namespace

const CRankingDefinition kModeRoutine = RankingRoutine("Mode", "Mode", PrepareMode, WriteModeTable, ModeView);
const CRankingDefinition kFuzzyModeRoutine
    = RankingRoutine("F-Mode", "FuzzyMode", PrepareFuzzyMode, WriteFuzzyModeTable, FuzzyModeView);

CModeRanking Mode(
    const CRowRoutineInputs& inputs, const CHotSpot1Settings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kModeRoutine, inputs, settings, executor, progress);
}

// The radius is passed in the unit chosen in the settings; PrepareFuzzyMode converts it.
CModeRanking FuzzyMode(
    const CRowRoutineInputs& inputs, const CHotSpot1Settings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kFuzzyModeRoutine, inputs, settings, executor, progress);
}
