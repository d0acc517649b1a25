#pragma once
// What the "Make prediction" and "Balance origins/destinations" pages of the
// trip-generation group keep, and what their routines run with. The routines
// never read the pages: the data table, the selected variables and the
// parameter names are copied into the record at Compute.
#include <string>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/InputFile.h"
#include "routines/tripgeneration/TripModelType.h"

// The pages' templates and controls.
enum : int {
    IDD_MAKE_PREDICTION = 187,
    IDC_MP_PREDICT = 1700,
    IDC_MP_DATAFILE = 1701,
    IDC_MP_MODELTYPE = 1702,
    IDC_MP_LINK = 1703,
    IDC_MP_COEFF_FILE = 1704,
    IDC_MP_COEFF_BROWSE = 1705,
    IDC_MP_FIELDS = 1706,
    IDC_MP_ADD = 1707,
    IDC_MP_REMOVE = 1708,
    IDC_MP_INDEPENDENT = 1709,
    IDC_MP_MATCHING = 1710,
    IDC_MP_MISSING = 1711,
    IDC_MP_EXTERNAL = 1712,
    IDC_MP_EXTERNAL_NUM = 1713,
    IDC_MP_ORIGIN_ID = 1714,
    IDC_MP_USE_PHI = 1715,
    IDC_MP_PHI_FILE = 1716,
    IDC_MP_PHI_BROWSE = 1717,
    IDC_MP_SAVE = 1718,

    IDD_BALANCE_OD = 188,
    IDC_BOD_BALANCE = 1750,
    IDC_BOD_ORIGIN_FILE = 1751,
    IDC_BOD_ORIGIN_BROWSE = 1752,
    IDC_BOD_DEST_FILE = 1753,
    IDC_BOD_DEST_BROWSE = 1754,
    IDC_BOD_ORIGIN_VAR = 1755,
    IDC_BOD_DEST_VAR = 1756,
    IDC_BOD_HOLD_DEST = 1757, // radio 0; IDC_BOD_HOLD_ORIGIN radio 1
    IDC_BOD_HOLD_ORIGIN = 1758,
    IDC_BOD_SAVE_ORIGIN = 1759,
    IDC_BOD_SAVE_DEST = 1760,
};

// The start-order rows: the prediction, then the balancing.
enum : int { MP_ROW_PREDICTION = 39, BOD_ROW_BALANCE = 40 };

struct CMakePredictionSettings : CRoutineSettings {
    bool makePrediction = false;
    // The "Data file:" list's choice and the entries it holds.
    InputFile fileIndex = InputFile::Primary;
    int fileNum = 0;
    TripModelType modelType = TripModelType::Origin;
    // "Poisson" or "Normal(OLS)" (the first two links).
    PredictionLink linkFunc = PredictionLink::Poisson;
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

    // The key prefix of the page's output selector.
    static constexpr const char* kOutputPrefix = "MPsavepredictvalueout_";

    // Every saved key with its control, in the order the page writes them
    // (after its selector); the selected variables' count and names follow,
    // written as a list.
    static const CFieldTable<CMakePredictionSettings>& Fields();
    static constexpr const char* kIndependentCountKey = "MPindependvarnum";
    static constexpr const char* kIndependentNameKey = "MPindependvarname";
};

std::vector<CRoutineRow> MakePredictionRows();

// "Hold destinations constant" (the origins are scaled) or "Hold origins
// constant" (the destinations are scaled).
enum class BalanceHold : int { Destinations = 0, Origins = 1 };
// Its values, first to last.
constexpr std::pair<BalanceHold, BalanceHold> ChoicesOf(BalanceHold)
{
    return {BalanceHold::Destinations, BalanceHold::Origins};
}

struct CBalanceODSettings : CRoutineSettings {
    bool balanceOD = false;
    std::string originFileName;
    std::string destFileName;
    // Index of the chosen field of each table.
    int originVar = 0;
    int destVar = 0;
    BalanceHold destConst = BalanceHold::Destinations;
    COutputSelection originOutput;
    COutputSelection destOutput;

    // --- copied at Compute: the texts of the two field lists' selections ---
    std::string originField;
    std::string destField;

    // The key prefixes of the page's output selectors: the balanced origins and
    // destinations.
    static constexpr const char* kOriginOutputPrefix = "BODsaveoriginout_";
    static constexpr const char* kDestinationOutputPrefix = "BODsavedestout_";

    // Every saved key with its control, in the order the page writes them
    // (after its two selectors): the switch, the method and the two tables,
    // then the two field positions, which are read once the tables' fields
    // are listed.
    static const CFieldTable<CBalanceODSettings>& Fields();
    static const CFieldTable<CBalanceODSettings>& TableFields();
    static const CFieldTable<CBalanceODSettings>& FieldPositions();
};

std::vector<CRoutineRow> BalanceODRows();
