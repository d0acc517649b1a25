#include "routines/description/CalcDMean.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"

#include "data/DataPoint.h"
#include "data/formats/FileOutput.h"
#include "data/PointSet.h"
#include "data/geometry/ResultShape.h"
#include "data/StringUtil.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/Centrography.h"

CCalcDMean::CCalcDMean(const CCentrographySettings& settings, const CRunContext& context)
    : m_output(settings.output), m_nOriginOption(context.originOption), m_dOriginX(context.originX),
      m_dOriginY(context.originY)
{
}

CCalcDMean::~CCalcDMean() = default;

void CCalcDMean::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    m_pBearings.reset();
    m_pConverted.reset();
    m_pOriginal = data;
    if (data && !data->HasDirection()) {
        m_pBearings = std::make_unique<CBearingIterator>(*data, m_nOriginOption, m_dOriginX, m_dOriginY);
        m_pConverted = std::make_unique<CPointSet>(*m_pBearings);
        CCalcThread::Init(m_pConverted.get(), secondData, owner);
        return;
    }
    CCalcThread::Init(data, secondData, owner);
}

void CCalcDMean::Cleanup()
{
    CCalcThread::Cleanup();
    m_pConverted.reset();
    m_pBearings.reset();
}

void CCalcDMean::GetName(std::string& shortName, std::string& longName)
{
    shortName = "DMean";
    longName = "Directional mean and variance";
}

namespace {
// "    Mean angle..................: ...", the weighted values' rows indented
// under theirs.
const CReportStyle kStyle {28, false, " "};

std::string Variance(const CDirectionalResult& r)
{
    return r.variance ? Format("%.6f", *r.variance) : std::string("cannot be computed (the distances sum to 0)");
}
} // namespace

void CCalcDMean::Calculate()
{
    CPointSet* set = GetData();
    const int n = set->GetCount();
    CReportWriter report(*this, kStyle);
    report.Title("Directional mean and variance:");
    report.SampleSize(n, set);
    report.StartTime();
    report.Blank();
    if (!set->HasDirection() || n == 0) {
        if (!set->HasDirection())
            report.Error("this statistic requires directional data.");
        else
            report.InsufficientData();
        report.Blank();
        report.EndTime();
        Flush();
        return;
    }
    const int mapCode = m_pOriginal ? m_pOriginal->GetCoordinateCode() : set->GetCoordinateCode();
    const int originalUnit = m_pOriginal ? m_pOriginal->GetDataUnit() : set->GetDataUnit();
    auto step = [this] { StepProgress(); };
    CDirectionalResult a, b;
    SetProgress(0);
    ComputeDirectionalMean(*set, m_pBearings.get(), mapCode, originalUnit, a, b, step);
    SetProgress(0);
    report.Row("Mean angle", "%.6f", a.angle);
    report.Row("  (weighted)", "%.6f", b.angle);
    report.Row("Circular variance", "%s", Variance(a).c_str());
    report.Row("  (weighted)", "%s", Variance(b).c_str());
    if (set->HasDistance())
        AddDistanceLine(report.DottedLabel("Mean distance"), a.meanDistance, set->GetDataUnit());

    bool triangulated = false, weightedTriangulated = false;
    double tx = 0.0, ty = 0.0, twx = 0.0, twy = 0.0;
    if (m_pBearings && m_pOriginal) {
        report.Blank();
        Printf("    Intersection of mean angle           (X)        (Y)");
        report.Row("  and mean distance", "%.6f, %.6f", a.x, a.y);
        report.Row("  (weighted)", "%.6f, %.6f", b.x, b.y);
        CDirectionalResult la, lb, ua, ub;
        double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
        {
            CBearingIterator lower(*m_pOriginal, 0, 0.0, 0.0);
            CPointSet lowerSet(lower);
            SetStatusText("Lower-left...", true);
            SetProgress(0);
            ComputeDirectionalMean(lowerSet, &lower, mapCode, originalUnit, la, lb, step);
            lower.GetCentre(x1, y1);
        }
        {
            CBearingIterator upper(*m_pOriginal, 1, 0.0, 0.0);
            CPointSet upperSet(upper);
            SetStatusText("Upper-right...", true);
            SetProgress(0);
            ComputeDirectionalMean(upperSet, &upper, mapCode, originalUnit, ua, ub, step);
            upper.GetCentre(x2, y2);
        }
        SetStatusText("", true);
        SetProgress(0);
        report.Blank();
        const int code = Triangulate(x1, y1, la, x2, y2, ua, tx, ty);
        switch (code) {
        case 2:
            Printf("    Triangulation is not necessary. Both lower-left and upper-right");
            // The sentence ends in a row of one dot.
            CReportWriter(*this, CReportStyle {24, false, " "})
                .Row("  directional means are", "%.6f, %.6f", la.x, la.y);
            break;
        case 1:
            Printf("    Unable to triangulate directional mean.");
            break;
        case 0:
            report.Row("Triangulated mean", "%.6f, %.6f", tx, ty);
            break;
        default:
            Printf("    Unable to triangulate directional mean. Lower-left and upper-right");
            if (code == 3)
                Printf("      directional means are on the same line.");
            else
                Printf("      directional means are on two parallel lines.");
            report.Row("  Average of means", "%.6f, %.6f", tx, ty);
            break;
        }
        if (code != 1) {
            triangulated = true;
            if (Triangulate(x1, y1, lb, x2, y2, ub, twx, twy) != 1) {
                weightedTriangulated = true;
                report.Row("  (weighted)", "%.6f, %.6f", twx, twy);
            }
        }
    }
    report.Blank();
    report.EndTime();
    Flush();

    if (!m_pBearings || m_output.code == OUTPUT_NONE)
        return;
    struct Layer {
        const char* prefix;
        bool present;
        double x, y;
    };
    const Layer layers[] = {{"DM", true, a.x, a.y}, {"TM", triangulated, tx, ty}, {"TMWT", weightedTriangulated, twx, twy}};
    for (const Layer& layer : layers) {
        if (!layer.present)
            continue;
        std::string failure;
        if (!WritePointLayer(GetRunContext(), m_output, layer.prefix, layer.x, layer.y, failure)) {
            ReportLayerFailure(failure);
            return;
        }
    }
}
