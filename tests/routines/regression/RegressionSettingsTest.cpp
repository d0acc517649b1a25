/*
 * Checks the starting values of the regression settings, the choice of routine classes made from
 * them, and the defaults that go with a distance unit. The choice is tested through the two rows
 * of RegressionRowsOfThisFolder, each of which turns the same settings into a class name or an
 * empty one. The regression row and the diagnostics row decide independently, but neither starts
 * anything unless calibrateModel is set.
 */
#include <gtest/gtest.h>

#include "routines/common/SpatialRegParams.h"
#include "routines/regression/RegressionSettings.h"
#include "tests/routines/regression/RegressionRowsSupport.h"

// A change here alters what a user gets who runs without touching the page. The index -1 stands
// for no data file chosen yet.
TEST(RegressionSettings, DefaultsOfThePage)
{
    const CRegressionSettings s;
    EXPECT_FALSE(s.calibrateModel);
    EXPECT_FALSE(s.diagnostics);
    EXPECT_EQ(static_cast<int>(s.estimationMethod), 0);
    EXPECT_EQ(s.dataFileIndex, -1);
    EXPECT_EQ(s.iterations, 25000);
    EXPECT_EQ(s.blockSize, 400);
    EXPECT_EQ(s.burnIn, 5000);
    EXPECT_EQ(s.blockThreshold, 6000);
    EXPECT_EQ(s.samplesDrawn, 25);
    EXPECT_TRUE(s.intercept);
    EXPECT_FALSE(s.exposure);
    EXPECT_EQ(s.resultOutput.code, OUTPUT_NONE);
    EXPECT_EQ(s.spatialParams.alpha, -1.0);
    EXPECT_FALSE(s.HasDependentVariable());
}

TEST(RegressionSettings, RowsStartOnlyWithCalibrateModel)
{
    // The choices are plain numbers, cast to their enums in the loop, so that combinations without
    // a model can be listed too.
    struct Case {
        bool calibrate, diagnostics;
        int method, type, dispersion, spatial;
        const char* regression;
        const char* diagnosticsClass;
    };
    const Case cases[] = {
        {false, true, 0, 0, 1, 0, "", ""},
        {false, false, 1, 0, 0, 0, "", ""},
        {true, false, 0, 0, 1, 0, "CCalcRegressionTripGeneration", ""},
        // The spatial regressions' classes stand in by name in this folder.
        {true, true, 1, 0, 0, 1, "spatial", "CCalcRegressionSkewness"},
        // A combination without a model: only the diagnostics.
        {true, true, 1, 2, 0, 0, "", "CCalcRegressionSkewness"},
        {true, false, 1, 2, 0, 0, "", ""},
    };
    const std::vector<CRoutineRow> rows = RegressionRowsOfThisFolder();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, SR_ROW_REGRESSION);
    EXPECT_EQ(rows[1].number, SR_ROW_DIAGNOSTICS);
    for (const Case& c : cases) {
        CRegressionSettings s;
        s.calibrateModel = c.calibrate;
        s.diagnostics = c.diagnostics;
        s.estimationMethod = static_cast<EstimationMethod>(c.method);
        s.dependentType = static_cast<DependentType>(c.type);
        s.dispersion = static_cast<Dispersion>(c.dispersion);
        s.spatialModel = static_cast<SpatialTerm>(c.spatial);
        EXPECT_EQ(rows[0].ChosenName(s, CRunContext()), c.regression)
            << c.calibrate << c.diagnostics << c.method << c.type;
        EXPECT_EQ(rows[1].ChosenName(s, CRunContext()), c.diagnosticsClass)
            << c.calibrate << c.diagnostics << c.method << c.type;
    }
}

// Units 0 to 4 have defaults. Any other number gives false.
TEST(SpatialRegParams, UnitDefaults)
{
    const double alpha[] = {-1, -1.15, -0.0001895, -0.621, -0.000621};
    const double zero[] = {0.005, 0.0043, 26.4, 0.008, 8};
    for (int unit = 0; unit < 5; ++unit) {
        double a = 99, z = 99;
        EXPECT_TRUE(DefaultAlphaForUnit(unit, a));
        EXPECT_TRUE(DefaultZeroDistanceForUnit(unit, z));
        EXPECT_EQ(a, alpha[unit]) << unit;
        EXPECT_EQ(z, zero[unit]) << unit;
    }
    // The first number on each side of the range. A refused call must leave its argument alone;
    // the different starting values 99 and 98 would show a mix-up.
    for (int unit : {-1, 5}) {
        double a = 99, z = 98;
        EXPECT_FALSE(DefaultAlphaForUnit(unit, a));
        EXPECT_FALSE(DefaultZeroDistanceForUnit(unit, z));
        EXPECT_EQ(a, 99);
        EXPECT_EQ(z, 98);
    }
    const SpatialRegParams p;
    EXPECT_EQ(p.taupsi, 1.0);
    EXPECT_EQ(p.rho, 0.5);
    EXPECT_EQ(p.tauphi, 1.0);
    EXPECT_EQ(p.searchDistance, 1.0);
    EXPECT_EQ(p.zeroDistanceValue, 0.005);
    EXPECT_EQ(p.decay, 0);
}
