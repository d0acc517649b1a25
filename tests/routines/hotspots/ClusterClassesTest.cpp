/*
 * Checks that the risk-adjustment flag picks the matching cluster method, and that the number of
 * that method is also the position of its class in the third table row, so reordering either one
 * breaks the lookup.
 */
#include <gtest/gtest.h>

#include "app/calc/RunSettings.h"
#include "routines/hotspots/ClusterClasses.h"
#include "routines/hotspots/HotSpotSettings.h"

TEST(ClusterClasses, RiskAdjustedOrPlain)
{
    EXPECT_EQ(SelectClusterMethod(true), ClusterMethod::RiskAdjusted);
    EXPECT_EQ(SelectClusterMethod(false), ClusterMethod::Plain);
    // The row of hierarchical clustering holds the two classes by method.
    const std::vector<CRoutineRow> rows = HotSpot1Rows();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[2].classes.size(), 2u);
    EXPECT_EQ(rows[2].classes[static_cast<std::size_t>(ClusterMethod::Plain)].name, "CCalcClusterNNH");
    EXPECT_EQ(rows[2].classes[static_cast<std::size_t>(ClusterMethod::RiskAdjusted)].name, "CCalcClusterRNNH");
}
