#pragma once
// Distance matrices shown in windows of at most 45 x 45 and saved by row
// ranges as lists of pairs: within the primary file, primary to secondary,
// primary to the reference grid and secondary to the grid. Distances are
// computed from the point records whenever shown or saved; no matrix is kept.
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/common/DistanceMatrixSettings.h"

class CCalcDisMatrix : public CCalcThread {
public:
    static constexpr int kWindow = 45;
    // Distances in the record's unit.
    explicit CCalcDisMatrix(const CDistanceMatrixSettings& settings) : m_unit(settings.unit) { }
    // For the grid matrices, the grid (without one, the run's own reference
    // grid, CRunOwner::GetReferenceGrid).
    void SetGrid(const CPointSet* grid) { m_pGrid = grid; }
    const CPointSet* Grid() const;

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;

    // The window from row r0 and column c0 (from 0) as the report shows it.
    virtual void Display(int firstRow, int firstColumn);
    // Rows first..last (1-based as asked; out-of-range values are cut) as text.
    virtual std::string SaveText(int firstRow, int lastRow);

    int RowCount() const;
    int ColumnCount() const;
    double Value(int row, int column) const;

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override;

    // What each matrix differs in.
    virtual const CPointSet* RowSet() const;
    virtual const CPointSet* ColumnSet() const;
    virtual const char* Title() const { return "Within File Point-to-Point Distance Matrix:"; }
    virtual int DashCount() const { return 43; }
    virtual const char* Orientation() const { return nullptr; }
    virtual const char* RoleLine() const { return "    Primary-to-primary \n\n"; }
    virtual const char* ColumnHeader() const { return "    FromPoint     ToPoint     Distance\n"; }
    virtual const char* PairFormat() const { return "   %8d   %8d   %12.6f"; }
    // The header's rows: the sample size, the measurement type and the unit.
    std::vector<std::string> HeaderRows();
    std::string DisplayingLine(int r0, int c0, int rows, int columns) const;

    MeasureUnit m_unit;
    const CPointSet* m_pGrid = nullptr;
};

class CCalcInterMatrix : public CCalcDisMatrix {
public:
    using CCalcDisMatrix::CCalcDisMatrix;
    void GetName(std::string& shortName, std::string& longName) override;

protected:
    const CPointSet* ColumnSet() const override { return GetSecondData(); }
    const char* Title() const override
    {
        return "Distance Matrix from all Primary File Points to all Secondary File Points:";
    }
    int DashCount() const override { return 74; }
    const char* Orientation() const override { return "    (row = primary points, column = secondary points)"; }
    const char* RoleLine() const override { return "    Primary-to-secondary \n\n"; }
    const char* ColumnHeader() const override { return "    PrimaryPoint   SecondaryPoint   Distance\n"; }
    const char* PairFormat() const override { return "   %8d       %8d       %12.6f"; }
};

class CCalcPrimGridMatrix : public CCalcDisMatrix {
public:
    using CCalcDisMatrix::CCalcDisMatrix;
    void GetName(std::string& shortName, std::string& longName) override;

protected:
    const CPointSet* ColumnSet() const override { return Grid(); }
    const char* Title() const override { return "Distance Matrix from Primary File Points to Grid:"; }
    int DashCount() const override { return 74; }
    const char* Orientation() const override { return "    (row = primary points, column = grid)"; }
    const char* RoleLine() const override { return "    Primary-to-grid\n\n"; }
    const char* ColumnHeader() const override { return "    PrimaryPoint    Grid     Distance\n"; }
};

class CCalcSecondGridMatrix : public CCalcDisMatrix {
public:
    using CCalcDisMatrix::CCalcDisMatrix;
    void GetName(std::string& shortName, std::string& longName) override;

protected:
    const CPointSet* RowSet() const override { return GetSecondData(); }
    const CPointSet* ColumnSet() const override { return Grid(); }
    const char* Title() const override { return "Distance Matrix from Secondary File Points to Grid:"; }
    int DashCount() const override { return 74; }
    const char* Orientation() const override { return "    (row = secondary points, column = grid)"; }
    const char* RoleLine() const override { return "    Secondary-to-grid\n\n"; }
    const char* ColumnHeader() const override { return "    SecondaryPoint   Grid    Distance\n"; }
};
