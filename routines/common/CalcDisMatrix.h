#pragma once
// Distance matrices shown in windows of at most 45 x 45 and saved by row
// ranges as lists of pairs: within the primary file, primary to secondary,
// primary to the reference grid and secondary to the grid. The result keeps
// the points of the rows and of the columns; a distance is computed from them
// whenever it is shown or saved (no matrix is kept).
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "data/DataPoint.h"
#include "routines/common/DistanceMatrixSettings.h"

// Which matrix: the sets of its rows and of its columns.
enum class DistanceMatrixKind {
    Within, // primary x primary
    PrimaryToSecondary, // primary x secondary
    PrimaryToGrid, // primary x the run's reference grid
    SecondaryToGrid, // secondary x the run's reference grid
};

// A point of a row or a column, with the measure of its set (the rows'
// measure gives the distance).
struct CMatrixPoint {
    double x = 0.0;
    double y = 0.0;
    DistanceFunc measure;
};

struct CDistanceMatrixResult {
    DistanceMatrixKind kind = DistanceMatrixKind::Within;
    // The points of the rows and of the columns (none without their set).
    std::vector<CMatrixPoint> rows;
    std::vector<CMatrixPoint> columns;
    // The rows' set's distance type name (empty without the set).
    std::string measurementType;
    // The unit of the distances and the rows' data units in one of it.
    MeasureUnit unit = MeasureUnit::Miles;
    double unitFactor = 1.0;

    int RowCount() const { return static_cast<int>(rows.size()); }
    int ColumnCount() const { return static_cast<int>(columns.size()); }
    // The distance from the row to the column (from 0) in the unit.
    double Value(int row, int column) const;
};

// The statistic of each matrix: the points of its sets.
CDistanceMatrixResult WithinFileMatrix(const CRoutineInputs&, const CDistanceMatrixSettings&, CExecutor&, CProgress&);
CDistanceMatrixResult InterMatrix(const CRoutineInputs&, const CDistanceMatrixSettings&, CExecutor&, CProgress&);
CDistanceMatrixResult PrimaryGridMatrix(const CRoutineInputs&, const CDistanceMatrixSettings&, CExecutor&, CProgress&);
CDistanceMatrixResult SecondaryGridMatrix(
    const CRoutineInputs&, const CDistanceMatrixSettings&, CExecutor&, CProgress&);

// The matrix of the sets (none: no rows or no columns) in the settings' unit.
CDistanceMatrixResult DistanceMatrixOf(DistanceMatrixKind kind, const CPointSet* rowSet, const CPointSet* columnSet,
    const CDistanceMatrixSettings& settings);

// The rows firstRow..lastRow (from 1; below 1: from the first, to the last;
// cut to the rows) as the saved text: the header and one line per pair.
std::string DistanceMatrixSavedText(const CDistanceMatrixResult& result, int firstRow, int lastRow);

// The four matrices ("Matrix", "IMatrix", "PGMatrix", "SGMatrix"): the
// window of 45 x 45 from the page's row and column sliders, the rows saved.
extern const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kDistanceMatrixRoutine;
extern const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kInterMatrixRoutine;
extern const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kPrimaryGridMatrixRoutine;
extern const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kSecondaryGridMatrixRoutine;
