// The coefficient steps of the spatial Poisson-Gamma chain decide their trial
// values from the series of the coefficient's sum (CExponentialSeries) and
// take a pass only within its bound of the level: the same draws as the same
// chain with a pass for every trial value, in both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/statistics/Random.h"
#include "routines/spatialregression/SpatialChain.h"
#include "routines/spatialregression/SpatialWeights.h"
#include "tests/routines/regression/McmcTestSupport.h"
#include "tests/support/SpatialRegressionRun.h"

namespace {

// A chain whose every trial value of a coefficient takes a pass.
class PassOnlyChain : public CSpatialChain {
public:
    using CSpatialChain::CSpatialChain;

protected:
    double CoefficientDensityAgainst(int k, double x, double) override { return CoefficientDensity(k, x); }
};

// n records on a ring (each the neighbour of the next, weight 1) with the
// counts and covariates of mcmctest::CountBlock.
struct RingBlock {
    std::vector<double> w;
    CSpatialBlock block;

    explicit RingBlock(int n) : w(static_cast<size_t>(n) * n, 0.0)
    {
        for (int i = 0; i < n; ++i) {
            const int next = (i + 1) % n;
            w[static_cast<size_t>(i) * n + next] = w[static_cast<size_t>(next) * n + i] = 1.0;
        }
        const CMcmcBlock counts = mcmctest::CountBlock(n);
        block.n = n;
        block.columns = counts.columns;
        block.y = counts.y;
        block.exposure = counts.exposure;
        block.w = w.data();
        block.s = RowSums(w, n, Cores());
        block.mu = WeightSpectrum(w, block.s, n).mu;
    }
};

TEST(SpatialBoundedCoefficients, DrawsAsWithAPassForEveryTrialValue)
{
    const RingBlock ring(80);
    for (const int form : {CSpatialChainSettings::CAR, CSpatialChainSettings::SAR}) {
        CSpatialChainSettings settings;
        settings.form = form;
        settings.iterations = 600;
        settings.burnIn = 100;
        CRandomGenerator gammaBounded(3), gammaPasses(3);
        CSliceUniformStream uniformBounded, uniformPasses;
        CSpatialChain bounded(gammaBounded, uniformBounded);
        PassOnlyChain passes(gammaPasses, uniformPasses);
        std::vector<double> betaBounded(3, 0.0), betaPasses(3, 0.0);
        CSpatialDraws drawsBounded, drawsPasses;
        const auto go = [](int) { return true; };
        ASSERT_TRUE(bounded.Run(ring.block, settings, betaBounded, drawsBounded, go));
        ASSERT_TRUE(passes.Run(ring.block, settings, betaPasses, drawsPasses, go));
        ASSERT_EQ(drawsBounded.kept, 500);
        EXPECT_EQ(drawsBounded.chains, drawsPasses.chains) << form;
        EXPECT_EQ(drawsBounded.phiSums, drawsPasses.phiSums) << form;
        EXPECT_EQ(drawsBounded.logLikelihoodSum, drawsPasses.logLikelihoodSum) << form;
        EXPECT_EQ(betaBounded, betaPasses) << form;
    }
}

} // namespace
