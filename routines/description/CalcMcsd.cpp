/*
 * Computes the mean centre of a point set with its spread and related means, prints them, and
 * writes up to five layers. Mcsd fills a result whose optionals stay empty wherever a value does
 * not exist, and the report and the layer step both branch on those optionals: the report prints a
 * reason in place of the value, the layer step passes over that layer. Several values are tested
 * through a partner that is set along with them, so the rules for filling the result and the tests
 * that read it have to change together.
 */
#include "routines/description/CalcMcsd.h"

#include <cmath>

#include "app/calc/LayerOutput.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"

namespace {
// Gives the reason a geometric mean is undefined, or null for the other states. Callers use the
// null as their condition, so a new state without a case here prints no note.
const char* MixedNote(GeometricMeanState state)
{
    switch (state) {
    case GeometricMeanState::MixedSigns:
        return "coordinates of both signs";
    case GeometricMeanState::NoWeight:
        return "the weights sum to 0 or less";
    default:
        return nullptr;
    }
}
} // namespace

CMcsdResult Mcsd(const CRoutineInputs& inputs, const CCentrographySettings&, CExecutor&, CProgress& progress)
{
    CMcsdResult result;
    result.sampleSize = inputs.data.GetCount();
    if (result.sampleSize == 0)
        return result;
    // The reference points into the optional inside result, so statistics must not be emplaced
    // again or reset while s is in use.
    const CMcsdStatistics& s
        = result.statistics.emplace(ComputeMcsd(inputs.data, 1.0, [&progress] { progress.Step(); }));
    // A study area of zero, below zero, infinite or not a number leaves the density empty. With
    // weights that sum to 500 and an area of 25 the density is 20.
    if (inputs.studyArea > 0.0 && std::isfinite(inputs.studyArea))
        result.density = s.sumWeights / inputs.studyArea;
    // The area is pi times the squared radius, so a standard distance of 10 gives 314.15927. It is
    // set exactly when standardDistance is, and ReportMcsd relies on that.
    if (s.standardDistance)
        result.circleArea = *s.standardDistance * *s.standardDistance * 3.1415927;
    return result;
}

