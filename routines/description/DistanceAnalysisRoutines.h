#pragma once
// The distance-analysis routines as the run starts them: the settings records
// of the "Distance Analysis I" and "Distance Analysis II" pages (every option
// once, with its key and control, in the field tables), the routine rows
// whose conditions read them and the classes made from them.
#include <string>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "routines/common/DistanceMatrixSettings.h"

// The "Distance Analysis I" page's template and controls.
enum : int {
    IDD_DISTANCE_ANALYSIS1 = 148,
    IDC_DA1_CALC_NNA = 2001,
    IDC_DA1_MAX_POINTS = 2002,
    IDC_DA1_NNA_BORDER_NONE = 2003,
    IDC_DA1_NNA_BORDER_RECT = 2004,
    IDC_DA1_NNA_BORDER_CIRCLE = 2005,
    IDC_DA1_SAVE_NNA = 2006,
    IDC_DA1_CALC_RIPLEY = 2010,
    IDC_DA1_RIPLEY_UNIT = 2011,
    IDC_DA1_RIPLEY_RUNS = 2012,
    IDC_DA1_RIPLEY_WEIGHT = 2013,
    IDC_DA1_RIPLEY_INTENSITY = 2014,
    IDC_DA1_RIPLEY_BORDER_NONE = 2015,
    IDC_DA1_RIPLEY_BORDER_RECT = 2016,
    IDC_DA1_RIPLEY_BORDER_CIRCLE = 2017,
    IDC_DA1_RIPLEY_INTERMEDIATE = 2018,
    IDC_DA1_SAVE_RIPLEY = 2019,
    IDC_DA1_CALC_ASSIGN = 2030,
    IDC_DA1_METHOD_NEAREST = 2031,
    IDC_DA1_METHOD_POLYGON = 2032,
    IDC_DA1_ASSIGNED_NAME = 2033,
    IDC_DA1_WEIGHTING_NONE = 2034,
    IDC_DA1_WEIGHTING_SECONDARY = 2035,
    IDC_DA1_WEIGHTING_FILE = 2036,
    IDC_DA1_SECONDARY_COLUMN = 2037,
    IDC_DA1_WEIGHT_FILE = 2038,
    IDC_DA1_WEIGHT_BROWSE = 2039,
    IDC_DA1_WEIGHT_COLUMN = 2040,
    IDC_DA1_NO_WEIGHTING = 2041,
    IDC_DA1_WEIGHTED_NAME = 2042,
    IDC_DA1_ZONE_FILE = 2043,
    IDC_DA1_ZONE_BROWSE = 2044,
    IDC_DA1_SAVE_ASSIGN = 2045,
};

// The border correction of the nearest-neighbour analysis and of Ripley's K
// (the order of their radio buttons).
enum class BorderCorrection : int { None = 0, Rectangular = 1, Circular = 2 };
// Its values, first to last.
constexpr std::pair<BorderCorrection, BorderCorrection> ChoicesOf(BorderCorrection)
{
    return {BorderCorrection::None, BorderCorrection::Circular};
}

// How primary points go to zones ("nearestneighbor"): to the nearest
// secondary point, or to every zone polygon that holds them.
enum class AssignmentMethod : int { NearestPoint = 0, PointInPolygon = 1 };
// Its values, first to last.
constexpr std::pair<AssignmentMethod, AssignmentMethod> ChoicesOf(AssignmentMethod)
{
    return {AssignmentMethod::NearestPoint, AssignmentMethod::PointInPolygon};
}

// What weights the assigned counts ("weightingmethod"): nothing, a column of
// the secondary file's table, or a column of another dBase file.
enum class AssignmentWeighting : int { None = 0, SecondaryColumn = 1, OtherFile = 2 };
// Its values, first to last.
constexpr std::pair<AssignmentWeighting, AssignmentWeighting> ChoicesOf(AssignmentWeighting)
{
    return {AssignmentWeighting::None, AssignmentWeighting::OtherFile};
}

// The nearest-neighbour analysis: K (below 1 counts as 1), the border and
// the table written.
struct CNnaSettings {
    int maxPoints = 1;
    BorderCorrection border = BorderCorrection::None;
    COutputSelection output;
};

