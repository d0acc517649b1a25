#pragma once
// "Calibrate model" of trip generation by Markov chain Monte Carlo without a
// spatial term: the regression engines of the Regression I page run on the
// zone table the trip-generation page names, through their virtual hooks:
//   CCalcCaliTripGenerationMCMC      the Poisson-Gamma engine, TripGenCoeff;
//   CCalcCaliTripGenerationLognormal the Poisson-lognormal engine, RegCoeff;
//   CCalcCaliTripGenerationLinear    the normal engine, RegCoeff.
// What the frames change: the page's record is mapped onto the engine's (the
// two share their model part: variables, model, run settings, X and Y
// rules, outputs), the name "Calibrate model", the side line " Type of
// model:" before the reader's " DepVar:", an exposure option without a
// variable shown under the error banner (and, for the normal and lognormal
// frames, the reading failures too), and the tables: TripGenOut holds the
// zone records used, with PREDORIG and RESIDORIG or PREDDEST and RESIDDEST,
// and the coefficient table bears its stem. Everything else (reading, block
// sampling, chains, report, residual graph) is the engine's.
#include <string>

#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionLinear.h"
#include "routines/regression/CalcRegressionLognormal.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

// The engine's record from the page's: the shared model part, as the page
// filled it at Compute.
CRegressionSettings RegressionSettingsOf(const CTripGenSettings& settings);

template <class Engine>
class CTripGenMcmcFrame : public Engine {
public:
    explicit CTripGenMcmcFrame(const CTripGenSettings& settings)
        : Engine(RegressionSettingsOf(settings)), m_modelType(settings.modelType)
    {
    }

    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "Calibrate model";
        longName = "Calibrate model";
    }
    TripModelType GetModelType() const { return m_modelType; }

protected:
    // "TripGenCoeff" or "RegCoeff".
    virtual const char* CoefficientStem() const = 0;
    bool BannerExposureFailure() const override { return true; }
    void PrintReaderHead() override;
    void WriteTables() override;

private:
    TripModelType m_modelType;
};

class CCalcCaliTripGenerationMCMC : public CTripGenMcmcFrame<CCalcRegression> {
public:
    CCalcCaliTripGenerationMCMC(const CTripGenSettings& settings, const CRunContext&)
        : CTripGenMcmcFrame<CCalcRegression>(settings)
    {
    }

protected:
    const char* CoefficientStem() const override { return "TripGenCoeff"; }
};

class CCalcCaliTripGenerationLognormal : public CTripGenMcmcFrame<CCalcRegressionLognormal> {
public:
    CCalcCaliTripGenerationLognormal(const CTripGenSettings& settings, const CRunContext&)
        : CTripGenMcmcFrame<CCalcRegressionLognormal>(settings)
    {
    }

protected:
    const char* CoefficientStem() const override { return "RegCoeff"; }
};

class CCalcCaliTripGenerationLinear : public CTripGenMcmcFrame<CCalcRegressionLinear> {
public:
    CCalcCaliTripGenerationLinear(const CTripGenSettings& settings, const CRunContext&)
        : CTripGenMcmcFrame<CCalcRegressionLinear>(settings)
    {
    }

protected:
    const char* CoefficientStem() const override { return "RegCoeff"; }
    // The reading failures show under the banner, as the lognormal engine's.
    bool BannerFailures() const override { return true; }
};
