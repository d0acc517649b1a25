#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <tuple>

#include "routines/regression/RegressionClasses.h"

// The Markov chain Monte Carlo models by dependent type, dispersion index and
// spatial term (0 none; CAR and SAR alike); every other combination starts
// nothing.
TEST(RegressionClasses, EveryCombinationAgainstTheModelTable)
{
    using M = RegressionModel;
    const std::map<std::tuple<int, int, bool>, M> mcmc = {
        {{0, 0, false}, M::Poisson},
        {{0, 0, true}, M::SpatialPoisson},
        {{0, 3, false}, M::PoissonLognormal},
        {{0, 3, true}, M::SpatialPoissonLognormal},
        {{1, 3, false}, M::Normal},
        {{1, 3, true}, M::SpatialNormal},
        {{3, 4, false}, M::Logit},
        {{3, 4, true}, M::SpatialLogit},
    };
    int started = 0;
    for (int type = 0; type < 4; ++type)
        for (int dispersion = 0; dispersion < 6; ++dispersion)
            for (int method = 0; method < 2; ++method)
                for (int spatial = 0; spatial < 3; ++spatial) {
                    std::optional<M> expected = M::MaximumLikelihood;
                    if (method == 1) {
                        const auto found = mcmc.find({type, dispersion, spatial != 0});
                        expected = found == mcmc.end() ? std::nullopt : std::optional<M>(found->second);
                    }
                    EXPECT_EQ(SelectRegressionModel(method, type, dispersion, spatial), expected)
                        << method << " " << type << " " << dispersion << " " << spatial;
                    started += expected ? 1 : 0;
                }
    // 72 maximum-likelihood combinations and 4 pairs x 3 spatial terms.
    EXPECT_EQ(started, 72 + 12);
}

TEST(RegressionClasses, OtherMethodCodesAreMaximumLikelihood)
{
    EXPECT_EQ(SelectRegressionModel(2, 3, 4, 0), RegressionModel::MaximumLikelihood);
    EXPECT_EQ(SelectRegressionModel(-1, 0, 0, 2), RegressionModel::MaximumLikelihood);
}

TEST(RegressionClasses, NoSpatialNormalModelForCountsOrBinaryData)
{
    // Formerly any pair with SAR fell back to the spatial normal model.
    EXPECT_FALSE(SelectRegressionModel(1, 1, 0, 2));
    EXPECT_FALSE(SelectRegressionModel(1, 0, 1, 2));
    EXPECT_FALSE(SelectRegressionModel(1, 2, 4, 2));
    // Spatial codes outside the list start nothing either.
    for (int spatial : {3, -1}) {
        EXPECT_FALSE(SelectRegressionModel(1, 0, 0, spatial)) << spatial;
        EXPECT_FALSE(SelectRegressionModel(1, 1, 3, spatial)) << spatial;
        EXPECT_FALSE(SelectRegressionModel(1, 0, 3, spatial)) << spatial;
        EXPECT_FALSE(SelectRegressionModel(1, 3, 4, spatial)) << spatial;
    }
}