// Ripley's K: the unit of the table's distances, the simulation runs (none
// with a weighting), the weightings, the border and the table written.
struct CRipleyKSettings {
    MeasureUnit unit = MeasureUnit::Miles;
    int runs = 0;
    bool useWeight = false;
    bool useIntensity = false;
    BorderCorrection border = BorderCorrection::None;
    bool intermediate = false;
    COutputSelection output;
};

// The assignment of primary points to secondary points or zones (both
// assignment routines run with it).
struct CAssignmentSettings {
    AssignmentMethod method = AssignmentMethod::NearestPoint;
    std::string assignedName; // count field; "FREQ" when empty
    std::string weightedName; // weighted field; "WEIGHT" when empty
    AssignmentWeighting weighting = AssignmentWeighting::None;
    // The weighting columns as chosen on the page: by place in the lists of
    // the secondary file's and the weighting file's fields.
    int secondaryColumnIndex = 0;
    std::string weightFileName;
    int weightColumnIndex = 0;
    std::string zoneFileName; // polygon shapefile (point in polygon only)
    // Filled at Compute: the chosen columns by name, the table written (its
    // name alone, always a dBase table) and the file of the secondary X
    // variable.
    std::string secondaryColumn;
    std::string weightColumn;
    COutputSelection output;
    std::string secondaryFileName;
};

struct CDistanceAnalysis1Settings : CRoutineSettings {
    bool nnaOn = false;
    CNnaSettings nna;
    bool ripleyOn = false;
    CRipleyKSettings ripley;
    bool assignOn = false;
    CAssignmentSettings assign;

    // The key prefixes of the page's output selectors, by selector.
    static constexpr const char* kSelectorPrefixes[3] = {"nnaout_", "ripleyout_", "assignprimout_"};

    // Every option, in the order of the parameter files.
    static const CFieldTable<CDistanceAnalysis1Settings>& Fields();
    // Brings choices and counts a file may hold beyond what the controls
    // offer back into their range (done after loading a file).
    void Clamp();
};

// The "Distance Analysis II" page's template and controls.
enum : int {
    IDD_DISTANCE_ANALYSIS2 = 209,
    IDC_DA2_CALC_MATRIX = 2101,
    IDC_DA2_CALC_INTER = 2102,
    IDC_DA2_CALC_PRIM_GRID = 2103,
    IDC_DA2_CALC_SECOND_GRID = 2104,
    IDC_DA2_UNIT_MATRIX = 2111,
    IDC_DA2_UNIT_INTER = 2112,
    IDC_DA2_UNIT_PRIM_GRID = 2113,
    IDC_DA2_UNIT_SECOND_GRID = 2114,
};

struct CDistanceAnalysis2Settings : CRoutineSettings {
    // The matrices by index: the page's checks and combos and the rows go by it.
    enum { MATRIX = 0, INTER_MATRIX = 1, PRIM_GRID = 2, SECOND_GRID = 3, ROUTINE_COUNT = 4 };
    // Within the primary file, primary to secondary, primary to the grid and
    // secondary to the grid.
    CDistanceMatrixSettings matrix;
    CDistanceMatrixSettings interMatrix;
    CDistanceMatrixSettings primGrid;
    CDistanceMatrixSettings secondGrid;

    CDistanceMatrixSettings& Matrix(int index);
    const CDistanceMatrixSettings& Matrix(int index) const;

    // Every option, in the order of the parameter files: the checks, then
    // the units.
    static const CFieldTable<CDistanceAnalysis2Settings>& Fields();
    // Units a file may hold beyond the five back into their range.
    void Clamp();

    // The grid matrices measure to the run's own reference grid, which
    // Compute builds for the run (CRunOwner::GetReferenceGrid).
    bool UsesReferenceGrid() const override { return primGrid.on || secondGrid.on; }
};

// Rows 13, 18, 19 and 20 of the start order: CCalcNna, CCalcRipleyK,
// CCalcAssignPrim and CCalcPointinPolygon.
std::vector<CRoutineRow> DistanceAnalysis1Rows();
// Rows 14 to 17: CCalcDisMatrix, CCalcInterMatrix, CCalcPrimGridMatrix,
// CCalcSecondGridMatrix.
std::vector<CRoutineRow> DistanceAnalysis2Rows();
