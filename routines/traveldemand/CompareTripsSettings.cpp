/*
 * Ties the page's saved keys to its controls and to the members of the settings. Fields() builds
 * the full table in saving order, with both sides' field lists made by ListField. TripFileFields()
 * and FieldsAfterRefill() split that table by key into two parts, because loading needs the file
 * names before the lists can be refilled and their positions set.
 */
#include "routines/traveldemand/CompareTripsSettings.h"

namespace {
using S = CCompareTripsSettings;

// Indexed by the TRIPFIELD_ positions, so the order here must follow those constants; the stems
// are part of the saved keys.
const char* const kFieldStems[TRIPFIELD_COUNT] = {"trip", "originvar", "originx", "originy", "destinvar", "destinx", "destiny"};

// One field list's position: its key and its combo.
CSettingsField<S> ListField(bool observed, int k)
{
    CSettingsField<S> field;
    field.key = CompareTripFieldKey(observed, k);
    // Works because each side's seven controls have consecutive numbers in list order: observed
    // field 4 is 1910 + 4 = 1914.
    field.control = (observed ? IDC_COD_OBSERVED_TRIPS : IDC_COD_PREDICTED_TRIPS) + k;
    field.how = FieldControl::Combo;
    field.entriesFromData = true;
    if (observed) {
        // k is captured by value, since these functions outlive this call inside the static
        // tables.
        field.get = [k](const S& s) { return FieldValue(s.observedFields[k]); };
        field.set = [k](S& s, const FieldValue& v) { s.observedFields[k] = std::get<int>(v); };
    } else {
        field.get = [k](const S& s) { return FieldValue(s.predictedFields[k]); };
        field.set = [k](S& s, const FieldValue& v) { s.predictedFields[k] = std::get<int>(v); };
    }
    return field;
}

// The lists of one side in the order the page saves them: Dest_ID, Dest_X,
// Dest_Y, Orig_ID, Orig_X, Orig_Y, trips.
CFieldTable<S> SavedLists(bool observed)
{
    CFieldTable<S> rows;
    // The saved order differs from the list order, so the positions are spelled out instead of
    // counted from 0.
    for (int k : {TRIPFIELD_DEST_ID, TRIPFIELD_DEST_X, TRIPFIELD_DEST_Y, TRIPFIELD_ORIGIN_ID, TRIPFIELD_ORIGIN_X,
                  TRIPFIELD_ORIGIN_Y, TRIPFIELD_TRIPS})
        rows.push_back(ListField(observed, k));
    return rows;
}
} // namespace

std::string CompareTripFieldKey(bool observed, int field)
{
    // The observed side with field 4 gives "CODTobserveddestinvar".
    return std::string(observed ? "CODTobserved" : "CODTpredict") + kFieldStems[field];
}

const CFieldTable<S>& CCompareTripsSettings::Fields()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const CFieldTable<S> table = JoinFields<S>({
        {
            Field("CODTcompareod", IDC_COD_COMPARE, &S::compare),
            Field("CODTcomparetoplink", IDC_COD_TOP_LINKS, &S::compareTopLinks),
            Field("CODTlinknum", IDC_COD_LINK_COUNT, &S::linkNumber),
            Field("CODTbinnumchoice", IDC_COD_BINS_FIXED, &S::binChoice).Radio(),
            Field("CODTintervalunit", IDC_COD_BIN_UNIT, &S::binWidthUnit).Combo(),
        },
        SavedLists(true),
        SavedLists(false),
        {
            Field("CODTobservednum", IDC_COD_OBSERVED_FILE, &S::observedFile),
            Field("CODTpredictnum", IDC_COD_PREDICTED_FILE, &S::predictedFile),
            Field("CODTfixedbinnum", IDC_COD_BIN_COUNT, &S::fixedBinNumber),
            Field("CODTconstintervalnum", IDC_COD_BIN_WIDTH, &S::binWidth),
        },
    });
    return table;
}

namespace {
bool IsTripFileKey(const std::string& key)
{
    // These texts must equal the two keys in Fields(); a key changed in one place only would move
    // that file name to the fields read after the refill.
    return key == "CODTobservednum" || key == "CODTpredictnum";
}

// The fields of Fields() that are (or are not) the two trip files' names.
CFieldTable<S> FieldsWhere(bool tripFiles)
{
    CFieldTable<S> t;
    // Each field goes to exactly one of the two tables and keeps its order from Fields().
    for (const CSettingsField<S>& f : CCompareTripsSettings::Fields())
        if (IsTripFileKey(f.key) == tripFiles)
            t.push_back(f);
    return t;
}
} // namespace

const CFieldTable<S>& CCompareTripsSettings::TripFileFields()
{
    static const CFieldTable<S> table = FieldsWhere(true);
    return table;
}

const CFieldTable<S>& CCompareTripsSettings::FieldsAfterRefill()
{
    // Everything but the two file names, which are read first.
    static const CFieldTable<S> table = FieldsWhere(false);
    return table;
}
