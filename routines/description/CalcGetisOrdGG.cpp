/*
 * Computes the general G, the sum of intensity products over near pairs divided by the sum over
 * all pairs, and compares it with G of permuted data. SumRows is the one pass over a distance
 * matrix, used for the real data with neighbour counts and for each run without them. GetisOrdG
 * makes the first pass, then hands Simulate a draw step and a statistic step. The draws share one
 * permuted set and one generator, each starting from what the last one left, so their order
 * matters. ReportGetisOrdG prints the result, with the percentiles when runs were asked for.
 */
#include "routines/description/CalcGetisOrdGG.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "app/calc/ReportWriter.h"
#include "app/calc/SimulationData.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "data/statistics/Distributions.h"
#include "data/statistics/Permutation.h"
#include "platform/Random.h"
#include "routines/common/ColumnRule.h"
#include "routines/common/PermutationDataSet.h"

namespace {
// "    Getis-Ord General "G" ...............:  ..."; the difference's row is
// indented under its first line, the p-values run without a blank before
// their dots, and the end after the runs' table stands one column left.
const CReportStyle kStyle {37, true, "  "};
const CReportStyle kDifferenceStyle {34, false, "  "};
const CReportStyle kPValueStyle {35, false, "  "};
const CReportStyle kNotSignificantStyle {37, false, "  "};
const CReportStyle kRunsEndStyle {37, true, "  ", "   "};
const char* const kTitle = "Getis-Ord General G Statistics";
// The short name of the dumped runs' tables.
const char* const kShortName = "Getis-Ord";

// The sums of one pass over the rows of a matrix of n points with the
// intensities z; the neighbour counts only when asked (the real data's pass).
struct CPass {
    // Each pair enters once from either end, in both sums alike. With z = 1, 2, 3 and only the
    // first two points near each other, swz = 1x2 + 2x1 = 4 and sz = 2 x (2 + 3 + 6) = 22, so G =
    // 4 / 22 = 0.1818.
    double swz = 0.0;
    double sz = 0.0;
    // Neighbours found from each point's row, and how many rows found each point. The two differ
    // where the distance from i to j is not that from j to i.
    std::vector<std::int64_t> rowCounts;
    std::vector<std::int64_t> columnCounts;
};

// The factor brings each distance into the unit of limit before the two are compared. Without
// counts, both count vectors come back empty.
CPass SumRows(
    CRowIterator& matrix, const std::vector<double>& z, double factor, double limit, bool counts, CExecutor& executor)
{
    const int n = static_cast<int>(z.size());
    const auto size = static_cast<std::size_t>(n);
    // Floating-point sums depend on the order of adding, so rows leave their sums in slots instead
    // of adding to a shared total as they finish.
    std::vector<double> rowSwz(size, 0.0), rowSz(size, 0.0);
    std::vector<std::int64_t> rowCount(counts ? size : 0, 0);
    // Rows running at the same time may raise the same column's count, hence the atomics. They can
    // be neither copied nor moved, so they are held in an array and not in a vector that could
    // grow.
    std::unique_ptr<std::atomic<std::int64_t>[]> columnCount;
    if (counts) {
        columnCount = std::make_unique<std::atomic<std::int64_t>[]>(size);
        for (std::size_t j = 0; j < size; ++j)
            columnCount[j].store(0, std::memory_order_relaxed);
    }
    executor.For(n, [&](int i) {
        int count = 0;
        const std::unique_ptr<CDistanceRow> row = PointRow(matrix, i, n, count);
        const double* d = row->GetValues();
        double swz = 0.0, sz = 0.0;
        std::int64_t neighbours = 0;
        // The points before the row's point, then those after it; a pair
        // exactly at the search distance counts.
        auto scan = [&](int from, int to) {
            if (counts) {
                for (int j = from; j < to; ++j) {
                    sz += z[static_cast<std::size_t>(j)];
                    // Written as "not greater" to match the test in the loop without counts, so
                    // both loops agree on the limit itself and on a distance that is not a number.
                    // With factor 0.5 and limit 1.5, a distance of 3 gives 1.5 and is a neighbour.
                    if (!(d[j] * factor > limit)) {
                        swz += z[static_cast<std::size_t>(j)];
                        ++neighbours;
                        // Relaxed order is enough: only the final total is read, and whole numbers
                        // add up the same in any order.
                        columnCount[static_cast<std::size_t>(j)].fetch_add(1, std::memory_order_relaxed);
                    }
                }
                return;
            }
            // Runs need only the sums: no branch per pair.
            for (int j = from; j < to; ++j) {
                const double within = d[j] * factor > limit ? 0.0 : 1.0;
                sz += z[static_cast<std::size_t>(j)];
                swz += z[static_cast<std::size_t>(j)] * within;
            }
        };
        // The two ranges leave out the point itself, whose zero distance would otherwise add its
        // squared intensity. The min keeps the first range inside the row when count is below i.
        scan(0, std::min(i, count));
        scan(i + 1, count);
        const auto at = static_cast<std::size_t>(i);
        // Each row is one task: its slot has one writer.
        rowSwz[at] = z[at] * swz;
        // The row's own intensity is a common factor of its products, so it is multiplied in once,
        // after the scan.
        rowSz[at] = z[at] * sz;
        if (counts)
            rowCount[at] = neighbours;
    });
    // Relies on every row being finished when For returns.
    CPass pass;
    for (std::size_t i = 0; i < size; ++i) {
        pass.swz += rowSwz[i];
        pass.sz += rowSz[i];
    }
    if (counts) {
        pass.rowCounts = std::move(rowCount);
        pass.columnCounts.resize(size);
        for (std::size_t j = 0; j < size; ++j)
            pass.columnCounts[j] = columnCount[j].load();
    }
    return pass;
}

// Writes the permuted set with its intensities and reads the coordinates
// back; false (and the reason) when the table failed.
bool DumpRun(CPermutationDataSet& permuted, const std::string& path, int n, std::string& error)
{
    // A failed write returns before any coordinate is touched.
    if (!permuted.Dump(path, error))
        return false;
    try {
        // The run goes on with the coordinates the table holds.
        CDbfFile table;
        if (!table.Open(path, true)) {
            error = path + ": " + table.GetErrorText();
            return false;
        }
        const int fx = table.FindField("X"), fy = table.FindField("Y"), ft = table.FindField("T");
        // Checked before the first point is overwritten, so a table with the wrong number of
        // records or a missing field changes nothing.
        if (table.GetRecordCount() != n || fx < 0 || fy < 0 || ft < 0) {
            error = path + ": the table does not hold what was written";
            return false;
        }
        CPointSet& points = permuted.Points();
        for (int i = 0; i < n; ++i) {
            CDataPoint* p = points.GetWritablePoint(i);
            p->x = table.ReadDouble(i, fx);
            p->y = table.ReadDouble(i, fy);
            p->time = table.ReadDouble(i, ft);
        }
        table.Close();
    } catch (const std::exception& e) {
        // Exceptions become an error text like the other failures, so a dump problem does not end
        // the simulation.
        error = path + ": " + e.what();
        return false;
    }
    return true;
}
} // namespace

