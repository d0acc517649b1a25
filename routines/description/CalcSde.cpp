/*
 * Computes the standard deviational ellipse of a point set at one and two standard deviations,
 * reports both, and writes their outlines as layers. Sde fills the result in steps: mean and
 * weight sum, axes and angle, then the outlines if an output is selected. The computed flag tells
 * the report whether there are figures, and the two optional outlines tell the layer writer
 * whether there is anything to draw. A failed outline does not undo the statistic.
 */
#include "routines/description/CalcSde.h"

#include <cmath>

#include "app/calc/LayerOutput.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "data/geometry/StdDevEllipse.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/Centrography.h"

namespace {
constexpr double kDegreesPerRadian = 57.29581234117545;
// "    Sample size.........................: 8"; the axes' rows have two
// blanks after the colon.
const CReportStyle kStyle {36, false, " "};
const CReportStyle kAxesStyle {36, false, "  "};

// Serves both ellipses. It prints the values as they stand in axes, so the doubled lengths must
// have been filled in by Sde beforehand.
void Block(CReportWriter& report, const CSdeAxes& axes, int unit)
{
    // These rows carry their own label, without dots.
    CReportWriter rows = report.WithStyle(CReportStyle {0, false, "  ", "    "});
    rows.DistanceRow("SD along new Y axis", axes.sdY, unit);
    rows.DistanceRow("SD along new X axis", axes.sdX, unit);
    rows.Blank();
    rows.DistanceRow("Y axis length", axes.yLength, unit);
    rows.DistanceRow("X axis length", axes.xLength, unit);
    rows.Blank();
    rows.AreaRow("Area of ellipse", axes.area, unit);
}
} // namespace

