#pragma once
// The reference grid: its definition as a named record (two corners and either
// a number of columns or a cell size), stored as text, and the point set of
// its cell centres over which interpolation and journey-to-crime routines
// evaluate their estimates.
#include <memory>
#include <string>

#include "data/PointSet.h"

class CReferenceGrid {
public:
    CReferenceGrid() = default;
    virtual ~CReferenceGrid() = default;

    // The text form "%f,%f,%f,%f,%d,%f,%d": lower-left X, lower-left Y,
    // upper-right X, upper-right Y, by-columns flag, cell size, columns.
    void Format(std::string& text) const;
    std::string Format() const;
    // A new record with the name and the seven values of the text (read as
    // "%lf,%lf,%lf,%lf,%lf,%lf,%lf", the two integers truncated toward zero),
    // or none when the text does not give seven numbers or an integer field
    // does not fit a 32-bit integer.
    static std::unique_ptr<CReferenceGrid> Parse(const std::string& name, const std::string& text);

    std::string m_name;
    double m_lowerLeftX = 0.0;
    double m_lowerLeftY = 0.0;
    double m_upperRightX = 1.0;
    double m_upperRightY = 1.0;
    int m_byColumns = 1; // 1: sized by the number of columns, 0: by the cell size
    double m_cellSize = 1.0;
    int m_columns = 100;
};

// Why a grid of these corners is refused: its lower-left corner lies right of
// or above its upper-right one (the corners were swapped), naming both;
// empty when the lower-left corner is below and left of the upper-right one
// or on a side of it.
std::string SwappedCornersRefusal(double lowerLeftX, double lowerLeftY, double upperRightX, double upperRightY);

// The cell centres of a regular grid, row by row from the origin's row and,
// within a row, column by column from the origin.
class CGridPointSet : public CPointSet {
public:
    // Sized by the cell size: a negative width or height moves the origin to
    // the other corner; rows = ceil(|height / cell size|), columns =
    // ceil(|width / cell size|), then the cells are shrunk to span the width
    // and height exactly. A cell size that is not above 0 is refused.
    // With the network distance type the cells measure through the network.
    CGridPointSet(double x0, double y0, double width, double height, double cellSize, int coordinateCode,
                  int distanceType, int dataUnit, int timeUnit, CNetworkDistanceSource* network = nullptr);
    // Sized by the number of columns: rows = ceil(|height / (width / columns)|);
    // negative sizes are kept (the grid then runs from the origin towards
    // lower X or Y). A column count that is not above 0 or a width of 0 is refused.
    static std::unique_ptr<CGridPointSet> CGridPointSetByColumns(double x0, double y0, double width, double height,
                                                                 int columns, int coordinateCode, int distanceType,
                                                                 int dataUnit, int timeUnit,
                                                                 CNetworkDistanceSource* network = nullptr);

    int GetRowCount() const override { return m_gridRows; }
    int GetColumnCount() const override { return m_gridColumns; }
    int DetectGridColumns() override { return m_gridColumns; }
    bool IsGrid() const override { return true; }
    // The geometry of a grid is fixed: nothing changes.
    bool SetColumnCount(int) override { return true; }

    double GetOriginX() const { return m_originX; }
    double GetOriginY() const { return m_originY; }
    double GetCellWidth() const { return m_cellWidth; }
    double GetCellHeight() const { return m_cellHeight; }
    int GetCellCount() const { return m_cellCount; }

protected:
    std::optional<CDataPoint> CreatePoint(CPointSource* source) override;
    long ExpectedRecordCount() const override { return m_cellCount; }
    bool GetCellSize(double& width, double& height) const override
    {
        width = m_cellWidth;
        height = m_cellHeight;
        return true;
    }

private:
    struct ByColumns {};
    CGridPointSet(ByColumns, double x0, double y0, double width, double height, int columns, int coordinateCode,
                  int distanceType, int dataUnit, int timeUnit, CNetworkDistanceSource* network);
    // Common set-up from the rows and columns (as computed, possibly 0).
    void SetUp(double rows, double columns, double width, double height, int coordinateCode, int distanceType,
               int dataUnit, int timeUnit, CNetworkDistanceSource* network);

    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_cellWidth = 0.0;
    double m_cellHeight = 0.0;
    int m_gridRows = 0;
    int m_gridColumns = 0;
    int m_cellCount = 0;
    int m_made = 0;
};
