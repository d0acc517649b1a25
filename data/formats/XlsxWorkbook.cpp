/*
 * Reads one sheet of a zipped XML workbook into a list of cells and a list of texts. Loading opens
 * the archive, follows the package's relationships to the workbook part, picks a sheet from its
 * list, then follows the workbook's relationships to the shared strings and the sheet itself.
 * Shared strings have to be read before the cells, because a cell's shared index is used unchanged
 * as a position in the text list. All parts pass through one text buffer and one XML document, so
 * nodes of one part are gone once the next is read. Problems with the file as a whole end in an
 * exception that names it, while a bad value in a single cell becomes a cell that carries the
 * reason.
 */
#include "data/formats/XlsxWorkbook.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <pugixml.hpp>
#include <zip.h>

#include "data/formats/DayNumber.h"
#include "platform/NumberText.h"

namespace {
// A part larger than this (after decompression) is refused rather than
// taken into memory: no sheet of the largest size comes near it.
constexpr zip_uint64_t kMaxPartSize = zip_uint64_t(512) << 20;

// Never returns, so callers go on after a check without an else. Handles that no destructor covers
// must be closed before calling it.
[[noreturn]] void Fail(const std::string& text)
{
    throw CWorkbookError(text);
}

// Element and attribute names without their namespace prefix.
const char* LocalName(const char* name)
{
    // The prefix is the file's own choice: "x:row" and "row" both give "row". The result points
    // into the argument, not to a copy.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool Is(const pugi::xml_node& node, const char* localName)
{
    // The type test makes the loops that call this pass over comments and text between elements.
    return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), localName) == 0;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* localName)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (Is(child, localName))
            return child;
    // pugixml lets a null node be asked for children and attributes and answers with null again,
    // so lookups can be chained. A sheet without the element looked for simply yields no rows.
    return pugi::xml_node();
}

pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* localName)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(LocalName(a.name()), localName) == 0)
            return a;
    // The value of a null attribute is "", so callers see a missing attribute and an empty one
    // alike unless they test the attribute itself.
    return pugi::xml_attribute();
}

// The relationship id attribute ("r:id"): a prefixed attribute named "id".
pugi::xml_attribute RelationshipId(const pugi::xml_node& node)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strchr(a.name(), ':') && std::strcmp(LocalName(a.name()), "id") == 0)
            return a;
    return pugi::xml_attribute();
}

// Every text of the <t> elements below a node (not those of phonetic runs).
void CollectText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (Is(child, "t")) {
            for (pugi::xml_node text = child.first_child(); text; text = text.next_sibling())
                if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata)
                    out += text.value();
        } else if (Is(child, "r")) {
            // Rich text is split into runs, joined here in document order: runs holding "ab" and
            // "c" give "abc". Text is appended, so the caller starts with an empty string.
            CollectText(child, out);
        }
    }
}

// Joins the node's own text pieces without descending into elements. A value can come in several
// pieces when a comment or a CDATA section divides it.
std::string NodeText(const pugi::xml_node& node)
{
    std::string out;
    for (pugi::xml_node text = node.first_child(); text; text = text.next_sibling())
        if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata)
            out += text.value();
    return out;
}

// Owns the open archive and reads its parts by name. It works on the caller's bytes in place, so
// these must outlive it, and it cannot be copied because two destructors would then close the same
// handle.
class CZipArchive {
public:
    CZipArchive(const void* data, std::size_t size, const std::string& name) : m_name(name)
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer, which stays the caller's.
        zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
        if (!source) {
            zip_error_fini(&error);
            Fail("'" + name + "' cannot be read.");
        }
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_zip) {
            // A failed open leaves the source with the caller, whereas a successful one hands it
            // to the archive. It is freed here because the destructor does not run when the
            // constructor throws. The reason is copied before zip_error_fini, which releases the
            // message.
            zip_source_free(source);
            std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            Fail("'" + name + "' is not an .xlsx workbook (" + reason + ").");
        }
        zip_error_fini(&error);
    }
    ~CZipArchive()
    {
        // Closes the archive without writing anything back.
        if (m_zip)
            zip_discard(m_zip);
    }
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Ignores case as Read does, so both agree on whether a part exists.
    bool Has(const std::string& part) const { return zip_name_locate(m_zip, part.c_str(), ZIP_FL_NOCASE) >= 0; }

    // The part's bytes; false when the archive has no such part.
    bool Read(const std::string& part, std::string& out)
    {
        zip_int64_t index = zip_name_locate(m_zip, part.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return false;
        zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            Fail("'" + m_name + "': the part " + part + " cannot be read (" + zip_strerror(m_zip) + ").");
        // Cleared only once the part is open, so a missing part leaves the caller's buffer as it
        // was.
        out.clear();
        char chunk[65536];
        for (;;) {
            zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                // The message belongs to the open file, so it is copied before the file is closed.
                std::string reason = zip_file_strerror(file);
                zip_fclose(file);
                Fail("'" + m_name + "': the part " + part + " is damaged (" + reason + ").");
            }
            if (n == 0)
                break;
            // Counts the bytes actually decompressed, before they are appended, so the limit does
            // not depend on the size the archive states and the buffer never grows past it. A part
            // of exactly 512 MiB still passes.
            if (out.size() + static_cast<zip_uint64_t>(n) > kMaxPartSize) {
                zip_fclose(file);
                Fail("'" + m_name + "': the part " + part + " is larger than 512 MiB.");
            }
            out.append(chunk, static_cast<std::size_t>(n));
        }
        zip_fclose(file);
        return true;
    }

