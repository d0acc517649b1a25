#include "app/shell/RoutineTable.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_mutex;

std::map<std::string, CRoutineClass>& Classes()
{
    static std::map<std::string, CRoutineClass> classes;
    return classes;
}

struct ExtraRoutine {
    int id;
    std::function<std::string(CMainDlg&)> choose;
};
std::vector<ExtraRoutine>& Extras()
{
    static std::vector<ExtraRoutine> extras;
    return extras;
}
int g_nextExtraId = 1;

std::map<int, std::function<std::string(CMainDlg&)>>& Conditions()
{
    static std::map<int, std::function<std::string(CMainDlg&)>> conditions;
    return conditions;
}

// The condition of a row whose page does not offer its options yet: the
// routine is not started.
std::string NotOffered(CMainDlg&)
{
    return std::string();
}

CRoutineRow Row(int number, const char* className, const char* page)
{
    return CRoutineRow{number, className, page, NotOffered};
}
} // namespace

void RegisterRoutineClass(const std::string& name, std::function<std::unique_ptr<CCalcThread>()> create)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Classes()[name] = CRoutineClass{name, std::move(create)};
}

void UnregisterRoutineClass(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Classes().erase(name);
}

const CRoutineClass* FindRoutineClass(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Classes().find(name);
    // Records stay where they are until unregistered (std::map nodes do not move).
    return it == Classes().end() ? nullptr : &it->second;
}

const std::vector<CRoutineRow>& GetRoutineTable()
{
    static const std::vector<CRoutineRow> table = {
        Row(1, "CCalcMcsd", "Spatial Distribution"),
        Row(2, "CCalcSde", "Spatial Distribution"),
        Row(3, "CCalcMcmd", "Spatial Distribution"),
        Row(4, "CCalcDMean", "Spatial Distribution"),
        Row(5, "CCalcSapd", "Spatial Autocorrelation"),
        Row(6, "CCalcGearyC", "Spatial Autocorrelation"),
        Row(7, "CCalcMoranCorrelogram", "Spatial Autocorrelation"),
        Row(8, "CCalcGetisOrdGG", "Spatial Autocorrelation"),
        Row(9, "CCalcGearyCCorr", "Spatial Autocorrelation"),
        Row(10, "CCalcGetisOrdGGCorr", "Spatial Autocorrelation"),
        Row(11, "CCalcMedianCenter", "Spatial Distribution"),
        Row(12, "CCalcConvexHull", "Spatial Distribution"),
        Row(13, "CCalcNna", "Distance Analysis I"),
        Row(14, "CCalcDisMatrix", "Distance Analysis II"),
        Row(15, "CCalcInterMatrix", "Distance Analysis II"),
        Row(16, "CCalcPrimGridMatrix", "Distance Analysis II"),
        Row(17, "CCalcSecondGridMatrix", "Distance Analysis II"),
        Row(18, "CCalcRipleyK", "Distance Analysis I"),
        Row(19, "CCalcAssignPrim", "Distance Analysis I"),
        Row(20, "CCalcPointinPolygon", "Distance Analysis I"),
        Row(21, "CCalcOriginDestinTripNum", "Describe origin-destination trips"),
        Row(22, "CCalcJtc", "Journey-to-Crime"),
        Row(23, "CCalcRegression", "Regression I"),
        Row(24, "CCalcRegressionSkewness", "Regression I"),
        Row(25, "CCalcRegressionMakePrediction", "Regression II"),
        Row(26, "CCalcIncidentDetection", "Time Series Forecasting"),
        Row(27, "CCalcBayJtc", "Bayesian Journey-to-Crime Estimation"),
        Row(28, "CCalcBayJtcLikelyOrigin", "Bayesian Journey-to-Crime Estimation"),
        Row(29, "CCalcDrawCrimeTrip", "Journey-to-Crime"),
        Row(30, "CCalcDiscreteChoice", "Discrete Choice I"),
        Row(31, "CCalcDiscreteChoiceCaliModel", "Discrete Choice I"),
        Row(32, "CCalcDiscreteChoicePrediction", "Discrete Choice II"),
        Row(33, "CCalcCaliOD", "Origin-destination model"),
        Row(34, "CCalcApplyOD", "Origin-destination model"),
        Row(35, "CCalcModeSplit", "Setup for mode split model"),
        Row(36, "CCalcCompareODTrip", "Compare observed & predicted  "),
        Row(37, "CCalcCaliTripGeneration", "Calibrate model"),
        Row(38, "CCalcSkewness", "Calibrate model"),
        Row(39, "CCalcMakePrediction", "Make prediction"),
        Row(40, "CCalcBalanceOD", "Balance origins/destinations"),
        Row(41, "CCalcNetworkAssign", "Network assignment"),
        Row(42, "CCalcMode", "'Hot Spot' Analysis I"),
        Row(43, "CCalcFuzzyMode", "'Hot Spot' Analysis I"),
        Row(44, "CCalcClusterNNH", "'Hot Spot' Analysis I"),
        Row(45, "CCalcZoneNNH", "'Hot Spot' Analysis of Zones"),
        Row(46, "CCalcStac", "'Hot Spot' Analysis II"),
        Row(47, "CCalcLocalMoran", "'Hot Spot' Analysis of Zones"),
        Row(48, "CCalcClusterKMean", "'Hot Spot' Analysis II"),
        Row(49, "CCalcGetisOrdLocalZone", "'Hot Spot' Analysis of Zones"),
        Row(50, "CCalcKernelDensity", "Interpolation I"),
        Row(51, "CCalcKernelRatio", "Interpolation I"),
        Row(52, "CCalcHeadbangStat", "Interpolation II"),
        Row(53, "CCalcInterpolatedHeadbangStat", "Interpolation II"),
        Row(54, "CCalcKnoxIndex", "Space-time analysis"),
        Row(55, "CCalcMantelIndex", "Space-time analysis"),
        Row(56, "CCalcSpatialTemporalAverage", "Space-time analysis"),
        Row(57, "CCalcCorrelatedWalkCgram", "Space-time analysis"),
        Row(58, "CCalcCorrelatedWalk", "Space-time analysis"),
        Row(59, "CCalcCorrelatedWalkPred", "Space-time analysis"),
    };
    return table;
}

