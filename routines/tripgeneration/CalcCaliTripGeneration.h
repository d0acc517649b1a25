#pragma once
// "Calibrate model" of trip generation by maximum likelihood: the zone table
// the page names is read (a record whose X or Y fails the Primary File page's
// rule, or whose dependent or independent value fails the page's missing
// values, is left out and counted), one of four models is fitted on the
// shared core of MleRegression.h (negative binomial, Poisson, Poisson with
// linear correction, least squares), insignificant variables are removed one
// at a time when asked, and the routine writes its report, TripGenOut (every
// zone with its prediction and residual of origins or destinations) and
// TripGenCoeff (the coefficients in the variables' own units, which the
// prediction applies to other zones). Its page has a button for the residual
// graph.
#include <string>
#include <vector>

#include "routines/regression/MleRoutine.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

// The report after the " Df:" line: the model section, then the coefficient
// table with its closing lines and the multicollinearity verdict.
// `names`: the page's variable names; `missing`: records left out.
std::vector<std::string> TripGenReportLines(const CMleRegressionResult& result, const std::vector<std::string>& names,
                                            int missing);

// " Type of model:" and "Origin" or "Destination", the line every
// calibration writes before the reader's " DepVar:".
std::string TripGenModelTypeLine(TripModelType type);

// The names of the two fields TripGenOut adds for the model type.
const char* TripGenPredictedField(TripModelType type);
const char* TripGenResidualField(TripModelType type);

class CCalcCaliTripGeneration : public CCalcMleRoutine {
public:
    CCalcCaliTripGeneration(const CTripGenSettings& settings, const CRunContext& context);
    ~CCalcCaliTripGeneration() override;

    void GetName(std::string& shortName, std::string& longName) override;

protected:
    const CRegressionModelSettings& Model() const override { return m_settings; }
    // Skewed counts take the three count models, a normal variable least
    // squares; the page offers no other type.
    bool OffersDependentType(int type) const override { return type == 0 || type == 1; }
    // The Primary File page's X and Y rules and the page's missing values.
    void CompleteRequest(CRegressionDataRequest& request) const override;
    void PrintModelLines() override;
    std::vector<std::string> ReportLines() const override;
    int FitProgress(int percent, bool cached) const override;
    int ReportedProgress(bool cached) const override { return cached ? 50 : 90; }
    int WrittenProgress() const override { return 100; }
    CTableNames TableNames() const override;

private:
    CTripGenSettings m_settings;
};
