#include "data/formats/TableStore.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return ::strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string Extension(const std::string& path)
{
    std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.')
        return std::string();
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The value of "DATABASE=" in a connect string's options.
std::string DatabaseOption(const std::string& options)
{
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t end = options.find(';', start);
        std::string piece = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (StartsWithNoCase(piece, "DATABASE="))
            return piece.substr(9);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::string();
}

const char* const kDbasePrefixes[] = {"dBASE III;", "dBASE IV;", "dBASE 5;", "FoxPro 2.0;", "FoxPro 2.5;", "FoxPro 2.6;"};
} // namespace

std::unique_ptr<CTableStore> CTableStore::Open(const std::string& source)
{
    if (StartsWithNoCase(source, "ODBC;"))
        return OpenOdbc(source.substr(5));
    for (const char* prefix : kDbasePrefixes) {
        if (StartsWithNoCase(source, prefix)) {
            std::string folder = DatabaseOption(source.substr(std::strlen(prefix)));
            if (folder.empty())
                throw CTableStoreException("The connect string '" + source + "' names no DATABASE folder.");
            return OpenDbase(folder);
        }
    }
    if (StartsWithNoCase(source, "Paradox"))
        throw CTableStoreException("'" + source + "': Paradox tables cannot be read. Export the table to a dBase or text file, or reach it through an ODBC data source.");
    if (StartsWithNoCase(source, "Excel") && source.find(';') != std::string::npos) {
        std::string workbook = DatabaseOption(source.substr(source.find(';') + 1));
        if (workbook.empty())
            throw CTableStoreException("The connect string '" + source + "' names no DATABASE workbook.");
        return OpenWorkbook(workbook);
    }
    std::size_t semicolon = source.find(';');
    if (semicolon != std::string::npos && source.find('=') != std::string::npos && source.find('=') > semicolon)
        throw CTableStoreException("'" + source + "': this kind of database connection is not known. Use \"ODBC;\" followed by an ODBC connect string.");

    struct stat st;
    if (::stat(source.c_str(), &st) != 0)
        throw CTableStoreException("The database '" + source + "' does not exist.");
    if (S_ISDIR(st.st_mode))
        return OpenDbase(source);
    std::string ext = Extension(source);
    if (ext == ".dbf")
        return OpenDbase(source);
    if (ext == ".mdb" || ext == ".accdb" || ext == ".mde")
        throw CTableStoreException("'" + source + "' is a Jet database, which cannot be read. Export the table to a dBase or text file, or reach it through an ODBC data source.");
    if (ext == ".db" || ext == ".px")
        throw CTableStoreException("'" + source + "' is a Paradox table, which cannot be read. Export the table to a dBase or text file, or reach it through an ODBC data source.");
    if (ext == ".xls" || ext == ".xlsx")
        throw CTableStoreException("'" + source + "' is a workbook; describe it as a spreadsheet workbook (.xlsx) instead of a database table.");
    throw CTableStoreException("'" + source + "' is not a database that can be read: give a folder of dBase tables, a .dbf file or \"ODBC;\" with an ODBC connect string.");
}
