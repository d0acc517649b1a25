#include "routines/common/PredictionRoutine.h"


void CCalcPredictionRoutine::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Make prediction";
    longName = "Make prediction";
}

CCalcRowWindowRoutine::CWindowHead CCalcPredictionRoutine::WindowHead() const
{
    return {"    Make prediction:", TimeLineStyle(26, " ", "    "), TimeLineStyle(26)};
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
        AddLine("");
        AddLine("    Error! " + m_message);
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
