#pragma once
// What the two trip-distribution pages keep ("Setup origin-destination
// model" and "Origin-destination model") and what the calibration and the
// application of the gravity model run with: one record for both pages, the
// keys of each page in its own field table, and, filled at Compute, the zone
// tables and field names the setup page found and the output selections.
#include <string>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"

enum class ODConstraint : int { Origins = 0, Destinations = 1, Both = 2 };

struct CODModelSettings : CRoutineSettings {
    // --- "Setup origin-destination model" ---
    int predictOriginFile = 0; // 0 "Primary", 1 "Secondary"
    int originVar = 0;
    int originId = 0;
    int predictDestFile = 0;
    int destVar = 0;
    int destId = 0;
    int fileNum = 0;
    double originExponent = 1.0;
    double destExponent = 1.0;
    int useFormula = 1; // 1 mathematical formula, 0 calibrated function
    std::string calibrationFile;
    int distribution = 2; // 0..4 (a file may hold another index)
    double params[4] = {6.0, 4.7, 0.33, 0.0};
    std::string labels[4] = {"Mean distance:", "Standard deviation:", "Coefficient:", ""};
    int distanceUnit = 0; // 0 miles .. 4 metres
    double externalImpedance = 25.0;
    int externalImpedanceUnit = 0;
    double intraZonalImpedance = 0.25;
    int intraZonalImpedanceUnit = 0;
    double minimumTrips = 0.05;
    ODConstraint constraint = ODConstraint::Destinations;

    // --- "Origin-destination model" ---
    bool calibrate = false;
    bool apply = false;
    std::string coefficientsFile;
    double linkNum = 100.0;
    int externalPosition = 0; // 0 mean centre, 1 lower left, 2 upper right, 3 given
    double externalX = 0.0;
    double externalY = 0.0;

    // --- found by the pages, copied at Compute ---
    std::string originTable, destTable;
    std::string originVarName, originIdName, destVarName, destIdName;
    COutputSelection coefficientsOutput; // "Save modeled coefficients"
    COutputSelection tableOutput;        // "Save predicted origin-destination trips"
    COutputSelection linksOutput;        // "Save links"
    COutputSelection pointsOutput;       // "Save points"

    // The setup page's keys in reading and writing order; those read before
    // the column lists are refreshed, and those after.
    static const CFieldTable<CODModelSettings>& SetupFields();
    static const CFieldTable<CODModelSettings>& SetupFieldsBeforeRefresh();
    static const CFieldTable<CODModelSettings>& SetupFieldsAfterRefresh();
    // The model page's keys (after its four selectors).
    static const CFieldTable<CODModelSettings>& ModelFields();
};

// The labels and default parameters of a distribution (0..4; none for others).
struct CDistributionDefaults {
    const char* labels[4];
    double params[4];
};
const CDistributionDefaults* DistributionDefaults(int index);
