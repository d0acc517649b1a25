/*
 * Finds the hull of the primary points, lists its vertices in a report and can write it as a
 * polygon layer. The statistic runs first, and the report, the view and the layer read its result.
 * Two states pass between them: a sample size of zero, and a null hull, which may also occur when
 * there are points. The report words these two cases differently, while the layer tests just the
 * pointer.
 */
#include "routines/description/CalcConvexHull.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"

#include "data/PointSet.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ConvexHull.h"
#include "data/geometry/ResultShape.h"
#include "routines/common/ColumnRule.h"

CConvexHullResult ConvexHullOf(const CRoutineInputs& inputs, const CCentrographySettings&, CExecutor&, CProgress&)
{
    CConvexHullResult result;
    result.sampleSize = inputs.data.GetCount();
    // An empty set never reaches ConvexHull; the result goes back with a null hull, so no layer is
    // written for it.
    if (result.sampleSize == 0)
        return result;
    result.hull = ConvexHull(inputs.data);
    return result;
}

namespace {
void ReportConvexHull(
    CReportWriter& report, const CRoutineInputs& inputs, const CCentrographySettings&, const CConvexHullResult& result)
{
    const CPointSet& set = inputs.data;
    report.Title("Convex Hull:");
    report.SampleSize(result.sampleSize, &set);
    report.MeasurementType(set);
    // The stray dots stand in stored reports.
    report.Unit(set, "Input units ....");
    report.StartTimeAt(inputs.startTime);
    report.Blank();
    if (result.sampleSize == 0) {
        // No hull of nothing: the report says so, and has no end time.
        report.InsufficientData();
        return;
    }
    const CPointSet* hull = result.hull.get();
    // Points were given but no hull came back. Unlike the empty set, this report still has its end
    // time, since HasPoints looks at the sample size alone.
    if (!hull) {
        report.Line("    No points found");
        return;
    }
    report.Line("    Points in the convex hull: %d", hull->GetCount());
    report.Blank();
    report.Line("                  X               Y");
    report.Line("%s", ColumnRule("    ", {15, 15}).c_str());
    for (int i = 0; i < hull->GetCount(); ++i)
        report.Line("    %15.5f %15.5f", hull->GetPoint(i)->x, hull->GetPoint(i)->y);
}

// No layer without a hull (nor an empty one).
void WriteConvexHullLayer(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, const CConvexHullResult& result)
{
    if (!result.hull || settings.output.code == OUTPUT_NONE)
        return;
    std::string failure;
    // The writer lambda holds this reference, so the result must stay alive until
    // WriteSelectionLayer returns.
    const CPointSet& hull = *result.hull;
    const bool ok = WriteSelectionLayer(
        inputs.context, settings.output, "CHull",
        [&hull](CFileOutput& o) {
            CPointSetPolygonShape shape("", hull);
            return shape.Write(o);
        },
        failure);
    if (!ok)
        ReportLayerFailure(failure);
}

// Points given: the report closes with the end time.
bool HasPoints(const CConvexHullResult& result)
{
    return result.sampleSize > 0;
}
} // namespace

namespace {
CRoutineView ConvexHullView(const CRoutineInputs& inputs, const CCentrographySettings& s, const CConvexHullResult& r)
{
    CRoutineView view = ReportView<&ReportConvexHull>(inputs, s, r);
    // Set after ReportView has built the view, so that the insufficient-data report closes without
    // an end time.
    view.recordsEndTime = HasPoints(r);
    return view;
}
} // namespace

const CRoutineDefinition<CCentrographySettings, CConvexHullResult> kConvexHullRoutine {.shortName = "CHull",
    .longName = "Convex Hull",
    .statistic = &ConvexHullOf,
    .view = &ConvexHullView,
    .outputs = OutputsOf<&WriteConvexHullLayer>};
