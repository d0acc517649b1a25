#include "routines/description/CalcMcmd.h"

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"

#include "data/formats/FileOutput.h"
#include "data/PointSet.h"
#include "data/geometry/ResultShape.h"
#include "data/StringUtil.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/Centrography.h"

void CCalcMcmd::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Mcmd";
    longName = "Center of minimum distance";
}

void CCalcMcmd::Calculate()
{
    CPointSet* set = GetData();
    const int n = set->GetCount();
    CReportWriter report(*this, CReportStyle{19, false, " "});
    report.Title("Center of minimum distance:");
    report.SampleSize(n, set);
    report.StartTime();
    AddLine("");
    if (n == 0) {
        report.InsufficientData();
        AddLine("");
        report.EndTime();
        Flush();
        return;
    }
    const CMcmdResult r = ComputeMcmd(
        *set,
        [this](int k) {
            SetStatusText(Format("Iteration #%d...", k), true);
            SetProgress(0);
        },
        [this] { StepProgress(); });
    SetStatusText("", true);
    SetProgress(0);
    if (!r.defined) {
        Printf("    Error: the weights sum to 0; the center of minimum distance cannot be computed.");
        AddLine("");
        report.EndTime();
        Flush();
        return;
    }
    Printf("    Mean X.............: %12.6f", r.startX);
    Printf("    Mean Y.............: %12.6f", r.startY);
    if (r.iterations < kMcmdMaxIterations)
        Printf("    Iterations.........:    %d", r.iterations);
    else
        Printf("    Solution did not converge after %d iterations!", r.iterations);
    Printf("    Tolerance..........: %12.6f", kMcmdTolerance);
    Printf("    DeltaX.............: %12.6f", r.deltaX);
    Printf("    DeltaY.............: %12.6f", r.deltaY);
    Printf("    Center of minimum distance X....: %12.6f", r.centreX);
    Printf("    Center of minimum distance Y....: %12.6f", r.centreY);
    AddLine("");
    report.EndTime();
    Flush();
    std::string failure;
    if (!WritePointLayer(GetRunContext(), m_output, "Mcmd", r.centreX, r.centreY, failure))
        ReportLayerFailure(failure);
}

void CCalcMedianCenter::GetName(std::string& shortName, std::string& longName)
{
    shortName = "MdnCntr";
    longName = "Median Center";
}

void CCalcMedianCenter::PrintHeader()
{
    const CPointSet* set = GetData();
    CReportWriter report(*this);
    report.Title("Median Center:");
    report.SampleSize(set->GetCount(), set);
    report.MeasurementType(*set);
    Printf("    Input units .... ......:  %s", set->GetUnitName(false, false));
    report.StartTime();
}

std::unique_ptr<CCalcResult> CCalcMedianCenter::Compute(bool& error)
{
    SetProgress(0);
    error = true;
    if (GetData()->GetCount() == 0) {
        // No median of nothing: the report says so and no layer is written.
        CReportWriter report(*this);
        report.Blank();
        report.InsufficientData();
        Flush();
        return nullptr;
    }
    double medianX = 0.0, medianY = 0.0;
    ComputeMedianCentre(*GetData(), medianX, medianY);
    if (!IsSimulating() && m_output.code != OUTPUT_NONE) {
        // Reported like the other layers of the page.
        std::string failure;
        if (!WritePointLayer(GetRunContext(), m_output, "MdnCntr", medianX, medianY, failure))
            ReportLayerFailure(failure);
    }
    error = false;
    return std::make_unique<CMedianCenterResult>(medianX, medianY);
}

void CCalcMedianCenter::PrintResult(const CCalcResult* result)
{
    const auto* medians = dynamic_cast<const CMedianCenterResult*>(result);
    AddLine("");
    if (medians) {
        Printf("    Median of X ...........:  %15.5f", medians->GetMedianX());
        Printf("    Median of Y ...........:  %15.5f", medians->GetMedianY());
    }
    Flush();
}
