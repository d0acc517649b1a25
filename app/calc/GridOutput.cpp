/*
 * Sends one value per grid cell to the writer that the selection's code calls for. Layer codes
 * build a CFileOutput that a cell writer takes over, while text grid codes open a grid file class
 * on the path. Either way the writer is closed before its result is returned. A text grid that
 * cannot be opened ends in a CFileException, so 0 is left to mean that nothing was written.
 */
#include "app/calc/GridOutput.h"

#include <memory>
#include <string>

#include "app/calc/RunSettings.h"
#include "data/PointSet.h"
#include "data/formats/FileOutput.h"
#include "data/formats/GridCellShapeWriter.h"
#include "data/formats/GridFiles.h"

namespace {
// Grid files by output code. The writer makes folder + base name of the
// path + its own extension and returns 1 when the grid was written.
int WriteXyzGrid(int, const std::string& path, const CPointSet& grid, std::span<const double> values)
{
    CXyzDatFile file;
    CFileException error;
    if (!file.Open(path, &error))
        throw error;
    const int written = file.WriteGrid(grid, values);
    file.Close();
    return written;
}

int WriteAsciiGrid(int code, const std::string& path, const CPointSet& grid, std::span<const double> values)
{
    CAsciiGridFile file;
    // The output code doubles as the mode: 64 or 256 arrives here, and one class writes both kinds
    // of grid.
    file.SetMode(code);
    CFileException error;
    if (!file.Open(path, &error))
        throw error;
    const int written = file.WriteGrid(grid, values);
    file.Close();
    return written;
}
} // namespace

int WriteGridOutput(const COutputSelection& selection, const CPointSet& grid, std::span<const double> values,
    const CRunContext& context)
{
    const int code = selection.code;
    const std::string& fileName = selection.fileName;
    switch (code) {
    case OUTPUT_NONE:
        return 1;
    case OUTPUT_SHAPEFILE:
    case OUTPUT_BNA:
    case OUTPUT_MIF:
    case OUTPUT_KML: {
        // Nothing to write, and the user was told why: no failure to report.
        if (RefuseKmlForData(selection, &context))
            return 1;
        auto output = std::make_unique<CFileOutput>("Cell", fileName, code);
        if (code == OUTPUT_MIF) {
            output->SetProjection(selection.projectionName, selection.projectionNumber, selection.datum);
            output->SetCoordSys(LayerCoordSys(selection, &context));
        }
        output->Open(5, true, false, false);
        // The writer takes ownership of the output, so the projection, the clause and Open must
        // come first; output is null from here on.
        CGridCellShapeWriter writer(std::move(output));
        const int result = writer.WriteCells(grid, values);
        writer.Close();
        return result;
    }
    case OUTPUT_XYZ_GRID:
        return WriteXyzGrid(code, fileName, grid, values);
    case OUTPUT_ASCII_GRID:
    case OUTPUT_GRD_GRID:
        return WriteAsciiGrid(code, fileName, grid, values);
    // Codes such as plain text or the dBase tables end here: they write no grid, and the caller
    // sees 0.
    default:
        return 0;
    }
}
