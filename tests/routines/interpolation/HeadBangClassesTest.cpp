/*
 * Checks how two option flags pick one head-bang routine: interpolation wins whenever it is set,
 * and no flag gives an empty optional.
 */
#include <gtest/gtest.h>

#include "routines/interpolation/HeadBangClasses.h"

TEST(HeadBangClasses, TheTwoOptionsChooseOneRoutine)
{
    EXPECT_EQ(SelectHeadBangMethod(true, true), HeadBangMethod::Interpolated)
        << "both options: only the interpolated routine";
    EXPECT_EQ(SelectHeadBangMethod(true, false), HeadBangMethod::Plain);
    EXPECT_EQ(SelectHeadBangMethod(false, true), HeadBangMethod::Interpolated);
    EXPECT_FALSE(SelectHeadBangMethod(false, false).has_value());
}
