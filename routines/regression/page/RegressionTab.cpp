// The regression and discrete-choice modelling tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"

void RegisterRegressionTab()
{
    CTabRegistration tab;
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(11133, "Regression I"));
    tab.pages.push_back(PlaceholderPageRegistration(220, "Regression II"));
    tab.pages.push_back(PlaceholderPageRegistration(223, "Discrete Choice I"));
    tab.pages.push_back(PlaceholderPageRegistration(224, "Discrete Choice II"));
    RegisterTab(std::move(tab));
}