namespace {
// The outlines of the one- and two-standard-deviation ellipses, 100 vertices
// each; false when they cannot be made (a geographic centre that is no
// longitude and latitude).
bool MakeOutlines(const CRoutineInputs& inputs, CSdeResult& result)
{
    const double sX = result.one.sdX, sY = result.one.sdY;
    // The shape takes full axis lengths, not standard deviations: an sdX of 3 gives 6 for the
    // first ellipse and 12 for the second.
    CEllipseShape one(2 * sX, 2 * sY, result.meanX, result.meanY, result.angleDegrees);
    CEllipseShape two(4 * sX, 4 * sY, result.meanX, result.meanY, result.angleDegrees);
    if (inputs.data.GetCoordinateCode() == COORD_SPHERICAL) {
        one.SetCentre(result.meanX, result.meanY);
        two.SetCentre(result.meanX, result.meanY);
    }
    try {
        // A vertex count of 0 is a failure just like an exception. Both end as false, so the
        // caller can still report the figures.
        if (one.ComputeVertices(100, "Ell") == 0 || two.ComputeVertices(100, "Ell") == 0)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // Stored only after both shapes have their vertices, so the result holds two outlines or none.
    result.oneOutline.emplace(std::move(one));
    result.twoOutline.emplace(std::move(two));
    return true;
}
} // namespace

CSdeResult Sde(const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor&, CProgress&)
{
    const CPointSet& set = inputs.data;
    CSdeResult result;
    result.sampleSize = set.GetCount();
    // An empty set has no mean, so the call is skipped and the early return below leaves computed
    // unset. That return tests the weight sum with a negated comparison, so a NaN sum is turned
    // away too.
    if (result.sampleSize > 0)
        set.GetMean(result.meanX, result.meanY, result.sumWeights, true, true);
    // Two degrees of freedom are taken; a total weight of exactly 2 counts as 4.
    if (result.sampleSize == 0 || !(result.sumWeights >= 2.0))
        return result;
    CStdDevEllipse ellipse(set, false);
    // Compute has to come before GetAxes and GetAxes2X, which read out what it worked out.
    ellipse.Compute(nullptr);
    double angle = 0.0;
    ellipse.GetAxes(angle, result.one.sdX, result.one.sdY, result.one.area);
    result.angleDegrees = angle * kDegreesPerRadian;
    // Either axis may be the longer one, so the ratio is formed from the sorted pair and is at
    // least 1: 3 and 6 give 2. With a shorter axis of 0 it stays empty and the report prints a
    // text instead.
    const double shorter = std::min(result.one.sdX, result.one.sdY);
    const double longer = std::max(result.one.sdX, result.one.sdY);
    if (shorter > 0.0)
        result.axisRatio = longer / shorter;
    // The second angle is not kept; the report and both outlines use the angle of the first
    // ellipse.
    double angle2 = 0.0;
    ellipse.GetAxes2X(angle2, result.two.sdX, result.two.sdY, result.two.area);
    // An axis spans the centre to both sides, so its length is twice the deviation: 3 becomes 6.
    for (CSdeAxes* axes : {&result.one, &result.two}) {
        axes->xLength = 2 * axes->sdX;
        axes->yLength = 2 * axes->sdY;
    }
    result.computed = true;
    // Outlines are needed only for the layers, so without an output they are not attempted and
    // outlineFailed is not set.
    if (settings.output.code != OUTPUT_NONE)
        result.outlineFailed = !MakeOutlines(inputs, result);
    return result;
}

namespace {
void ReportSde(
    CReportWriter& report, const CRoutineInputs& inputs, const CCentrographySettings&, const CSdeResult& result)
{
    const CPointSet& set = inputs.data;
    CReportWriter rows = report.WithStyle(kStyle);
    rows.Title("Standard Deviational Ellipse:");
    rows.SampleSize(result.sampleSize, &set);
    rows.MeasurementType(set);
    rows.StartTimeAt(inputs.startTime);
    rows.Blank();
    // Sde gives up for two reasons, told apart by the sample size: no points at all, or weights
    // that sum to less than 2.
    if (!result.computed) {
        if (result.sampleSize == 0)
            rows.InsufficientData();
        else
            rows.Error("the weights sum to less than 2; the ellipse cannot be computed.");
        rows.Blank();
        rows.EndTime();
        return;
    }
    const int unit = set.GetDataUnit();
    CReportWriter axes = report.WithStyle(kAxesStyle);
    axes.Row("Clockwise angle of Y-axis rotation", "%.6f degrees", result.angleDegrees);
    if (result.axisRatio)
        axes.Row("Ratio of long to short axis", "%.4f", *result.axisRatio);
    else
        axes.Row("Ratio of long to short axis", "%s", "cannot be computed (an axis is 0)");
    rows.Blank();
    // The first ellipse is closed with the end time before the 2X section begins, so that section
    // has no times of its own.
    Block(rows, result.one, unit);
    rows.Blank();
    rows.EndTime();
    rows.Blank();
    rows.Title("Standard Deviational Ellipse (2X):");
    Block(rows, result.two, unit);
    // The layers are not written; the report stands.
    if (result.outlineFailed)
        rows.Warning("Unable to compute ellipses!");
}

void WriteSdeLayers(const CRoutineInputs& inputs, const CCentrographySettings& settings, const CSdeResult& result)
{
    // Also covers a statistic that was not computed or whose outlines failed, as both leave the
    // optionals empty.
    if (!result.oneOutline || !result.twoOutline || settings.output.code == OUTPUT_NONE)
        return;
    for (auto [prefix, shape] :
        {std::pair<const char*, const CEllipseShape*> {"SDE", &*result.oneOutline}, {"2SDE", &*result.twoOutline}}) {
        std::string error;
        // Write is called on a copy, which leaves the outline in the const result as it was.
        CEllipseShape outline = *shape;
        // A failure is reported and the loop goes on, so a first layer that cannot be written does
        // not keep the second from being tried.
        if (!WriteSelectionLayer(
                inputs.context, settings.output, prefix, [&outline](CFileOutput& o) { return outline.Write(o); },
                error))
            ReportLayerFailure(error);
    }
}
} // namespace

const CRoutineDefinition<CCentrographySettings, CSdeResult> kSdeRoutine {.shortName = "Sde",
    .longName = "Standard Deviational Ellipse",
    .statistic = &Sde,
    .view = ReportView<&ReportSde>,
    .outputs = OutputsOf<&WriteSdeLayers>};
