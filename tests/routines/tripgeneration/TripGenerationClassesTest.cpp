#include <gtest/gtest.h>

#include "routines/tripgeneration/TripGenerationClasses.h"

TEST(TripGenerationClasses, TripGenerationClassByCodes)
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
