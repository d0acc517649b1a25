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
    tab.name = "Spatial Modeling I";
    tab.order = 30;
    tab.pages.push_back(Placed(CInterpolation1Dlg::Registration(), 10));
    tab.pages.push_back(Placed(CJourneyToCrimeDlg::Registration(), 40));
    tab.pages.push_back(Placed(CInterpolation2Dlg::Registration(), 20));
    // Files of dBase data read the page once more after the pages of the
    // inner groups (the second of the pages read again).
    tab.pages.back().readAgainAfterInnerGroups = 2;
    tab.pages.push_back(Placed(CBayesianJtcDlg::Registration(), 50));
    tab.classes = InterpolationClasses();
    RegisterTab(std::move(tab));
}
