#include "routines/common/PredictionRoutine.h"

#include "routines/common/ReportLines.h"

CReportStyle PredictionStartStyle()
{
    return TimeLineStyle(26, " ", "    ");
}

CReportStyle PredictionEndStyle()
{
    return TimeLineStyle(26);
}

bool RunPredictionPass(const CPredictionModelRequest& request, CProgress& progress, std::string& refusal,
    std::vector<std::string>& failure,
    const std::function<bool(const CPredictionModel&, std::vector<std::string>&, const std::function<void(int)>&)>&
        pass)
{
    CPredictionModel model;
    refusal = LoadPredictionModel(request, model);
    if (!refusal.empty())
        return false;
    int steps = 0;
    return pass(model, failure, [&](int percent) {
        for (; steps < percent && !progress.IsStopped(); ++steps)
            progress.Step();
    });
}

void ReportPrediction(CReportWriter& report, const std::string& refusal, const std::vector<std::string>& failure)
{
    if (!refusal.empty()) {
        report.Blank();
        report.Line("    Error! %s", refusal.c_str());
        return;
    }
    for (const std::string& line : failure)
        report.Line("%s", line.c_str());
}

void CCalcPredictionRoutine::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Make prediction";
    longName = "Make prediction";
}

CCalcRowWindowRoutine::CWindowHead CCalcPredictionRoutine::WindowHead() const
{
    return {kPredictionWindowTitle, PredictionStartStyle(), PredictionEndStyle()};
}

void CCalcPredictionRoutine::OnInit()
{
    m_computed = false;
    ClearResult();
    m_message = LoadPredictionModel(ModelRequest(), m_model);
}

void CCalcPredictionRoutine::Cleanup()
{
    m_model = CPredictionModel();
    ClearResult();
    CCalcRowWindowRoutine::Cleanup();
}

void CCalcPredictionRoutine::Calculate()
{
    ClearOutput();
    if (!m_message.empty()) {
        CReportWriter report(*this);
        ReportPrediction(report, m_message, {});
        Flush();
        return;
    }
    SetProgress(0);
    std::vector<std::string> failure;
    const bool done = Predict(m_model, failure, [this](int percent) {
        if (!IsStopRequested())
            SetProgress(percent);
    });
    // The failure's lines begin with the error banner.
    ShowStepOutcome(done, failure, PredictedCount());
}
