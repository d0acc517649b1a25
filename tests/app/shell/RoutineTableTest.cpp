#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/shell/RoutineTable.h"
#include "app/calc/CalcThread.h"

TEST(RoutineTable, FixedOrderOfFiftyNineRows)
{
    const auto& table = GetRoutineTable();
    ASSERT_EQ(table.size(), 59u);
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].number, static_cast<int>(i) + 1);
    EXPECT_STREQ(table[0].className, "CCalcMcsd");
    EXPECT_STREQ(table[4].className, "CCalcSapd");
    EXPECT_STREQ(table[10].className, "CCalcMedianCenter") << "the median centre comes after the autocorrelation rows";
    EXPECT_STREQ(table[21].className, "CCalcJtc");
    EXPECT_STREQ(table[28].className, "CCalcDrawCrimeTrip");
    EXPECT_STREQ(table[28].pageTitle, "Journey-to-Crime");
    EXPECT_STREQ(table[35].pageTitle, "Compare observed & predicted  ");
    EXPECT_STREQ(table[40].className, "CCalcNetworkAssign");
    EXPECT_STREQ(table[58].className, "CCalcCorrelatedWalkPred");
    std::set<std::string> names;
    for (const auto& row : table)
        EXPECT_TRUE(names.insert(row.className).second) << row.className;
}

TEST(RoutineTable, RegressionClassByCodes)
{
    struct Case {
        int method, distribution, dispersion, spatial;
        const char* expected;
    };
    const Case cases[] = {
        {1, 3, 4, 0, "CCalcRegressionLogit"},
        {1, 3, 4, 1, "CCalcSpatialRegressionLogit"},
        {1, 3, 4, 2, "CCalcSpatialRegressionLogit"},
        {1, 0, 0, 0, "CCalcRegression"},
        {1, 0, 0, 1, "CCalcSpatialRegression"},
        {1, 0, 0, 2, "CCalcSpatialRegression"},
        {1, 0, 3, 0, "CCalcRegressionLognormal"},
        {1, 0, 3, 2, "CCalcSpatialRegressionLognormal"},
        {1, 1, 3, 0, "CCalcRegressionLinear"},
        {1, 1, 3, 1, "CCalcSpatialRegressionLinear"},
        {1, 2, 2, 0, ""},
        {1, 1, 0, 1, ""},
        {1, 1, 0, 2, "CCalcSpatialRegressionLinear"},
        {0, 0, 0, 2, "CCalcRegressionTripGeneration"},
        {2, 3, 4, 0, "CCalcRegressionTripGeneration"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectRegressionClass(c.method, c.distribution, c.dispersion, c.spatial), c.expected)
            << c.method << " " << c.distribution << " " << c.dispersion << " " << c.spatial;
}

TEST(RoutineTable, TripGenerationClassByCodes)
{
    struct Case {
        int method, model, dispersion, spatial;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, 0, 1, "CCalcCaliTripGenerationCAR"},
        {1, 0, 0, 0, "CCalcCaliTripGenerationMCMC"},
        {1, 0, 0, 2, "CCalcCaliTripGenerationMCMC"},
        {1, 0, 3, 0, "CCalcCaliTripGenerationLognormal"},
        {1, 0, 3, 1, "CCalcCaliTripGenerationSpatialLognormal"},
        {1, 0, 3, 2, "CCalcCaliTripGenerationSpatialLognormal"},
        {1, 1, 3, 0, "CCalcCaliTripGenerationLinear"},
        {1, 1, 3, 2, "CCalcCaliTripGenerationSpatialLinear"},
        {1, 1, 0, 0, ""},
        {1, 0, 3, 5, ""},
        {0, 0, 0, 1, "CCalcCaliTripGeneration"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectTripGenerationClass(c.method, c.model, c.dispersion, c.spatial), c.expected)
            << c.method << " " << c.model << " " << c.dispersion << " " << c.spatial;
}

TEST(RoutineTable, ClusteringAndHeadBangChoices)
{
    EXPECT_EQ(SelectClusterClass(true), "CCalcClusterRNNH");
    EXPECT_EQ(SelectClusterClass(false), "CCalcClusterNNH");
    EXPECT_EQ(SelectHeadBangClass(true, true), "CCalcInterpolatedHeadbangStat") << "both options: only the interpolated routine";
    EXPECT_EQ(SelectHeadBangClass(true, false), "CCalcHeadbangStat");
    EXPECT_EQ(SelectHeadBangClass(false, true), "CCalcInterpolatedHeadbangStat");
    EXPECT_EQ(SelectHeadBangClass(false, false), "");
}
TEST(RoutineTable, RegisteredClassesAreFoundByName)
{
    EXPECT_EQ(FindRoutineClass("CCalcTableTestRoutine"), nullptr);
    RegisterRoutineClass("CCalcTableTestRoutine", [] { return std::unique_ptr<CCalcThread>(); });
    const CRoutineClass* found = FindRoutineClass("CCalcTableTestRoutine");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "CCalcTableTestRoutine");
    UnregisterRoutineClass("CCalcTableTestRoutine");
    EXPECT_EQ(FindRoutineClass("CCalcTableTestRoutine"), nullptr);
}
