#include "routines/regression/CalcRegressionOverdispersedLogit.h"

#include <cmath>

#include "data/statistics/Distributions.h"
#include "data/StringUtil.h"
#include "routines/regression/LogitModel.h"
#include "routines/regression/OverdispersedLogitModel.h"

std::unique_ptr<CMcmcBlockModel> CCalcRegressionOverdispersedLogit::MakeModel(CDensityPool& pool)
{
    // tau is drawn from the routine's rate stream.
    return std::make_unique<COverdispersedLogitModel>(m_rates, pool);
}

void CCalcRegressionOverdispersedLogit::BlockCompleted(CMcmcBlockModel& model, const std::vector<int>& records)
{
    CRecordEffectModel* effects = model.RecordEffects();
    m_lastCoefficients.assign(static_cast<size_t>(model.CoefficientCount()), 0.0);
    for (int j = 0; j < model.CoefficientCount(); ++j)
        m_lastCoefficients[static_cast<size_t>(j)] = model.GetCoefficient(j);
    m_lastEffects.assign(static_cast<size_t>(m_data.ValidCount()), 0.0);
    for (size_t r = 0; r < records.size(); ++r)
        m_lastEffects[static_cast<size_t>(records[r])] = effects->GetEffect(static_cast<int>(r));
    m_lastTau = model.GetDispersion();
}

void CCalcRegressionOverdispersedLogit::Evaluate()
{
    m_result.phi = m_summary.Row(0)[SUM_MEAN];
    m_result.means.assign(static_cast<size_t>(m_k), 0.0);
    for (int j = 0; j < m_k; ++j)
        m_result.means[static_cast<size_t>(j)] = m_summary.Row(j + 1)[SUM_MEAN];
    const int n = m_data.ValidCount();
    const auto count = static_cast<size_t>(n);
    m_result.predicted.assign(count, 0.0);
    m_result.residuals.assign(count, 0.0);
    const size_t offset = m_settings.intercept ? 1 : 0;
    double logLikelihood = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double eta = m_settings.intercept ? m_result.means[0] : 0.0;
        double last = m_settings.intercept ? m_lastCoefficients[0] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j) {
            eta += m_data.x[j][i] * m_result.means[j + offset];
            last += m_data.x[j][i] * m_lastCoefficients[j + offset];
        }
        // The probability at the posterior means, times the exposure.
        const double odds = SafeExp(eta);
        double p = odds / (1.0 + odds);
        if (m_settings.exposure)
            p *= m_data.rawExposure[i];
        m_result.predicted[i] = p;
        m_result.residuals[i] = m_data.y[i] - p;
        const double h = last + m_lastEffects[i];
        logLikelihood += m_data.y[i] * h - LogOnePlusExp(h);
    }
    CCountFit fit;
    fit.n = n;
    fit.k = m_k;
    fit.df = n - m_k - 1;
    fit.logLikelihood = logLikelihood;
    fit.aic = 2.0 * (m_k + 1.0) - 2.0 * logLikelihood;
    fit.bic = n > 0 ? (m_k + 1.0) * std::log(static_cast<double>(n)) - 2.0 * logLikelihood : 0.0;
    m_result.fit = fit;
    m_result.dic = 0.0;
}

std::vector<std::string> CCalcRegressionOverdispersedLogit::ReportLines(const CMcmcReportInput& in) const
{
    std::vector<std::string> lines;
    auto add = [&](const std::string& line) { lines.push_back(line); };
    const CCountFit& fit = in.fit;
    const double n = fit.n > 0 ? fit.n : 1;
    add("");
    add(Format(" Df:                                %d", fit.df));
    add(Format(" Type of regression model:          %s", in.modelName.c_str()));
    add(Format(" Method of estimation:              %s", "MCMC"));
    AddMcmcRunLines(lines, McmcRunRowsOf(in));
    if (in.blocks > 1)
        add(" Estimates:                         case-weighted averages of the block samples' estimates");
    add("");
    add("      Likelihood statistics");
    add(Format(" Log Likelihood:                    %.6f", fit.logLikelihood));
    add(Format("      Per case:                     %.6f", fit.logLikelihood / n));
    if (in.blocks > 1)
        add(" (based on average of block sample estimates)");
    add(Format(" AIC:                               %.6f", fit.aic));
    add(Format("      Per case:                     %.6f", fit.aic / n));
    add(Format(" BIC/SC:                            %.6f", fit.bic));
    add(Format("      Per case:                     %.6f", fit.bic / n));
    add("");
    for (std::string& line : McmcCoefficientLines(in))
        lines.push_back(std::move(line));
    return lines;
}
