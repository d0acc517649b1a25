// The Spatial Modeling II tab: the regression and discrete-choice pages and
// routines of this folder, and the time-series forecasting page of the
// hot-spot folder, last.
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/page/TimeSeriesDlg.h"
#include "routines/regression/page/DiscreteChoice1Dlg.h"
#include "routines/regression/page/DiscreteChoice2Dlg.h"
#include "routines/regression/page/Regression1Dlg.h"
#include "routines/regression/page/Regression2Dlg.h"

// The spatial regressions' classes (their library builds on this tab's engine).
CRegressionModelClasses SpatialRegressionClasses();

void RegisterRegressionTab()
{
    CTabRegistration tab;
    tab.name = "Spatial Modeling II";
    tab.order = 40;
    tab.colour = CTabColour {RGB(102, 0, 0), 1318, "Change \"Spatial modeling II\" tab's color"};
    tab.pages.push_back(Placed(CRegression1Dlg::Registration(SpatialRegressionClasses()), 10));
    // Its settings come from files of dBase data only.
    tab.pages.back().loadsOnlyWithDbase = true;
    tab.pages.push_back(Placed(CRegression2Dlg::Registration(), 20));
    tab.pages.push_back(Placed(CDiscreteChoice1Dlg::Registration(), 30));
    tab.pages.push_back(Placed(CDiscreteChoice2Dlg::Registration(), 40));
    tab.pages.push_back(Placed(CTimeSeriesDlg::Registration(), 50));
    RegisterTab(std::move(tab));
}
