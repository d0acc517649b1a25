/*
 * Decides from a source string which kind of table store to open and hands over to the matching
 * opener. Open tries the connect prefixes first, then turns away strings shaped like an unknown
 * connect string, and only then takes the source as a path on disk, told apart by folder or
 * extension.
 */
#include "data/formats/TableStore.h"

#include <cctype>
#include <iterator>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {
// A text shorter than the prefix differs at its terminating NUL, so "ODBC" does not match "ODBC;".
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return ::strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string Extension(const std::string& path)
{
    // Separators are searched along with the dot so that a dot in a folder name does not count:
    // "data.v2/crimes" stops at the slash and has no extension.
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
    // The <= lets a trailing semicolon give one last empty piece; substr accepts a start equal to
    // the size. In "A=1;DATABASE=/d" the first piece ends at 3, the second starts at 4 and yields
    // "/d".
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
const char* const kParadoxPrefixes[] = {"Paradox 3.x;", "Paradox 4.x;", "Paradox 5.x;"};

// The folder of a "<kind>;DATABASE=<folder>" source of one of the prefixes;
// empty when the source has none of them.
std::string FolderOfPrefixed(const std::string& source, const char* const* prefixes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (StartsWithNoCase(source, prefixes[i])) {
            std::string folder = DatabaseOption(source.substr(std::strlen(prefixes[i])));
            // Throwing keeps the empty result for one meaning, that no prefix matched, which Open
            // relies on to try the next kind.
            if (folder.empty())
                throw CTableStoreException("The connect string '" + source + "' names no DATABASE folder.");
            return folder;
        }
    }
    return std::string();
}
} // namespace

std::unique_ptr<CTableStore> CTableStore::Open(const std::string& source)
{
    if (StartsWithNoCase(source, "ODBC;"))
        return OpenOdbc(source.substr(5));
    std::string folder = FolderOfPrefixed(source, kDbasePrefixes, std::size(kDbasePrefixes));
    if (!folder.empty())
        return OpenDbase(folder);
    folder = FolderOfPrefixed(source, kParadoxPrefixes, std::size(kParadoxPrefixes));
    if (!folder.empty())
        return OpenParadox(folder);
    // The version after "Excel" is not checked. Without the semicolon test a path such as "Excel
    // report.dbf" would be taken for a connect string.
    if (StartsWithNoCase(source, "Excel") && source.find(';') != std::string::npos) {
        std::string workbook = DatabaseOption(source.substr(source.find(';') + 1));
        if (workbook.empty())
            throw CTableStoreException("The connect string '" + source + "' names no DATABASE workbook.");
        return OpenWorkbook(workbook);
    }
    // A semicolon before the first '=' marks a connect string: in "Other;DSN=x" they stand at 5
    // and 9. A path like "a=b;c" goes on to the disk check.
    std::size_t semicolon = source.find(';');
    if (semicolon != std::string::npos && source.find('=') != std::string::npos && source.find('=') > semicolon)
        throw CTableStoreException("'" + source + "': this kind of database connection is not known. Use \"ODBC;\" followed by an ODBC connect string.");

    struct stat st;
    if (::stat(source.c_str(), &st) != 0)
        throw CTableStoreException("The database '" + source + "' does not exist.");
    // Tested before the extension, so a folder named "old.mdb" is read as dBase tables; a Paradox
    // folder needs its connect prefix.
    if (S_ISDIR(st.st_mode))
        return OpenDbase(source);
    std::string ext = Extension(source);
    if (ext == ".dbf")
        return OpenDbase(source);
    if (ext == ".mdb" || ext == ".accdb" || ext == ".mde" || ext == ".accde")
        return OpenJet(source);
    if (ext == ".db")
        return OpenParadox(source);
    if (ext == ".px")
        throw CTableStoreException("'" + source + "' is the primary index of a Paradox table; choose the table's .db file.");
    if (ext == ".xls" || ext == ".xlsx")
        throw CTableStoreException("'" + source + "' is a workbook; describe it as a spreadsheet workbook (.xls or .xlsx) instead of a database table, or reach its sheets through \"Excel 97;DATABASE=\" and the workbook's name.");
    throw CTableStoreException("'" + source + "' is not a database that can be read: give a folder of dBase tables, a .dbf or Paradox .db file, a Jet database (.mdb, .accdb) or \"ODBC;\" with an ODBC connect string.");
}
