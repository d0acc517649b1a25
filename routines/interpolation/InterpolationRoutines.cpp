#include "routines/interpolation/InterpolationRoutines.h"

#include <string>

#include "routines/interpolation/CalcBayJtc.h"
#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"
#include "routines/interpolation/CalcHeadbang.h"
#include "routines/interpolation/CalcJtc.h"
#include "routines/interpolation/CalcKernelDensity.h"
#include "routines/interpolation/HeadBangClasses.h"

std::vector<CRoutineRow> Interpolation1Rows()
{
    using S = CInterpolation1Settings;
    return {SwitchRow<S>(50, "CCalcKernelDensity", &S::calcSingle), SwitchRow<S>(51, "CCalcKernelRatio", &S::calcRatio)};
}

std::vector<CRoutineRow> JourneyToCrimeRows()
{
    // The crime trips' routine (row 29) is the travel-demand model's.
    return {SwitchRow<CJourneyToCrimeSettings>(22, "CCalcJtc", &CJourneyToCrimeSettings::calcJtc),
            SwitchRow<CJourneyToCrimeSettings>(29, "CCalcDrawCrimeTrip", &CJourneyToCrimeSettings::drawCrimeTrip)};
}

std::vector<CRoutineRow> Interpolation2Rows()
{
    std::vector<CRoutineRow> rows;
    for (auto [number, name] : {std::pair<int, const char*>{52, "CCalcHeadbangStat"}, {53, "CCalcInterpolatedHeadbangStat"}})
        rows.push_back(CRoutineRow{number, name, [className = std::string(name)](const CRoutineSettings& settings, const CRunContext&) {
                                       const auto* s = dynamic_cast<const CInterpolation2Settings*>(&settings);
                                       if (!s)
                                           return std::string();
                                       return SelectHeadBangClass(s->hbStat, s->ihbStat) == className ? className
                                                                                                     : std::string();
                                   }});
    return rows;
}

std::vector<CRoutineRow> BayesianJtcRows()
{
    using S = CBayesianJtcSettings;
    return {SwitchRow<S>(27, "CCalcBayJtc", &S::calcWeight),
            SwitchRow<S>(28, "CCalcBayJtcLikelyOrigin", &S::estimateOrigin)};
}

std::vector<CRoutineClass> InterpolationClasses()
{
    using I1 = CInterpolation1Settings;
    return {RowRoutineOf("CCalcKernelDensity", kKernelDensityRoutine, &I1::single),
        RowRoutineOf("CCalcKernelRatio", kKernelRatioRoutine, &I1::ratio), RowRoutineOf("CCalcJtc", kJtcRoutine),
        RowRoutineOf("CCalcHeadbangStat", kHeadBangRoutine),
        RowRoutineOf("CCalcInterpolatedHeadbangStat", kInterpolatedHeadBangRoutine),
        RowRoutineOf("CCalcBayJtc", kBayesDiagnosticsRoutine),
        RowRoutineOf("CCalcBayJtcLikelyOrigin", kLikelyOriginRoutine)};
}
