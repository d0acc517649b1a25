/*
 * Runs the shared regression with a logit model that has one random effect per record.
 * BlockCompleted must run before Evaluate, because it saves the coefficients, effects and tau as
 * they stand at the end of a chain. Evaluate then predicts from the posterior means but takes the
 * log-likelihood from that saved state, and ReportLines prints its own shorter set of statistics.
 */
#include "routines/regression/CalcRegressionOverdispersedLogit.h"

#include <cmath>

#include "data/statistics/Distributions.h"
#include "data/StringUtil.h"
#include "routines/regression/LogitModel.h"
#include "routines/regression/OverdispersedLogitModel.h"

std::unique_ptr<CMcmcBlockModel> CMcmcOverdispersedLogitVariant::MakeModel(
    CRandomGenerator& rates, CDensityPool& pool) const
{
    // tau is drawn from the routine's rate stream.
    return std::make_unique<COverdispersedLogitModel>(rates, pool);
}

// Each call overwrites the one before, so the last block's state is what remains.
void CMcmcOverdispersedLogitVariant::BlockCompleted(
    CMcmcBlockModel& model, const std::vector<int>& records, CMcmcRegressionResult& result) const
{
    CRecordEffectModel* effects = model.RecordEffects();
    result.lastCoefficients.assign(static_cast<size_t>(model.CoefficientCount()), 0.0);
    for (int j = 0; j < model.CoefficientCount(); ++j)
        result.lastCoefficients[static_cast<size_t>(j)] = model.GetCoefficient(j);
    result.lastEffects.assign(static_cast<size_t>(result.data.ValidCount()), 0.0);
    // Effects are numbered by place in the block, results by valid record: with records {2, 5},
    // effect 0 goes to entry 2 and effect 1 to entry 5. The other entries keep the 0 assigned
    // above.
    for (size_t r = 0; r < records.size(); ++r)
        result.lastEffects[static_cast<size_t>(records[r])] = effects->GetEffect(static_cast<int>(r));
    result.lastTau = model.GetDispersion();
}

void CMcmcOverdispersedLogitVariant::Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const
{
    TakePosteriorMeans(result);
    const CRegressionData& data = result.data;
    const int k = result.k;
    const int n = data.ValidCount();
    const auto count = static_cast<size_t>(n);
    result.predicted.assign(count, 0.0);
    result.residuals.assign(count, 0.0);
    double logLikelihood = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double eta = RecordPredictor(data, result.means, settings.intercept, i);
        const double last = RecordPredictor(data, result.lastCoefficients, settings.intercept, i);
        // The probability at the posterior means, times the exposure.
        const double odds = SafeExp(eta);
        double p = odds / (1.0 + odds);
        // The exposure multiplies the probability itself, not the odds as in the plain logit: a
        // predictor of 0 with an exposure of 0.5 gives 0.25.
        if (settings.exposure)
            p *= data.rawExposure[i];
        result.predicted[i] = p;
        result.residuals[i] = data.y[i] - p;
        const double h = last + result.lastEffects[i];
        // The log-likelihood of a 0/1 outcome with log-odds h: y = 1 and h = 0 add -ln 2, about
        // -0.693. The effect belongs to the chain's final coefficients, so it is paired with those
        // and not with the posterior means; outside the last block it is 0.
        logLikelihood += data.y[i] * h - LogOnePlusExp(h);
    }
    CCountFit fit;
    fit.n = n;
    fit.k = k;
    fit.df = n - k - 1;
    fit.logLikelihood = logLikelihood;
    SetInformationCriteria(fit, k + 1.0);
    result.fit = fit;
    result.dic = 0.0;
}

std::vector<std::string> CMcmcOverdispersedLogitVariant::ReportLines(const CMcmcReportInput& in) const
{
    std::vector<std::string> lines;
    CRegressionLines rows(lines);
    const CCountFit& fit = in.fit;
    // The floor of 1 keeps the per-case figures from dividing by zero when there are no records.
    const double n = fit.n > 0 ? fit.n : 1;
    AddMcmcModelRows(lines, in, true);
    rows.Blank();
    rows.Line("      Likelihood statistics");
    rows.PerCaseRows("Log Likelihood", fit.logLikelihood, n);
    if (in.blocks > 1)
        rows.Line(" (based on average of block sample estimates)");
    rows.PerCaseRows("AIC", fit.aic, n);
    rows.PerCaseRows("BIC/SC", fit.bic, n);
    rows.Blank();
    for (std::string& line : McmcCoefficientLines(in))
        lines.push_back(std::move(line));
    return lines;
}

// The run and the report each construct their own variant, so whatever one step leaves for another
// must go through the result, as the saved chain state does.
const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionOverdispersedLogitRoutine
    = McmcRegressionRoutineOf<CMcmcOverdispersedLogitVariant>();
