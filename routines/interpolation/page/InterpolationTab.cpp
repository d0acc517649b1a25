// The interpolation and journey-to-crime estimation tab: its settings pages and routines.
#include "app/calc/RunSettings.h"
#include "app/shell/TabRegistry.h"
#include "routines/interpolation/CalcHeadbang.h"
#include "routines/interpolation/CalcBayJtc.h"
#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"
#include "routines/interpolation/CalcJtc.h"
#include "routines/interpolation/CalcKernelDensity.h"
#include "routines/interpolation/page/BayesianJtcDlg.h"
#include "routines/interpolation/page/JourneyToCrimeDlg.h"
#include "routines/interpolation/page/Interpolation1Dlg.h"
#include "routines/interpolation/page/Interpolation2Dlg.h"

void RegisterInterpolationTab()
{
    CTabRegistration tab;
    tab.name = "Spatial Modeling I";
    tab.order = 30;
    tab.pages.push_back(Placed(CInterpolation1Dlg::Registration(), 10));
    tab.classes.push_back(RoutineClass<CInterpolation1Settings>(
        "CCalcKernelDensity", [](const CInterpolation1Settings& settings, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CCalcKernelDensity>(settings);
        }));
    tab.classes.push_back(RoutineClass<CInterpolation1Settings>(
        "CCalcKernelRatio", [](const CInterpolation1Settings& settings, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CCalcKernelRatio>(settings);
        }));
    tab.pages.push_back(Placed(CJourneyToCrimeDlg::Registration(), 40));
    tab.classes.push_back(RoutineClass<CJourneyToCrimeSettings>(
        "CCalcJtc", [](const CJourneyToCrimeSettings& settings, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CCalcJtc>(settings);
        }));
    tab.pages.push_back(Placed(CInterpolation2Dlg::Registration(), 20));
    // Files of dBase data read the page once more after the pages of the
    // inner groups (the second of the pages read again).
    tab.pages.back().readAgainAfterInnerGroups = 2;
    tab.classes.push_back(RoutineClass<CInterpolation2Settings>(
        "CCalcHeadbangStat", [](const CInterpolation2Settings& settings, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CCalcHeadbangStat>(settings);
        }));
    tab.classes.push_back(RoutineClass<CInterpolation2Settings>(
        "CCalcInterpolatedHeadbangStat",
        [](const CInterpolation2Settings& settings, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CCalcInterpolatedHeadbangStat>(settings);
        }));
    tab.pages.push_back(Placed(CBayesianJtcDlg::Registration(), 50));
    tab.classes.push_back(RoutineClass<CBayesianJtcSettings>(
        "CCalcBayJtc", [](const CBayesianJtcSettings& settings, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CCalcBayJtc>(settings);
        }));
    tab.classes.push_back(RoutineClass<CBayesianJtcSettings>(
        "CCalcBayJtcLikelyOrigin",
        [](const CBayesianJtcSettings& settings, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<CCalcBayJtcLikelyOrigin>(settings);
        }));
    RegisterTab(std::move(tab));
}
