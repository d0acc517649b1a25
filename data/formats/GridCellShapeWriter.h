#pragma once
// A reference grid's cells as polygon features of a GIS layer, one per cell
// with its value: the cells are the grid's cell rectangles (row-major from the
// origin), each a closed clockwise ring named "R<row>C<column>" (from 1), which
// the layer output puts its prefix in front of.
#include <memory>
#include <span>

#include "data/formats/FileOutput.h"
#include "data/formats/OutputFile.h"

class CPointSet;

class CGridCellShapeWriter : public COutputFile {
public:
    // Takes the layer output, opened for polygons (shape type 5).
    explicit CGridCellShapeWriter(std::unique_ptr<CFileOutput> output);
    ~CGridCellShapeWriter() override;

    // One feature per cell of the grid with values[i] for cell i; stops at the
    // first feature the output refuses. Returns the result of the last write
    // (1 for a grid without cells); 0 without an output or with fewer values
    // than cells (nothing written then).
    int WriteCells(const CPointSet& grid, std::span<const double> values);
    // Closes the layer and deletes the output. Throws CFileException when the
    // layer cannot be finished.
    void Close();

    CFileOutput* GetOutput() { return m_output.get(); }

private:
    std::unique_ptr<CFileOutput> m_output;
};
