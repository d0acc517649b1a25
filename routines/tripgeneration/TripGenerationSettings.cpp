/*
 * Decides from the page's record which routines start, and lists the options that the page's load,
 * save and data exchange walk. Both start conditions need calibrateModel. Past that they are
 * independent: a combination without a routine stops the calibration but not the diagnostics.
 */
#include "routines/tripgeneration/TripGenerationSettings.h"

std::optional<TripGenerationModel> TripGenerationRowModel(const CTripGenSettings& settings)
{
    if (!settings.calibrateModel)
        return std::nullopt;
    // The choices travel as plain ints and are cast back to their enums on the other side. All
    // four parameters have the same type, so a swapped pair would still compile and pick a wrong
    // model.
    return SelectTripGenerationModel(static_cast<int>(settings.estimationMethod),
        static_cast<int>(settings.dependentType), static_cast<int>(settings.dispersion),
        static_cast<int>(settings.spatialModel));
}

bool TripGenerationDiagnosticsRowStarts(const CTripGenSettings& settings)
{
    return settings.calibrateModel && settings.diagnostics;
}

const CFieldTable<CTripGenSettings>& CTripGenSettings::Fields()
{
    using S = CTripGenSettings;
    // Built once, at the first call, so the returned reference stays valid for later callers. The
    // entries follow the order of the parameter files, so a new option belongs at the place of its
    // key there. An entry with 0 instead of a control number names no control, as with the missing
    // values, whose combo is exchanged by hand.
    static const CFieldTable<S> table {
        FieldOf<S>("CTDcalimodel", IDC_TG_CALIBRATE, &S::calibrateModel),
        FieldOf<S>("CTDfileindex", 0, &S::dataFileIndex),
        FieldOf<S>("CTDfilenum", 0, &S::fileCount),
        FieldOf<S>("CTDmodeltype", IDC_TG_MODELTYPE, &S::modelType),
        FieldOf<S>("CTDfilter", 0, &S::missingValues),
        FieldOf<S>("CTDdependvarlist", 0, &S::dependentName),
        FieldOf<S>("CTDdispersiondiag", IDC_TG_DIAGNOSTICS, &S::diagnostics),
        NameList<S>(kIndependentCountKey, kIndependentNameKey, &S::independentVariables),
        FieldOf<S>("CTDlinkfunc", IDC_TG_DEPTYPE, &S::dependentType),
        FieldOf<S>("CTDdispersionestimate", IDC_TG_DISPERSION, &S::dispersion),
        FieldOf<S>("CTDestimationmethod", IDC_TG_METHOD, &S::estimationMethod),
        FieldOf<S>("CTDautoestimate", IDC_TG_SPATIAL, &S::spatialModel),
        FieldOf<S>("CTDtestprocedure", IDC_TG_TEST, &S::testProcedure),
        FieldOf<S>("CTDpvalue", IDC_TG_PTOREMOVE, &S::pToRemove).ComboText(),
        FieldOf<S>("CTDcalcintercept", IDC_TG_INTERCEPT, &S::intercept),
        FieldOf<S>("CTDexpandedoutput", IDC_TG_EXPANDED, &S::expandedOutput),
        FieldOf<S>("CTDcalcExposure", IDC_TG_EXPOSURE, &S::exposure),
        FieldOf<S>("CTDvvar", IDC_TG_EXPOSURE_VAR, &S::exposureIndex).EntriesFromData(),
        FieldOf<S>("CTDiternum", IDC_TG_ITERATIONS, &S::iterations),
        FieldOf<S>("CTDburnin", IDC_TG_BURNIN, &S::burnIn),
        FieldOf<S>("CTDblocksize", IDC_TG_BLOCKSIZE, &S::blockSize),
        FieldOf<S>("CTDblockthreshold", IDC_TG_THRESHOLD, &S::blockThreshold),
        FieldOf<S>("CTDsamplenum", IDC_TG_SAMPLES, &S::samplesDrawn),
        // Shown, not saved.
        FieldOf<S>("", IDC_TG_OUTPUTPHI, &S::outputPhi),
        FieldOf<S>("", IDC_TG_IDVAR, &S::idIndex).EntriesFromData(),
    };
    return table;
}
