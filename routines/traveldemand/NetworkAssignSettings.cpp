/*
 * Describes how the network assignment's settings are stored and shown, and offers the routine to
 * a run. The fields come in two tables, those before the transit identifier and the identifier
 * itself; SaveOrder joins them and adds the trip file, and Fields hands out that same joined
 * table. NetworkAssignRows ties the settings to the calculation and the condition for running it.
 */
#include "routines/traveldemand/NetworkAssignSettings.h"

#include "app/calc/Routine.h"
#include "routines/traveldemand/CalcNetworkAssign.h"

namespace {
using S = CNetworkAssignSettings;

// One of the seven column lists.
CSettingsField<S> ColumnField(const std::string& key, int column, int control)
{
    CSettingsField<S> field;
    field.key = key;
    field.control = control;
    field.how = FieldControl::Combo;
    field.entriesFromData = true;
    // column is captured by value as the index into columnIndex. It is not checked, so pass only
    // the CTN_ column constants.
    field.get = [column](const S& s) { return FieldValue(s.columnIndex[column]); };
    field.set = [column](S& s, const FieldValue& v) { s.columnIndex[column] = std::get<int>(v); };
    return field;
}
} // namespace

// Entry i here and entry i of kSelectorMasks describe the same output, so both must keep one
// order. The masks add one bit per format: 30 is 2 + 4 + 8 + 16, and 130 is 2 + 128, SHP and
// dBase.
const char* const CNetworkAssignSettings::kSelectorPrefixes[CTN_OUT_COUNT] = {
    "CTNsavegraphout_",       "CTNsavepointsout_",         "CTNsaveoutputnetworkout_",
    "CTNsaveonewayfileout_",  "CTNsavetransitnetworkout_", "CTNsaveconstructnetworkout_"};

// Routes, points, transit and constructed network: SHP, BNA, MIF and KML;
// the network load: SHP only; the one-way file: SHP and dBase.
const int CNetworkAssignSettings::kSelectorMasks[CTN_OUT_COUNT] = {30, 30, 2, 130, 30, 30};

const CFieldTable<S>& CNetworkAssignSettings::FieldsBeforeTransit()
{
    static const CFieldTable<S> table {
        Field("CTNnetworkassign", IDC_CTN_ASSIGN, &S::assign),
        Field("CTNcheckoneway", IDC_CTN_CHECK_ONEWAY, &S::checkOneWay),
        Field("CTNcreatetransitnetwork", IDC_CTN_CREATE_TRANSIT, &S::createTransit),
        ColumnField("CTNoriginx", CTN_ORIGIN_X, IDC_CTN_ORIGIN_X),
        ColumnField("CTNoriginy", CTN_ORIGIN_Y, IDC_CTN_ORIGIN_Y),
        ColumnField("CTNoriginid", CTN_ORIGIN_ID, IDC_CTN_ORIGIN_ID),
        ColumnField("CTNdestx", CTN_DEST_X, IDC_CTN_DEST_X),
        ColumnField("CTNdesty", CTN_DEST_Y, IDC_CTN_DEST_Y),
        ColumnField("CTNdestid", CTN_DEST_ID, IDC_CTN_DEST_ID),
        ColumnField("CTNpredtrip", CTN_PRED_TRIPS, IDC_CTN_PRED_TRIPS),
        Field("CTNmeasurepage", IDC_CTN_MEASURE_PAGE, &S::networkChoice).Radio(),
        Field("CTNlinknum", IDC_CTN_LINK_NUM, &S::linkNum),
    };
    return table;
}

const CFieldTable<S>& CNetworkAssignSettings::TransitFields()
{
    static const CFieldTable<S> table {Field("CTNprimid", IDC_CTN_TRANSIT_ID, &S::transitIndex).EntriesFromData()};
    return table;
}

const CFieldTable<S>& CNetworkAssignSettings::SaveOrder()
{
    static const CFieldTable<S> table = [] {
        // Works on a copy, so the shared table of FieldsBeforeTransit stays as it is.
        CFieldTable<S> t = FieldsBeforeTransit();
        // TransitFields returns the same static table on both calls, so begin and end belong to
        // one container.
        t.insert(t.end(), TransitFields().begin(), TransitFields().end());
        t.push_back(Field("CTNfilename", IDC_CTN_FILENAME, &S::odFile));
        return t;
    }();
    return table;
}

const CFieldTable<S>& CNetworkAssignSettings::Fields()
{
    return SaveOrder();
}

std::vector<CRoutineRow> NetworkAssignRows()
{
    // The condition holds when at least one of the three tasks is chosen.
    return {ConditionRow<S>(41, RoutineOf("CCalcNetworkAssign", kNetworkAssignRoutine),
        [](const S& s) { return s.assign || s.checkOneWay || s.createTransit; })};
}
