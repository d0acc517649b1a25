/*
 * Loads a saved model and hands it to the caller's pass, then reports either the refusal to load
 * or the failure lines the pass left.
 */
#include "routines/common/PredictionRoutine.h"

#include "routines/common/ReportLines.h"

CRowWindowHead PredictionWindowHead()
{
    return {"    Make prediction:", TimeLineStyle(26, " ", "    "), TimeLineStyle(26)};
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
        // Catches up from the steps already made: after 10, a call with 13 makes three more, and a
        // repeated or lower percent makes none.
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
