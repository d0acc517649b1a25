#include "routines/description/CalcMcmd.h"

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
    Printf("Center of minimum distance:");
    Printf("---------------------------");
    AddLine("");
    Printf("    Sample size........: %d", n);
    AddTimeLine("    Start time.........: ");
    AddLine("");
    if (n == 0) {
        Printf("    Error: insufficient data.");
        AddLine("");
        AddTimeLine("    End time...........: ");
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
        AddTimeLine("    End time...........: ");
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
    AddTimeLine("    End time...........: ");
    Flush();
    bool ok = true;
    try {
        if (std::unique_ptr<CFileOutput> output = CreateLayerOutput(m_output, "Mcmd")) {
            CPointShape shape("", r.centreX, r.centreY);
            ok = WriteLayer(*output, shape);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        ReportLayerFailure();
}

void CCalcMedianCenter::GetName(std::string& shortName, std::string& longName)
{
    shortName = "MdnCntr";
    longName = "Median Center";
}

void CCalcMedianCenter::PrintHeader()
{
    const CPointSet* set = GetData();
    Printf("Median Center:");
    Printf("--------------");
    AddLine("");
    Printf("    Sample size ...........:  %d", set->GetCount());
    Printf("    Measurement type ......:  %s", set->GetDistanceTypeName());
    Printf("    Input units .... ......:  %s", set->GetUnitName(false, false));
    AddTimeLine("    Start time ............:  ");
}

std::unique_ptr<CCalcResult> CCalcMedianCenter::Compute(bool& error)
{
    SetProgress(0);
    error = true;
    double medianX = 0.0, medianY = 0.0;
    ComputeMedianCentre(*GetData(), medianX, medianY);
    if (!IsSimulating() && m_output.code != OUTPUT_NONE) {
        bool ok = true;
        try {
            if (std::unique_ptr<CFileOutput> output = CreateLayerOutput(m_output, "MdnCntr")) {
                CPointShape shape("", medianX, medianY);
                ok = WriteLayer(*output, shape);
            }
        } catch (const std::exception&) {
            ok = false;
        }
        // Reported like the other layers of the page.
        if (!ok)
            ReportLayerFailure();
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
