/*
 * Builds the key tables through which this page's settings are saved and read. One full table is
 * the source of every row, and two partial tables are copied out of it by key, so that reading can
 * pause while the zone lists are refreshed. Together the two parts name each of the eight keys
 * once.
 */
#include "routines/traveldemand/ODTripsSettings.h"

namespace {
using S = CODTripsSettings;

CFieldTable<S> Pick(std::initializer_list<const char*> keys)
{
    CFieldTable<S> rows;
    // The result follows the order of the keys given, not that of the full table. A key that
    // FindField does not find is skipped without a message, so renaming one in Fields() means
    // renaming it in the lists below too.
    for (const char* key : keys)
        if (const CSettingsField<S>* field = FindField(S::Fields(), key))
            rows.push_back(*field);
    return rows;
}
} // namespace

const CFieldTable<S>& CODTripsSettings::Fields()
{
    static const CFieldTable<S> table {
        Field("CODTcalctripnum", IDC_ODT_CALC_TRIPS, &S::calcTripNum),
        Field("CODTcaliimpedance", IDC_ODT_CALIBRATE_IMPEDANCE, &S::caliImpedance),
        Field("CODToriginfile", IDC_ODT_ORIGIN_FILE, &S::originFile).EntriesFromData(),
        Field("CODTdestinfile", IDC_ODT_DEST_FILE, &S::destFile).EntriesFromData(),
        Field("CODToriginid", IDC_ODT_ORIGIN_ID, &S::originId).EntriesFromData(),
        Field("CODTdestinid", IDC_ODT_DEST_ID, &S::destId).EntriesFromData(),
        Field("CODTlinknum", IDC_ODT_LINK_NUM, &S::linkNum),
        Field("CODTfilenum", 0, &S::fileNum),
    };
    return table;
}

const CFieldTable<S>& CODTripsSettings::FieldsBeforeRefresh()
{
    static const CFieldTable<S> table
        = Pick({"CODTcalctripnum", "CODTcaliimpedance", "CODToriginfile", "CODTdestinfile", "CODTfilenum"});
    return table;
}

const CFieldTable<S>& CODTripsSettings::FieldsAfterRefresh()
{
    // The ID entries are positions in lists that depend on the chosen zone files, so they have to
    // wait for the refresh.
    static const CFieldTable<S> table = Pick({"CODToriginid", "CODTdestinid", "CODTlinknum"});
    return table;
}
