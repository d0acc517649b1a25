#pragma once
// What the "Make prediction" and "Balance origins/destinations" pages of the
// trip-generation group keep, and what their routines run with. The routines
// never read the pages: the data table, the selected variables and the
// parameter names are copied into the record at Compute.
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

struct CMakePredictionSettings : CRoutineSettings {
    bool makePrediction = false;
    // 0 "Primary", 1 "Secondary"; the entries the "Data file:" list holds.
    int fileIndex = 0;
    int fileNum = 0;
    // 0 "Origin", 1 "Destination".
    int modelType = 0;
    // 0 "Poisson", 1 "Normal(OLS)".
    int linkFunc = 0;
    std::string paramFileName;
    // The selected variables, in list order.
    std::vector<std::string> independentVariables;
    std::string filter = "<Blank>";
    bool externalTrip = false;
    double externalTripNum = 0.0;
    std::string originId;
    bool usePhi = false;
    std::string phiFileName;
    COutputSelection predictionOutput;

    // --- copied at Compute ---
    // The table holding the chosen input's X variable.
    std::string dataFileName;
    // The "Matching parameters:" list (only its length is used).
    std::vector<std::string> parameters;
};

struct CBalanceODSettings : CRoutineSettings {
    bool balanceOD = false;
    std::string originFileName;
    std::string destFileName;
    // Index of the chosen field of each table.
    int originVar = 0;
    int destVar = 0;
    // 0 "Hold destinations constant" (the origins are scaled), 1 "Hold
    // origins constant" (the destinations are scaled).
    int destConst = 0;
    COutputSelection originOutput;
    COutputSelection destOutput;

    // --- copied at Compute: the texts of the two field lists' selections ---
    std::string originField;
    std::string destField;
};