CGetisOrdGResult GetisOrdG(const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings& settings,
    CExecutor& executor, CProgress& progress)
{
    const CPointSet& set = inputs.data;
    CGetisOrdGResult result;
    const int unit = static_cast<int>(settings.getisOrdUnit);
    // Both refusals return before any matrix is made, with passes still 0; the report picks its
    // message from the outcome.
    if (!IsMeasureUnit(settings.getisOrdUnit)) {
        result.outcome = CGetisOrdGResult::Outcome::BadUnit;
        return result;
    }
    if (!set.HasIntensity()) {
        result.outcome = CGetisOrdGResult::Outcome::NoIntensity;
        return result;
    }
    const int n = result.sampleSize = set.GetCount();
    // The reciprocal turns data distances into the search unit. If DistanceUnitFactor gives 1000,
    // the factor is 0.001 and a distance of 2500 is tested as 2.5.
    result.unitFactor = 1.0 / DistanceUnitFactor(set.GetDataUnit(), unit);
    const double limit = settings.getisOrdDistance;
    std::vector<double> z = PointIntensities(set);
    {
        // The block lets go of the matrix and the count vectors before the runs start making
        // matrices of their own.
        const std::shared_ptr<CDistanceMatrix> matrix = GetDistanceMatrix(set, set);
        const CPass pass = SumRows(*matrix, z, result.unitFactor, limit, true, executor);
        ++result.passes;
        CGetisOrdSums sums;
        sums.swz = pass.swz;
        sums.sz = pass.sz;
        sums.rowCounts = pass.rowCounts;
        sums.columnCounts = pass.columnCounts;
        // Power sums of the intensities, which ComputeGetisOrd takes along with the counts. For z
        // = 1, 2, 3 they are 6, 14, 36 and 98.
        for (double v : z) {
            sums.m1 += v;
            sums.m2 += v * v;
            sums.m3 += v * v * v;
            sums.m4 += v * v * v * v;
        }
        result.g = ComputeGetisOrd(sums, n);
    }
    const int runs = settings.getisOrdRuns;
    // G of the real data is complete at this point, so a stopped routine still returns it, without
    // a run table.
    if (runs < 1 || progress.IsStopped())
        return result;

    // The null model: the intensities of the run before permuted among the
    // points, drawn from the routine's own generator; a dumped run goes on
    // with the coordinates its table holds (and so do the runs after it).
    CPermutationRandom random(static_cast<std::uint64_t>(SeedClock()) + inputs.seed);
    CPermutationDataSet permuted(set);
    // A run carries its own intensities because the next draw permutes the shared set again.
    struct CRun {
        std::vector<double> z;
        // The points as the run's dump left them (none: the data's places).
        std::unique_ptr<CPermutationDataSet> points;
    };
    CSimulation<CRun> simulation;
    simulation.runs = runs;
    simulation.rule = kGetisOrdRanks;
    simulation.keepValues = true;
    // The stream passed in is left unused: the numbers come from random, whose state runs on from
    // draw to draw.
    simulation.draw = [&](int run, CRandomStream&, CSimulationRecord& record) {
        CRun drawn;
        drawn.z = permuted.Permute(PointIntensities(permuted.Points()), random);
        if (inputs.context.dumpSimulatedData) {
            std::string error;
            const std::string path = SimulatedDataPath(inputs.context.dumpFolder, kShortName, run);
            // Only the first failure is kept, and the run goes on either way.
            if (!DumpRun(permuted, path, n, error) && record.dumpError.empty())
                record.dumpError = error;
            // Taken after the dump, so the run keeps the coordinates read back from its table even
            // when a later draw replaces them in the shared set.
            drawn.points = std::make_unique<CPermutationDataSet>(permuted.Points());
        }
        return drawn;
    };
    simulation.statistic = [&](CRun& run, int, CExecutor& runExecutor, CProgress&) {
        const CPointSet& points = run.points ? run.points->Points() : permuted.Points();
        const std::shared_ptr<CDistanceMatrix> matrix = NewDistanceMatrix(points, points);
        // No counts are asked for: a run needs only its G, not a variance.
        const CPass pass = SumRows(*matrix, run.z, result.unitFactor, limit, false, runExecutor);
        // A zero denominator gives 0 instead of a division by zero. It occurs, for example, when a
        // single point has a nonzero intensity: with z = 0, 5, 0 every product of two different
        // points is 0.
        return std::vector<double> {pass.sz == 0.0 ? 0.0 : pass.swz / pass.sz};
    };
    result.simulation = Simulate(simulation, executor, progress);
    // Counts the runs the summary reports, not the number requested.
    result.passes += result.simulation.runs;
    if (result.simulation.runs > 0) {
        // Works on a copy, so the values in the result stay in run order. The minimum and maximum
        // are read from its ends after ValuesAtRanks, which must have sorted it by then. With 100
        // runs the 99.5 percentile ranks at ceil(100 x 995 / 1000) = 100, the number of runs, and
        // so takes the largest value.
        std::vector<double> sorted = result.simulation.values[0];
        const std::vector<double> ranked = ValuesAtRanks(sorted, kGetisOrdPercents, kGetisOrdRanks);
        CGetisOrdRunTable& table = result.runTable.emplace();
        table.min = sorted.front();
        std::copy(ranked.begin(), ranked.end(), table.percentiles.begin());
        table.max = sorted.back();
    }
    return result;
}

