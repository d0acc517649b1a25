/*
 * Reduces two independent switches to at most one method; neither set gives none.
 */
#include "routines/interpolation/HeadBangClasses.h"

std::optional<HeadBangMethod> SelectHeadBangMethod(bool headBang, bool interpolated)
{
    if (interpolated)
        return HeadBangMethod::Interpolated;
    if (headBang)
        return HeadBangMethod::Plain;
    return std::nullopt;
}
