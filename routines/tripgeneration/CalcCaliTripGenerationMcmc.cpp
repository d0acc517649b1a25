#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"

#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"

CRegressionSettings RegressionSettingsOf(const CTripGenSettings& settings)
{
    CRegressionSettings engine;
    static_cast<CRegressionModelSettings&>(engine) = settings;
    return engine;
}

template <class Engine>
void CTripGenMcmcFrame<Engine>::PrintReaderHead()
{
    this->AddLine(TripGenModelTypeLine(m_modelType));
}

template <class Engine>
void CTripGenMcmcFrame<Engine>::WriteTables()
{
    const auto requested = [](const COutputSelection& out) {
        return out.code != OUTPUT_NONE && !TrimWhitespace(out.fileName).empty();
    };
    const auto report = [this](const std::vector<std::string>& failure) {
        for (const std::string& line : failure)
            this->AddLine(line);
        this->Flush();
    };
    std::vector<std::string> failure;
    const COutputSelection& out = this->m_settings.resultOutput;
    // The zone records used, each with its prediction and residual; a failed
    // table leaves the coefficients to be written.
    if (requested(out) &&
        !WriteRegOutTable(PrefixFileName(TrimWhitespace(out.fileName), "TripGenOut"), this->m_data,
                          this->m_result.predicted, this->m_result.residuals, failure,
                          TripGenPredictedField(m_modelType), TripGenResidualField(m_modelType), true))
        report(failure);
    failure.clear();
    const COutputSelection& coefficients = this->m_settings.coefficientOutput;
    if (requested(coefficients) &&
        !WriteRegCoeffTable(PrefixFileName(TrimWhitespace(coefficients.fileName), CoefficientStem()),
                            this->m_settings.intercept, this->m_settings.independentVariables, this->m_result.means,
                            nullptr, 0, failure))
        report(failure);
}

template class CTripGenMcmcFrame<CCalcRegression>;
template class CTripGenMcmcFrame<CCalcRegressionLognormal>;
template class CTripGenMcmcFrame<CCalcRegressionLinear>;
