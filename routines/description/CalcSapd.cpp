/*
 * Computes two autocorrelation statistics of the points' intensities from sums over rows of pair
 * weights, and reports them. MoranI and GearyC share SumRows, which makes the rows on the executor
 * and lets a store function write each row's terms; they differ in that function, the number of
 * terms and the final formula. SumRows also fills the common header of the result, whose
 * hasIntensity flag decides whether a report prints figures or a note that the statistic was
 * skipped.
 */
#include "routines/description/CalcSapd.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/distance/SapdIterator.h"

namespace {
// The reports' rows: "    Moran's "I" .......................: ...", rows
// without a blank before their dots, the times among them, and the p-values
// with two blanks after the colon (Moran's "n.s." rows run longer).
const CReportStyle kStyle {35, true, " "};
const CReportStyle kTightStyle {35, false, " "};
const CReportStyle kPValueStyle {35, true, "  "};
const CReportStyle kMoranNotSignificantStyle {39, true, "  "};

// The sums of T terms over the rows of the weight source of the set (a /
// (a + d) weights when adjusted): each row's terms are stored by the row's
// index and added in index order. None without intensities (the header says
// so).
template <std::size_t T>
std::optional<std::array<double, T>> SumRows(const CPointSet& set, bool adjusted, CExecutor& executor,
    CProgress& progress, void (*store)(const CSapdRow&, double*), CSapdRows& header)
{
    // These fields are set before the early return because the reports need hasIntensity even when
    // nothing was summed.
    header.sampleSize = set.GetCount();
    header.hasIntensity = set.HasIntensity();
    header.adjusted = adjusted;
    if (!header.hasIntensity)
        return std::nullopt;
    std::unique_ptr<SapdIterator> source
        = adjusted ? std::make_unique<SapdAdjIterator>(set) : std::make_unique<SapdIterator>(set);
    const int n = source->RowCount();
    // One block holds T slots per row, so row i owns slots i * T to i * T + T - 1; with T = 6, row
    // 2 has slots 12 to 17. Workers write to separate slots and need no lock.
    std::vector<double> terms(static_cast<std::size_t>(n) * T, 0.0);
    executor.For(n, [&](int i) {
        const std::unique_ptr<CDistanceRow> row = source->MakeRow(i);
        // MakeRow returns the general row type, while the terms need the weights of CSapdRow.
        // Throwing on another type keeps the row's zero slots from being summed as if they were
        // results.
        const auto* sapd = dynamic_cast<const CSapdRow*>(row.get());
        if (!sapd)
            throw CSpatialException("The row holds no weights");
        store(*sapd, terms.data() + static_cast<std::size_t>(i) * T);
    });
    progress.Step();
    // Floating-point addition depends on its order, so the sums are formed here on one thread in
    // row order and not inside the parallel loop.
    std::array<double, T> sums {};
    for (int i = 0; i < n; ++i)
        for (std::size_t k = 0; k < T; ++k)
            sums[k] += terms[static_cast<std::size_t>(i) * T + k];
    // Set after the summing, so it stays 0 when the statistic is skipped.
    header.rows = n;
    return sums;
}

// Writes exactly six terms, in the order in which MoranI puts them into CMoranSums. The deviation
// enters squared and to the fourth power: d = 2 gives 4 and 16.
void StoreMoranRow(const CSapdRow& row, double* t)
{
    const double d = row.deviation;
    t[0] = d * d;
    t[1] = d * d * d * d;
    t[2] = row.after.w2;
    t[3] = row.after.w;
    t[4] = d * row.after.wz;
    // The row's weight sum is squared before the rows are added: sums of 2 and 3 contribute 4 + 9
    // = 13, not 25. This cannot be recovered from the other totals, so it needs its own slot.
    t[5] = row.all.w * row.all.w;
}

// Five terms in an order different from Moran's, matching the braces in GearyC. The third adds w2
// as the row holds it, while the last squares the row's whole weight sum; the two are not
// interchangeable.
void StoreGearyRow(const CSapdRow& row, double* t)
{
    t[0] = row.all.wd2;
    t[1] = row.all.w;
    t[2] = row.all.w2;
    t[3] = row.deviation * row.deviation;
    t[4] = row.all.w * row.all.w;
}

// The report's title, its underline and the header's rows.
void Header(CReportWriter& writer, const char* title, const CPointSet& set, std::time_t startTime)
{
    CReportWriter report = writer.WithStyle(kStyle);
    report.Title(title);
    report.SampleSize(set.GetCount(), &set);
    report.MeasurementType(set);
    writer.WithStyle(kTightStyle).StartTimeAt(startTime);
    report.Blank();
}

// Stands in place of the whole report, so a skipped statistic has no header, start time or end
// time.
void Skipping(CReportWriter& report, const char* title)
{
    report.Line("%s", title);
    report.Line("    This statistic requires an intensities file.");
}
} // namespace

