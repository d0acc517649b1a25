/*
 * Ties each worksheet setting to its key and its control, one table per page. Each Fields() builds
 * its table on the first call and returns the same object afterwards, so callers may keep the
 * reference. A row joins a key, a control id worked out from page and position, and a pointer to
 * the member, with Radio or Combo giving the number of choices where the member is an index. The
 * position is written by hand and has to match the row's place in its table.
 */
#include "routines/traveldemand/WorksheetSettings.h"

#include "routines/common/DecayFunction.h"

// Hands on the decay function list unchanged, so a stored list index means the same function here
// as in DecayFunction.h. The Combo rows below take their size from kDecayFunctionCount, which has
// to agree with the length of this list.
const char* const* GetWorksheetFunctionNames()
{
    return GetDecayFunctionNames();
}

// Page 1 starts at id 2100 and each position takes four ids. The radio group at position 0 uses
// 2100 and 2101; tgcodestfile at position 1 gets 2104, and its "Browse" button 2105. A row put in
// the middle shifts the positions, and so the ids, of all rows after it.
const CFieldTable<CWorksheet1Settings>& CWorksheet1Settings::Fields()
{
    using S = CWorksheet1Settings;
    static const CFieldTable<S> table {
        Field("tgbodoriginconst", WorksheetControl(1, 0), &S::tgbodoriginconst).Radio(kWorksheetRadioButtons),
        Field("tgcodestfile", WorksheetControl(1, 1), &S::tgcodestfile),
        Field("tgcooriginfile", WorksheetControl(1, 2), &S::tgcooriginfile),
        Field("tgcosavedoutputfile", WorksheetControl(1, 3), &S::tgcosavedoutputfile),
        Field("tgcosavedparamfile", WorksheetControl(1, 4), &S::tgcosavedparamfile),
        Field("tgmpdatafile", WorksheetControl(1, 5), &S::tgmpdatafile),
        Field("tgmpparamfile", WorksheetControl(1, 6), &S::tgmpparamfile),
        Field("tgmpsavedpvalue", WorksheetControl(1, 7), &S::tgmpsavedpvalue),
        Field("tgbodsavedoord", WorksheetControl(1, 8), &S::tgbodsavedoord),
        Field("tgbodsavedoord2", WorksheetControl(1, 9), &S::tgbodsavedoord2),
    };
    return table;
}

// Ids run from 2200 to 2244 for positions 0 to 11. The radio group at position 8 holds 2232 and
// 2233, and the function list at position 10 is 2240. A page has room for 25 positions: a 26th on
// page 1 would get 2200, the first id of this page.
const CFieldTable<CWorksheet2Settings>& CWorksheet2Settings::Fields()
{
    using S = CWorksheet2Settings;
    static const CFieldTable<S> table {
        Field("tddoddestfile", WorksheetControl(2, 0), &S::tddoddestfile),
        Field("tddodincicimpedfile", WorksheetControl(2, 1), &S::tddodincicimpedfile),
        Field("tddodincicodfile", WorksheetControl(2, 2), &S::tddodincicodfile),
        Field("tddodoriginfile", WorksheetControl(2, 3), &S::tddodoriginfile),
        Field("tddodsavedlinkfile", WorksheetControl(2, 4), &S::tddodsavedlinkfile),
        Field("tddodsavedodfile", WorksheetControl(2, 5), &S::tddodsavedodfile),
        Field("tdsoddestfile", WorksheetControl(2, 6), &S::tdsoddestfile),
        Field("tdsodimpedfile", WorksheetControl(2, 7), &S::tdsodimpedfile),
        Field("tdsodmathformular", WorksheetControl(2, 8), &S::tdsodmathformular).Radio(kWorksheetRadioButtons),
        Field("tdsodoriginfile", WorksheetControl(2, 9), &S::tdsodoriginfile),
        Field("tdsodmathfunc", WorksheetControl(2, 10), &S::tdsodmathfunc).Combo(kDecayFunctionCount),
        Field("tdsodcalifuncfile", WorksheetControl(2, 11), &S::tdsodcalifuncfile),
    };
    return table;
}

// Every row here is a plain text member, so none needs a count of choices. The last one, at
// position 6, has id 2300 + 4 * 6 = 2324.
const CFieldTable<CWorksheet3Settings>& CWorksheet3Settings::Fields()
{
    using S = CWorksheet3Settings;
    static const CFieldTable<S> table{
        Field("tdcodobservedtripfile", WorksheetControl(3, 0), &S::tdcodobservedtripfile),
        Field("tdcodpredtripfile", WorksheetControl(3, 1), &S::tdcodpredtripfile),
        Field("tdodsavedapplyodfile", WorksheetControl(3, 2), &S::tdodsavedapplyodfile),
        Field("tdodsavedcaliodfile", WorksheetControl(3, 3), &S::tdodsavedcaliodfile),
        Field("tdodsavedgraphfile", WorksheetControl(3, 4), &S::tdodsavedgraphfile),
        Field("tdodsavedpredodfile", WorksheetControl(3, 5), &S::tdodsavedpredodfile),
        Field("tdcodsavedcompare", WorksheetControl(3, 6), &S::tdcodsavedcompare),
    };
    return table;
}

