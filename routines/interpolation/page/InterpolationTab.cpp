// The interpolation and journey-to-crime estimation tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"

void RegisterInterpolationTab()
{
    CTabRegistration tab;
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(152, "Interpolation I"));
    tab.pages.push_back(PlaceholderPageRegistration(216, "Interpolation II"));
    tab.pages.push_back(PlaceholderPageRegistration(164, "Journey-to-Crime"));
    tab.pages.push_back(PlaceholderPageRegistration(212, "Bayesian Journey-to-Crime Estimation"));
    RegisterTab(std::move(tab));
}
