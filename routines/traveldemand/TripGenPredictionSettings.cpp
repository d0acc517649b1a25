/*
 * Describes two pages to the shared settings code: which routine each page's switch belongs to,
 * and which key and control go with each member of its record. The tables are function-local
 * statics, built on first call and then shared by reference. The balancing table is joined from
 * two parts that can also be read separately, because its field positions depend on the tables
 * chosen first.
 */
#include "routines/traveldemand/TripGenPredictionSettings.h"

#include "app/calc/Routine.h"
#include "routines/traveldemand/CalcBalanceOD.h"
#include "routines/traveldemand/CalcMakePrediction.h"

std::vector<CRoutineRow> MakePredictionRows()
{
    // Ties the routine to the makePrediction member, the same one that the first row of the field
    // table saves and loads.
    return {SwitchRow(MP_ROW_PREDICTION, RoutineOf("CCalcMakePrediction", kTripGenMakePredictionRoutine),
        &CMakePredictionSettings::makePrediction)};
}

std::vector<CRoutineRow> BalanceODRows()
{
    return {SwitchRow(BOD_ROW_BALANCE, RoutineOf("CCalcBalanceOD", kBalanceODRoutine), &CBalanceODSettings::balanceOD)};
}

const CFieldTable<CMakePredictionSettings>& CMakePredictionSettings::Fields()
{
    using S = CMakePredictionSettings;
    // Row order is the order of the saved keys, so a new row belongs where its key should appear
    // in the file. Rows with control 0 name no control here.
    static const CFieldTable<S> table{
        Field("MPmakeprediction", IDC_MP_PREDICT, &S::makePrediction),
        // The "Data file:" list is filled by the page from the input files.
        Field("MPfileindex", 0, &S::fileIndex),
        Field("MPmodeltype", IDC_MP_MODELTYPE, &S::modelType).Combo(),
        Field("MPfilenum", 0, &S::fileNum),
        Field("MPexternaltrip", IDC_MP_EXTERNAL, &S::externalTrip),
        Field("MPusephi", IDC_MP_USE_PHI, &S::usePhi),
        Field("MPlinkfunc", IDC_MP_LINK, &S::linkFunc).Combo(),
        Field("MPextertripnum", IDC_MP_EXTERNAL_NUM, &S::externalTripNum),
        Field("MPfilter", IDC_MP_MISSING, &S::filter).ComboText(),
        Field("MPparamfilename", IDC_MP_COEFF_FILE, &S::paramFileName),
        Field("MPphifilename", IDC_MP_PHI_FILE, &S::phiFileName),
        Field("MPoriginid", IDC_MP_ORIGIN_ID, &S::originId).ComboText(),
        // The file's list replaces the page's, even an empty one; a name the
        // file lacks keeps the one listed at its place.
        NameList<S>(kIndependentCountKey, kIndependentNameKey, &S::independentVariables).ZeroEmpties().KeepsHeldNames(),
    };
    return table;
}

const CFieldTable<CBalanceODSettings>& CBalanceODSettings::TableFields()
{
    using S = CBalanceODSettings;
    // The Radio row names the first button of the pair: 0 is IDC_BOD_HOLD_DEST and 1 is
    // IDC_BOD_HOLD_ORIGIN, matching the values of BalanceHold.
    static const CFieldTable<S> table{
        Field("BODbalanceod", IDC_BOD_BALANCE, &S::balanceOD),
        Field("BODdestinconst", IDC_BOD_HOLD_DEST, &S::destConst).Radio(),
        Field("BODoriginfilename", IDC_BOD_ORIGIN_FILE, &S::originFileName),
        Field("BODdestinfilename", IDC_BOD_DEST_FILE, &S::destFileName),
    };
    return table;
}

const CFieldTable<CBalanceODSettings>& CBalanceODSettings::FieldPositions()
{
    using S = CBalanceODSettings;
    // Both values are indexes into the field lists of the origin and destination tables, so they
    // mean nothing until the file names in TableFields() have been applied and those lists filled.
    static const CFieldTable<S> table {
        Field("BODoriginvar", IDC_BOD_ORIGIN_VAR, &S::originVar).EntriesFromData(),
        Field("BODdestvar", IDC_BOD_DEST_VAR, &S::destVar).EntriesFromData(),
    };
    return table;
}

const CFieldTable<CBalanceODSettings>& CBalanceODSettings::Fields()
{
    // Calling the two functions here makes sure both parts exist before they are joined. Their
    // order matters: file names come before the positions that depend on them.
    static const CFieldTable<CBalanceODSettings> table = JoinFields({TableFields(), FieldPositions()});
    return table;
}
