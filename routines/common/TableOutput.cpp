#include "routines/common/TableOutput.h"

#include <filesystem>
#include <system_error>

#include "data/PathUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"

std::string ResultTablePath(const std::string& chosen, const std::string& stem, int mode)
{
    const std::string named = stem.empty() ? chosen : PrefixFileName(chosen, stem);
    std::string folder, name;
    SplitPathNoExtension(named, folder, name);
    return folder + name + (mode == CDbfFile::MODE_DAT ? ".dat" : ".dbf");
}

bool WriteTableAside(const std::string& finalPath, int mode, const std::function<bool(CDbfFile&)>& fill,
                     std::string& error)
{
    std::string folder, name;
    SplitPathNoExtension(finalPath, folder, name);
    const std::string extension = mode == CDbfFile::MODE_DAT ? ".dat" : ".dbf";
    const std::string aside = folder + name + "~new" + extension;
    std::error_code ignored;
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
        if (!table.Create(aside)) {
            error = table.GetErrorText().empty() ? "the file cannot be created" : table.GetErrorText();
            std::filesystem::remove(aside, ignored);
            return false;
        }
        if (!fill(table)) {
            error = "the records could not be written";
            table.Close();
            std::filesystem::remove(aside, ignored);
            return false;
        }
        table.Close();
    } catch (const std::exception& e) {
        error = e.what();
        std::filesystem::remove(aside, ignored);
        return false;
    }
    std::error_code code;
    std::filesystem::rename(aside, finalPath, code);
    if (code) {
        error = code.message();
        std::filesystem::remove(aside, ignored);
        return false;
    }
    return true;
}
