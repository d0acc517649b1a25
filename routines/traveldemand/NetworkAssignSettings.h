#pragma once
// What the "Network assignment" page keeps and what the network assignment
// runs with: the predicted trip table and its seven columns, the street
// network (the Measurement Parameters page's or the page's alternative
// one), the number of top routes, the two network utilities (the check for
// one-way streets and the transit network from the primary file) and, filled
// at Compute, the six output selections and the chosen network's
// description.
//
// No Qt here.
#include <string>
#include <utility>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/distance/NetworkBuild.h"

// The page's template and controls.
enum : int {
    IDD_NETWORK_ASSIGN = 186,
    IDC_CTN_FILENAME = 1423,
    IDC_CTN_BROWSE = 1424,
    IDC_CTN_ORIGIN_X = 1619,
    IDC_CTN_ORIGIN_Y = 1620,
    IDC_CTN_DEST_X = 1621,
    IDC_CTN_DEST_Y = 1623,
    IDC_CTN_ORIGIN_ID = 1256,
    IDC_CTN_DEST_ID = 1628,
    IDC_CTN_PRED_TRIPS = 1624,
    IDC_CTN_MEASURE_PAGE = 1625, // radio 0; IDC_CTN_ALTERNATIVE radio 1
    IDC_CTN_ALTERNATIVE = 1626,
    IDC_CTN_PARAMETERS = 1627,
    IDC_CTN_ASSIGN = 1630,
    IDC_CTN_SAVE_ROUTES = 1497,
    IDC_CTN_LINK_NUM = 1508,
    IDC_CTN_SAVE_POINTS = 1499,
    IDC_CTN_SAVE_LOAD = 1498,
    IDC_CTN_SAVE_CONSTRUCTED = 1785,
    IDC_CTN_CHECK_ONEWAY = 1727,
    IDC_CTN_SAVE_ONEWAY = 1729,
    IDC_CTN_CREATE_TRANSIT = 1728,
    IDC_CTN_SAVE_TRANSIT = 1730,
    IDC_CTN_TRANSIT_ID = 1622,
};

// The seven columns of the trip table, in the order of the page's lists.
enum : int {
    CTN_ORIGIN_X = 0,
    CTN_ORIGIN_Y,
    CTN_DEST_X,
    CTN_DEST_Y,
    CTN_ORIGIN_ID,
    CTN_DEST_ID,
    CTN_PRED_TRIPS,
    CTN_COLUMN_COUNT
};

// The six output selectors, in the order of the page's buttons.
enum : int {
    CTN_OUT_ROUTES = 0,
    CTN_OUT_POINTS,
    CTN_OUT_LOAD,
    CTN_OUT_ONEWAY,
    CTN_OUT_TRANSIT,
    CTN_OUT_CONSTRUCTED,
    CTN_OUT_COUNT
};

// Which street network the trips are assigned over: the Measurement
// Parameters page's or the alternative network described on this page.
enum class NetworkSource : int { MeasurementPage = 0, Alternative = 1 };
// Its values, first to last.
constexpr std::pair<NetworkSource, NetworkSource> ChoicesOf(NetworkSource)
{
    return {NetworkSource::MeasurementPage, NetworkSource::Alternative};
}

struct CNetworkAssignSettings : CRoutineSettings {
    // --- the page's keys ---
    std::string odFile;                   // "Origin-destination file:"
    int columnIndex[CTN_COLUMN_COUNT] = {0, 0, 0, 0, 0, 0, 0};
    NetworkSource networkChoice = NetworkSource::MeasurementPage;
    bool assign = false;                  // "Network assignment"
    int linkNum = 100;                    // "Save top routes:"
    bool checkOneWay = false;             // "Check for one-way streets"
    bool createTransit = false;           // "Create a transit network from primary file"
    int transitIndex = -1;                // "Transit line ID:" (0 "<None>")

    // --- kept in step with the lists ---
    std::string columnName[CTN_COLUMN_COUNT];
    std::string transitColumn = "<None>";
    std::string primaryFile;              // the file the transit list shows

    // --- filled at Compute ---
    COutputSelection outputs[CTN_OUT_COUNT];
    // The chosen network's description (its network type decides the
    // one-way check), and whether its links keep their node ids.
    CNetworkDescription network;
    bool wantNodeIds = false;

    // The keys in reading order: those read before the transit list is
    // refreshed, then the transit column.
    static const CFieldTable<CNetworkAssignSettings>& Fields();
    static const CFieldTable<CNetworkAssignSettings>& FieldsBeforeTransit();
    static const CFieldTable<CNetworkAssignSettings>& TransitFields();
    // The keys in writing order.
    static const CFieldTable<CNetworkAssignSettings>& SaveOrder();
    // The selectors' key prefixes and format masks.
    static const char* const kSelectorPrefixes[CTN_OUT_COUNT];
    static const int kSelectorMasks[CTN_OUT_COUNT];
};

// The routine's row (41) with its class: any of the three options ticked.
std::vector<CRoutineRow> NetworkAssignRows();
