#pragma once
// What the Regression II page hands the prediction routine at Compute: the
// data table (the primary or secondary input file's table, or another dBase
// table), the data fields matched in order with the coefficients of a saved
// coefficient table, the type of the saved model, the table of individual
// Phi values of a spatial model, and where the predicted values go. The
// routine copies it when it starts; the page is not read during a run. The
// page holds the record, and its load, save and data exchange walk the field
// table.
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "routines/common/CoefficientTable.h"

// The page's controls.
enum : int {
    IDC_R2_PREDICT = 1937,
    IDC_R2_DATAFILE = 1938,
    IDC_R2_COEFF_FILE = 1939,
    IDC_R2_COEFF_BROWSE = 1940,
    IDC_R2_FIELDS = 1941,
    IDC_R2_INDEPENDENT = 1942,
    IDC_R2_MATCHING = 1943,
    IDC_R2_ADD = 1944,
    IDC_R2_REMOVE = 1945,
    IDC_R2_MODEL = 1946,
    IDC_R2_SAVE = 1947,
    IDC_R2_PHI_FILE = 1949,
    IDC_R2_PHI_BROWSE = 1950,
    IDC_R2_OTHER_FILE = 1423,
    IDC_R2_OTHER_BROWSE = 1424,
    IDC_R2_USE_PHI = 11137,
};

struct CRegression2Settings : CRoutineSettings {
    bool makePrediction = false;
    // The chosen entry of the Data file list: 0 "Primary"; 1 "Secondary"
    // when the list has three entries, else "Other"; 2 "Other". -1: none.
    int dataFileIndex = -1;
    // 1: the list is "Primary", "Other"; 2: "Primary", "Secondary", "Other"
    // (1 too while no data is declared: what the page gives a fresh
    // program's empty data setup, so that its saved settings load and save
    // again the same); 0 from a file saved before the page saw the data
    // setup.
    int fileCount = 1;
    // The table browsed for "Other".
    std::string otherFile;
    // The table whose fields are listed: the one the routine reads.
    std::string dataFileName;
    // The data fields matched with the coefficients, in order.
    std::vector<std::string> independentVariables;
    // The parameter names of the coefficient table, in field order (only
    // their number is used).
    std::vector<std::string> parameters;
    PredictionLink modelType = PredictionLink::Poisson;
    std::string paramFileName;
    // The individual Phi coefficients of a spatial model's prediction.
    bool usePhi = false;
    std::string phiFile;
    COutputSelection predictionOutput;

    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }
    // The index of "Other" in the list as it stands.
    int OtherIndex() const { return fileCount == 2 ? 2 : 1; }
    bool IsOtherChosen() const { return dataFileIndex == OtherIndex(); }

    // The key prefix of the page's output selector.
    static constexpr const char* kPredictionOutputPrefix = "regressionsavepredictvalueout_";

    // Every setting with its key, in the order of the parameter files; the
    // chosen variables' count and names follow, written by hand as a list.
    static const CFieldTable<CRegression2Settings>& Fields();
    static constexpr const char* kIndependentCountKey = "regressionindependvarnum";
    static constexpr const char* kIndependentNameKey = "MPindependvarname";
};

// The start-order row of the page: the prediction, with "Make prediction".
// (The row with its class is made where the classes are, CalcRegression.cpp.)
enum : int { R2_ROW_PREDICTION = 25 };
std::vector<CRoutineRow> Regression2Rows();