namespace {
void ReportMcsd(
    CReportWriter& report, const CRoutineInputs& inputs, const CCentrographySettings&, const CMcsdResult& result)
{
    const CPointSet& set = inputs.data;
    report.Title("Mean Center and Standard Distance Deviation:");
    report.SampleSize(result.sampleSize, &set);
    report.MeasurementType(set);
    report.StartTimeAt(inputs.startTime);
    report.Unit(set);
    report.Blank();
    if (!result.statistics) {
        report.InsufficientData();
        report.Blank();
        report.EndTime();
        return;
    }
    const CMcsdStatistics& s = *result.statistics;
    report.Row("Variable", "%12s %12s", "X", "Y");
    report.Row("Minimum", "%12.6f %12.6f", s.minX, s.minY);
    report.Row("Maximum", "%12.6f %12.6f", s.maxX, s.maxY);
    report.Row("Mean", "%12.6f %12.6f", s.meanX, s.meanY);
    // Only sdX is tested although sdY is read too, so the two have to be set together. The
    // rectangle layer makes the same assumption.
    if (s.sdX)
        report.Row("Standard Deviation", "%12.6f %12.6f", *s.sdX, *s.sdY);
    else
        report.Row("Standard Deviation", "%s", "cannot be computed (the weights sum to 1 or less)");
    // The row is printed even when a mean is undefined, since FormatColumn takes the optional
    // itself. The notes below then give the reason for X and Y separately.
    report.Row("Geometric Mean", "%s %s", FormatColumn(s.geometricX).c_str(), FormatColumn(s.geometricY).c_str());
    if (const char* note = MixedNote(s.geometricStateX))
        report.Line("      Geometric mean of X is undefined: %s.", note);
    if (const char* note = MixedNote(s.geometricStateY))
        report.Line("      Geometric mean of Y is undefined: %s.", note);
    report.Row("Harmonic Mean", "%s %s", FormatColumn(s.harmonicX).c_str(), FormatColumn(s.harmonicY).c_str());
    if (!s.harmonicX)
        report.Line("      Harmonic mean of X cannot be computed: the sum of reciprocals is 0.");
    if (!s.harmonicY)
        report.Line("      Harmonic mean of Y cannot be computed: the sum of reciprocals is 0.");
    report.Blank();
    if (result.density)
        report.Row("Average Density", "%12.6f points per sq. %s", *result.density, set.GetUnitName(true, true));
    else
        report.Row("Average Density", "%s", "cannot be computed (the study area is 0)");
    report.Blank();
    // This one test also covers circleArea, which is dereferenced below without a test of its own.
    if (s.standardDistance) {
        report.DistanceRow("Std Dist Dev", *s.standardDistance, set.GetDataUnit());
        report.Blank();
        report.Line("    Circle Area Defined");
        report.AreaRow("by Std Dist Dev", *result.circleArea, set.GetDataUnit());
    } else {
        report.Row("Std Dist Dev", "%s", "cannot be computed (the weights sum to 2 or less)");
        report.Blank();
        report.Line("    Circle Area Defined");
        report.Row("by Std Dist Dev", "%s", "cannot be computed");
    }
    report.Blank();
    report.EndTime();
}

void WriteMcsdLayers(const CRoutineInputs& inputs, const CCentrographySettings& settings, const CMcsdResult& result)
{
    if (settings.output.code == OUTPUT_NONE || !result.statistics)
        return;
    const CMcsdStatistics& s = *result.statistics;
    const bool spherical = inputs.data.GetCoordinateCode() == COORD_SPHERICAL;
    // One layer; false ends the chain. Layers without a value are skipped.
    std::string error;
    // The layers share one error string. As the chain stops at the first failure, the string still
    // holds that layer's message when it is reported at the end.
    auto layer = [&](const char* prefix, const std::function<int(CFileOutput&)>& write) {
        return WriteSelectionLayer(inputs.context, settings.output, prefix, write, error);
    };
    bool ok = layer("MC", [&](CFileOutput& o) {
        CPointShape shape("", s.meanX, s.meanY);
        return shape.Write(o);
    });
    if (ok && s.sdX)
        ok = layer("XYD", [&](CFileOutput& o) {
            // The rectangle starts one standard deviation below the mean and is two wide on each
            // axis. With a mean X of 50 and a deviation of 10 it runs from 40 to 60.
            CRectangleShape shape("", s.meanX - *s.sdX, s.meanY - *s.sdY, 2 * *s.sdX, 2 * *s.sdY);
            return shape.Write(o);
        });
    if (ok && s.standardDistance)
        ok = layer("SDD", [&](CFileOutput& o) {
            // Both axes get the same length, twice the standard distance, which makes the ellipse
            // a circle with that distance as its radius.
            CEllipseShape shape(2 * *s.standardDistance, 2 * *s.standardDistance, s.meanX, s.meanY, 0.0);
            if (spherical)
                shape.SetCentre(s.meanX, s.meanY);
            // The vertices have to exist before the shape is written; if they cannot be computed,
            // the callback returns 0 and writes no shape.
            if (!shape.ComputeVertices(100, ""))
                return 0;
            return shape.Write(o);
        });
    // A point needs both coordinates, so one undefined mean drops the whole layer. Skipping leaves
    // ok true, and the harmonic layer is still tried.
    if (ok && s.geometricX && s.geometricY)
        ok = layer("GM", [&](CFileOutput& o) {
            CPointShape shape("", *s.geometricX, *s.geometricY);
            return shape.Write(o);
        });
    if (ok && s.harmonicX && s.harmonicY)
        ok = layer("HM", [&](CFileOutput& o) {
            CPointShape shape("", *s.harmonicX, *s.harmonicY);
            return shape.Write(o);
        });
    // Reached with ok false only after an attempted layer failed; a layer skipped for want of a
    // value is not reported here.
    if (!ok)
        ReportLayerFailure(error);
}
} // namespace

const CRoutineDefinition<CCentrographySettings, CMcsdResult> kMcsdRoutine {.shortName = "Mcsd",
    .longName = "Mean Center and Standard Distance Deviation",
    .statistic = &Mcsd,
    .view = ReportView<&ReportMcsd>,
    .outputs = OutputsOf<&WriteMcsdLayers>};
