#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "routines/regression/RegressionClasses.h"

// The Markov chain Monte Carlo models by dependent type, dispersion index and
// spatial term (0 none; CAR and SAR alike); every other combination starts
// nothing.
TEST(RegressionClasses, EveryCombinationAgainstTheModelTable)
{
    const std::map<std::tuple<int, int, bool>, std::string> mcmc = {
        {{0, 0, false}, "CCalcRegression"},
        {{0, 0, true}, "CCalcSpatialRegression"},
        {{0, 3, false}, "CCalcRegressionLognormal"},
        {{0, 3, true}, "CCalcSpatialRegressionLognormal"},
        {{1, 3, false}, "CCalcRegressionLinear"},
        {{1, 3, true}, "CCalcSpatialRegressionLinear"},
        {{3, 4, false}, "CCalcRegressionLogit"},
        {{3, 4, true}, "CCalcSpatialRegressionLogit"},
    };
    int started = 0;
    for (int type = 0; type < 4; ++type)
        for (int dispersion = 0; dispersion < 6; ++dispersion)
            for (int method = 0; method < 2; ++method)
                for (int spatial = 0; spatial < 3; ++spatial) {
                    std::string expected = "CCalcRegressionTripGeneration";
                    if (method == 1) {
                        const auto found = mcmc.find({type, dispersion, spatial != 0});
                        expected = found == mcmc.end() ? std::string() : found->second;
                    }
                    EXPECT_EQ(SelectRegressionClass(method, type, dispersion, spatial), expected)
                        << method << " " << type << " " << dispersion << " " << spatial;
                    started += expected.empty() ? 0 : 1;
                }
    // 72 maximum-likelihood combinations and 4 pairs x 3 spatial terms.
    EXPECT_EQ(started, 72 + 12);
}

TEST(RegressionClasses, OtherMethodCodesAreMaximumLikelihood)
{
    EXPECT_EQ(SelectRegressionClass(2, 3, 4, 0), "CCalcRegressionTripGeneration");
    EXPECT_EQ(SelectRegressionClass(-1, 0, 0, 2), "CCalcRegressionTripGeneration");
}

TEST(RegressionClasses, NoSpatialNormalModelForCountsOrBinaryData)
{
    // Formerly any pair with SAR fell back to the spatial normal model.
    EXPECT_EQ(SelectRegressionClass(1, 1, 0, 2), "");
    EXPECT_EQ(SelectRegressionClass(1, 0, 1, 2), "");
    EXPECT_EQ(SelectRegressionClass(1, 2, 4, 2), "");
    // Spatial codes outside the list start nothing either.
    for (int spatial : {3, -1}) {
        EXPECT_EQ(SelectRegressionClass(1, 0, 0, spatial), "") << spatial;
        EXPECT_EQ(SelectRegressionClass(1, 1, 3, spatial), "") << spatial;
        EXPECT_EQ(SelectRegressionClass(1, 0, 3, spatial), "") << spatial;
        EXPECT_EQ(SelectRegressionClass(1, 3, 4, spatial), "") << spatial;
    }
}
