// The regression and discrete-choice modelling tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/regression/CalcDiscreteChoice.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/page/DiscreteChoicePages.h"
#include "routines/regression/page/Regression1Dlg.h"

void RegisterRegressionTab()
{
    CTabRegistration tab;
    tab.pages.push_back(CRegression1Dlg::Registration());
    for (CRoutineClass& routine : RegressionClasses())
        tab.classes.push_back(std::move(routine));
    for (CRoutineClass& routine : DiscreteChoiceClasses())
        tab.classes.push_back(std::move(routine));
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(220, "Regression II"));
    // The discrete-choice pages keep their settings records; their controls come later.
    tab.pages.push_back(CDiscreteChoice1Page::Registration());
    tab.pages.push_back(CDiscreteChoice2Page::Registration());
    RegisterTab(std::move(tab));
}
