#pragma once
// What the Regression I page hands its routines at Compute: every setting the
// routines read (data table, variables, model choices, run settings, the
// three output tables and the spatial parameters). The routines copy it when
// they start; the page is not read again during the run. The page holds the
// record, and its load, save and data exchange walk the field table.
#include <optional>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/regression/RegressionClasses.h"

// The page's controls.
enum : int {
    IDC_SR_CALIBRATE = 11140,
    IDC_SR_DATAFILE = 11141,
    IDC_SR_OTHERFILE = 11142,
    IDC_SR_BROWSE = 11143,
    IDC_SR_DIAGNOSTICS = 11144,
    IDC_SR_DEP_LEFT = 11145,
    IDC_SR_DEP_ADD = 11146,
    IDC_SR_DEP_REMOVE = 11147,
    IDC_SR_DEP_RIGHT = 11148,
    IDC_SR_IND_LEFT = 11149,
    IDC_SR_IND_ADD = 11150,
    IDC_SR_IND_REMOVE = 11151,
    IDC_SR_IND_RIGHT = 11152,
    IDC_SR_DEPTYPE = 11153,
    IDC_SR_DISPERSION = 11154,
    IDC_SR_METHOD = 11155,
    IDC_SR_SPATIAL = 11156,
    IDC_SR_TEST = 11157,
    IDC_SR_PTOREMOVE = 11158,
    IDC_SR_INTERCEPT = 11159,
    IDC_SR_EXPANDED = 11160,
    IDC_SR_EXPOSURE = 11161,
    IDC_SR_EXPOSURE_VAR = 11162,
    IDC_SR_ITERATIONS = 11163,
    IDC_SR_BLOCKSIZE = 11164,
    IDC_SR_BURNIN = 11165,
    IDC_SR_THRESHOLD = 11166,
    IDC_SR_SAMPLES = 11167,
    IDC_SR_ADVANCED = 11168,
    IDC_SR_OUTPUTPHI = 11169,
    IDC_SR_IDVAR = 11170,
    IDC_SR_SAVEPHI = 11171,
    IDC_SR_SAVEOUTPUT = 11172,
    IDC_SR_SAVECOEFF = 11173,
};

struct CRegressionSettings : CRoutineSettings, CRegressionModelSettings {
    // The chosen entry of the Data file list (its meaning depends on whether
    // the secondary file is listed: "Other" is entry otherIndex, 1 or 2) and
    // the table browsed for "Other".
    int dataFileIndex = -1;
    int otherIndex = 0;
    std::string otherFile;

    // The key prefixes of the page's output selectors: the coefficients and the
    // output.
    static constexpr const char* kCoefficientOutputPrefix = "SRsaveestimateparamout_";
    static constexpr const char* kResultOutputPrefix = "SRsaveoutputout_";

    // Every option, in the order of the parameter files (the independent
    // variables' count and names between "SRotherfilename" and "SRiternum").
    static const CFieldTable<CRegressionSettings>& Fields();
    static constexpr const char* kIndependentCountKey = "SRindependvarnum";
    static constexpr const char* kIndependentNameKey = "CTDindependvarname";
};

// The start-order rows of the page: the regression (one class chosen by the
// model, none when the combination has none) and the diagnostics, which run
// also when no regression is started. Both only with "Calibrate model".
// The rows with their classes are made where the classes are
// (CalcRegression.cpp); the spatial regressions' classes are passed in.
enum : int { SR_ROW_REGRESSION = 23, SR_ROW_DIAGNOSTICS = 24 };
std::optional<RegressionModel> RegressionRowModel(const CRegressionSettings& settings);
bool DiagnosticsRowStarts(const CRegressionSettings& settings);
std::vector<CRoutineRow> RegressionRows(CRegressionModelClasses spatialClasses);
