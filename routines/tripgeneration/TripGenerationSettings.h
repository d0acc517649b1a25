#pragma once
// What the travel-demand page "Calibrate model" hands the trip-generation
// calibration routines at Compute: the zone table, the variables, the model,
// the Markov chain Monte Carlo run settings, the three output tables and the
// spatial parameters copied from the spatial regression parameter dialog.
// The routines copy it when they start; the page is not read during a run.
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "routines/common/SpatialRegParams.h"

// The page's lists as they number their entries.
enum : int { TG_MODEL_ORIGIN = 0, TG_MODEL_DESTINATION };
enum : int { TG_DEP_POISSON = 0, TG_DEP_NORMAL };
// Dispersion index 3 reads "Lognormal" for a skewed and "Normal" for a
// normal dependent variable.
enum : int { TG_DISPERSION_GAMMA = 0, TG_DISPERSION_POISSON, TG_DISPERSION_POISSON_LINEAR, TG_DISPERSION_3 };
enum : int { TG_METHOD_MLE = 0, TG_METHOD_MCMC };
enum : int { TG_SPATIAL_NONE = 0, TG_SPATIAL_CAR, TG_SPATIAL_SAR };
enum : int { TG_TEST_FIXED = 0, TG_TEST_BACKWARD };

struct CTripGenSettings : CRoutineSettings {
    bool calibrateModel = false;
    bool diagnostics = false;
    // 0 the primary, 1 the secondary input's table (the file holding X).
    int dataFileIndex = 0;
    std::string dataFileName;
    int modelType = TG_MODEL_ORIGIN;
    std::string missingValues = "<Blank>";
    // Empty: no dependent variable chosen.
    std::string dependentVariable;
    std::vector<std::string> independentVariables;
    int dependentType = TG_DEP_POISSON;
    int dispersion = TG_DISPERSION_GAMMA;
    int estimationMethod = TG_METHOD_MLE;
    int spatialModel = TG_SPATIAL_NONE;
    int testProcedure = TG_TEST_FIXED;
    std::string pToRemove = "0.01";
    bool intercept = true;
    bool expandedOutput = false;
    bool exposure = false;
    std::string exposureVariable;
    int iterations = 25000;
    int burnIn = 5000;
    int blockSize = 400;
    int blockThreshold = 6000;
    int samplesDrawn = 25;
    bool outputPhi = false;
    std::string idVariable;
    COutputSelection coefficientOutput;
    COutputSelection resultOutput;
    COutputSelection phiOutput;
    SpatialRegParams spatialParams;
    // The Primary File page's X and Y columns and their missing-value rules:
    // a record whose X or Y fails its rule is no zone of the data set.
    std::string xColumn;
    std::string yColumn;
    std::string xMissing = "<None>";
    std::string yMissing = "<None>";

    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }
};

// The start-order rows of the page: one calibration (chosen by the model;
// none for a combination without a routine) and the diagnostics. Neither
// while "Calibrate model" is off.
enum : int { TG_ROW_CALIBRATION = 37, TG_ROW_DIAGNOSTICS = 38 };
std::string TripGenerationRowClass(const CTripGenSettings& settings);
std::string TripGenerationDiagnosticsRowClass(const CTripGenSettings& settings);
