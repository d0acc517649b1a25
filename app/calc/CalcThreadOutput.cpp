// A routine's tables and grids by its output selections.
#include "app/calc/CalcThread.h"

#include "app/calc/GridOutput.h"
#include "app/calc/LayerOutput.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"

int CCalcThread::SaveOutput(const COutputSelection& selector, bool close, const std::string& stem)
{
    const int code = selector.code;
    if (code == OUTPUT_NONE)
        return 1;
    std::string name = selector.fileName;
    if (!stem.empty())
        name = PrefixFileName(name, stem);
    switch (code) {
    case OUTPUT_XYZ_GRID:
    case OUTPUT_ASCII_GRID:
    case OUTPUT_GRD_GRID: {
        const CPointSet* grid = nullptr;
        std::span<const double> values;
        if (!GetGridOutput(grid, values) || !grid)
            return 0;
        return SaveGridOutput(code, name, *grid, values, "");
    }
    case OUTPUT_DBF:
    case OUTPUT_DBF_DAT: {
        // A table that cannot be made or filled is said with the file and
        // the reason, and counted; the old file stays.
        auto table = std::make_unique<CDbfFile>();
        table->SetMode(code);
        if (!table->Create(name)) {
            ReportLayerFailure(name + ": " + table->GetErrorText());
            return 0;
        }
        const int result = WriteDbf(*table);
        if (result == 0) {
            const std::string path = table->GetFilePath();
            table->Abandon();
            ReportLayerFailure(path + ": the records could not be written");
            return 0;
        }
        if (close)
            table->Close();
        else
            m_pKeptTable = std::move(table);
        return result;
    }
    default:
        // GIS layers go through the selector's layer output; plain text and
        // distance files are written by the routines themselves.
        return 0;
    }
}

int CCalcThread::SaveGridOutput(int code, const std::string& fileName, const CPointSet& grid,
    std::span<const double> values, const std::string& projection)
{
    COutputSelection selection;
    selection.code = code;
    selection.fileName = fileName;
    selection.coordSys = projection;
    return SaveGridOutput(selection, grid, values);
}

int CCalcThread::SaveGridOutput(
    const COutputSelection& selection, const CPointSet& grid, std::span<const double> values)
{
    try {
        const int written = WriteGridOutput(selection, grid, values, m_context);
        if (written == 0)
            NoteWriteFailure();
        return written;
    } catch (const std::exception& e) {
        // The grid is not there: the session learns it, whatever the reason.
        NoteWriteFailure();
        // A missing folder is in the report already; the estimate stays.
        if (!TakeMissingFolderNoted())
            HandleException(&e, false);
        return 0;
    }
}

std::unique_ptr<CDbfFile> CCalcThread::TakeKeptTable()
{
    return std::move(m_pKeptTable);
}
