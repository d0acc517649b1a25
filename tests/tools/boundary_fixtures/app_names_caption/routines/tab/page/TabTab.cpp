// A tab's registration.
#include "app/shell/TabRegistry.h"

void RegisterTestTab()
{
    CTabRegistration tab;
    tab.name = "Test Tab";
    tab.order = 10;
    // The fields are set first, since the move gives tab away.
    RegisterTab(std::move(tab));
}
