/*
 * Checks how the trip-generation page's choices select the class that a run starts. The numeric
 * codes for method, model, dispersion and spatial term go through the first row's choice and come
 * back as a class name. The two on/off switches are then tested on both rows through a settings
 * record, and last the row's class list is compared with the selection function behind it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "routines/tripgeneration/TripGenerationClasses.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/routines/tripgeneration/TripGenerationRowsSupport.h"

TEST(TripGenerationClasses, TripGenerationClassByCodes)
{
    // An empty expected name means that the combination starts no class.
    struct Case {
        int method, model, dispersion, spatial;
        const char* expected;
    };
    // A spatial code of 1 or 2 gives the same class, while 3, 5 or -1 gives none rather than
    // falling back to the non-spatial class.
    const Case cases[] = {
        // Maximum likelihood whatever the model.
        {0, 0, 0, 0, "CCalcCaliTripGeneration"},
        {0, 1, 2, 1, "CCalcCaliTripGeneration"},
        {0, 0, 0, 1, "CCalcCaliTripGeneration"},
        // Gamma: CAR and SAR both take the spatial routine.
        {1, 0, 0, 0, "CCalcCaliTripGenerationMCMC"},
        {1, 0, 0, 1, "CCalcCaliTripGenerationCAR"},
        {1, 0, 0, 2, "CCalcCaliTripGenerationCAR"},
        {1, 0, 3, 0, "CCalcCaliTripGenerationLognormal"},
        {1, 0, 3, 1, "CCalcCaliTripGenerationSpatialLognormal"},
        {1, 0, 3, 2, "CCalcCaliTripGenerationSpatialLognormal"},
        {1, 1, 3, 0, "CCalcCaliTripGenerationLinear"},
        {1, 1, 3, 1, "CCalcCaliTripGenerationSpatialLinear"},
        {1, 1, 3, 2, "CCalcCaliTripGenerationSpatialLinear"},
        // Combinations without a routine, and a spatial index of no term.
        {1, 1, 0, 0, ""},
        {1, 0, 1, 0, ""},
        {1, 0, 2, 1, ""},
        {1, 1, 4, 0, ""},
        {1, 0, 3, 5, ""},
        {1, 0, 0, 3, ""},
        {1, 0, 0, -1, ""},
    };
    // The codes are streamed into the message because the loop goes on after a mismatch, and the
    // names alone would not tell which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(TripGenerationRowChoice(c.method, c.model, c.dispersion, c.spatial), c.expected)
            << c.method << " " << c.model << " " << c.dispersion << " " << c.spatial;
}

TEST(TripGenerationClasses, RowsStartNothingWithoutCalibrateModel)
{
    struct Case {
        bool calibrate, diagnostics;
        int method;
        const char* calibration;
        const char* diagnosticsClass;
    };
    // The second case shows that diagnostics alone starts nothing: its row also needs the
    // calibrate switch.
    const Case cases[] = {
        {false, false, 0, "", ""},
        {false, true, 0, "", ""},
        {true, false, 0, "CCalcCaliTripGeneration", ""},
        {true, true, 1, "CCalcCaliTripGenerationMCMC", "CCalcSkewness"},
    };
    const std::vector<CRoutineRow> rows = TripGenerationRows();
    // Fatal on a wrong count, since the lines below index both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, TG_ROW_CALIBRATION);
    EXPECT_EQ(rows[1].number, TG_ROW_DIAGNOSTICS);
    for (const Case& c : cases) {
        // A fresh record for each case keeps switches from carrying over. Model, dispersion and
        // spatial term stay at their defaults, so the MCMC name expected for method 1 also depends
        // on those defaults.
        CTripGenSettings settings;
        settings.calibrateModel = c.calibrate;
        settings.diagnostics = c.diagnostics;
        settings.estimationMethod = static_cast<EstimationMethod>(c.method);
        EXPECT_EQ(rows[0].ChosenName(settings, CRunContext()), c.calibration) << c.calibrate << c.diagnostics;
        EXPECT_EQ(rows[1].ChosenName(settings, CRunContext()), c.diagnosticsClass) << c.calibrate << c.diagnostics;
    }
}

// The calibration row holds a class for every model, in the order of the
// models; each makes its routine from the page's record.
TEST(TripGenerationClasses, TheCalibrationRowHoldsAClassForEveryModel)
{
    const std::vector<CRoutineRow> rows = TripGenerationRows();
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> names;
    CTripGenSettings settings;
    for (const CRoutineClass& routine : rows[0].classes) {
        names.push_back(routine.name);
        EXPECT_TRUE(routine.create(&settings, CRunContext())) << routine.name;
    }
    // Comparing whole vectors fixes the number of classes as well as their order, so a new class
    // must be added here in its place.
    EXPECT_EQ(names,
        (std::vector<std::string> {"CCalcCaliTripGeneration", "CCalcCaliTripGenerationMCMC",
            "CCalcCaliTripGenerationLognormal", "CCalcCaliTripGenerationLinear", "CCalcCaliTripGenerationCAR",
            "CCalcCaliTripGenerationSpatialLognormal", "CCalcCaliTripGenerationSpatialLinear"}));
    EXPECT_EQ(SelectTripGenerationModel(1, 0, 3, 2), TripGenerationModel::SpatialPoissonLognormal);
    EXPECT_EQ(SelectTripGenerationModel(0, 1, 2, 1), TripGenerationModel::MaximumLikelihood);
    // Method 1 with model 1 and dispersion 0 has no model, which matches the empty name for these
    // codes in the first test.
    EXPECT_FALSE(SelectTripGenerationModel(1, 1, 0, 0));
}
