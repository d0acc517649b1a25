// A shell that knows the tabs through their registrations.
#include "app/shell/TabRegistry.h"

std::size_t CountTabs()
{
    return GetTabLayouts().size();
}
