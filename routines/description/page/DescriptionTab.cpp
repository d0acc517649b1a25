// The spatial description, distance analysis and spatial autocorrelation tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/description/page/DistanceAnalysis1Dlg.h"
#include "routines/description/page/DistanceAnalysis2Dlg.h"
#include "routines/description/page/SpatialAutocorrelationDlg.h"
#include "routines/description/page/SpatialDistributionDlg.h"

void RegisterDescriptionTab()
{
    CTabRegistration tab;
    tab.name = "Spatial Description";
    tab.order = 10;
    tab.colour = CTabColour {RGB(0, 102, 0), 1309, "Change \"Spatial description\" tab's color"};
    tab.pages.push_back(Placed(CSpatialDistributionDlg::Registration(), 10));
    tab.pages.push_back(Placed(CSpatialAutocorrelationDlg::Registration(), 20));
    // Files of dBase data read the page once more after the pages of the
    // inner groups (the last of the pages read again).
    tab.pages.back().readAgainAfterInnerGroups = 3;
    tab.pages.push_back(Placed(CDistanceAnalysis1Dlg::Registration(), 30));
    tab.pages.push_back(Placed(CDistanceAnalysis2Dlg::Registration(), 40));
    RegisterTab(std::move(tab));
}
