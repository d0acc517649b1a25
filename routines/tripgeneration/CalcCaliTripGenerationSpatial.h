#pragma once
// "Calibrate model" of trip generation by Markov chain Monte Carlo with a
// spatial random effect per zone ("CAR" or "SAR" over distance-decay weights
// between the zones): the spatial regression engines run on the zone table
// the trip-generation page names, through their virtual hooks:
//   CCalcCaliTripGenerationCAR              the Poisson-Gamma engine, with
//                                           a tuning phase of 500 sweeps;
//   CCalcCaliTripGenerationSpatialLognormal the Poisson-lognormal engine;
//   CCalcCaliTripGenerationSpatialLinear    the normal engine.
// What the frames change: the page's record is mapped onto the engine's
// (the model part with the spatial parameters; the zones' locations are the
// points of the chosen input), the name "Calibrate model", the side line
// " Type of model:" before the reader's " DepVar:", and the tables: the
// individual Phi table first (a table that cannot be created ends the run:
// no TripGenOut, no RegCoeff, no end-time line), then TripGenOut with the
// zone records used and PREDORIG and RESIDORIG or PREDDEST and RESIDDEST,
// then RegCoeff ("Phi" with "Flag" 1, or no "Phi" and "Flag" 2 when the
// effects are in the Phi table). Everything else (checks, reading, block
// sampling, distance rows and their rendezvous, chains, report, residual
// graph) is the engine's.
#include <memory>
#include <string>

#include "routines/regression/RegressionSettings.h"
#include "routines/spatialregression/CalcSpatialRegression.h"
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

// The spatial engine's record from the page's: the shared model part and the
// chosen input (0 primary, 1 secondary; the page offers no other table).
CRegressionSettings SpatialRegressionSettingsOf(const CTripGenSettings& settings);

template <class Engine>
class CTripGenSpatialFrame : public Engine {
public:
    CTripGenSpatialFrame(const CTripGenSettings& settings, const CRunContext& context)
        : Engine(SpatialRegressionSettingsOf(settings), context), m_modelType(settings.modelType)
    {
    }

    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "Calibrate model";
        longName = "Calibrate model";
    }
    TripModelType GetModelType() const { return m_modelType; }
    // The sweeps of the tuning phase each block runs.
    int TuningSweeps() { return this->MakeChain()->TuningIterations(); }

protected:
    void PrintReaderHead() override;
    bool WriteTables() override;

private:
    TripModelType m_modelType;
};

class CCalcCaliTripGenerationCAR : public CTripGenSpatialFrame<CCalcSpatialRegression> {
public:
    static constexpr int kTuningIterations = 500;
    using CTripGenSpatialFrame<CCalcSpatialRegression>::CTripGenSpatialFrame;

protected:
    std::unique_ptr<CSpatialChain> MakeChain() override;
};

class CCalcCaliTripGenerationSpatialLognormal : public CTripGenSpatialFrame<CCalcSpatialRegressionLognormal> {
public:
    using CTripGenSpatialFrame<CCalcSpatialRegressionLognormal>::CTripGenSpatialFrame;
};

class CCalcCaliTripGenerationSpatialLinear : public CTripGenSpatialFrame<CCalcSpatialRegressionLinear> {
public:
    using CTripGenSpatialFrame<CCalcSpatialRegressionLinear>::CTripGenSpatialFrame;
};