namespace {
// The title and the rule under it, which runs past it.
void Title(CReportWriter& report)
{
    report.Line("%s", kTitle);
    report.Rule(37);
    report.Blank();
}

// Also writes the end time, so the caller must not add another. Without a run table only the
// headings stand above it.
void Percentiles(CReportWriter& report, const CGetisOrdGResult& result)
{
    report.Line("%s", "");
    report.Line("    Percentile            G               ");
    report.Line("%s", ColumnRule("    ", {10, 4}, 12, 12).c_str());
    if (const std::optional<CGetisOrdRunTable>& table = result.runTable) {
        // The row is formatted twice: Format fills in the label and turns %%12.6f into %12.6f, and
        // FormatStatistic then uses that text as the format of the number.
        report.Line("%s", FormatStatistic(Format("    %10s        %%12.6f     ", "Min").c_str(), table->min).c_str());
        // The labels of kGetisOrdPercents.
        static const char* const kLabels[] = {"0.5", "1.0", "2.5", "5", "10", "90", "95", "97.5", "99", "99.5"};
        // Labels and values are matched by position only, so a change to kGetisOrdPercents needs
        // the same change in kLabels: its first entry, 5 tenths of a percent, is labelled 0.5.
        for (std::size_t p = 0; p < table->percentiles.size(); ++p)
            report.Line("%s",
                FormatStatistic(Format("    %10s        %%12.6f     ", kLabels[p]).c_str(), table->percentiles[p])
                    .c_str());
        report.Line("%s", FormatStatistic(Format("    %10s        %%12.6f    ", "Max").c_str(), table->max).c_str());
    }
    if (const std::string& error = result.simulation.record.dumpError; !error.empty()) {
        report.Line("%s", "");
        report.Line(
            "    Note: a permuted data set could not be dumped (%s); the runs went on without it.", error.c_str());
    }
    report.WithStyle(kRunsEndStyle).EndTime();
}

void ReportGetisOrdG(CReportWriter& writer, const CRoutineInputs& inputs,
    const CSpatialAutocorrelationSettings& settings, const CGetisOrdGResult& result)
{
    const CPointSet& set = inputs.data;
    CReportWriter report = writer.WithStyle(kStyle);
    Title(report);
    // The two refusals leave after the title and their message, with no sample size or times.
    switch (result.outcome) {
    case CGetisOrdGResult::Outcome::BadUnit:
        report.Error(
            Format("the distance unit %d is not a unit of the page.", static_cast<int>(settings.getisOrdUnit)));
        return;
    case CGetisOrdGResult::Outcome::NoIntensity:
        report.Line("    This statistic requires an intensities file.");
        return;
    case CGetisOrdGResult::Outcome::Computed:
        break;
    }
    report.SampleSize(result.sampleSize, &set);
    report.MeasurementType(set);
    report.StartTimeAt(inputs.startTime);
    report.Blank();
    const CGetisOrdResult& r = result.g;
    StatisticRow(report, "Getis-Ord General \"G\"", "%12.6f", r.g);
    StatisticRow(report, "Spatially random (expected) \"G\"", "%12.6f", r.expected);
    report.Line("    Difference between \"G\" ");
    CReportWriter difference = writer.WithStyle(kDifferenceStyle);
    StatisticRow(difference, "  and expected \"G\"", "%12.6f", r.difference);
    StatisticRow(report, "Standard error of \"G\"", "%12.6f", r.se);
    StatisticRow(report, "Normality significance of \"G\"", "%12.6f", r.z);
    CReportWriter significant = writer.WithStyle(kPValueStyle);
    CReportWriter notSignificant = writer.WithStyle(kNotSignificantStyle);
    // The p-value printed is a class, not an exact probability; a class of 0 means that none was
    // reached and prints as "n.s.", in a style of its own.
    for (bool oneTail : {true, false}) {
        const char* label = oneTail ? "p-value (one tail)" : "p-value (two tail)";
        const double p = oneTail ? r.p.oneTailClass : r.p.twoTailClass;
        if (p > 0.0)
            significant.Row(label, "%12.6f", p);
        else
            notSignificant.Row(label, "%8s", "n.s.");
    }
    report.Blank();
    // Decided by the runs asked for, not by those made, so runs stopped early still get the
    // table's headings.
    if (settings.getisOrdRuns < 1)
        report.EndTime();
    else
        Percentiles(report, result);
}
} // namespace

// No outputs are named here, so that member keeps its default; the report is what this definition
// adds to the statistic.
const CRoutineDefinition<CSpatialAutocorrelationSettings, CGetisOrdGResult> kGetisOrdGRoutine {.shortName = "Getis-Ord",
    .longName = "Getis-Ord General statistic",
    .statistic = &GetisOrdG,
    .view = ReportView<&ReportGetisOrdG>};
