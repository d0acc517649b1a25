// The spatial description, distance analysis and spatial autocorrelation tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/description/page/SpatialAutocorrelationDlg.h"
#include "routines/description/page/SpatialDistributionDlg.h"

void RegisterDescriptionTab()
{
    CTabRegistration tab;
    tab.pages.push_back(CSpatialDistributionDlg::Registration());
    for (CRoutineClass& routine : SpatialDistributionClasses())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(CSpatialAutocorrelationDlg::Registration());
    for (CRoutineClass& routine : SpatialAutocorrelationClasses())
        tab.classes.push_back(std::move(routine));
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(148, "Distance Analysis I"));
    tab.pages.push_back(PlaceholderPageRegistration(209, "Distance Analysis II"));
    RegisterTab(std::move(tab));
}
