#include <gtest/gtest.h>

#include "routines/hotspots/ClusterClasses.h"

TEST(ClusterClasses, RiskAdjustedOrPlain)
{
    EXPECT_EQ(SelectClusterClass(true), "CCalcClusterRNNH");
    EXPECT_EQ(SelectClusterClass(false), "CCalcClusterNNH");
}
