/*
 * Writes dBase tables so that a final name receives its table only once that table is complete.
 * WriteResultTable derives the path from the user's selection and reports a failure;
 * WriteTableAside checks the folder, then creates, fills and finishes the table. CreateTableAside
 * and FinishTableAside can also be called on their own, in that order. Failures come back as
 * false, with the reason passed up as text.
 */
#include "routines/common/TableOutput.h"

#include <filesystem>
#include <system_error>

#include "app/calc/OutputSelection.h"
#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"

std::string ResultTablePath(const std::string& chosen, const std::string& stem, int mode)
{
    // The stem "Abc" and the chosen "out/run.txt" give "out/Abcrun.dbf", or "out/Abcrun.dat" for
    // MODE_DAT.
    const std::string named = stem.empty() ? chosen : PrefixFileName(chosen, stem);
    std::string folder, name;
    SplitPathNoExtension(named, folder, name);
    return folder + name + (mode == CDbfFile::MODE_DAT ? ".dat" : ".dbf");
}

bool WriteTableAside(const std::string& finalPath, int mode, const std::function<bool(CDbfFile&)>& fill,
                     std::string& error)
{
    // The table itself is made beside its final name and put in place when
    // it is closed (CFileReplacement; held until a routine's run ends).
    std::string folder, name;
    SplitPathNoExtension(finalPath, folder, name);
    std::error_code ignored;
    // A bare file name has no folder to check. The error_code overload keeps a failed query from
    // throwing; it counts as a missing folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) {
        // Named by the file the user chose, not by the one written aside.
        NoteMissingOutputFolder(finalPath);
        TakeMissingFolderNoted();
        error = "the folder does not exist";
        return false;
    }
    try {
        CDbfFile table;
        table.SetMode(mode == CDbfFile::MODE_DAT ? CDbfFile::MODE_DAT : CDbfFile::MODE_DBF);
        if (!CreateTableAside(table, finalPath, error))
            return false;
        // fill runs before FinishTableAside is entered. If it throws, the finish is skipped, the
        // table is destroyed on leaving the try block, and the handler below notes the failure.
        if (!FinishTableAside(table, fill(table), error)) {
            // FinishTableAside passes on the table's own text, which may be empty, while callers
            // here are promised a reason.
            if (error.empty())
                error = "the records could not be written";
            return false;
        }
    } catch (const std::exception& e) {
        NoteWriteFailure();
        error = e.what();
        if (error.empty())
            error = "the records could not be written";
        return false;
    }
    return true;
}

bool WriteResultTable(CReportWriter report, const COutputSelection& selection, const std::string& stem,
    const std::function<bool(CDbfFile&)>& fill)
{
    // With another output code there is nothing to write, which counts as success.
    if (selection.code != OUTPUT_DBF && selection.code != OUTPUT_DBF_DAT)
        return true;
    const std::string path = ResultTablePath(selection.fileName, stem, selection.code);
    std::string error;
    if (WriteTableAside(path, selection.code, fill, error))
        return true;
    report.Error(Format("the table %s was not written: %s", path.c_str(), error.c_str()));
    return false;
}

bool CreateTableAside(CDbfFile& table, const std::string& path, std::string& error, CFileReplacement* group)
{
    CFileException reason;
    if (table.Create(path, &reason, group))
        return true;
    NoteWriteFailure();
    error = table.GetErrorText().empty() ? "the file cannot be created" : table.GetErrorText();
    return false;
}

bool FinishTableAside(CDbfFile& table, bool ok, std::string& error)
{
    if (!ok) {
        NoteWriteFailure();
        error = table.GetErrorText();
        table.Abandon();
        return false;
    }
    // An exception from Close is turned into false and its text, so callers need no handler for
    // it.
    try {
        table.Close();
    } catch (const std::exception& e) {
        NoteWriteFailure();
        error = e.what();
        return false;
    }
    return true;
}
