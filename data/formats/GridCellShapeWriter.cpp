/*
 * Turns a point grid into one polygon per cell by asking the grid for its cell rectangles and
 * writing each with its value to the owned output. Close gives the output up, and WriteCells
 * returns 0 from then on.
 */
#include "data/formats/GridCellShapeWriter.h"

#include "data/PointSet.h"
#include "data/geometry/Ring.h"
#include "data/StringUtil.h"

CGridCellShapeWriter::CGridCellShapeWriter(std::unique_ptr<CFileOutput> output) : m_output(std::move(output))
{
}

CGridCellShapeWriter::~CGridCellShapeWriter()
{
    try {
        Close();
    } catch (...) {
    }
}

int CGridCellShapeWriter::WriteCells(const CPointSet& grid, std::span<const double> values)
{
    if (!m_output)
        return 0;
    std::unique_ptr<CPointCollector> cells = grid.MakeCellGrid();
    const int count = cells->GetCount();
    if (values.size() < static_cast<std::size_t>(count))
        return 0;
    const int columns = count > 0 ? cells->GetColumnCount() : 1;
    int result = 1;
    for (int i = 0; i < count; ++i) {
        // x = left, y = bottom, weight = right, intensity = top.
        const CDataPoint* c = cells->GetPoint(i);
        double ring[10];
        MakeRectangleRing(c->x, c->y, c->weight, c->intensity, ring);
        // With 3 columns, i = 4 gives row 4 / 3 + 1 = 2 and column 4 % 3 + 1 = 2, so "R2C2".
        const std::string name = Format("R%dC%d", i / columns + 1, i % columns + 1);
        result = m_output->WriteShapeWithValue(name, 5, ring, values[static_cast<std::size_t>(i)], 0);
        if (result == 0)
            break;
    }
    return result;
}

void CGridCellShapeWriter::Close()
{
    // Emptied first, so that if the output's Close throws, the output is still deleted and the
    // destructor's call finds nothing left to close.
    std::unique_ptr<CFileOutput> output = std::move(m_output);
    if (output)
        output->Close();
}
