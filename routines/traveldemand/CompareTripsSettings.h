#pragma once
// What the "Compare observed & predicted  " page keeps and what the
// comparison of observed and predicted trip lengths runs with: the two trip
// tables with their fourteen field positions, the bins, the links compared
// and, filled at Compute, the field names the lists show, the bin table's
// output selection and the setup page's units (distance unit and external
// length). The routine never reads a page.
#include <string>
#include <utility>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"

// The page's template and controls.
enum : int {
    IDD_COMPARE_OD_TRIPS = 192,
    IDC_COD_COMPARE = 1900,
    IDC_COD_OBSERVED_FILE = 1901,
    IDC_COD_OBSERVED_BROWSE = 1902,
    IDC_COD_PREDICTED_FILE = 1903,
    IDC_COD_PREDICTED_BROWSE = 1904,
    // The seven lists of each side, in the order trips, Orig_ID, Orig_X,
    // Orig_Y, Dest_ID, Dest_X, Dest_Y.
    IDC_COD_OBSERVED_TRIPS = 1910,
    IDC_COD_PREDICTED_TRIPS = 1920,
    IDC_COD_BINS_FIXED = 1930, // radio 0; IDC_COD_BINS_INTERVAL radio 1
    IDC_COD_BINS_INTERVAL = 1931,
    IDC_COD_BIN_COUNT = 1932,
    IDC_COD_BIN_WIDTH = 1933,
    IDC_COD_BIN_UNIT = 1934,
    IDC_COD_TOP_LINKS = 1935,
    IDC_COD_LINK_COUNT = 1936,
    IDC_COD_SAVE = 1937,
};

// The fields of one trip table, in list order.
inline constexpr int TRIPFIELD_TRIPS = 0;
inline constexpr int TRIPFIELD_ORIGIN_ID = 1;
inline constexpr int TRIPFIELD_ORIGIN_X = 2;
inline constexpr int TRIPFIELD_ORIGIN_Y = 3;
inline constexpr int TRIPFIELD_DEST_ID = 4;
inline constexpr int TRIPFIELD_DEST_X = 5;
inline constexpr int TRIPFIELD_DEST_Y = 6;
inline constexpr int TRIPFIELD_COUNT = 7;

enum class BinChoice : int { FixedNumber = 0, ConstantInterval = 1 };
// Its values, first to last.
constexpr std::pair<BinChoice, BinChoice> ChoicesOf(BinChoice)
{
    return {BinChoice::FixedNumber, BinChoice::ConstantInterval};
}

struct CCompareTripsSettings : CRoutineSettings {
    // --- saved with the page ---
    bool compare = false;
    std::string observedFile;
    std::string predictedFile;
    // The selected positions of the field lists (observed, predicted).
    int observedFields[TRIPFIELD_COUNT] = {0, 0, 0, 0, 0, 0, 0};
    int predictedFields[TRIPFIELD_COUNT] = {0, 0, 0, 0, 0, 0, 0};
    BinChoice binChoice = BinChoice::FixedNumber;
    double fixedBinNumber = 25.0;
    double binWidth = 0.25;
    MeasureUnit binWidthUnit = MeasureUnit::Miles;
    bool compareTopLinks = false;
    int linkNumber = 100;

    // --- found by the page, copied at Compute ---
    // The field names the lists show (the routine reads the tables by them).
    std::string observedNames[TRIPFIELD_COUNT];
    std::string predictedNames[TRIPFIELD_COUNT];
    // "Save comparison" (dBase).
    COutputSelection output;
    // From "Setup origin-destination model": the unit of every length and
    // the length of trips from the external zone with its unit.
    MeasureUnit distanceUnit = MeasureUnit::Miles;
    double externalImpedance = 25.0;
    MeasureUnit externalImpedanceUnit = MeasureUnit::Miles;

    // The key prefix of the page's output selector.
    static constexpr const char* kResultOutputPrefix = "CODTsaveresultout_";

    // Every saved key in the order the page writes them (after its selector).
    static const CFieldTable<CCompareTripsSettings>& Fields();
    // The two trip files' names, read first (their tables fill the lists).
    static const CFieldTable<CCompareTripsSettings>& TripFileFields();
    // The keys read after the field lists are refilled, in reading order.
    static const CFieldTable<CCompareTripsSettings>& FieldsAfterRefill();
};

// The key of a field list ("CODTobservedtrip", "CODTpredictdestiny", ...).
std::string CompareTripFieldKey(bool observed, int field);
