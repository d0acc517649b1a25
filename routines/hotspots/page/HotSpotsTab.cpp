// The hot spots, space-time analysis and time-series forecasting tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/HotSpot2Classes.h"
#include "routines/hotspots/page/HotSpot1Dlg.h"
#include "routines/hotspots/page/HotSpot2Dlg.h"
#include "routines/hotspots/page/HotSpotZonesDlg.h"
#include "routines/hotspots/page/TimeSeriesDlg.h"

void RegisterHotSpotsTab()
{
    CTabRegistration tab;
    tab.name = "Hot Spot Analysis";
    tab.order = 20;
    tab.pages.push_back(Placed(CHotSpot1Dlg::Registration(), 10));
    tab.pages.push_back(Placed(CHotSpot2Dlg::Registration(), 20));
    // Files of dBase data read the page once more after the pages of the
    // inner groups (the first of the pages read again).
    tab.pages.back().readAgainAfterInnerGroups = 1;
    for (CRoutineClass& routine : HotSpotClasses())
        tab.classes.push_back(std::move(routine));
    for (CRoutineClass& routine : HotSpot2Classes())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(Placed(CHotSpotZonesDlg::Registration(), 30));
    for (CRoutineClass& routine : HotSpotZonesClasses())
        tab.classes.push_back(std::move(routine));
    RegisterTab(std::move(tab));

    // Time-series forecasting stands last on the Spatial Modeling II tab.
    CTabRegistration forecasting;
    forecasting.name = "Spatial Modeling II";
    forecasting.order = 40;
    forecasting.pages.push_back(Placed(CTimeSeriesDlg::Registration(), 50));
    for (CRoutineClass& routine : TimeSeriesClasses())
        forecasting.classes.push_back(std::move(routine));
    RegisterTab(std::move(forecasting));
}
