// The hot-spot tab: its settings pages and routines. (The time-series
// forecasting page of this folder stands on the Spatial Modeling II tab,
// which lists it.)
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/page/HotSpot1Dlg.h"
#include "routines/hotspots/page/HotSpot2Dlg.h"
#include "routines/hotspots/page/HotSpotZonesDlg.h"

void RegisterHotSpotsTab()
{
    CTabRegistration tab;
    tab.name = "Hot Spot Analysis";
    tab.order = 20;
    tab.colour = CTabColour {RGB(102, 0, 0), 1310, "Change \"Hot spot analysis\" tab's color"};
    tab.pages.push_back(Placed(CHotSpot1Dlg::Registration(), 10));
    tab.pages.push_back(Placed(CHotSpot2Dlg::Registration(), 20));
    // Files of dBase data read the page once more after the pages of the
    // inner groups (the first of the pages read again).
    tab.pages.back().readAgainAfterInnerGroups = 1;
    tab.pages.push_back(Placed(CHotSpotZonesDlg::Registration(), 30));
    RegisterTab(std::move(tab));
}
