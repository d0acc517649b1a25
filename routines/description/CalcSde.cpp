#include "routines/description/CalcSde.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"

#include <cmath>

#include "data/DataPoint.h"
#include "data/formats/FileOutput.h"
#include "data/PointSet.h"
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
} // namespace

void CCalcSde::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Sde";
    longName = "Standard Deviational Ellipse";
}

void CCalcSde::PrintBlock(double sX, double sY, double area, int unit)
{
    AddDistanceLine("    SD along new Y axis", sY, unit);
    AddDistanceLine("    SD along new X axis", sX, unit);
    AddLine("");
    AddDistanceLine("    Y axis length", 2 * sY, unit);
    AddDistanceLine("    X axis length", 2 * sX, unit);
    AddLine("");
    AddAreaLine("    Area of ellipse", area, unit);
}

void CCalcSde::Calculate()
{
    CPointSet* set = GetData();
    const int n = set->GetCount();
    CReportWriter report(*this, kStyle);
    report.Title("Standard Deviational Ellipse:");
    report.SampleSize(n, set);
    report.MeasurementType(*set);
    report.StartTime();
    report.Blank();
    double mx = 0.0, my = 0.0, sumWeights = 0.0;
    if (n > 0)
        set->GetMean(mx, my, sumWeights, true, true);
    // Two degrees of freedom are taken; a total weight of exactly 2 counts as 4.
    if (n == 0 || !(sumWeights >= 2.0)) {
        if (n == 0)
            report.InsufficientData();
        else
            report.Error("the weights sum to less than 2; the ellipse cannot be computed.");
        report.Blank();
        report.EndTime();
        Flush();
        return;
    }
    const int unit = set->GetDataUnit();
    CStdDevEllipse ellipse(*set, false);
    ellipse.Compute(nullptr);
    double angle = 0.0, sX = 0.0, sY = 0.0, area = 0.0;
    ellipse.GetAxes(angle, sX, sY, area);
    const double degrees = angle * kDegreesPerRadian;
    CReportWriter axes(*this, kAxesStyle);
    axes.Row("Clockwise angle of Y-axis rotation", "%.6f degrees", degrees);
    const double shorter = std::min(sX, sY), longer = std::max(sX, sY);
    if (shorter > 0.0)
        axes.Row("Ratio of long to short axis", "%.4f", longer / shorter);
    else
        axes.Row("Ratio of long to short axis", "%s", "cannot be computed (an axis is 0)");
    report.Blank();
    PrintBlock(sX, sY, area, unit);
    report.Blank();
    report.EndTime();
    report.Blank();
    double angle2 = 0.0, sX2 = 0.0, sY2 = 0.0, area2 = 0.0;
    ellipse.GetAxes2X(angle2, sX2, sY2, area2);
    report.Title("Standard Deviational Ellipse (2X):");
    PrintBlock(sX2, sY2, area2, unit);
    Flush();
    SetProgress(0);

    if (m_output.code == OUTPUT_NONE)
        return;
    CEllipseShape one(2 * sX, 2 * sY, mx, my, degrees);
    CEllipseShape two(4 * sX, 4 * sY, mx, my, degrees);
    if (set->GetCoordinateCode() == COORD_SPHERICAL) {
        one.SetCentre(mx, my);
        two.SetCentre(mx, my);
    }
    bool computed = false;
    try {
        computed = one.ComputeVertices(100, "Ell") != 0 && two.ComputeVertices(100, "Ell") != 0;
    } catch (const std::exception&) {
        computed = false;
    }
    if (!computed) {
        CReportWriter(*this).Warning("Unable to compute ellipses!");
        return;
    }
    for (auto [prefix, shape] : {std::pair<const char*, CEllipseShape*>{"SDE", &one}, {"2SDE", &two}}) {
        std::string error;
        if (!WriteSelectionLayer(GetRunContext(), m_output, prefix, [shape](CFileOutput& o) { return shape->Write(o); }, error))
            ReportLayerFailure(error);
    }
}
