#include <gtest/gtest.h>

#include <algorithm>

#include "routines/tripgeneration/TripGenerationClasses.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

TEST(TripGenerationClasses, TripGenerationClassByCodes)
{
    struct Case {
        int method, model, dispersion, spatial;
        const char* expected;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(SelectTripGenerationClass(c.method, c.model, c.dispersion, c.spatial), c.expected)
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
    const Case cases[] = {
        {false, false, 0, "", ""},
        {false, true, 0, "", ""},
        {true, false, 0, "CCalcCaliTripGeneration", ""},
        {true, true, 1, "CCalcCaliTripGenerationMCMC", "CCalcSkewness"},
    };
    for (const Case& c : cases) {
        CTripGenSettings settings;
        settings.calibrateModel = c.calibrate;
        settings.diagnostics = c.diagnostics;
        settings.estimationMethod = static_cast<EstimationMethod>(c.method);
        EXPECT_EQ(TripGenerationRowClass(settings), c.calibration) << c.calibrate << c.diagnostics;
        EXPECT_EQ(TripGenerationDiagnosticsRowClass(settings), c.diagnosticsClass) << c.calibrate << c.diagnostics;
    }
}

TEST(TripGenerationClasses, EverySpatialRoutineTheSelectionNamesIsRegistered)
{
    std::vector<std::string> names;
    for (const CRoutineClass& routine : TripGenerationClasses())
        names.push_back(routine.name);
    for (int dispersion : {0, 3})
        for (int spatial : {1, 2}) {
            const std::string chosen = SelectTripGenerationClass(1, dispersion == 3 ? 1 : 0, dispersion, spatial);
            EXPECT_NE(std::find(names.begin(), names.end(), chosen), names.end()) << chosen;
        }
    EXPECT_NE(std::find(names.begin(), names.end(), "CCalcCaliTripGenerationSpatialLognormal"), names.end());
}
