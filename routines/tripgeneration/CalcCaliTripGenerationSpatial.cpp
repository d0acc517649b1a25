/*
 * Fits the trip-generation page's spatial models by adapting the spatial regression code to it. It
 * supplies the settings mapping, a Poisson-Gamma chain with its own tuning length and the table
 * writer, while the lognormal and linear routines use the spatial regression models as they are.
 * All three definitions come from one template and differ only in the model type.
 */
#include "routines/tripgeneration/CalcCaliTripGenerationSpatial.h"

#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "routines/regression/RegressionData.h"
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"
#include "routines/spatialregression/SpatialTables.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"

namespace {

// The Poisson-Gamma chain with the longer tuning phase of trip generation.
class CTripGenGammaChain : public CSpatialChain {
public:
    using CSpatialChain::CSpatialChain;
    int TuningIterations() const override { return CTripGenGammaModel::kTuningIterations; }
};

} // namespace

CRegressionSettings SpatialRegressionSettingsOf(const CTripGenSettings& settings)
{
    // The shared model part comes first; the file index is then set by hand, since the spatial
    // engine's record needs it as well.
    CRegressionSettings engine = RegressionSettingsOf(settings);
    engine.dataFileIndex = settings.dataFileIndex;
    // No entry of the page's list is "Other".
    engine.otherIndex = -1;
    return engine;
}

std::unique_ptr<CSpatialChain> CTripGenGammaModel::MakeChain(
    CRandomGenerator& rates, CSliceUniformStream& uniform) const
{
    // The caller owns the chain and holds it as the base type; the longer tuning takes effect
    // through the virtual TuningIterations.
    return std::make_unique<CTripGenGammaChain>(rates, uniform);
}

void WriteTripGenSpatialTables(CReportWriter& report, const CRoutineInputs&, const CTripGenSettings& settings,
    const CSpatialRegressionResult& result)
{
    const TripModelType type = settings.modelType;
    // The zones' effects first: without them a Flag 2 coefficient table
    // could not be applied, so nothing further is written.
    const CSpatialTables tables {
        [type](const std::string& fileName, const CSpatialRegressionResult& r, std::vector<std::string>& failure) {
            // The write's outcome is returned to WriteSpatialTables, with the failure lines handed
            // back through the reference. The type is captured by value, so the callback does not
            // depend on the settings.
            return WriteRegOutTable(PrefixFileName(fileName, "TripGenOut"), r.data, r.predicted, r.residuals, failure,
                TripGenPredictedField(type), TripGenResidualField(type), true);
        },
        true};
    WriteSpatialTables(report, SpatialRegressionSettingsOf(settings), result, tables);
}

const CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult> kCaliTripGenerationCarRoutine
    = CaliTripGenerationRoutineOf<CTripGenGammaModel>();
const CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult> kCaliTripGenerationSpatialLognormalRoutine
    = CaliTripGenerationRoutineOf<CSpatialLognormalModel>();
const CRoutineDefinition<CTripGenSettings, CSpatialRegressionResult> kCaliTripGenerationSpatialLinearRoutine
    = CaliTripGenerationRoutineOf<CSpatialLinearModel>();