int AddExtraRoutine(std::function<std::string(CMainDlg&)> choose)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    const int id = g_nextExtraId++;
    Extras().push_back(ExtraRoutine{id, std::move(choose)});
    return id;
}

void RemoveExtraRoutine(int id)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    auto& extras = Extras();
    for (auto it = extras.begin(); it != extras.end(); ++it)
        if (it->id == id) {
            extras.erase(it);
            return;
        }
}

void SetRoutineCondition(int number, std::function<std::string(CMainDlg&)> choose)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (choose)
        Conditions()[number] = std::move(choose);
    else
        Conditions().erase(number);
}

std::vector<const CRoutineClass*> ChooseRoutines(CMainDlg& dialog)
{
    std::vector<std::function<std::string(CMainDlg&)>> conditions;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        for (const CRoutineRow& row : GetRoutineTable()) {
            auto it = Conditions().find(row.number);
            conditions.push_back(it != Conditions().end() ? it->second : row.choose);
        }
        for (const ExtraRoutine& extra : Extras())
            conditions.push_back(extra.choose);
    }
    std::vector<const CRoutineClass*> chosen;
    for (const auto& condition : conditions) {
        const std::string name = condition ? condition(dialog) : std::string();
        if (name.empty())
            continue;
        if (const CRoutineClass* routine = FindRoutineClass(name))
            chosen.push_back(routine);
    }
    return chosen;
}

std::string SelectRegressionClass(int method, int distribution, int dispersion, int spatialTerm)
{
    if (method != 1)
        return "CCalcRegressionTripGeneration";
    const bool spatial = spatialTerm != 0;
    if (distribution == 3 && dispersion == 4)
        return spatial ? "CCalcSpatialRegressionLogit" : "CCalcRegressionLogit";
    if (distribution == 0 && dispersion == 0) {
        if (spatialTerm == 0)
            return "CCalcRegression";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcSpatialRegression";
        return std::string();
    }
    if (distribution == 0 && dispersion == 3)
        return spatial ? "CCalcSpatialRegressionLognormal" : "CCalcRegressionLognormal";
    if (distribution == 1 && dispersion == 3) {
        if (spatialTerm == 0)
            return "CCalcRegressionLinear";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcSpatialRegressionLinear";
        return std::string();
    }
    // Any other pair with the second spatial form is the spatial normal model.
    if (spatialTerm == 2)
        return "CCalcSpatialRegressionLinear";
    return std::string();
}

std::string SelectTripGenerationClass(int method, int model, int dispersion, int spatialTerm)
{
    if (method != 1)
        return "CCalcCaliTripGeneration";
    if (model == 0 && dispersion == 0)
        return spatialTerm == 1 ? "CCalcCaliTripGenerationCAR" : "CCalcCaliTripGenerationMCMC";
    if (model == 0 && dispersion == 3) {
        if (spatialTerm == 0)
            return "CCalcCaliTripGenerationLognormal";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcCaliTripGenerationSpatialLognormal";
        return std::string();
    }
    if (model == 1 && dispersion == 3) {
        if (spatialTerm == 0)
            return "CCalcCaliTripGenerationLinear";
        if (spatialTerm == 1 || spatialTerm == 2)
            return "CCalcCaliTripGenerationSpatialLinear";
        return std::string();
    }
    return std::string();
}

std::string SelectClusterClass(bool riskAdjusted)
{
    return riskAdjusted ? "CCalcClusterRNNH" : "CCalcClusterNNH";
}

std::string SelectHeadBangClass(bool headBang, bool interpolated)
{
    if (interpolated)
        return "CCalcInterpolatedHeadbangStat";
    return headBang ? "CCalcHeadbangStat" : std::string();
}
