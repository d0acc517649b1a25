/*
 * Prepares input files on disk for reader tests and collects what a table reader gives back as
 * plain rows. TempDir owns a folder under the system's temporary path; a test writes raw bytes
 * into it or passes one of its paths to WriteXlsx, which turns an XlsxSpec into a map of XML parts
 * and hands that map to WriteZip. Both ReadTableRows overloads set the column filters first, then
 * read records until the reader stops or the row limit is reached, with NaN replaced so that rows
 * can be compared.
 */
#pragma once
// Helpers of the input-format tests: a temporary folder, files written into
// it, and small ".xlsx" workbooks made with libzip.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <zip.h>

#include "data/formats/TableSource.h"

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ztables-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a NUL;
        // m_path is set only when the folder was made.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TempDir()
    {
        // With an error_code a failed removal does not throw; an exception leaving a destructor
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // An existing file of that name is replaced. The stream closes as the function returns, so the
    // bytes are written out before the caller opens the path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }
    const std::string& Root() const { return m_path; }

private:
    std::string m_path;
};

// The bytes of a file ("" when it cannot be read).
inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing field (the reader's NaN) as the rows below give it, so that rows
// compare equal.
constexpr double kMissingRead = -7777777.0;

// Only NaN differs from itself, so v != v finds the missing fields. The vector is taken by value,
// which leaves the caller's read buffer as it was.
inline std::vector<double> WithMissingRead(std::vector<double> values)
{
    for (double& v : values)
        if (v != v)
            v = kMissingRead;
    return values;
}

// Every row a table reader gives (at most 100), each column under the rule;
// a missing field is kMissingRead.
inline std::vector<std::vector<double>> ReadTableRows(CTableSource& source, int columns, const std::string& rule)
{
    for (int c = 0; c < columns; ++c)
        source.SetColumnFilter(c, columns, rule);
    std::vector<std::vector<double>> rows;
    std::vector<double> values(static_cast<std::size_t>(columns));
    // The size is tested first, so once 100 rows are held no further record is read, even from a
    // reader that would never stop.
    while (rows.size() < 100 && source.ReadRecord(values.data(), 0, columns, " "))
        rows.push_back(WithMissingRead(values));
    return rows;
}

// Writes a zip archive of the given parts (name -> bytes).
inline bool WriteZip(const std::string& path, const std::map<std::string, std::string>& parts)
{
    int error = 0;
    // ZIP_TRUNCATE drops the content of an archive already at this path, so no old parts stay in
    // it.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto& [name, bytes] : parts) {
        // The final 0 leaves the bytes owned by the map: libzip reads them at zip_close, so parts
        // must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it must
            // be freed here; zip_discard then drops the archive without writing it.
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

// A workbook of sheets given as their <sheetData> content; the shared
// strings are the given list; activeTab picks the active sheet.
struct XlsxSpec {
    std::vector<std::pair<std::string, std::string>> sheets; // name, sheetData inner XML
    // Cells refer to these by position, counted from 0.
    std::vector<std::string> sharedStrings;
    // Counted from 0, so 1 picks the second sheet.
    int activeTab = 0;
};

// Names and strings are pasted into the XML as they are, so the caller must give them with
// ampersands and angle brackets already escaped.
inline std::map<std::string, std::string> XlsxParts(const XlsxSpec& spec)
{
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::map<std::string, std::string> parts;
    std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    std::string sheets, rels;
    for (std::size_t i = 0; i < spec.sheets.size(); ++i) {
        // One number ties a sheet's entries together: i = 0 gives sheet1.xml, sheetId 1 and rId1.
        // The sheet list and the relationships must agree on the rId, or the sheet's part is not
        // found.
        std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheets += "<sheet name=\"" + spec.sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rns + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts["xl/worksheets/sheet" + n + ".xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                                                    "\"><sheetData>" + spec.sheets[i].second + "</sheetData></worksheet>";
    }
    // Without strings the part, its relationship and its content type are all left out, so nothing
    // points at an absent part. The id rIdS cannot clash with the numbered sheet ids.
    if (!spec.sharedStrings.empty()) {
        std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + ns + "\" count=\"" +
                          std::to_string(spec.sharedStrings.size()) + "\">";
        for (const std::string& s : spec.sharedStrings)
            sst += "<si><t>" + s + "</t></si>";
        parts["xl/sharedStrings.xml"] = sst + "</sst>";
        rels += "<Relationship Id=\"rIdS\" Type=\"" + rns + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    }
    parts["[Content_Types].xml"] = types + "</Types>";
    parts["_rels/.rels"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"" + rns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts["xl/workbook.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rns +
                               "\"><bookViews><workbookView activeTab=\"" + std::to_string(spec.activeTab) +
                               "\"/></bookViews><sheets>" + sheets + "</sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                          rels + "</Relationships>";
    return parts;
}

inline bool WriteXlsx(const std::string& path, const XlsxSpec& spec)
{
    // The temporary map lives until WriteZip has returned, and so past the zip_close that reads
    // its buffers.
    return WriteZip(path, XlsxParts(spec));
}

// The accepted rows of a table reader, at most `limit`, with the rules on
// the columns named (the columns selected); a column not selected stays -1,
// a missing field is kMissingRead.
inline std::vector<std::vector<double>> ReadTableRows(CTableSource& source, int columns,
    const std::vector<std::pair<int, std::string>>& rules, std::size_t limit = 100)
{
    for (const auto& [column, rule] : rules)
        source.SetColumnFilter(column, columns, rule);
    std::vector<std::vector<double>> rows;
    std::vector<double> values(static_cast<std::size_t>(columns), -1.0);
    while (rows.size() < limit && source.ReadRecord(values.data(), 0, columns, " ")) {
        rows.push_back(WithMissingRead(values));
        // The buffer is shared by all rows; without this reset a column the reader leaves alone
        // could show the previous row's value instead of -1.
        std::fill(values.begin(), values.end(), -1.0);
    }
    return rows;
}
