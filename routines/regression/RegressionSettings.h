#pragma once
// What the Regression I page hands its routines at Compute: every setting the
// routines read (data table, variables, model choices, run settings, the
// three output tables and the spatial parameters). The routines copy it when
// they start; the page is not read again during the run.
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "routines/common/SpatialRegParams.h"

// The dependent types, estimation methods, spatial models and test procedures
// as the page's lists number them.
enum : int { SR_DEP_POISSON = 0, SR_DEP_NORMAL, SR_DEP_PROBIT, SR_DEP_LOGIT, SR_DEP_COUNT };
enum : int { SR_METHOD_MLE = 0, SR_METHOD_MCMC };
enum : int { SR_SPATIAL_NONE = 0, SR_SPATIAL_CAR, SR_SPATIAL_SAR };
enum : int { SR_TEST_FIXED = 0, SR_TEST_BACKWARD };

struct CRegressionSettings : CRoutineSettings {
    bool calibrateModel = false;
    bool diagnostics = false;
    int estimationMethod = SR_METHOD_MLE;
    int dependentType = SR_DEP_POISSON;
    // An index into the dispersion list of the dependent type.
    int dispersion = 0;
    int spatialModel = SR_SPATIAL_NONE;
    int testProcedure = SR_TEST_FIXED;
    std::string pToRemove;
    // The chosen entry of the Data file list (its meaning depends on whether
    // the secondary file is listed) and the table the variables come from.
    int dataFileIndex = -1;
    std::string dataFileName;
    // Empty: no dependent variable chosen.
    std::string dependentVariable;
    // In the order they were added.
    std::vector<std::string> independentVariables;
    int iterations = 25000;
    int blockSize = 400;
    int burnIn = 5000;
    int blockThreshold = 6000;
    int samplesDrawn = 25;
    bool expandedOutput = false;
    bool intercept = true;
    bool exposure = false;
    bool outputPhi = false;
    std::string exposureVariable;
    std::string idVariable;
    COutputSelection resultOutput;
    COutputSelection coefficientOutput;
    COutputSelection phiOutput;
    SpatialRegParams spatialParams;
    // The X and Y columns of the Primary File page and their missing-value
    // rules: a record of the regression's table is used only when its X and
    // Y pass them.
    std::string xColumn;
    std::string yColumn;
    std::string xMissingRule = "<None>";
    std::string yMissingRule = "<None>";

    bool HasDependentVariable() const { return !dependentVariable.empty(); }
    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }
};

// The start-order rows of the page: the regression (one class chosen by the
// model, none when the combination has none) and the diagnostics, which run
// also when no regression is started. Both only with "Calibrate model".
enum : int { SR_ROW_REGRESSION = 23, SR_ROW_DIAGNOSTICS = 24 };
std::string RegressionRowClass(const CRegressionSettings& settings);
std::string DiagnosticsRowClass(const CRegressionSettings& settings);
