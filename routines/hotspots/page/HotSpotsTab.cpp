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
    tab.pages.push_back(CHotSpot1Dlg::Registration());
    tab.pages.push_back(CHotSpot2Dlg::Registration());
    for (CRoutineClass& routine : HotSpotClasses())
        tab.classes.push_back(std::move(routine));
    for (CRoutineClass& routine : HotSpot2Classes())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(CHotSpotZonesDlg::Registration());
    for (CRoutineClass& routine : HotSpotZonesClasses())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(CTimeSeriesDlg::Registration());
    for (CRoutineClass& routine : TimeSeriesClasses())
        tab.classes.push_back(std::move(routine));
    RegisterTab(std::move(tab));
}