// The rows for modes 1 to 3 are grouped by kind, not by mode: the three switches, then the three
// radio groups, the function names, the lists and the mode names. Within a group the next mode is
// one position, or four ids, further: the radio groups start at 2424, 2428 and 2432.
const CFieldTable<CWorksheet4Settings>& CWorksheet4Settings::Fields()
{
    using S = CWorksheet4Settings;
    static const CFieldTable<S> table {
        Field("msdestfile", WorksheetControl(4, 0), &S::msdestfile),
        Field("msoriginfile", WorksheetControl(4, 1), &S::msoriginfile),
        Field("msodtripfile", WorksheetControl(4, 2), &S::msodtripfile),
        Field("msmode1", WorksheetControl(4, 3), &S::msmode1),
        Field("msmode2", WorksheetControl(4, 4), &S::msmode2),
        Field("msmode3", WorksheetControl(4, 5), &S::msmode3),
        Field("msmode1califunc", WorksheetControl(4, 6), &S::msmode1califunc).Radio(kWorksheetRadioButtons),
        Field("msmode2califunc", WorksheetControl(4, 7), &S::msmode2califunc).Radio(kWorksheetRadioButtons),
        Field("msmode3califunc", WorksheetControl(4, 8), &S::msmode3califunc).Radio(kWorksheetRadioButtons),
        Field("msmode1califuncname", WorksheetControl(4, 9), &S::msmode1califuncname),
        Field("msmode2califuncname", WorksheetControl(4, 10), &S::msmode2califuncname),
        Field("msmode3califuncname", WorksheetControl(4, 11), &S::msmode3califuncname),
        Field("msmode1mathfunclist", WorksheetControl(4, 12), &S::msmode1mathfunclist).Combo(kDecayFunctionCount),
        Field("msmode2mathfunclist", WorksheetControl(4, 13), &S::msmode2mathfunclist).Combo(kDecayFunctionCount),
        Field("msmode3mathfunclist", WorksheetControl(4, 14), &S::msmode3mathfunclist).Combo(kDecayFunctionCount),
        Field("msmode1name", WorksheetControl(4, 15), &S::msmode1name),
        Field("msmode2name", WorksheetControl(4, 16), &S::msmode2name),
        Field("msmode3name", WorksheetControl(4, 17), &S::msmode3name),
    };
    return table;
}

// Modes 4 and 5 continue the mode rows of page 4, but here they come after six other rows. Their
// switches start at position 6 (id 2524), while those of page 4 start at position 3 (id 2412), so
// an offset worked out for one page does not fit the other.
const CFieldTable<CWorksheet5Settings>& CWorksheet5Settings::Fields()
{
    using S = CWorksheet5Settings;
    static const CFieldTable<S> table {
        Field("mssavedfile", WorksheetControl(5, 0), &S::mssavedfile),
        Field("mssavedgraphfile", WorksheetControl(5, 1), &S::mssavedgraphfile),
        Field("naalternetfile", WorksheetControl(5, 2), &S::naalternetfile),
        Field("nameasurepage", WorksheetControl(5, 3), &S::nameasurepage).Radio(kWorksheetRadioButtons),
        Field("naodfile", WorksheetControl(5, 4), &S::naodfile),
        Field("nasavedgraphfile", WorksheetControl(5, 5), &S::nasavedgraphfile),
        Field("msmode4", WorksheetControl(5, 6), &S::msmode4),
        Field("msmode5", WorksheetControl(5, 7), &S::msmode5),
        Field("msmode4califunc", WorksheetControl(5, 8), &S::msmode4califunc).Radio(kWorksheetRadioButtons),
        Field("msmode5califunc", WorksheetControl(5, 9), &S::msmode5califunc).Radio(kWorksheetRadioButtons),
        Field("msmode4califuncname", WorksheetControl(5, 10), &S::msmode4califuncname),
        Field("msmode5califuncname", WorksheetControl(5, 11), &S::msmode5califuncname),
        Field("msmode4mathfunclist", WorksheetControl(5, 12), &S::msmode4mathfunclist).Combo(kDecayFunctionCount),
        Field("msmode5mathfunclist", WorksheetControl(5, 13), &S::msmode5mathfunclist).Combo(kDecayFunctionCount),
        Field("msmode4name", WorksheetControl(5, 14), &S::msmode4name),
        Field("msmode5name", WorksheetControl(5, 15), &S::msmode5name),
    };
    return table;
}
