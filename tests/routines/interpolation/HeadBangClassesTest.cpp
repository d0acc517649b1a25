#include <gtest/gtest.h>

#include "routines/interpolation/HeadBangClasses.h"

TEST(HeadBangClasses, TheTwoOptionsChooseOneRoutine)
{
    EXPECT_EQ(SelectHeadBangClass(true, true), "CCalcInterpolatedHeadbangStat") << "both options: only the interpolated routine";
    EXPECT_EQ(SelectHeadBangClass(true, false), "CCalcHeadbangStat");
    EXPECT_EQ(SelectHeadBangClass(false, true), "CCalcInterpolatedHeadbangStat");
    EXPECT_EQ(SelectHeadBangClass(false, false), "");
}
