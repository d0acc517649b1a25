// The spatial description, distance analysis and spatial autocorrelation tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/description/page/DistanceAnalysis1Dlg.h"
#include "routines/description/page/DistanceAnalysis2Dlg.h"
#include "routines/description/page/SpatialDistributionDlg.h"

void RegisterDescriptionTab()
{
    CTabRegistration tab;
    tab.pages.push_back(CSpatialDistributionDlg::Registration());
    for (CRoutineClass& routine : SpatialDistributionClasses())
        tab.classes.push_back(std::move(routine));
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(214, "Spatial Autocorrelation"));
    tab.pages.push_back(CDistanceAnalysis1Dlg::Registration());
    for (CRoutineClass& routine : DistanceAnalysis1Classes())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(CDistanceAnalysis2Dlg::Registration());
    for (CRoutineClass& routine : DistanceAnalysis2Classes())
        tab.classes.push_back(std::move(routine));
    RegisterTab(std::move(tab));
}
