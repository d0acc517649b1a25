/*
 * Computes two centres of a point set, the centre of minimum distance and the median centre, and
 * gives each a report and a one-point layer. Each routine definition ties together a statistic, a
 * view and an output step, which share nothing but the inputs, the settings and the result struct.
 * An empty optional in that struct tells the report and the layer step that there were no points.
 * The minimum distance result has one more state, present but not defined, which both consumers
 * check before they read coordinates.
 */
#include "routines/description/CalcMcmd.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/Centrography.h"

namespace {
// "    Mean X.............: ..."; the centre's rows have longer labels.
const CReportStyle kStyle {19, false, " "};
const CReportStyle kCentreStyle {32, false, " "};
} // namespace

CMcmdRoutineResult Mcmd(const CRoutineInputs& inputs, const CCentrographySettings&, CExecutor&, CProgress& progress)
{
    CMcmdRoutineResult result;
    result.sampleSize = inputs.data.GetCount();
    if (result.sampleSize == 0)
        return result;
    // The iteration runs inside ComputeMcmd, which drives the progress display through these two
    // callbacks: the first receives the iteration number k, the second advances by one step. Both
    // capture progress by reference, so they are valid only during this call.
    result.centre = ComputeMcmd(
        inputs.data, [&progress](int k) { progress.Phase(Format("Iteration #%d...", k)); },
        [&progress] { progress.Step(); });
    // Replaces the text of the last iteration, which would otherwise stay as the current phase.
    progress.Phase("");
    return result;
}

namespace {
void ReportMcmd(
    CReportWriter& writer, const CRoutineInputs& inputs, const CCentrographySettings&, const CMcmdRoutineResult& result)
{
    CReportWriter report = writer.WithStyle(kStyle);
    report.Title("Center of minimum distance:");
    report.SampleSize(result.sampleSize, &inputs.data);
    report.StartTimeAt(inputs.startTime);
    report.Blank();
    // Has to come before the dereference below. Each way out of this function writes its own end
    // time, so a new early return needs its own EndTime as well.
    if (!result.centre) {
        report.InsufficientData();
        report.Blank();
        report.EndTime();
        return;
    }
    const CMcmdResult& r = *result.centre;
    if (!r.defined) {
        report.Error("the weights sum to 0; the center of minimum distance cannot be computed.");
        report.Blank();
        report.EndTime();
        return;
    }
    report.Row("Mean X", "%12.6f", r.startX);
    report.Row("Mean Y", "%12.6f", r.startY);
    // Convergence is judged from the count alone: a run that stops below kMcmdMaxIterations prints
    // its count, one that reaches it prints the message instead. The deltas and the centre follow
    // in both cases.
    if (r.iterations < kMcmdMaxIterations)
        report.Row("Iterations", "   %d", r.iterations);
    else
        report.Line("    Solution did not converge after %d iterations!", r.iterations);
    report.Row("Tolerance", "%12.6f", kMcmdTolerance);
    report.Row("DeltaX", "%12.6f", r.deltaX);
    report.Row("DeltaY", "%12.6f", r.deltaY);
    // Taken from writer again, not from report, so that the two longer labels get their own width
    // while the rows above keep theirs.
    CReportWriter centre = writer.WithStyle(kCentreStyle);
    centre.Row("Center of minimum distance X", "%12.6f", r.centreX);
    centre.Row("Center of minimum distance Y", "%12.6f", r.centreY);
    report.Blank();
    report.EndTime();
}

void WriteMcmdLayer(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, const CMcmdRoutineResult& result)
{
    // The order of the two tests matters, as defined can be read only once centre is known to hold
    // a value.
    if (!result.centre || !result.centre->defined)
        return;
    std::string failure;
    if (!WritePointLayer(
            inputs.context, settings.output, "Mcmd", result.centre->centreX, result.centre->centreY, failure))
        ReportLayerFailure(failure);
}
} // namespace

const CRoutineDefinition<CCentrographySettings, CMcmdRoutineResult> kMcmdRoutine {.shortName = "Mcmd",
    .longName = "Center of minimum distance",
    .statistic = &Mcmd,
    .view = ReportView<&ReportMcmd>,
    .outputs = OutputsOf<&WriteMcmdLayer>};

CMedianCenterResult MedianCenter(const CRoutineInputs& inputs, const CCentrographySettings&, CExecutor&, CProgress&)
{
    CMedianCenterResult result;
    result.sampleSize = inputs.data.GetCount();
    if (result.sampleSize == 0)
        return result;
    // From here on the optional counts as filled, and ComputeMedianCentre writes straight into it
    // through the two references. That is why the empty set has to return first.
    CMedianCenterResult::Medians& medians = result.medians.emplace();
    ComputeMedianCentre(inputs.data, medians.x, medians.y);
    return result;
}

namespace {
void ReportMedianCenter(CReportWriter& report, const CRoutineInputs& inputs, const CCentrographySettings&,
    const CMedianCenterResult& result)
{
    const CPointSet& set = inputs.data;
    report.Title("Median Center:");
    report.SampleSize(result.sampleSize, &set);
    report.MeasurementType(set);
    // The stray dots stand in stored reports.
    report.Unit(set, "Input units ....");
    report.StartTimeAt(inputs.startTime);
    report.Blank();
    if (!result.medians) {
        // No median of nothing: the report says so, and has no end time.
        report.InsufficientData();
        return;
    }
    report.Row("Median of X", "%15.5f", result.medians->x);
    report.Row("Median of Y", "%15.5f", result.medians->y);
}

// No layer without a median (nor an empty one).
void WriteMedianCenterLayer(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, const CMedianCenterResult& result)
{
    if (!result.medians || settings.output.code == OUTPUT_NONE)
        return;
    std::string failure;
    if (!WritePointLayer(inputs.context, settings.output, "MdnCntr", result.medians->x, result.medians->y, failure))
        ReportLayerFailure(failure);
}

bool HasMedians(const CMedianCenterResult& result)
{
    return result.medians.has_value();
}
} // namespace

namespace {
CRoutineView MedianCenterView(
    const CRoutineInputs& inputs, const CCentrographySettings& s, const CMedianCenterResult& r)
{
    CRoutineView view = ReportView<&ReportMedianCenter>(inputs, s, r);
    // ReportMedianCenter never writes an end time itself, so this flag carries the decision to the
    // view: set with medians, cleared for an empty point set.
    view.recordsEndTime = HasMedians(r);
    return view;
}
} // namespace

const CRoutineDefinition<CCentrographySettings, CMedianCenterResult> kMedianCenterRoutine {.shortName = "MdnCntr",
    .longName = "Median Center",
    .statistic = &MedianCenter,
    .view = &MedianCenterView,
    .outputs = OutputsOf<&WriteMedianCenterLayer>};
