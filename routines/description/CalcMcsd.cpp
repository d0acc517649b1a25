#include "routines/description/CalcMcsd.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"

#include <cmath>

#include "data/DataPoint.h"
#include "data/formats/FileOutput.h"
#include "data/PointSet.h"
#include "data/geometry/ResultShape.h"
#include "platform/HostServices.h"
#include "routines/description/Centrography.h"

void CCalcMcsd::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Mcsd";
    longName = "Mean Center and Standard Distance Deviation";
}

namespace {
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

void CCalcMcsd::Calculate()
{
    CPointSet* set = GetData();
    const int n = set->GetCount();
    CReportWriter report(*this);
    report.Title("Mean Center and Standard Distance Deviation:");
    report.SampleSize(n, set);
    report.MeasurementType(*set);
    report.StartTime();
    report.Unit(*set);
    report.Blank();
    if (n == 0) {
        report.InsufficientData();
        report.Blank();
        report.EndTime();
        Flush();
        return;
    }
    const CMcsdStatistics s = ComputeMcsd(*set, 1.0, [this] { StepProgress(); });

    report.Row("Variable", "%12s %12s", "X", "Y");
    report.Row("Minimum", "%12.6f %12.6f", s.minX, s.minY);
    report.Row("Maximum", "%12.6f %12.6f", s.maxX, s.maxY);
    report.Row("Mean", "%12.6f %12.6f", s.meanX, s.meanY);
    if (s.sdX)
        report.Row("Standard Deviation", "%12.6f %12.6f", *s.sdX, *s.sdY);
    else
        report.Row("Standard Deviation", "%s", "cannot be computed (the weights sum to 1 or less)");
    report.Row("Geometric Mean", "%s %s", FormatColumn(s.geometricX).c_str(), FormatColumn(s.geometricY).c_str());
    if (const char* note = MixedNote(s.geometricStateX))
        Printf("      Geometric mean of X is undefined: %s.", note);
    if (const char* note = MixedNote(s.geometricStateY))
        Printf("      Geometric mean of Y is undefined: %s.", note);
    report.Row("Harmonic Mean", "%s %s", FormatColumn(s.harmonicX).c_str(), FormatColumn(s.harmonicY).c_str());
    if (!s.harmonicX)
        Printf("      Harmonic mean of X cannot be computed: the sum of reciprocals is 0.");
    if (!s.harmonicY)
        Printf("      Harmonic mean of Y cannot be computed: the sum of reciprocals is 0.");
    report.Blank();
    const double area = GetStudyArea(set);
    if (area > 0.0 && std::isfinite(area))
        report.Row("Average Density", "%12.6f points per sq. %s", s.sumWeights / area, set->GetUnitName(true, true));
    else
        report.Row("Average Density", "%s", "cannot be computed (the study area is 0)");
    report.Blank();
    if (s.standardDistance) {
        AddDistanceLine(report.DottedLabel("Std Dist Dev"), *s.standardDistance, set->GetDataUnit());
        report.Blank();
        Printf("    Circle Area Defined");
        AddAreaLine(report.DottedLabel("by Std Dist Dev"), *s.standardDistance * *s.standardDistance * 3.1415927,
            set->GetDataUnit());
    } else {
        report.Row("Std Dist Dev", "%s", "cannot be computed (the weights sum to 2 or less)");
        report.Blank();
        Printf("    Circle Area Defined");
        report.Row("by Std Dist Dev", "%s", "cannot be computed");
    }
    report.Blank();
    report.EndTime();
    Flush();
    SetProgress(0);
    if (m_output.code != OUTPUT_NONE)
        WriteLayers(s);
}

void CCalcMcsd::WriteLayers(const CMcsdStatistics& s)
{
    const bool spherical = GetData()->GetCoordinateCode() == COORD_SPHERICAL;
    // One layer; false ends the chain. Layers without a value are skipped.
    std::string error;
    auto layer = [this, &error](const char* prefix, const std::function<int(CFileOutput&)>& write) {
        return WriteSelectionLayer(GetRunContext(), m_output, prefix, write, error);
    };
    bool ok = layer("MC", [&](CFileOutput& o) {
        CPointShape shape("", s.meanX, s.meanY);
        return shape.Write(o);
    });
    if (ok && s.sdX)
        ok = layer("XYD", [&](CFileOutput& o) {
            CRectangleShape shape("", s.meanX - *s.sdX, s.meanY - *s.sdY, 2 * *s.sdX, 2 * *s.sdY);
            return shape.Write(o);
        });
    if (ok && s.standardDistance)
        ok = layer("SDD", [&](CFileOutput& o) {
            CEllipseShape shape(2 * *s.standardDistance, 2 * *s.standardDistance, s.meanX, s.meanY, 0.0);
            if (spherical)
                shape.SetCentre(s.meanX, s.meanY);
            if (!shape.ComputeVertices(100, ""))
                return 0;
            return shape.Write(o);
        });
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
    if (!ok)
        ReportLayerFailure(error);
}
