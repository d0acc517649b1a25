#include "routines/tripgeneration/CalcCaliTripGenerationSpatial.h"

#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "routines/regression/RegressionData.h"
#include "routines/spatialregression/SpatialTables.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"

namespace {

// The Poisson-Gamma chain with the longer tuning phase of trip generation.
class CTripGenGammaChain : public CSpatialChain {
public:
    using CSpatialChain::CSpatialChain;
    int TuningIterations() const override { return CCalcCaliTripGenerationCAR::kTuningIterations; }
};

bool Requested(const COutputSelection& out)
{
    return out.code != OUTPUT_NONE && !TrimWhitespace(out.fileName).empty();
}

}  // namespace

CRegressionSettings SpatialRegressionSettingsOf(const CTripGenSettings& settings)
{
    CRegressionSettings engine = RegressionSettingsOf(settings);
    engine.dataFileIndex = settings.dataFileIndex;
    // No entry of the page's list is "Other".
    engine.otherIndex = -1;
    return engine;
}

template <class Engine>
void CTripGenSpatialFrame<Engine>::PrintReaderHead()
{
    this->Printf(" Type of model:                     %s",
                 m_modelType == TripModelType::Destination ? "Destination" : "Origin");
}

template <class Engine>
bool CTripGenSpatialFrame<Engine>::WriteTables()
{
    const CRegressionSettings& s = this->m_settings;
    const CSpatialRegressionResult& result = this->m_result;
    std::vector<std::string> failure;
    const auto show = [&]() {
        for (const std::string& line : failure)
            this->AddLine(line);
        this->Flush();
        failure.clear();
    };
    // The zones' effects first: without them a Flag 2 coefficient table
    // could not be applied, so nothing further is written.
    if (this->m_phiOutput && Requested(s.phiOutput) &&
        !WritePhiTable(PrefixFileName(TrimWhitespace(s.phiOutput.fileName), "Phi"), this->m_ids, result.phi,
                       failure)) {
        show();
        return false;
    }
    if (Requested(s.resultOutput) &&
        !WriteRegOutTable(PrefixFileName(TrimWhitespace(s.resultOutput.fileName), "TripGenOut"), this->m_data,
                          result.predicted, result.residuals, failure, TripGenPredictedField(m_modelType),
                          TripGenResidualField(m_modelType), true))
        show();
    if (Requested(s.coefficientOutput)) {
        std::vector<double> means;
        for (int j = 0; j < this->m_ncoef; ++j)
            means.push_back(result.slots[static_cast<size_t>(SLOT_BETA + j)][SUM_MEAN]);
        const double phi = result.slots[SLOT_MEANPHI][SUM_MEAN];
        if (!WriteRegCoeffTable(PrefixFileName(TrimWhitespace(s.coefficientOutput.fileName), "RegCoeff"),
                                s.intercept, s.independentVariables, means, this->m_phiOutput ? nullptr : &phi,
                                this->CoefficientFlag(), failure))
            show();
    }
    return true;
}

std::unique_ptr<CSpatialChain> CCalcCaliTripGenerationCAR::MakeChain()
{
    return std::make_unique<CTripGenGammaChain>(m_rates, m_uniform);
}

template class CTripGenSpatialFrame<CCalcSpatialRegression>;
template class CTripGenSpatialFrame<CCalcSpatialRegressionLognormal>;
template class CTripGenSpatialFrame<CCalcSpatialRegressionLinear>;
