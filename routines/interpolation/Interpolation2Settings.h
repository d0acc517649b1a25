#pragma once
// What the Interpolation II page hands its two routines at Compute: head-bang
// smoothing of zone rates, counts or created rates, and the interpolation of
// head-bang values to the reference grid. The ID texts and the numerator,
// denominator and head-bang values are copies: the page may read its tables
// again while a run goes on.
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "routines/interpolation/HeadBangType.h"
#include "routines/interpolation/Interpolation1Settings.h"

// The page's template and controls.
enum : int {
    IDD_INTERPOLATION2 = 216,
    IDC_HB_STAT = 1873,
    IDC_IHB_STAT = 1874,
    IDC_HB_RATE = 1875,
    IDC_HB_COUNT = 1876,
    IDC_HB_CREATE_RATE = 1877,
    IDC_HB_RATE_WEIGHT = 1884,
    IDC_HB_CREATE_WEIGHT = 1885,
    IDC_HB_RATE_BASELINE = 1887,
    IDC_HB_RATE_NEIGHBOR = 1890,
    IDC_HB_VOLUME_NEIGHBOR = 1891,
    IDC_HB_NUM_NEIGHBOR = 1896,
    IDC_HB_DEN_NEIGHBOR = 1897,
    IDC_HB_CREATE_BASELINE = 1899,
    IDC_HB_RATE_ID = 1918,
    IDC_HB_VOLUME_ID = 1919,
    IDC_HB_CREATE_ID = 1920,
    IDC_IHB_KERNEL = 1922,
    IDC_IHB_SAVE = 1923,
    IDC_HB_SAVE = 1927,
    IDC_HB_NUM_FIELD = 1931,
    IDC_HB_DEN_FIELD = 1932,
    IDC_IHB_FILE = 1933,
    IDC_HB_NOTE = 1934,
};

// The neighbour lists' entries: "4" .. "40".
constexpr int kFewestNeighbours = 4;
constexpr int kNeighbourCounts = 37;

struct CInterpolation2Settings : CRoutineSettings {
    // The interpolation takes the head-bang values as intensities.
    CInterpolation2Settings() { ihb.useIntensity = true; }

    bool hbStat = false;  // "m_bHBStat"
    bool ihbStat = false; // "m_bIHBStat"
    HeadBangType type = HeadBangType::NoneChosen; // "m_nRate"

    // Columns of the data set's table (indices into the page's lists, -1
    // for none): the ID columns of the three types, and the numerator and
    // denominator columns of the created rate.
    int rateID = -1;
    int volumeID = -1;
    int createID = -1;
    int numField = -1;
    int denField = -1;

    // Neighbour choices of the lists ("4" .. "40", kNeighbourCounts
    // entries): choice i gives i + kFewestNeighbours neighbours, raised to
    // the next even count.
    int rateNeighbor = 2;
    int volumeNeighbor = 2;
    int numNeighbor = 2;
    int denNeighbor = 4;
    // Baselines: the list index n (10^n), or -1 with the typed power.
    int rateBaseline = 2;
    int rateBaselineTyped = 0;
    int createRateBaseline = 2;
    int createRateBaselineTyped = 0;
    bool rateWeight = false;  // weighted rate
    bool rateWeight2 = false; // weighted created rate
    // 0 primary, 1 secondary data set.
    int rateFile = 0;
    int volumeFile = 0;
    int numFile = 0;

    // Read from the data set's table by the page: one text or value per record.
    std::vector<std::string> rateIds;
    std::vector<std::string> volumeIds;
    std::vector<std::string> numeratorIds;
    std::vector<std::string> denominatorIds;
    std::vector<double> numerators;
    std::vector<double> denominators;
    bool hasRateIds = false;
    bool hasVolumeIds = false;
    bool hasCreatedIds = false;
    bool hasNumerators = false;
    bool hasDenominators = false;
    // The field code of the ID column read last (0 text, 1 integer, 2
    // decimal, 3 none) and the name of the chosen ID column.
    int idKind = 3;
    std::string idColumnName;
    COutputSelection hbOutput;

    // Interpolated head-bang: the values of the chosen head-bang table's
    // "Z_MEDIAN" field as the intensities of the primary points, and the
    // kernel estimate of them (its kernel and calculation from the Kernel
    // Parameters dialog).
    std::vector<double> hbValues;
    bool hasHbValues = false;
    std::string hbFileName;
    CKernelDensitySettings ihb;

    // Not on the page: the number of workers of the smoothing (0: every core).
    int threads = 0;

    bool UsesReferenceGrid() const override { return ihbStat; }

    // The key prefixes of the blocks the page saves beside the record's keys:
    // the head-bang and interpolation output selectors and the interpolation's
    // kernel dialog.
    static constexpr const char* kHeadBangOutputPrefix = "hboutput_";
    static constexpr const char* kInterpolationOutputPrefix = "ihboutput_";
    static constexpr const char* kKernelPrefix = "IHB";

    // The two switches and the type, then each type's block: the page
    // writes the chosen type's block first.
    static const CFieldTable<CInterpolation2Settings>& Fields();
    static const CFieldTable<CInterpolation2Settings>& RateFields();
    static const CFieldTable<CInterpolation2Settings>& VolumeFields();
    static const CFieldTable<CInterpolation2Settings>& CreatedRateFields();
    // Keys files of older versions hold (the interpolated head-bang's own
    // blocks): written with fixed values, never read.
    static const CFieldTable<CInterpolation2Settings>& OlderKeys();
};