CMoranIResult MoranI(const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings& settings, CExecutor& executor,
    CProgress& progress)
{
    CMoranIResult result;
    // The template argument must equal the number of terms StoreMoranRow writes; a smaller one
    // would let neighbouring rows overwrite each other. The result is passed as its CSapdRows
    // base, so sampleSize is already set when ComputeMoran reads it. On an empty optional the sums
    // and figures keep their initial values.
    if (const auto t = SumRows<6>(inputs.data, settings.moranAdjusted, executor, progress, &StoreMoranRow, result)) {
        result.sums = CMoranSums {(*t)[0], (*t)[1], (*t)[2], (*t)[3], (*t)[4], (*t)[5]};
        result.moran = ComputeMoran(result.sums, result.sampleSize);
    }
    return result;
}

CGearyCResult GearyC(const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings& settings, CExecutor& executor,
    CProgress& progress)
{
    CGearyCResult result;
    // Works as in MoranI, with five terms and the adjustment setting that belongs to this
    // statistic, so one of the two can be adjusted without the other.
    if (const auto t = SumRows<5>(inputs.data, settings.gearyAdjusted, executor, progress, &StoreGearyRow, result)) {
        result.sums = CGearySums {(*t)[0], (*t)[1], (*t)[2], (*t)[3], (*t)[4]};
        result.geary = ComputeGeary(result.sums, result.sampleSize);
    }
    return result;
}

// Prints the one-tailed row and then the two-tailed one, each judged by itself, so one may show a
// number while the other shows "n.s.".
void PValueRows(CReportWriter& report, const CNormalPValues& pValues, const CReportStyle& notSignificant)
{
    CReportWriter significantRows = report.WithStyle(kPValueStyle);
    CReportWriter notSignificantRows = report.WithStyle(notSignificant);
    for (bool oneTail : {true, false}) {
        const char* label = oneTail ? "p-value (one tail)" : "p-value (two tail)";
        const double p = oneTail ? pValues.oneTailClass : pValues.twoTailClass;
        // A class of 0 stands for not significant: 0.05 prints as 0.050000, while 0 prints as
        // "n.s.".
        if (p > 0.0)
            significantRows.Row(label, "%12.6f", p);
        else
            notSignificantRows.Row(label, "%13s", "n.s.");
    }
}

namespace {
void ReportMoranI(CReportWriter& writer, const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings&,
    const CMoranIResult& result)
{
    if (!result.hasIntensity) {
        Skipping(writer, "Skipping Spatial Autocorrelation for Point Data.");
        return;
    }
    Header(writer, "Spatial Autocorrelation for Point Data:", inputs.data, inputs.startTime);
    const CMoranResult& r = result.moran;
    CReportWriter report = writer.WithStyle(kStyle);
    // The blank in the format keeps a place for the sign, so a positive value that fills the
    // field, such as 12345.678901, still has a space before it.
    StatisticRow(report, "Moran's \"I\"", "% 12.6f", r.i);
    StatisticRow(report, "Spatially random (expected) \"I\"", "% 12.6f", r.expected);
    // The stray dots of this label stand in stored reports.
    StatisticRow(report, "Standard error of \"I\"..........", "% 12.6f", r.seNormal);
    StatisticRow(report, "Normality significance (Z)", "% 12.6f", r.zNormal);
    PValueRows(report, r.pNormal, kMoranNotSignificantStyle);
    StatisticRow(report, "Randomization significance (Z)", "% 12.6f", r.zRandom);
    PValueRows(report, r.pRandom, kMoranNotSignificantStyle);
    report.Blank();
    writer.WithStyle(kTightStyle).EndTime();
}

void ReportGearyC(CReportWriter& writer, const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings&,
    const CGearyCResult& result)
{
    if (!result.hasIntensity) {
        Skipping(writer, "Skipping Geary's \"C\".");
        return;
    }
    Header(writer, "Geary's \"C\":", inputs.data, inputs.startTime);
    const CGearyResult& r = result.geary;
    // Two writers share one report: the rows differ in whether a blank stands before the dots, so
    // each goes through the writer with the matching style.
    CReportWriter report = writer.WithStyle(kStyle);
    CReportWriter tight = writer.WithStyle(kTightStyle);
    StatisticRow(report, "Geary's \"C\"", "%12.6f", r.c);
    StatisticRow(report, "Adjusted \"C\"", "%12.6f", r.adjusted);
    StatisticRow(tight, "Spatially random (expected) \"C\"", "%12.6f", r.expected);
    StatisticRow(tight, "Standard error of \"C\"", "%12.6f", r.se);
    StatisticRow(tight, "Normality significance (Z)", "%12.6f", r.z);
    PValueRows(report, r.p, kPValueStyle);
    report.Blank();
    tight.EndTime();
}
} // namespace

const CRoutineDefinition<CSpatialAutocorrelationSettings, CMoranIResult> kMoranIRoutine {.shortName = "MoranI",
    .longName = "Moran's \"I\"",
    .statistic = &MoranI,
    .view = ReportView<&ReportMoranI>};
const CRoutineDefinition<CSpatialAutocorrelationSettings, CGearyCResult> kGearyCRoutine {.shortName = "GearyC",
    .longName = "Geary's \"C\"",
    .statistic = &GearyC,
    .view = ReportView<&ReportGearyC>};