private:
    std::string m_name;
    zip_t* m_zip = nullptr;
};

// Part names inside the archive: no leading '/', "." and ".." resolved.
std::string NormalizePart(const std::string& path)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The start may equal the length, after a final '/' or for an empty path; that last piece is
    // empty and is dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        std::string piece = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece == "..") {
            // A ".." with nothing left to remove is ignored, so the result cannot climb above the
            // archive's root. "/xl/worksheets/../styles.xml" becomes "xl/styles.xml".
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string out;
    for (const std::string& piece : pieces)
        out += (out.empty() ? "" : "/") + piece;
    return out;
}

// Keeps the final '/', so that a relative target can be appended directly: "xl/workbook.xml" gives
// "xl/", and a part at the root gives "".
std::string Folder(const std::string& part)
{
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A target with a leading '/' counts from the archive's root, any other from the folder of the
// part that names it: "worksheets/sheet1.xml" named by "xl/workbook.xml" becomes
// "xl/worksheets/sheet1.xml".
std::string ResolveTarget(const std::string& sourcePart, const std::string& target)
{
    if (!target.empty() && target[0] == '/')
        return NormalizePart(target);
    return NormalizePart(Folder(sourcePart) + target);
}

// The part that lists another part's relationships: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels". An empty name gives "_rels/.rels", the list of the package itself.
std::string RelsPart(const std::string& part)
{
    std::size_t slash = part.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// Parses inside the buffer, which is altered and which the document then points into: the text
// must stay untouched while any node is in use. The whitespace option keeps a text that is only
// spaces when it is its element's sole content, so a cell text of one space survives, while
// indentation between elements is dropped.
void ParseXml(pugi::xml_document& doc, std::string& text, const std::string& name, const std::string& part)
{
    pugi::xml_parse_result result =
        doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        Fail("'" + name + "': the part " + part + " is not well-formed XML (" + result.description() + " at byte " +
             std::to_string(result.offset) + ").");
}

struct CRelationship {
    std::string id, type, target;
};

// Returns copies, which outlive the next use of the buffer and document. A part without a
// relationship list gives an empty result, not an error.
std::vector<CRelationship> ReadRelationships(CZipArchive& zip, const std::string& name, const std::string& part, std::string& text, pugi::xml_document& doc)
{
    std::vector<CRelationship> out;
    std::string rels = RelsPart(part);
    if (!zip.Read(rels, text))
        return out;
    ParseXml(doc, text, name, rels);
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling())
        if (Is(r, "Relationship"))
            out.push_back({Attribute(r, "Id").value(), Attribute(r, "Type").value(), Attribute(r, "Target").value()});
    return out;
}

// Relationship types are compared by their end because the format's transitional and strict
// variants begin them differently. The length test comes first, as the subtraction would wrap
// round for a shorter text.
bool EndsWith(const std::string& text, const char* suffix)
{
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// A whole number in the text, within 0..limit.
bool ParseIndex(const char* text, long limit, long& value)
{
    // An empty text is no number, so a missing attribute fails here too.
    if (!text || !*text)
        return false;
    long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > limit)
            return false;
    }
    // Written only on success; a failed call leaves the caller's value alone.
    value = v;
    return true;
}
} // namespace

// Turns a reference such as "BC12" into zero-based positions: B is 2 and C is 3, so 2 * 26 + 3 =
// 55 gives column 54, and row 12 gives 11. Ranges and "$" signs are refused, since only letters
// followed by digits pass. The outputs are set only when the whole text is valid.
bool CXlsxWorkbook::ParseReference(const char* text, int& row, int& column)
{
    if (!text)
        return false;
    const char* p = text;
    long col = 0;
    int letters = 0;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        col = col * 26 + (std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
        // Three letters reach at most 18278, so the sum stays small; the test against kMaxColumns
        // below then sets the real limit.
        if (++letters > 3)
            return false;
        ++p;
    }
    if (letters == 0 || col > kMaxColumns)
        return false;
    long r = 0;
    if (!ParseIndex(p, kMaxRows, r) || r < 1)
        return false;
    row = static_cast<int>(r - 1);
    column = static_cast<int>(col - 1);
    return true;
}

