#include <gtest/gtest.h>

#include "routines/regression/RegressionClasses.h"

TEST(RegressionClasses, RegressionClassByCodes)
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
