// The hot spots, space-time analysis and time-series forecasting tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"

void RegisterHotSpotsTab()
{
    CTabRegistration tab;
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(151, "'Hot Spot' Analysis I"));
    tab.pages.push_back(PlaceholderPageRegistration(170, "'Hot Spot' Analysis II"));
    tab.pages.push_back(PlaceholderPageRegistration(225, "'Hot Spot' Analysis of Zones"));
    tab.pages.push_back(PlaceholderPageRegistration(176, "Space-time analysis"));
    tab.pages.push_back(PlaceholderPageRegistration(11135, "Time Series Forecasting"));
    RegisterTab(std::move(tab));
}
