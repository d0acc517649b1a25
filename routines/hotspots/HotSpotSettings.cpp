/*
 * Connects the hot-spot pages' settings to the routines they start and to the keys and dialog
 * controls they are stored under and edited with. The row functions pair each routine with the
 * switch or condition that starts it. The Fields functions bind each key to a control and a
 * member, and the first page takes in the clustering's table as a nested block. Two small helpers
 * turn slider positions into numbers.
 */
#include "routines/hotspots/HotSpotSettings.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "routines/common/FieldRows.h"
#include "app/calc/Routine.h"
#include "routines/hotspots/CalcClusterKMean.h"
#include "routines/hotspots/CalcClusterNnh.h"
#include "routines/hotspots/CalcClusterRnnh.h"
#include "routines/hotspots/CalcMode.h"
#include "routines/hotspots/CalcStac.h"
#include "routines/hotspots/ClusterClasses.h"

namespace {
constexpr double kLevels[kSearchRadiusPositions] = {0.00001, 0.0001, 0.001, 0.01, 0.05, 0.1,
                                                    0.5,     0.75,   0.9,   0.95, 0.99, 0.999};
} // namespace

// Positions count from 0 and are clamped, so the table is never read outside its bounds: -3 gives
// 0.00001, and one too high gives the last entry.
double SearchRadiusLevel(int position)
{
    return kLevels[std::clamp(position, 0, kSearchRadiusPositions - 1)];
}

// Positions count from 1 in steps of a half: 1 gives 1.0, 2 gives 1.5 and 3 gives 2.0. There is no
// clamping, so 0 would give 0.5.
double EllipseMultiplier(int position)
{
    return 1.0 + (position - 1) * 0.5;
}

namespace {
// Chooses the routine for row 44. No value means that neither clustering starts, whatever the
// risk-adjusted switch says.
std::optional<ClusterMethod> ClusterRowChoice(const CHotSpot1Settings& settings)
{
    if (!settings.nnh.on)
        return std::nullopt;
    return SelectClusterMethod(settings.nnh.riskAdjusted);
}
} // namespace

std::vector<CRoutineRow> HotSpot1Rows()
{
    // Mode and Fuzzy Mode need locations: they start only when the primary
    // file has X and Y, whatever their switches say.
    auto located = [](int number, bool CHotSpot1Settings::*on, CRoutineClass routineClass) {
        // The member pointer is captured by value because the condition is called after this
        // function has returned.
        return ConditionRow<CHotSpot1Settings>(number, std::move(routineClass),
            [on](const CHotSpot1Settings& record) { return record.*on && record.primaryXY; });
    };
    std::vector<CRoutineRow> rows;
    rows.push_back(located(42, &CHotSpot1Settings::calcMode, RoutineOf("CCalcMode", kModeRoutine)));
    rows.push_back(located(43, &CHotSpot1Settings::calcFuzzyMode, RoutineOf("CCalcFuzzyMode", kFuzzyModeRoutine)));
    // Plain and risk-adjusted clustering share one row, so at most one of them is chosen. The keys
    // of this list must cover what SelectClusterMethod can return.
    rows.push_back(ChoiceRow(44,
        {{ClusterMethod::Plain, NnhRoutineOf<CHotSpot1Settings>("CCalcClusterNNH", kNnhRoutine, NnhSettingsOf)},
            {ClusterMethod::RiskAdjusted, NnhRoutineOf("CCalcClusterRNNH", kRnnhRoutine, RnnhSettingsOf)}},
        ClusterRowChoice));
    return rows;
}

// Each of these rows is tied to its switch alone; no location condition is added here, unlike for
// rows 42 and 43.
std::vector<CRoutineRow> HotSpot2Rows()
{
    return {SwitchRow<CHotSpot2Settings>(46, RoutineOf("CCalcStac", kStacRoutine), &CHotSpot2Settings::calcStac),
        SwitchRow<CHotSpot2Settings>(48, RoutineOf("CCalcClusterKMean", kKMeanRoutine), &CHotSpot2Settings::calcKMean)};
}

// The control numbers come from the caller, so the block is not bound to one dialog, and the table
// is built anew on each call. The clustering's switch, its risk-adjusted choice and its
// significance are not in it; the page that nests the block lists those itself.
CFieldTable<CNnhSettings> CNnhSettings::Fields(const CNnhControls& c)
{
    using N = CNnhSettings;
    return {
        Field("clustermult", c.clusterMult, &N::clusterMult).Slider(),
        Field("minpoints", c.minPoints, &N::minPoints).Count(),
        Field("outputunit", c.outputUnit, &N::outputUnit),
        Field("simulations", c.simulations, &N::simulations).Count(),
        Field("randomnn", c.randomNn, &N::searchRadius).Radio(),
        Field("fixeddistunit", c.fixedUnit, &N::fixedDistUnit),
        Field("likelihood", c.likelihood, &N::likelihood).Slider(),
        Field("fixeddistvalue", c.fixedValue, &N::fixedDistValue),
    };
}

