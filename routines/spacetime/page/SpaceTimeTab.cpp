// The space-time analysis page and its routines (on the Spatial Modeling I
// tab, between the interpolation and the journey-to-crime pages).
#include "app/shell/TabRegistry.h"
#include "routines/spacetime/page/SpaceTimeDlg.h"

void RegisterSpaceTimeTab()
{
    CTabRegistration tab;
    tab.name = "Spatial Modeling I";
    tab.order = 30;
    tab.pages.push_back(Placed(CSpaceTimeDlg::Registration(), 30));
    for (CRoutineClass& routine : SpaceTimeClasses())
        tab.classes.push_back(std::move(routine));
    RegisterTab(std::move(tab));
}
