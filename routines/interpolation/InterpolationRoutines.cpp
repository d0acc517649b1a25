/*
 * Joins each page's routines to the row numbers and conditions under which a run starts them. A
 * row pairs a routine class with either a switch member of the page's record or a test on that
 * record; the head-bang page needs the test because one option overrides the other.
 */
#include "routines/interpolation/InterpolationRoutines.h"

#include <utility>

#include "routines/interpolation/CalcBayJtc.h"
#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"
#include "routines/interpolation/CalcHeadbang.h"
#include "routines/interpolation/CalcJtc.h"
#include "routines/interpolation/CalcKernelDensity.h"
#include "routines/interpolation/HeadBangClasses.h"

std::vector<CRoutineRow> Interpolation1Rows()
{
    using S = CInterpolation1Settings;
    // The switches are independent, so both rows can be on in one run, each naming its own
    // sub-record.
    return {SwitchRow<S>(50, RoutineOf("CCalcKernelDensity", kKernelDensityRoutine, &S::single), &S::calcSingle),
        SwitchRow<S>(51, RoutineOf("CCalcKernelRatio", kKernelRatioRoutine, &S::ratio), &S::calcRatio)};
}

std::vector<CRoutineRow> JourneyToCrimeRows(CRoutineClass drawCrimeTrips)
{
    // The crime trips' routine (row 29) is the travel-demand model's.
    return {
        SwitchRow<CJourneyToCrimeSettings>(22, RoutineOf("CCalcJtc", kJtcRoutine), &CJourneyToCrimeSettings::calcJtc),
        SwitchRow<CJourneyToCrimeSettings>(29, std::move(drawCrimeTrips), &CJourneyToCrimeSettings::drawCrimeTrip)};
}

std::vector<CRoutineRow> Interpolation2Rows()
{
    using S = CInterpolation2Settings;
    // The row of each head-bang routine starts it when the two options select it.
    const auto selects = [](HeadBangMethod method) {
        // With both options ticked the selection is Interpolated, so row 52's test fails and row
        // 53's holds. With neither, the empty optional equals no method and both fail.
        return [method](const S& s) { return SelectHeadBangMethod(s.hbStat, s.ihbStat) == method; };
    };
    return {ConditionRow<S>(52, RoutineOf("CCalcHeadbangStat", kHeadBangRoutine), selects(HeadBangMethod::Plain)),
        ConditionRow<S>(53, RoutineOf("CCalcInterpolatedHeadbangStat", kInterpolatedHeadBangRoutine),
            selects(HeadBangMethod::Interpolated))};
}

std::vector<CRoutineRow> BayesianJtcRows()
{
    using S = CBayesianJtcSettings;
    return {SwitchRow<S>(27, RoutineOf("CCalcBayJtc", kBayesDiagnosticsRoutine), &S::calcWeight),
        SwitchRow<S>(28, RoutineOf("CCalcBayJtcLikelyOrigin", kLikelyOriginRoutine), &S::estimateOrigin)};
}
