/*
 * Finds the mean direction of a set, weighted and unweighted, and for coordinate data a
 * triangulated mean location. DMean uses directions data as they stand and turns coordinates into
 * bearings from the run's origin; only the second kind goes on to repeat the means from two
 * opposite corners and intersect them. Its result then feeds ReportDMean and WriteDMeanLayers,
 * which recompute nothing. Both read the state from what the result holds: no mean is a refusal,
 * no triangulation is directions data.
 */
#include "routines/description/CalcDMean.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/OutputSelection.h"
#include "app/calc/ReportWriter.h"

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"

namespace {
// The means of the set seen from one corner of the original data's bounds,
// and that corner.
void CornerMeans(const CPointSet& original, BearingOrigin corner, int mapCode, int originalUnit,
    CDirectionalResult& mean, CDirectionalResult& weighted, double& x, double& y, const StepFunction& step)
{
    // The origin is a corner of the bounds, so the two zeros only fill the places of a given
    // point's coordinates.
    CBearingIterator bearings(original, corner, 0.0, 0.0);
    CPointSet set(bearings);
    ComputeDirectionalMean(set, &bearings, mapCode, originalUnit, mean, weighted, step);
    // The corner goes back with the means because Triangulate needs a place for each angle to
    // start from.
    bearings.GetCentre(x, y);
}
} // namespace

CDMeanResult DMean(const CRoutineInputs& inputs, const CCentrographySettings&, CExecutor&, CProgress& progress)
{
    CDMeanResult result;
    const CPointSet& original = inputs.data;
    // Stays null for directions data. That null is the switch for the rest of the method:
    // ComputeDirectionalMean gets no origin to place the mean from, and the triangulation is
    // skipped.
    std::unique_ptr<CBearingIterator> bearings;
    if (!original.HasDirection()) {
        const CRunContext& context = inputs.context;
        bearings = std::make_unique<CBearingIterator>(original, context.originOption, context.originX, context.originY);
        // Kept in the result so that the report describes the set the means were taken from, not
        // the coordinates.
        result.bearings = std::make_shared<const CPointSet>(*bearings);
    }
    const CPointSet& set = result.bearings ? *result.bearings : original;
    result.sampleSize = set.GetCount();
    result.directions = set.HasDirection();
    // Leaves mean, weighted and triangulation empty, which the report and the layers test for. A
    // single coordinate point ends here: it lies on its own lower-left corner, has no bearing from
    // there and is left out, so the count is 0.
    if (!result.directions || result.sampleSize == 0)
        return result;
    // Read from the original data, because set may be the bearings derived from it.
    const int mapCode = original.GetCoordinateCode();
    const int originalUnit = original.GetDataUnit();
    auto step = [&progress] { progress.Step(); };
    progress.Phase("");
    // emplace() creates both results in place and the call fills them, so mean and weighted are
    // either both present or both absent.
    ComputeDirectionalMean(
        set, bearings.get(), mapCode, originalUnit, result.mean.emplace(), result.weighted.emplace(), step);
    if (bearings) {
        CDMeanResult::CTriangulation& t = result.triangulation.emplace();
        // Only the unweighted corner means are kept in the result; the weighted ones serve the
        // second Triangulate call and are then dropped.
        CDirectionalResult weightedLower, weightedUpper;
        progress.Phase("Lower-left...");
        CornerMeans(original, BearingOrigin::LowerLeft, mapCode, originalUnit, t.lower, weightedLower, t.lowerX,
            t.lowerY, step);
        progress.Phase("Upper-right...");
        CornerMeans(original, BearingOrigin::UpperRight, mapCode, originalUnit, t.upper, weightedUpper, t.upperX,
            t.upperY, step);
        t.code = Triangulate(t.lowerX, t.lowerY, t.lower, t.upperX, t.upperY, t.upper, t.x, t.y);
        double wx = 0.0, wy = 0.0;
        // The && order matters: when the unweighted means have no solution (code 1), the weighted
        // ones are not tried. Otherwise any weighted code but 1 keeps its point, so an unweighted
        // code of 0 with a weighted code of 3 still gives a weighted point.
        if (t.code != 1
            && Triangulate(t.lowerX, t.lowerY, weightedLower, t.upperX, t.upperY, weightedUpper, wx, wy) != 1)
            t.weighted.emplace(wx, wy);
    }
    progress.Phase("");
    return result;
}

