// The regression and discrete-choice modelling tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/page/Regression1Dlg.h"

void RegisterRegressionTab()
{
    CTabRegistration tab;
    tab.pages.push_back(CRegression1Dlg::Registration());
    for (CRoutineClass& routine : RegressionClasses())
        tab.classes.push_back(std::move(routine));
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(220, "Regression II"));
    tab.pages.push_back(PlaceholderPageRegistration(223, "Discrete Choice I"));
    tab.pages.push_back(PlaceholderPageRegistration(224, "Discrete Choice II"));
    RegisterTab(std::move(tab));
}
