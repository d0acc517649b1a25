#include "routines/description/CalcConvexHull.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"

#include "data/PointSet.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ConvexHull.h"
#include "data/geometry/ResultShape.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/Centrography.h"
#include "routines/common/ColumnRule.h"

CConvexHullResult::CConvexHullResult(std::unique_ptr<CPointSet> hull) : m_hull(std::move(hull)) {}

CConvexHullResult::~CConvexHullResult() = default;

double CConvexHullResult::GetValue(int) const
{
    return m_hull ? m_hull->GetCount() : 0;
}

void CCalcConvexHull::GetName(std::string& shortName, std::string& longName)
{
    shortName = "CHull";
    longName = "Convex Hull";
}

void CCalcConvexHull::PrintHeader()
{
    const CPointSet* set = GetData();
    CReportWriter report(*this);
    report.Title("Convex Hull:");
    report.SampleSize(set->GetCount(), set);
    report.MeasurementType(*set);
    // The stray dots stand in stored reports.
    report.Unit(*set, "Input units ....");
    report.StartTime();
}

std::unique_ptr<CCalcResult> CCalcConvexHull::Compute(bool& error)
{
    error = true;
    if (GetData()->GetCount() == 0) {
        // No hull of nothing: the report says so and no empty layer is written.
        CReportWriter report(*this);
        report.Blank();
        report.InsufficientData();
        Flush();
        return nullptr;
    }
    std::unique_ptr<CPointSet> hull = ConvexHull(*GetData());
    if (!IsSimulating() && hull && m_output.code != OUTPUT_NONE) {
        std::string failure;
        const bool ok = WriteSelectionLayer(GetRunContext(), m_output, "CHull", [&hull](CFileOutput& o) {
            CPointSetPolygonShape shape("", *hull);
            return shape.Write(o);
        }, failure);
        if (!ok)
            ReportLayerFailure(failure);
    }
    error = false;
    return std::make_unique<CConvexHullResult>(std::move(hull));
}

void CCalcConvexHull::PrintResult(const CCalcResult* result)
{
    const auto* hullResult = dynamic_cast<const CConvexHullResult*>(result);
    const CPointSet* hull = hullResult ? hullResult->GetHull() : nullptr;
    CReportWriter report(*this);
    report.Blank();
    if (hull) {
        Printf("    Points in the convex hull: %d", hull->GetCount());
        report.Blank();
        Printf("                  X               Y");
        AddLine(ColumnRule("    ", {15, 15}));
        for (int i = 0; i < hull->GetCount(); ++i)
            Printf("    %15.5f %15.5f", hull->GetPoint(i)->x, hull->GetPoint(i)->y);
    } else {
        Printf("    No points found");
    }
    Flush();
}
