#include "routines/regression/RegressionSettings.h"

// An empty result means that no regression starts: either calibration is off, or
// SelectRegressionModel finds no model for the four choices. The choices are handed over as plain
// integers.
std::optional<RegressionModel> RegressionRowModel(const CRegressionSettings& settings)
{
    if (!settings.calibrateModel)
        return std::nullopt;
    return SelectRegressionModel(static_cast<int>(settings.estimationMethod), static_cast<int>(settings.dependentType),
        static_cast<int>(settings.dispersion), static_cast<int>(settings.spatialModel));
}

bool DiagnosticsRowStarts(const CRegressionSettings& settings)
{
    return settings.calibrateModel && settings.diagnostics;
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Entries with control 0 have a key but no control. Changing a key would stop existing
// parameter files from supplying that option.
const CFieldTable<CRegressionSettings>& CRegressionSettings::Fields()
{
    using S = CRegressionSettings;
    // "SRblockthreshod" as the files have always spelled it.
    static const CFieldTable<S> table {
        FieldOf<S>("SRcalimodel", IDC_SR_CALIBRATE, &S::calibrateModel),
        FieldOf<S>("SRskewness", IDC_SR_DIAGNOSTICS, &S::diagnostics),
        FieldOf<S>("SRfilenum", 0, &S::otherIndex),
        FieldOf<S>("SRlinkfunc", IDC_SR_DEPTYPE, &S::dependentType),
        FieldOf<S>("SRautoestimate", IDC_SR_SPATIAL, &S::spatialModel),
        FieldOf<S>("SRdispersionestimate", IDC_SR_DISPERSION, &S::dispersion),
        FieldOf<S>("SRtestprocedure", IDC_SR_TEST, &S::testProcedure),
        FieldOf<S>("SRestimationmethod", IDC_SR_METHOD, &S::estimationMethod),
        FieldOf<S>("SRfileindex", 0, &S::dataFileIndex),
        FieldOf<S>("SRdependvarlist", 0, &S::dependentName),
        FieldOf<S>("SRpvaluebackward", IDC_SR_PTOREMOVE, &S::pToRemove).ComboText(),
        FieldOf<S>("SRotherfilename", IDC_SR_OTHERFILE, &S::otherFile),
        NameList<S>(kIndependentCountKey, kIndependentNameKey, &S::independentVariables),
        FieldOf<S>("SRiternum", IDC_SR_ITERATIONS, &S::iterations),
        FieldOf<S>("SRblocksize", IDC_SR_BLOCKSIZE, &S::blockSize),
        FieldOf<S>("SRburnin", IDC_SR_BURNIN, &S::burnIn),
        FieldOf<S>("SRblockthreshod", IDC_SR_THRESHOLD, &S::blockThreshold),
        FieldOf<S>("SRsamplenum", IDC_SR_SAMPLES, &S::samplesDrawn),
        FieldOf<S>("SRexpandedoutput", IDC_SR_EXPANDED, &S::expandedOutput),
        FieldOf<S>("SRcalcintercept", IDC_SR_INTERCEPT, &S::intercept),
        FieldOf<S>("SRcalcExposure", IDC_SR_EXPOSURE, &S::exposure),
        FieldOf<S>("SRvvar", IDC_SR_EXPOSURE_VAR, &S::exposureIndex).EntriesFromData(),
        // Shown, not saved.
        FieldOf<S>("", IDC_SR_OUTPUTPHI, &S::outputPhi),
        FieldOf<S>("", IDC_SR_IDVAR, &S::idIndex).EntriesFromData(),
    };
    return table;
}