namespace {
// "    Mean angle..................: ...", the weighted values' rows indented
// under theirs.
const CReportStyle kStyle {28, false, " "};

// The variance is optional, so it is tested before it is read, and a sentence takes the number's
// place when there is none.
std::string Variance(const CDirectionalResult& r)
{
    return r.variance ? Format("%.6f", *r.variance) : std::string("cannot be computed (the distances sum to 0)");
}

// Each code has its own wording. Codes 3 and 4 share the default branch: they differ in one line,
// and both print x and y as an average, not as an intersection.
void ReportTriangulation(CReportWriter& report, const CDMeanResult::CTriangulation& t)
{
    switch (t.code) {
    case 2:
        report.Line("    Triangulation is not necessary. Both lower-left and upper-right");
        // The sentence ends in a row of one dot.
        report.WithStyle(CReportStyle {24, false, " "})
            .Row("  directional means are", "%.6f, %.6f", t.lower.x, t.lower.y);
        break;
    case 1:
        report.Line("    Unable to triangulate directional mean.");
        break;
    case 0:
        report.Row("Triangulated mean", "%.6f, %.6f", t.x, t.y);
        break;
    default:
        report.Line("    Unable to triangulate directional mean. Lower-left and upper-right");
        if (t.code == 3)
            report.Line("      directional means are on the same line.");
        else
            report.Line("      directional means are on two parallel lines.");
        report.Row("  Average of means", "%.6f, %.6f", t.x, t.y);
        break;
    }
    // Stands after the switch because a weighted point can go with any code except 1, for which
    // DMean never sets one.
    if (t.weighted)
        report.Row("  (weighted)", "%.6f, %.6f", t.weighted->first, t.weighted->second);
}

void ReportDMean(
    CReportWriter& writer, const CRoutineInputs& inputs, const CCentrographySettings&, const CDMeanResult& result)
{
    // The same choice as in DMean, so the sample size and the distance unit belong to the set that
    // was averaged.
    const CPointSet& set = result.bearings ? *result.bearings : inputs.data;
    CReportWriter report = writer.WithStyle(kStyle);
    report.Title("Directional mean and variance:");
    report.SampleSize(result.sampleSize, &set);
    report.StartTimeAt(inputs.startTime);
    report.Blank();
    // Missing directions are tested before the empty set, since a set without directions is
    // refused whatever its count. Both refusals still close the report with its end time.
    if (!result.mean || !result.weighted) {
        if (!result.directions)
            report.Error("this statistic requires directional data.");
        else
            report.InsufficientData();
        report.Blank();
        report.EndTime();
        return;
    }
    const CDirectionalResult& a = *result.mean;
    const CDirectionalResult& b = *result.weighted;
    report.Row("Mean angle", "%.6f", a.angle);
    report.Row("  (weighted)", "%.6f", b.angle);
    report.Row("Circular variance", "%s", Variance(a).c_str());
    report.Row("  (weighted)", "%s", Variance(b).c_str());
    // Directions data may come without distances, and then there is no mean distance to print.
    if (set.HasDistance())
        report.DistanceRow("Mean distance", a.meanDistance, set.GetDataUnit());
    if (result.triangulation) {
        report.Blank();
        report.Line("    Intersection of mean angle           (X)        (Y)");
        report.Row("  and mean distance", "%.6f, %.6f", a.x, a.y);
        report.Row("  (weighted)", "%.6f, %.6f", b.x, b.y);
        report.Blank();
        ReportTriangulation(report, *result.triangulation);
    }
    report.Blank();
    report.EndTime();
}

// Coordinate data only: the mean direction at the mean distance ("DM"), the
// triangulated mean ("TM") and the weighted one ("TMWT") where there are.
void WriteDMeanLayers(const CRoutineInputs& inputs, const CCentrographySettings& settings, const CDMeanResult& result)
{
    if (!result.mean || settings.output.code == OUTPUT_NONE)
        return;
    // Directions data give the mean an angle and a distance, no place: a
    // layer chosen before the data became directions is named as not written.
    if (!result.triangulation) {
        NoteLayerNotWritten(settings.output, "DM", kNoPlaceOfDirections);
        return;
    }
    const CDMeanResult::CTriangulation& t = *result.triangulation;
    // One row for each possible layer; a null missing means that the place exists and is written.
    struct Layer {
        const char* prefix;
        // Why there is no such place (none: there is).
        const char* missing;
        double x, y;
    };
    // With code 1 both TM and TMWT give the same reason; with code 0 and no weighted point only
    // TMWT is missing, for its own reason. The 0.0 coordinates are never written, because missing
    // is set whenever they are used.
    const Layer layers[] = {{"DM", nullptr, result.mean->x, result.mean->y},
        {"TM", t.code == 1 ? kNotTriangulated : nullptr, t.x, t.y},
        {"TMWT", t.weighted ? nullptr : (t.code == 1 ? kNotTriangulated : kWeightedNotTriangulated),
            t.weighted ? t.weighted->first : 0.0, t.weighted ? t.weighted->second : 0.0}};
    for (const Layer& layer : layers) {
        // A place that does not exist is noted and the next layer is tried, whereas a failed write
        // below ends the loop and leaves the remaining layers unwritten.
        if (layer.missing) {
            NoteLayerNotWritten(settings.output, layer.prefix, layer.missing);
            continue;
        }
        std::string failure;
        if (!WritePointLayer(inputs.context, settings.output, layer.prefix, layer.x, layer.y, failure)) {
            ReportLayerFailure(failure);
            return;
        }
    }
}
} // namespace

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be visible in this source only.
const CRoutineDefinition<CCentrographySettings, CDMeanResult> kDMeanRoutine {.shortName = "DMean",
    .longName = "Directional mean and variance",
    .statistic = &DMean,
    .view = ReportView<&ReportDMean>,
    .outputs = OutputsOf<&WriteDMeanLayers>};