const CFieldTable<CRiskParams>& CRiskParams::Fields()
{
    using R = CRiskParams;
    // Built once, on the first call, by a function run on the spot, because the sensitivity and
    // kernel rows have to be prepared before the table can be put together.
    static const CFieldTable<R> table = [] {
        // The sensitivity is unsigned: saved and exchanged as an int.
        CSettingsField<R> sensitivity;
        sensitivity.key = "sensitivity";
        sensitivity.control = IDC_RISK_SENSITIVITY;
        sensitivity.how = FieldControl::Edit;
        // The two casts undo each other: a sensitivity above 2147483647 is held as a negative int
        // and comes back as the same unsigned number. The setter needs a value that holds an int;
        // std::get throws for any other type.
        sensitivity.get = [](const R& r) { return FieldValue(static_cast<int>(r.sensitivity)); };
        sensitivity.set = [](R& r, const FieldValue& v) { r.sensitivity = static_cast<unsigned>(std::get<int>(v)); };
        // The kernel block's rows stand among the dialog's own keys (the
        // sensitivity and the file come between its output unit and its
        // interval's unit), so each is put in on its own; its keys are in
        // lower case, without a prefix.
        const CKernelRows<R> kernel = KernelRows(&R::kernel, CKernelKeys {"", true, ""},
            CKernelControls {IDC_RISK_INTERVAL, IDC_RISK_MIN_SAMPLE, IDC_RISK_BANDWIDTH, IDC_RISK_METHOD,
                IDC_RISK_OUT_UNIT, IDC_RISK_UNIT});
        return CFieldTable<R> {kernel[KernelRow::Interval], kernel[KernelRow::MinSample], kernel[KernelRow::Bandwidth],
            kernel[KernelRow::Method], kernel[KernelRow::OutUnit], std::move(sensitivity),
            Field("source", IDC_RISK_SOURCE, &R::source).Combo(), kernel[KernelRow::Unit]};
    }();
    return table;
}

// The table is built on the first call and shared afterwards, so callers get a reference that
// stays valid for the rest of the program.
const CFieldTable<CStacParams>& CStacParams::Fields()
{
    using P = CStacParams;
    static const CFieldTable<P> table{
        Field("ConvertData", IDC_STAC_CONVERT, &P::convertData),
        Field("ScanRadius", IDC_STAC_RADIUS, &P::scanRadius),
        Field("BoundarySource", IDC_STAC_FROM_DATA, &P::boundarySource).Radio(),
        Field("EllipseStdDev", IDC_STAC_ELLIPSE, &P::ellipseStdDev).Slider(),
        Field("MinPointPerCluster", IDC_STAC_MIN_POINTS, &P::minPointPerCluster),
        Field("ScanType", IDC_STAC_RECTANGULAR, &P::scanType).Radio(),
        Field("SearchRadiusUnit", IDC_STAC_RADIUS_UNIT, &P::searchRadiusUnit),
        Field("SimulationRuns", IDC_STAC_SIMULATIONS, &P::simulationRuns).Count(),
    };
    return table;
}

const CFieldTable<CHotSpot1Settings>& CHotSpot1Settings::Fields()
{
    using S = CHotSpot1Settings;
    using N = CNnhSettings;
    // Filled by position, so the order must follow the members of CNnhControls; swapping two
    // numbers would still compile and bind a setting to the wrong control.
    static const CNnhControls controls{IDC_NNH_CLUSTER_MULT, IDC_NNH_MIN_POINTS, IDC_NNH_OUTPUT_UNIT,
                                       IDC_NNH_SIMULATIONS,  IDC_NNH_RANDOM_NN,  IDC_NNH_FIXED_UNIT,
                                       IDC_NNH_LIKELIHOOD,   IDC_NNH_FIXED_VALUE};
    // The page's own keys (the clustering's switch and level among them),
    // then the clustering's block.
    static const CFieldTable<S> table = JoinFields<S>({
        {
            Field("calcfuzzymode", IDC_CALC_FUZZY_MODE, &S::calcFuzzyMode),
            Field("calcmode", IDC_CALC_MODE, &S::calcMode),
            Field("calcnnh", IDC_CALC_NNH, &S::nnh, &N::on),
            Field("riskadjustednnh", IDC_RISK_ADJUSTED_NNH, &S::nnh, &N::riskAdjusted),
            Field("rnnhuseweight", IDC_RNNH_USE_WEIGHT, &S::useWeight),
            Field("rnnhuseintensity", IDC_RNNH_USE_INTENSITY, &S::useIntensity),
            Field("fuzzymoderadius", IDC_FUZZY_RADIUS, &S::fuzzyRadius),
            Field("nnhsignificance", 0, &S::nnh, &N::significance),
            Field("fuzzymoderadiusunit", IDC_FUZZY_RADIUS_UNIT, &S::fuzzyRadiusUnit),
        },
        Nested(&S::nnh, N::Fields(controls), "nnh"),
    });
    return table;
}

// Same pattern as the first page, but without a nested block: the K-means settings are members of
// the page's own record. The two separation keys are distinct fields: KMeanClusterSep has 0 in
// place of a control number, while KMeanSeparation is bound to a combo box.
const CFieldTable<CHotSpot2Settings>& CHotSpot2Settings::Fields()
{
    using S = CHotSpot2Settings;
    static const CFieldTable<S> table{
        Field("CalcKMean", IDC_CALC_KMEAN, &S::calcKMean),
        Field("CalcStac", IDC_CALC_STAC, &S::calcStac),
        Field("KMeanUseSec", IDC_KMEAN_USE_SEC, &S::kMeanUseSec),
        Field("KMeanClusterSep", 0, &S::kMeanClusterSep),
        Field("KMeanClusterMult", IDC_KMEAN_CLUSTER_MULT, &S::kMeanClusterMult).Slider(),
        Field("KMeanClusters", IDC_KMEAN_CLUSTERS, &S::kMeanClusters).Count(),
        Field("StacOutputUnit", IDC_STAC_OUTPUT_UNIT, &S::stacOutputUnit),
        Field("KMeanSeparation", IDC_KMEAN_SEPARATION, &S::kMeanSeparation).ComboText(),
    };
    return table;
}
