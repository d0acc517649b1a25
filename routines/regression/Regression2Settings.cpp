#include "routines/regression/Regression2Settings.h"

const CFieldTable<CRegression2Settings>& CRegression2Settings::Fields()
{
    using S = CRegression2Settings;
    static const CFieldTable<S> table {
        Field("regressionmakeprediction", IDC_R2_PREDICT, &S::makePrediction),
        Field("regressiondatafile", IDC_R2_DATAFILE, &S::dataFileIndex).EntriesFromData(),
        Field("regressionfilenum", 0, &S::fileCount),
        Field("regressionlinkfunc", IDC_R2_MODEL, &S::modelType),
        Field("regressionparamfilename", IDC_R2_COEFF_FILE, &S::paramFileName),
        Field("regressionotherfilename", IDC_R2_OTHER_FILE, &S::otherFile),
        // The individual Phi coefficients of a spatial model's prediction.
        Field("regressionusephi", IDC_R2_USE_PHI, &S::usePhi),
        Field("regressionphifilename", IDC_R2_PHI_FILE, &S::phiFile),
        // A name the file lacks keeps the one listed at its place.
        NameList<S>(kIndependentCountKey, kIndependentNameKey, &S::independentVariables).KeepsHeldNames(),
    };
    return table;
}
