/*
 * Computes Moran, Geary and Getis-Ord correlograms: pairs of points are sorted into bins by
 * distance, and a statistic of their intensities is worked out by bin. Correlogram does this for
 * all three kinds, first for the data and then, if runs are asked for, for permuted intensities in
 * the same bins, which gives the envelopes. The result then feeds the report, the table and the
 * graph. Vectors by bin are indexed by the bin number itself, and firstBin tells where the
 * reported bins begin. The report must come before the table, because Geary's closing lines may be
 * written after the table.
 */
#include "routines/description/CalcCorrelogram.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/SimulationData.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/SapdIterator.h"
#include "data/formats/DbfFile.h"
#include "data/statistics/Permutation.h"
#include "platform/HostServices.h"
#include "platform/Random.h"
#include "routines/common/PermutationDataSet.h"
#include "routines/common/TableOutput.h"
#include "routines/description/Autocorrelation.h"

namespace {
// Subscripted through Index(kind), so both arrays must keep the order of the enumerators Moran,
// Geary, GetisOrd. These names label the routines and the dumped data sets; the prefixes below
// name the tables.
const char* const kNames[] = {"MoranCorr", "GearyCorr", "GetisOrdCorr"};
const char* const kTablePrefixes[] = {"MoranCorr", "GearyCorr", "Getis-OrdCorr"};
// Also the message for a table that was begun but could not be finished, not just for one that
// could not be opened.
constexpr const char* kOpenError = "File open in another application. Close it or rename output.";
// "    Sample size ................:  30"; some rows have no blank before
// their dots.
const CReportStyle kStyle {28, true, "  "};
const CReportStyle kTightStyle {28, false, "  "};
// Rows a task of the executor adds into a histogram of its own.
constexpr int kRowsPerBlock = 64;

std::size_t Index(CorrelogramKind kind)
{
    return static_cast<std::size_t>(kind);
}

// What a pass over the rows adds with: the intensities, their mean and the
// variance they are divided by, the scale of adjusted weights.
struct CPairTerms {
    CorrelogramKind kind;
    bool adjusted;
    // The scale is read for adjusted weights only, and Getis-Ord uses neither mean, variance nor
    // scale.
    double mean, variance, scale;
};

// The largest value of every row of the matrix.
double LargestDistance(CRowIterator& matrix, int n, CExecutor& executor)
{
    // One slot for each row lets the tasks write without a lock; the overall maximum is taken once
    // they are all done.
    std::vector<double> largest(static_cast<std::size_t>(n), 0.0);
    executor.For(n, [&](int i) {
        int count = 0;
        const std::unique_ptr<CDistanceRow> row = PointRow(matrix, i, n, count);
        const double* d = row->GetValues();
        double value = 0.0;
        // A point's zero distance to itself cannot matter here, as the search starts from zero.
        for (int j = 0; j < count; ++j)
            value = std::max(value, d[j]);
        largest[static_cast<std::size_t>(i)] = value;
    });
    double maximum = 0.0;
    for (double value : largest)
        maximum = std::max(maximum, value);
    return maximum;
}

// Adds row i's pairs (its first count values) into the histogram.
void AddRow(const CDistanceRow& row, int i, int count, const std::vector<double>& zs, const CPairTerms& p, double width,
    int intervals, CBinSums& into)
{
    const double* d = row.GetValues();
    // Bins run from 0 to intervals inclusive, hence one more than the number of intervals.
    const auto bins = static_cast<std::size_t>(intervals + 1);
    // Two interleaved histograms (even and odd j): neighbouring pairs mostly
    // fall into one bin, and one chain of additions per bin would wait on
    // itself.
    std::vector<double> sums(4 * bins, 0.0);
    std::vector<std::int64_t> pairCounts(bins, 0);
    // The one buffer holds four runs of bins: even terms, odd terms, even weights, odd weights.
    // With 10 intervals there are 11 bins, and the runs start at 0, 11, 22 and 33.
    double* term[2] = {sums.data(), sums.data() + bins};
    double* weight[2] = {sums.data() + 2 * bins, sums.data() + 3 * bins};
    std::int64_t* pairs = pairCounts.data();
    const double* z = zs.data();
    const double zi = z[i];
    const double inverse = 1.0 / p.variance;
    const double di = zi - p.mean;
    for (int j = 0; j < count; ++j) {
        // A point makes no pair with itself; its zero distance would otherwise add to the pair
        // count.
        if (j == i)
            continue;
        // The distance and the width are both in the data's own unit; the unit of the page plays
        // no part in the binning.
        const int b = CorrelogramBin(d[j], width, intervals);
        const int half = j & 1;
        ++pairs[b];
        // Getis-Ord sums raw products with weight 1, so its weight sum equals its pair count and
        // distance matters only through the bin.
        if (p.kind == CorrelogramKind::GetisOrd) {
            term[half][b] += zi * z[j];
            weight[half][b] += 1.0;
            continue;
        }
        // The adjusted weight is 1 at distance 0 and falls to one half at a distance equal to the
        // scale. With scale 1 and distance 3 it is 0.25, where the plain inverse gives 0.333.
        double w = p.adjusted ? p.scale / (p.scale + d[j]) : 1.0 / d[j];
        // Two points at the same place give 1/0 without adjustment. Their weight becomes 0, so the
        // pair stays in the pair count but adds nothing to the term or the weight; an infinity
        // would spoil the whole bin.
        if (!std::isfinite(w))
            w = 0.0;
        const double diff = zi - z[j];
        // Moran takes the product of the deviations from the mean, Geary the squared difference.
        // With mean 4, variance 2, intensities 6 and 3 and weight 0.5, Moran adds 2 * -1 * 0.5 / 2
        // = -0.5 and Geary adds 9 * 0.5 / 2 = 2.25.
        term[half][b] += (p.kind == CorrelogramKind::Moran ? di * (z[j] - p.mean) : diff * diff) * w * inverse;
        weight[half][b] += w;
    }
    // The even and odd halves are joined here, and the row reaches the block's histogram as one
    // sum.
    CBinSums local(intervals);
    for (std::size_t b = 0; b < bins; ++b) {
        local.term[b] = term[0][b] + term[1][b];
        local.weight[b] = weight[0][b] + weight[1][b];
        local.count[b] = pairs[b];
    }
    into.Merge(local);
}

// Every pair of the matrix's rows in its bin: blocks of rows on the
// executor, each in row order, the blocks added in order.
CBinSums BinPairs(CRowIterator& matrix, const std::vector<double>& z, const CPairTerms& p, double width, int intervals,
    CExecutor& executor)
{
    const int n = static_cast<int>(z.size());
    // Rounded up, so that a last partial block is kept: 130 points give (130 + 63) / 64 = 3
    // blocks, with rows 0-63, 64-127 and 128-129.
    const int blocks = (n + kRowsPerBlock - 1) / kRowsPerBlock;
    // Every block adds into its own histogram, so the tasks share no sums. The matrix is shared,
    // however, and must be able to hand out rows to several tasks at a time.
    std::vector<CBinSums> sums(static_cast<std::size_t>(blocks), CBinSums(intervals));
    executor.For(blocks, [&](int block) {
        CBinSums& into = sums[static_cast<std::size_t>(block)];
        for (int i = block * kRowsPerBlock; i < std::min(n, (block + 1) * kRowsPerBlock); ++i) {
            int count = 0;
            const std::unique_ptr<CDistanceRow> row = PointRow(matrix, i, n, count);
            AddRow(*row, i, count, z, p, width, intervals, into);
        }
    });
    // Floating-point sums depend on the order of adding. Fixed block sizes and merging in block
    // order keep the result the same however the executor spreads the blocks.
    CBinSums total(intervals);
    for (const CBinSums& block : sums)
        total.Merge(block);
    return total;
}

// Turns the histogram into the statistic by bin and sets first to the first bin worth reporting.
// Only Getis-Ord fills expected, and a null pointer skips it, as the simulation runs do. The flag
// individual matters to Moran and Geary only.
void Bands(CorrelogramKind kind, bool individual, const CBinSums& bins, const std::vector<double>& z,
    std::vector<double>& values, std::vector<double>* expected, int& first)
{
    if (kind == CorrelogramKind::GetisOrd) {
        double sum = 0.0, squares = 0.0;
        for (double v : z) {
            sum += v;
            squares += v * v;
        }
        const std::int64_t n = static_cast<std::int64_t>(z.size());
        // The squared sum less the squares is the sum of products over all ordered pairs of
        // different points, and n * (n - 1) is their number. Intensities 1, 2, 3 give 36 - 14 = 22
        // over 6 pairs.
        const CGetisOrdBands bands = GetisOrdBands(bins, sum * sum - squares, n * (n - 1));
        values = bands.g;
        if (expected)
            *expected = bands.expected;
        first = 1;
        return;
    }
    const CCorrelogramBands bands
        = kind == CorrelogramKind::Moran ? MoranBands(bins, individual) : GearyBands(bins, individual);
    values = bands.value;
    first = bands.firstBin;
}

// The common path of the three statistics: check the settings, bin the data, derive the values,
// then run the simulation. A refusal returns before any distance is computed, and a stop or zero
// runs returns with the later parts of the result left empty.
CCorrelogramResult Correlogram(CorrelogramKind kind, const CRoutineInputs& inputs,
    const CCorrelogramSettings& requested, CExecutor& executor, CProgress& progress)
{
    CCorrelogramSettings settings = requested;
    // Getis-Ord bands are cumulative and unweighted.
    if (kind == CorrelogramKind::GetisOrd) {
        settings.adjusted = false;
        settings.individual = false;
    }
    const CPointSet& set = inputs.data;
    CCorrelogramResult result;
    result.kind = kind;
    result.intervals = settings.intervals;
    // The first check that fails supplies the message, and later ones are passed over. The number
    // of intervals has to be checked before it serves as a divisor and as the size of the
    // histograms.
    result.refusal = CheckIntervals(settings.intervals);
    if (!result.refusal && !IsMeasureUnit(settings.unit))
        result.refusal = Format("the distance unit %d is not a unit of the page.", static_cast<int>(settings.unit));
    if (!result.refusal && !set.HasIntensity())
        result.refusal = std::string("this statistic requires an intensities file.");
    if (result.refusal)
        return result;

    const int n = result.sampleSize = set.GetCount();
    std::vector<double> z = PointIntensities(set);
    CPairTerms terms {
        kind, settings.adjusted, set.GetMeanIntensity(), 0.0, SapdAdjIterator::ScaleForUnit(set.GetDataUnit())};
    // Geary's variance is scaled up by n / (n - 1): a population variance of 8 over 5 points
    // becomes 10. A single point keeps the population value, which avoids dividing by zero.
    const double population = set.GetIntensityVariance();
    // Moran divides by the population variance, Geary by the sample one.
    terms.variance = kind == CorrelogramKind::Geary && n > 1 ? n * population / (n - 1) : population;
    // The factor that turns a distance of the data into the settings' unit.
    const double unitFactor = 1.0 / DistanceUnitFactor(set.GetDataUnit(), static_cast<int>(settings.unit));

    const std::shared_ptr<CDistanceMatrix> matrix = GetDistanceMatrix(set, set);
    result.maximum = LargestDistance(*matrix, n, executor);
    progress.Step();
    // The width stays in the data's unit for the binning; only the figures to be shown are
    // converted. With a maximum of 5000, 10 intervals and a unit factor of 0.001, the width is 500
    // and the distances run 0, 0.5, 1 and so on up to 5, which is 11 entries.
    result.width = result.maximum / settings.intervals;
    result.maximumInUnit = result.maximum * unitFactor;
    for (int k = 0; k <= settings.intervals; ++k)
        result.distances.push_back(k * result.width * unitFactor);
    // Stopping here leaves the values empty, a state CorrelogramGraph tests for.
    if (progress.IsStopped())
        return result;
    const CBinSums bins = BinPairs(*matrix, z, terms, result.width, settings.intervals, executor);
    progress.Step();
    Bands(kind, settings.individual, bins, z, result.values, &result.expected, result.firstBin);
    // Runs over all bins, including those below firstBin, so that the derived columns share the
    // bin numbers of the values. A Geary value of 0.8 gives an adjusted 0.2; Moran has no derived
    // column.
    for (std::size_t k = 0; k < result.values.size(); ++k) {
        if (kind == CorrelogramKind::Geary)
            result.adjusted.push_back(1.0 - result.values[k]);
        else if (kind == CorrelogramKind::GetisOrd)
            result.differences.push_back(result.values[k] - result.expected[k]);
    }
    // Without runs the envelopes stay empty, which the table and the graph take as the sign that
    // there are none.
    if (settings.runs < 1)
        return result;

    // The null model: the primary set's intensities permuted among its
    // points, drawn from the routine's own generator; the points keep their
    // places, so every run measures the permuted set's distances alike.
    CPermutationRandom random(static_cast<std::uint64_t>(SeedClock()) + inputs.seed);
    // Shared by the two lambdas below: the draw permutes and dumps through it, and the statistic
    // takes its points from it.
    CPermutationDataSet permuted(set);
    // Every run permutes these original intensities, not the outcome of the run before.
    const std::vector<double> intensities = PointIntensities(set);
    CSimulation<std::vector<double>> simulation;
    simulation.runs = settings.runs;
    simulation.keepValues = true;
    // The stream handed in is left unused. All draws advance the one generator above, so they must
    // be made one after another, and the permutation of a run depends on how many were drawn
    // before it.
    simulation.draw = [&](int run, CRandomStream&, CSimulationRecord& record) {
        std::vector<double> drawn = permuted.Permute(intensities, random);
        if (inputs.context.dumpSimulatedData && record.dumpError.empty()) {
            // A table that cannot be made is skipped (nothing is read back);
            // the report says once which file and why, and no further run
            // tries.
            std::string error;
            if (!permuted.Dump(SimulatedDataPath(inputs.context.dumpFolder, kNames[Index(kind)], run), error)) {
                NoteWriteFailure();
                record.dumpError = error.empty() ? std::string("unknown reason") : error;
            }
        }
        return drawn;
    };
    // The statistic of a run: its value by bin (0 below the data's first
    // reported bin).
    simulation.statistic = [&](std::vector<double>& runZ, int, CExecutor& runExecutor, CProgress&) {
        const std::shared_ptr<CDistanceMatrix> runMatrix = NewDistanceMatrix(permuted.Points(), permuted.Points());
        // The data's width, mean and variance are used again. Permuting changes none of them, and
        // equal bin edges are what make a run's bin k comparable with the data's bin k.
        const CBinSums runBins = BinPairs(*runMatrix, runZ, terms, result.width, settings.intervals, runExecutor);
        std::vector<double> values;
        int first = 1;
        Bands(kind, settings.individual, runBins, runZ, values, nullptr, first);
        // Clears the bins below the later of the two first bins, the data's and the run's. If the
        // data start at 1 and the run at 2, bins 0 and 1 become zero.
        for (int k = 0; k <= settings.intervals; ++k)
            if (k < result.firstBin || k < first)
                values[static_cast<std::size_t>(k)] = 0.0;
        return values;
    };
    // The lambdas refer to locals of this function, so the simulation object must not be kept or
    // called after it returns.
    result.simulation = Simulate(simulation, executor, progress);
    return result;
}
} // namespace

