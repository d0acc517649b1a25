// The interpolation and journey-to-crime estimation tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/interpolation/InterpolationRoutines.h"
#include "routines/interpolation/page/BayesianJtcDlg.h"
#include "routines/interpolation/page/Interpolation1Dlg.h"
#include "routines/interpolation/page/Interpolation2Dlg.h"
#include "routines/interpolation/page/JourneyToCrimeDlg.h"

void RegisterInterpolationTab()
{
    CTabRegistration tab;
    tab.pages.push_back(CInterpolation1Dlg::Registration());
    tab.pages.push_back(CJourneyToCrimeDlg::Registration());
    tab.pages.push_back(CInterpolation2Dlg::Registration());
    tab.pages.push_back(CBayesianJtcDlg::Registration());
    tab.classes = InterpolationClasses();
    RegisterTab(std::move(tab));
}
