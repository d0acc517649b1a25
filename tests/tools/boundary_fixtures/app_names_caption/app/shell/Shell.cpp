// A shell that knows a tab by its caption.
#include "app/shell/TabRegistry.h"

bool IsTheTestTab(const std::string& caption)
{
    return caption == "Test tab";
}