// This and the next two functions fix the kind, which gives them the signature that a routine
// definition expects of its statistic.
CCorrelogramResult MoranCorrelogram(
    const CRoutineInputs& inputs, const CCorrelogramSettings& settings, CExecutor& executor, CProgress& progress)
{
    return Correlogram(CorrelogramKind::Moran, inputs, settings, executor, progress);
}

CCorrelogramResult GearyCorrelogram(
    const CRoutineInputs& inputs, const CCorrelogramSettings& settings, CExecutor& executor, CProgress& progress)
{
    return Correlogram(CorrelogramKind::Geary, inputs, settings, executor, progress);
}

// The adjusted and individual settings have no effect here, because Correlogram clears them in its
// own copy.
CCorrelogramResult GetisOrdCorrelogram(
    const CRoutineInputs& inputs, const CCorrelogramSettings& settings, CExecutor& executor, CProgress& progress)
{
    return Correlogram(CorrelogramKind::GetisOrd, inputs, settings, executor, progress);
}

namespace {
std::string Header(CorrelogramKind kind)
{
    switch (kind) {
    case CorrelogramKind::Moran:
        return "Moran Correlogram:";
    case CorrelogramKind::Geary:
        return "Geary Correlogram:";
    default:
        return "Getis-Ord Correlogram:";
    }
}

// The correlograms' error line ("Error!" where other reports say "Error:").
void ErrorLine(CReportWriter& report, const std::string& text)
{
    report.Line("    Error! %s", text.c_str());
}

void Title(CReportWriter& report, CorrelogramKind kind)
{
    // The rule runs two past the title.
    report.Line("%s", Header(kind).c_str());
    // "Moran Correlogram:" has 18 characters, so its rule is 20 wide.
    report.Rule(static_cast<int>(Header(kind).size()) + 2);
    report.Blank();
}

// The table of a result without runs. Geary adds its adjusted column and Getis-Ord its expected
// value and difference, both indexed by bin like the values.
void Bands(CReportWriter& report, const CCorrelogramSettings& settings, const CCorrelogramResult& result)
{
    const int n = result.intervals;
    report.Line("%s", "");
    if (result.kind == CorrelogramKind::Moran) {
        report.Line("%s",
            settings.individual ? "    Bin        Distance        Individual I(B)"
                                : "    Bin        Distance            I(B)");
        // The row is formatted in two passes. The first fills in bin and distance and turns the
        // doubled percent sign into a plain "%12.6f", which FormatStatistic then uses for the
        // value.
        for (int k = result.firstBin; k <= n; ++k)
            report.Line("%s",
                FormatStatistic(Format("    %3d   %12.6f    %%12.6f", k, result.Label(k)).c_str(),
                    result.values[static_cast<std::size_t>(k)])
                    .c_str());
    } else if (result.kind == CorrelogramKind::Geary) {
        report.Line("%s",
            settings.individual ? "    Bin        Distance        Individual C(B)  Adjusted C(B)"
                                : "    Bin        Distance            C(B)     Adjusted C(B)");
        for (int k = result.firstBin; k <= n; ++k) {
            const auto b = static_cast<std::size_t>(k);
            report.Line(
                "    %3d    %12.6f    %12.6f   %12.6f", k, result.Label(k), result.values[b], result.adjusted[b]);
        }
    } else {
        report.Line("    Bin        Distance            G(B)           E(G)       G(B)-E(G)");
        for (int k = 1; k <= n; ++k) {
            const auto b = static_cast<std::size_t>(k);
            report.Line("    %3d    %12.6f    %12.6f   %12.6f   %12.6f", k, result.Label(k), result.values[b],
                result.expected[b], result.differences[b]);
        }
    }
}

// The table of a result with runs: beside each value stand the smallest, the largest and the 0.5,
// 2.5, 97.5 and 99.5 percentiles of the simulated values. It needs an envelope for every bin up to
// intervals, so it may be called only after a simulation.
void Envelopes(CReportWriter& report, const CCorrelogramResult& result)
{
    const int n = result.intervals;
    const bool geary = result.kind == CorrelogramKind::Geary;
    if (!geary)
        report.Line("%s", "");
    if (result.kind == CorrelogramKind::Moran)
        report.Line("    Bin        Distance            I(B)         I(B)min         I(B)max         I(B)0.5         "
                    "I(B)2.5        I(B)97.5        I(B)99.5");
    else if (geary)
        report.Line("    Bin        Distance            C(B)         C(B)min         C(B)max         C(B)0.5         "
                    "C(B)2.5        C(B)97.5        C(B)99.5");
    else
        report.Line("    Bin        Distance            G(B)           E(G)         G(B)-E(G)       G(B)min         "
                    "G(B)max         G(B)0.5         G(B)2.5        G(B)97.5        G(B)99.5");
    for (int k = result.firstBin; k <= n; ++k) {
        const CEnvelope& e = result.simulation.envelopes[static_cast<std::size_t>(k)];
        const double v = result.values[static_cast<std::size_t>(k)];
        if (result.kind == CorrelogramKind::GetisOrd) {
            const double ex = result.expected[static_cast<std::size_t>(k)];
            report.Line("    %3d    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    "
                        "%12.6f    %12.6f",
                k, result.Label(k), v, ex, result.differences[static_cast<std::size_t>(k)], e.min, e.max, e.p005,
                e.p025, e.p975, e.p995);
        } else {
            report.Line("    %3d    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f", k,
                result.Label(k), v, e.min, e.max, e.p005, e.p025, e.p975, e.p995);
        }
    }
    // The simulation keeps at most one dump error, so this line appears once however many runs
    // there were.
    if (const std::string& dumpError = result.simulation.record.dumpError; !dumpError.empty()) {
        report.Line("    Simulated data could not be written: %s", dumpError.c_str());
        report.Line("%s", "");
    }
    if (!geary)
        report.Line("%s", "");
}

// Geary's report without runs ends after its table (WriteCorrelogramTable).
bool EndsAfterTheTable(const CCorrelogramSettings& settings, const CCorrelogramResult& result)
{
    // Asked by both the report and the table writer, so that exactly one of them takes charge of
    // the closing lines.
    return result.kind == CorrelogramKind::Geary && settings.runs < 1;
}

void ReportCorrelogram(CReportWriter& writer, const CRoutineInputs& inputs, const CCorrelogramSettings& settings,
    const CCorrelogramResult& result)
{
    const CPointSet& set = inputs.data;
    // Both copies write in the style of the rows they serve; they differ only in the blank before
    // the dots.
    CReportWriter report = writer.WithStyle(kStyle);
    CReportWriter tight = writer.WithStyle(kTightStyle);
    Title(writer, result.kind);
    // A refused result has no values by bin, so the report must end here, before the rows and
    // tables that index them.
    if (result.refusal) {
        ErrorLine(writer, *result.refusal);
        return;
    }
    report.SampleSize(result.sampleSize, &set);
    report.MeasurementType(set);
    if (result.kind == CorrelogramKind::Geary)
        tight.Row("Number of simulations", "%d", settings.runs);
    // The place of the start time depends on the kind: Getis-Ord has it before the maximum
    // distance, Moran after the number of simulations.
    if (result.kind != CorrelogramKind::Moran)
        report.StartTimeAt(inputs.startTime);
    tight.Row("Maximum distance", "%f %s", result.maximumInUnit, MeasureUnitName(settings.unit, false));
    // Getis-Ord without runs leaves the number of runs out.
    if (result.kind != CorrelogramKind::GetisOrd || settings.runs >= 1)
        tight.Row("Number of simulations", "%d", settings.runs);
    if (result.kind != CorrelogramKind::GetisOrd)
        tight.StartTimeAt(inputs.startTime);
    // Exactly one of the two tables is shown; the one with runs repeats the values beside their
    // envelopes.
    if (settings.runs >= 1)
        Envelopes(writer, result);
    else
        Bands(writer, settings, result);
    if (EndsAfterTheTable(settings, result))
        return;
    if (settings.runs < 1)
        writer.Line("%s", "");
    tight.EndTime();
}

// The table of the bands; what could not be written is said in the report.
void WriteCorrelogramTable(CReportWriter& writer, const CRoutineInputs&, const CCorrelogramSettings& settings,
    const CCorrelogramResult& result)
{
    if (result.refusal)
        return;
    std::string tableError;
    // Code 0 means that no table was asked for. The closing lines further down are still written
    // in that case.
    if (settings.output.code != 0) {
        const CorrelogramKind kind = result.kind;
        const bool runs = !result.simulation.envelopes.empty();
        // Values are written by position, so the order of these names must match the order in
        // which each row is filled below.
        std::vector<std::string> fields;
        if (kind == CorrelogramKind::Moran)
            fields = {"BIN", "DISTANCE", "I"};
        else if (kind == CorrelogramKind::Geary)
            fields = {"BIN", "DISTANCE", "C"};
        else
            fields = {"GO_BIN", "DISTANCE", "G", "EXPECTED_G", "Dif_G_ExpG"};
        // Six more columns, named by the letter of the statistic and a suffix, such as "IMIN" or
        // "C97.5", in the order of the envelope values pushed below.
        if (runs) {
            const char* letter = kind == CorrelogramKind::Moran ? "I" : kind == CorrelogramKind::Geary ? "C" : "G";
            for (const char* suffix : {"MIN", "MAX", "0.5", "2.5", "97.5", "99.5"})
                fields.push_back(std::string(letter) + suffix);
        }
        // Run as a lambda so that a return gives up the table alone; the notes and closing lines
        // after it must still be reached.
        [&] {
            CDbfFile table;
            try {
                table.SetMode(CDbfFile::MODE_DBF);
                CFileException reason;
                if (!table.Create(PrefixFileName(settings.output.fileName, kTablePrefixes[Index(kind)]), &reason)) {
                    // A missing folder is in the report already (and told
                    // once for the run); a table another program holds is the
                    // busy message; anything else names the file and the
                    // reason.
                    if (TakeMissingFolderNoted())
                        return;
                    tableError = reason.m_osError == EBUSY ? std::string(kOpenError) : table.GetErrorText();
                    return;
                }
                // Once a step fails, ok stays false and the remaining fields, records and values
                // are skipped. FinishTableAside then receives it and decides the table's fate.
                bool ok = true;
                for (const std::string& field : fields)
                    ok = ok && table.AddField(field, CDbfFile::FIELD_DECIMAL, 15, 6);
                // Bins below firstBin get no record, just as they get no row in the report.
                for (int k = result.firstBin; ok && k <= result.intervals; ++k) {
                    const auto b = static_cast<std::size_t>(k);
                    std::vector<double> row = {static_cast<double>(k), result.Label(k), result.values[b]};
                    if (kind == CorrelogramKind::GetisOrd) {
                        row.push_back(result.expected[b]);
                        row.push_back(result.differences[b]);
                    }
                    if (runs) {
                        const CEnvelope& e = result.simulation.envelopes[b];
                        for (double v : {e.min, e.max, e.p005, e.p025, e.p975, e.p995})
                            row.push_back(v);
                    }
                    const int record = table.AppendRecord();
                    // A negative record number means that the record could not be added, so
                    // nothing may be written to it.
                    ok = record >= 0;
                    for (std::size_t f = 0; ok && f < row.size(); ++f)
                        ok = table.WriteDouble(record, static_cast<int>(f), row[f]);
                }
                // A table not written whole is abandoned: the old file stays.
                std::string reasonText;
                if (!FinishTableAside(table, ok, reasonText))
                    tableError = kOpenError;
            } catch (const std::exception&) {
                // An exception can leave the table half written, so it is given up before the
                // message is set.
                table.Abandon();
                tableError = kOpenError;
            }
        }();
        // The table is not there: the session learns it.
        if (!tableError.empty())
            NoteWriteFailure();
    }
    // The report left its end open in this case. The end time is written only if the table raised
    // no error; otherwise the error line takes its place.
    if (EndsAfterTheTable(settings, result)) {
        // Geary's closing lines follow its table.
        writer.Line("%s", "");
        if (tableError.empty())
            writer.WithStyle(kTightStyle).EndTime();
        else
            ErrorLine(writer, tableError);
        return;
    }
    // For the other cases the report has already written its end time, so the error follows it.
    if (!tableError.empty()) {
        writer.Line("%s", "");
        ErrorLine(writer, tableError);
    }
}

// Joins the report with the graph, which ShowGraphsIn obtains through CorrelogramGraph.
CRoutineView CorrelogramView(
    const CRoutineInputs& inputs, const CCorrelogramSettings& settings, const CCorrelogramResult& result)
{
    CRoutineView view = ReportView<&ReportCorrelogram>(inputs, settings, result);
    ShowGraphsIn(view, settings, result, &CorrelogramGraph);
    return view;
}

// The three definitions differ only in name and statistic. The name serves as both the short and
// the long one, and just the first of the four graph buttons has a label.
CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult> CorrelogramDefinition(const char* name,
    CCorrelogramResult (*statistic)(const CRoutineInputs&, const CCorrelogramSettings&, CExecutor&, CProgress&))
{
    return {.shortName = name,
        .longName = name,
        .statistic = statistic,
        .view = &CorrelogramView,
        .outputs = OutputsOf<&WriteCorrelogramTable>,
        .graphButtons = {"Graph", "", "", ""}};
}
} // namespace

