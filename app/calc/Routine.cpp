#include "app/calc/Routine.h"

#include "data/distance/RowSource.h"

std::string ErrorBanner(const std::exception* exception, bool unknown)
{
    // The row workers' banner is the same text: one function makes both.
    if (!exception && !unknown)
        return std::string();
    return RowErrorText(exception);
}
