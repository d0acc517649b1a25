#include "routines/interpolation/HeadBangClasses.h"

std::string SelectHeadBangClass(bool headBang, bool interpolated)
{
    if (interpolated)
        return "CCalcInterpolatedHeadbangStat";
    return headBang ? "CCalcHeadbangStat" : std::string();
}