// The bytes are needed only during the call, since everything kept is copied into the workbook. If
// reading throws, the half-filled object is freed.
std::unique_ptr<CXlsxWorkbook> CXlsxWorkbook::LoadFromMemory(const void* data, std::size_t size, const std::string& name, int sheet)
{
    std::unique_ptr<CXlsxWorkbook> book(new CXlsxWorkbook());
    book->Read(data, size, name, sheet);
    return book;
}

void CXlsxWorkbook::Read(const void* data, std::size_t size, const std::string& name, int sheet)
{
    CZipArchive zip(data, size, name);
    std::string text;
    pugi::xml_document doc;

    // The workbook part, named by the package's relationships.
    std::string workbookPart = "xl/workbook.xml";
    // The empty part name asks for the package's own relationships. Without a matching one the
    // usual path set above stands.
    for (const CRelationship& r : ReadRelationships(zip, name, "", text, doc))
        if (EndsWith(r.type, "/officeDocument"))
            workbookPart = ResolveTarget("", r.target);
    if (zip.Has("xl/workbook.bin") && !zip.Has(workbookPart))
        Fail("'" + name + "' is a binary workbook (.xlsb), which cannot be read. Save it as an .xlsx workbook.");
    // Read before the workbook part is parsed, because it uses the same buffer and document and
    // would invalidate the workbook's nodes.
    std::vector<CRelationship> workbookRels = ReadRelationships(zip, name, workbookPart, text, doc);

    if (!zip.Read(workbookPart, text))
        Fail("'" + name + "' is not an .xlsx workbook: it has no workbook part.");
    ParseXml(doc, text, name, workbookPart);
    pugi::xml_node workbook = doc.document_element();
    long activeTab = 0;
    if (pugi::xml_node views = Child(workbook, "bookViews"))
        if (pugi::xml_node view = Child(views, "workbookView"))
            if (!ParseIndex(Attribute(view, "activeTab").value(), 65535, activeTab))
                activeTab = 0;
    // Copies, since the nodes they come from vanish when the shared strings or the sheet are
    // parsed.
    std::vector<std::pair<std::string, std::string>> sheets; // name, relationship id
    if (pugi::xml_node list = Child(workbook, "sheets"))
        for (pugi::xml_node sheet = list.first_child(); sheet; sheet = sheet.next_sibling())
            if (Is(sheet, "sheet"))
                sheets.emplace_back(Attribute(sheet, "name").value(), RelationshipId(sheet).value());
    if (sheets.empty())
        Fail("'" + name + "' has no sheets.");
    // A recorded active sheet beyond the list falls back to the first, whereas a position the
    // caller asks for is refused below.
    if (activeTab >= static_cast<long>(sheets.size()))
        activeTab = 0;
    for (const auto& s : sheets)
        m_sheetNames.push_back(s.first);
    if (sheet == kActiveSheet)
        sheet = static_cast<int>(activeTab);
    // Positions count from 0 but the message counts from 1: position 3 in a workbook of three
    // sheets is reported as sheet 4.
    if (sheet < 0 || sheet >= static_cast<int>(sheets.size()))
        Fail("'" + name + "' has no sheet " + std::to_string(sheet + 1) + ".");
    m_sheetIndex = sheet;
    const std::string& sheetName = sheets[static_cast<std::size_t>(sheet)].first;
    const std::string& sheetId = sheets[static_cast<std::size_t>(sheet)].second;

    std::string sheetPart;
    std::string sharedStringsPart;
    for (const CRelationship& r : workbookRels) {
        // A sheet without an id must not match a relationship without one, as both read as "".
        if (r.id == sheetId && !sheetId.empty()) {
            // The workbook's list can also hold other kinds, such as chart sheets, which have no
            // cells to read.
            if (!EndsWith(r.type, "/worksheet"))
                Fail("'" + name + "': the sheet '" + sheetName + "' is not a worksheet.");
            sheetPart = ResolveTarget(workbookPart, r.target);
        }
        if (EndsWith(r.type, "/sharedStrings"))
            sharedStringsPart = ResolveTarget(workbookPart, r.target);
    }
    if (sheetPart.empty())
        Fail("'" + name + "': the part of the sheet '" + sheetName + "' is not named in the workbook.");

    // Shared strings.
    if (!sharedStringsPart.empty() && zip.Read(sharedStringsPart, text)) {
        ParseXml(doc, text, name, sharedStringsPart);
        for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling()) {
            if (!Is(si, "si"))
                continue;
            std::string value;
            CollectText(si, value);
            // Each item adds exactly one text, even an empty one, since cells name items by their
            // position.
            m_texts.push_back(std::move(value));
        }
    }
    // Fixed before cells add texts of their own to the same list. With 10 shared strings, index 10
    // stays invalid even when the list has grown to 12.
    const std::size_t sharedCount = m_texts.size();

    // The sheet's cells.
    if (!zip.Read(sheetPart, text))
        Fail("'" + name + "': the sheet part " + sheetPart + " is missing.");
    ParseXml(doc, text, name, sheetPart);
    pugi::xml_node sheetData = Child(doc.document_element(), "sheetData");
    // Starts at -1 so that a first row without a number becomes row 0. An unnumbered row follows
    // the one before it: after a row numbered 5 (index 4) comes index 5.
    int rowIndex = -1;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (!Is(row, "row"))
            continue;
        long r = 0;
        pugi::xml_attribute rowAttribute = Attribute(row, "r");
        if (rowAttribute) {
            if (!ParseIndex(rowAttribute.value(), kMaxRows, r) || r < 1)
                Fail("'" + name + "': the sheet names a row '" + std::string(rowAttribute.value()).substr(0, 20) + "' outside the largest sheet.");
            rowIndex = static_cast<int>(r - 1);
        } else {
            ++rowIndex;
            if (rowIndex >= kMaxRows)
                Fail("'" + name + "': the sheet has more rows than a workbook can hold.");
        }
        // Works like the row counter: after a cell at C3 (column 2), one without a reference lands
        // in column 3.
        int columnIndex = -1;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (!Is(c, "c"))
                continue;
            CWorkbookCell cell;
            pugi::xml_attribute reference = Attribute(c, "r");
            if (reference) {
                // A cell's own reference decides both its row and its column, even if the
                // enclosing row is numbered differently.
                if (!ParseReference(reference.value(), cell.row, cell.column))
                    Fail("'" + name + "': the cell reference '" + std::string(reference.value()).substr(0, 20) + "' is not valid.");
            } else {
                cell.row = rowIndex;
                cell.column = columnIndex + 1;
                if (cell.column >= kMaxColumns)
                    Fail("'" + name + "': a row has more cells than a workbook can hold.");
            }
            columnIndex = cell.column;
            std::string type = Attribute(c, "t").value();
            pugi::xml_node v = Child(c, "v");
            std::string value = v ? NodeText(v) : std::string();
            using Kind = CWorkbookCell::Kind;
            auto setText = [&](Kind kind, std::string t) {
                cell.kind = kind;
                // The size before the append is the position the new text is about to take.
                cell.text = static_cast<int>(m_texts.size());
                m_texts.push_back(std::move(t));
            };
            // Tested before the missing value below, because an inline text sits in an "is"
            // element and such a cell usually has no "v".
            if (type == "inlineStr") {
                std::string inlineText;
                if (pugi::xml_node is = Child(c, "is"))
                    CollectText(is, inlineText);
                setText(Kind::Text, std::move(inlineText));
            } else if (!v) {
                // A cell without a value, often there only for its formatting, is still added to
                // the list.
                cell.kind = Kind::Empty;
            } else if (type.empty() || type == "n") {
                double number;
                if (ParseDouble(value, number)) {
                    cell.kind = Kind::Number;
                    cell.number = number;
                } else {
                    // One unreadable number does not stop the load: the cell is marked invalid and
                    // its text says why, quoting at most 40 characters.
                    setText(Kind::Invalid, "the number '" + value.substr(0, 40) + "' is not valid");
                }
            } else if (type == "s") {
                long index = 0;
                if (ParseIndex(value.c_str(), 0x7fffffffL, index) && static_cast<std::size_t>(index) < sharedCount) {
                    cell.kind = Kind::Text;
                    cell.text = static_cast<int>(index);
                } else {
                    setText(Kind::Invalid, "the shared string '" + value.substr(0, 20) + "' does not exist");
                }
            } else if (type == "str") {
                setText(Kind::Text, value);
            } else if (type == "b") {
                setText(Kind::Boolean, value == "1" ? "TRUE" : "FALSE");
            } else if (type == "e") {
                setText(Kind::Error, value);
            } else if (type == "d" && std::isfinite(DayNumberOfIsoText(value))) {
                // An ISO 8601 date: its day number, as a date cell that holds
                // its serial number gives.
                cell.kind = Kind::Number;
                cell.number = DayNumberOfIsoText(value);
            } else {
                // Takes unknown types, and dates that give no finite day number, with their text
                // kept as the file has it.
                setText(Kind::Other, value);
            }
            m_cells.push_back(cell);
        }
    }
    FinishCells();
}
