// The space-time analysis page and its routines (placed with the hot-spot
// pages by its template id).
#include "app/shell/TabRegistry.h"
#include "routines/spacetime/page/SpaceTimeDlg.h"

void RegisterSpaceTimeTab()
{
    CTabRegistration tab;
    tab.pages.push_back(CSpaceTimeDlg::Registration());
    for (CRoutineClass& routine : SpaceTimeClasses())
        tab.classes.push_back(std::move(routine));
    RegisterTab(std::move(tab));
}