// Never returns null: a refused or stopped result gives a graph without data. The last argument is
// not used, as there is a single graph.
std::unique_ptr<CGraphData> CorrelogramGraph(
    const CCorrelogramSettings& settings, const CCorrelogramResult& result, int)
{
    auto graph = std::make_unique<CGraphData>();
    if (result.refusal || result.values.empty())
        return graph;
    graph->SetScatter(0);
    // The bins' distances are in the page's unit, as the report's.
    graph->SetXLabel(CGraphData::LabelWithUnit("Distance Interval", MeasureUnitName(settings.unit, false)));
    const CorrelogramKind kind = result.kind;
    const int n = result.intervals;
    // Geary's curve begins at its first reported bin; the other two begin at bin 1 whatever
    // firstBin says.
    const int first = kind == CorrelogramKind::Geary ? result.firstBin : 1;
    // Every curve is a column of the report under its name: the statistic
    // (Geary's C(B) itself, as its table of runs shows it beside its
    // percentiles) and its 2.5 and 97.5 percentiles.
    std::vector<double> x, y, low, high, expected;
    // Tested on the envelopes rather than on the settings, because the loop below reads them by
    // bin.
    const bool runs = !result.simulation.envelopes.empty();
    for (int k = first; k <= n; ++k) {
        const auto b = static_cast<std::size_t>(k);
        x.push_back(result.Label(k));
        y.push_back(result.values[b]);
        if (runs) {
            low.push_back(result.simulation.envelopes[b].p025);
            high.push_back(result.simulation.envelopes[b].p975);
        }
        if (kind == CorrelogramKind::GetisOrd)
            expected.push_back(result.expected[b]);
    }
    const int count = static_cast<int>(x.size());
    const char* letter = kind == CorrelogramKind::Moran ? "I" : kind == CorrelogramKind::Geary ? "C" : "G";
    graph->SetTitle(kind == CorrelogramKind::Moran ? "Moran Correlogram "
            : kind == CorrelogramKind::Geary       ? "Geary Correlogram "
                                                   : "Getis-Ord Correlogram ");
    graph->SetYLabel(std::string(letter) + " value");
    // The percentiles take the places of the second and third curves, so Getis-Ord's expected
    // value is drawn only when there are no runs.
    if (runs) {
        graph->SetThirdCurve(1);
        graph->SetLegend(Format("%s value: blue\n%s(B)2.5: red\n%s(B)97.5: green\n", letter, letter, letter));
        // By the legend, the first array is the red curve, the second the blue statistic and the
        // last the green one; the distances stand third.
        graph->SetData(count, low.data(), y.data(), x.data(), high.data());
    } else if (kind == CorrelogramKind::GetisOrd) {
        graph->SetThirdCurve(0);
        graph->SetLegend("G value: blue\nE(G): red\n");
        graph->SetData(count, expected.data(), y.data(), x.data(), nullptr);
    } else {
        graph->SetLegend(Format("%s value: blue\n", letter));
        // With no second curve to show, the statistic is passed in its place too, so the two
        // curves coincide.
        graph->SetData(count, y.data(), y.data(), x.data(), nullptr);
    }
    return graph;
}

// The subscripts here are those Index gives for the three kinds, so a routine's name agrees with
// the one used for its dumped data.
const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult> kMoranCorrelogramRoutine
    = CorrelogramDefinition(kNames[0], &MoranCorrelogram);
const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult> kGearyCorrelogramRoutine
    = CorrelogramDefinition(kNames[1], &GearyCorrelogram);
const CRoutineDefinition<CCorrelogramSettings, CCorrelogramResult> kGetisOrdCorrelogramRoutine
    = CorrelogramDefinition(kNames[2], &GetisOrdCorrelogram);
