#pragma once
// What the "Describe origin-destination trips" page keeps and what the
// observed-trips routine runs with: the switches, the zone-file choices and
// ID column positions with their keys, and, filled at Compute, the trip data
// set's description, the zone files and ID columns the page found, the texts
// its two file lists show and the three output selections. The routine never
// reads the page.
#include <string>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/formats/InputFileSet.h"

// The page's template and controls.
enum : int {
    IDD_DESCRIBE_OD_TRIPS = 189,
    IDC_ODT_CALC_TRIPS = 1820,
    IDC_ODT_ORIGIN_FILE = 1821,
    IDC_ODT_DEST_FILE = 1822,
    IDC_ODT_TRIP_DATA = 1823,
    IDC_ODT_SAVE_TABLE = 1824,
    IDC_ODT_SAVE_LINKS = 1825,
    IDC_ODT_SAVE_POINTS = 1826,
    IDC_ODT_LINK_NUM = 1827,
    IDC_ODT_ORIGIN_ID = 1828,
    IDC_ODT_DEST_ID = 1829,
    IDC_ODT_CALIBRATE_IMPEDANCE = 1830,
    IDC_ODT_CALIBRATION_DATA = 1831,
    IDC_ODT_CALIBRATION_OUTPUT = 1832,
    IDC_ODT_KERNEL_PARAMS = 1833,
    IDC_ODT_CALIBRATE = 1834,
};

struct CODTripsSettings : CRoutineSettings {
    // --- saved with the page ---
    bool calcTripNum = false;
    bool caliImpedance = false;
    // 0 "Primary", 1 "Secondary".
    int originFile = 0;
    int destFile = 0;
    // Positions of the ID columns among the zone files' fields.
    int originId = 0;
    int destId = 0;
    // "Save top links:" (L).
    int linkNum = 100;
    // How many data sets the file lists offer (2 or 1; 0 before the page was
    // first enabled).
    int fileNum = 0;

    // --- what the page found, copied at Compute ---
    // The trip data: origin X, origin Y, destination X, destination Y in
    // slots 0..3, the coordinate system as the select dialog's index (0
    // spherical, 1 projected, 2 directions) and its data unit (0 degrees ..
    // 5 nautical miles). No files: no trip data.
    CInputFileSet tripFiles;
    int tripCoordinateIndex = 1;
    int tripUnitIndex = 1;
    // The texts the two file lists show ("Primary" or "Secondary").
    std::string originFileText = "Primary";
    std::string destFileText = "Primary";
    // The zone files (those of the chosen inputs' X variable) and the ID
    // column names chosen among their fields.
    std::string originZoneFile;
    std::string destZoneFile;
    std::string originIdColumn;
    std::string destIdColumn;
    // "Save observed origin-destination trips" (dBase), "Save links" and
    // "Save points" (layers).
    COutputSelection tableOutput;
    COutputSelection linksOutput;
    COutputSelection pointsOutput;

    // The key prefixes of the blocks the page saves beside the record's keys:
    // the calibration's output selector, its pair data, the trips' pair data,
    // the kernel dialog and the output selectors of the table, links and points.
    static constexpr const char* kCalibrationOutputPrefix = "CODTJtcCalibrationOutput_";
    static constexpr const char* kCalibrationDataPrefix = "CODTJtcCustom2_";
    static constexpr const char* kTripDataPrefix = "CODTJtcCustom_";
    static constexpr const char* kKernelParamsPrefix = "CODTJtcKernelParams_";
    static constexpr const char* kTableOutputPrefix = "CODTsaveresultout_";
    static constexpr const char* kLinksOutputPrefix = "CODTsavelinkout_";
    static constexpr const char* kPointsOutputPrefix = "CODTsavepointsout_";

    // Every saved key in the order the page writes them.
    static const CFieldTable<CODTripsSettings>& Fields();
    // The keys a parameter file gives before the zone lists are refreshed
    // (switches, file choices, list count), and those read after it (ID
    // positions, top links), each in reading order.
    static const CFieldTable<CODTripsSettings>& FieldsBeforeRefresh();
    static const CFieldTable<CODTripsSettings>& FieldsAfterRefresh();
};
