/*
 * Reads and writes dBase tables through a buffer that holds one record. A new table goes through
 * Create, AddField for its fields, then writes and Close; the header waits in memory until the
 * first write or Close. Close writes the last record, the final count and the end mark, and then
 * lets the new file take the place of the old one. Rows can also be appended in blocks past the
 * buffer, and DetachRecords with ReloadRecords moves existing records aside while fields are
 * added.
 */
#include "data/formats/DbfFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "platform/HostServices.h"
#include "platform/NumberText.h"

namespace {
constexpr unsigned char kTerminator = 0x0D;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr int kMaxHeaderLength = 0xFFFF; // 16-bit fields of the header
constexpr int kMaxRecordLength = 0xFFFF;
constexpr unsigned kLevel7HeaderLength = 68; // the first descriptor's offset in a dBase 7 table
constexpr std::size_t kLevel7DescriptorLength = 48;

// Header numbers are stored low byte first, whatever the byte order of the machine.
void PutLe16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void PutLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

unsigned GetLe16(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

std::uint32_t GetLe32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// Copies the text right-aligned into the field when it fits.
bool PutRight(const char* text, std::size_t length, int width, char* out)
{
    if (length > static_cast<std::size_t>(width))
        return false;
    std::memcpy(out + (width - static_cast<int>(length)), text, length);
    return true;
}

// Length of the longest prefix of at most limit bytes that does not end
// inside a UTF-8 sequence.
std::size_t Utf8Prefix(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // When the cut falls inside a character, step back to where it starts.
    std::size_t k = limit;
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80)
        --k;
    return k;
}

// True when the bytes read like text (letters, digits, punctuation, blanks
// and line ends, or bytes of UTF-8 letters): a text file chosen as a dBase
// table, whose first bytes then make no sense as a table's header. A table
// begins with its version byte, which is no text.
bool LooksLikeText(const unsigned char* bytes, std::size_t count)
{
    if (count == 0)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = bytes[i];
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return false;
    }
    return true;
}

// The damaged-header message of a file that looks like text: what it is,
// and which file type reads it.
std::string TextFileAsDbaseMessage(const std::string& path)
{
    return path + " is not a dBase table: it looks like a text file. Choose the file type \"Ascii files\" for it.";
}
} // namespace

CDbfFile::CDbfFile() = default;

CDbfFile::~CDbfFile()
{
    // A destructor must not throw, so a failure here is lost. Callers who need to know that the
    // table was finished call Close themselves.
    try {
        Close();
    } catch (...) {
    }
    m_store.reset();
}

// The mode has its effect in Create, where it picks the file's extension.
bool CDbfFile::SetMode(int mode)
{
    if (mode != MODE_DBF && mode != MODE_DAT)
        return false;
    m_mode = mode;
    return true;
}

// Back to the state without a table. The path, the error text, the detached records and the
// pending replacement are left alone; Fail relies on the error text surviving, and Close and
// Abandon deal with the rest themselves.
void CDbfFile::Reset()
{
    m_file.reset();
    m_recordCount = 0;
    // An empty record is its one deletion byte, and an empty header is 32 bytes plus the
    // terminator. AddField adds to both.
    m_recordLength = 1;
    m_headerLength = 33;
    m_offsets.clear();
    m_widths.clear();
    m_decimals.clear();
    m_types.clear();
    m_descriptors.clear();
    m_longNames.clear();
    m_level7 = false;
    m_cachedRecord = -1;
    m_recordDirty = false;
    m_record.assign(1, ' ');
    m_headerDirty = false;
    m_modified = false;
    m_detached = false;
    m_template.assign(1, ' ');
    std::memset(m_header, 0, sizeof m_header);
}

bool CDbfFile::Fail(const std::string& text, bool warn)
{
    m_errorText = text;
    if (warn && !m_quiet)
        GetHostServices().Warning(text);
    Reset();
    return false;
}

// Builds the table under a temporary name; the extension in path is replaced by that of the mode.
// With a group the file is registered there, and putting it in place is left to the group's owner,
// since Close commits m_replacement and not the group.
bool CDbfFile::Create(const std::string& path, CFileException* error, CFileReplacement* group)
{
    Close();
    m_errorText.clear();
    std::string folder, name, extension;
    SplitPath(path, folder, name, extension);
    const std::string fileName = folder + name + (m_mode == MODE_DBF ? ".dbf" : ".dat");
    if (!FolderExists(folder)) {
        // A routine's run says once which folders are missing; the caller
        // reports the text (no window is opened here).
        NoteMissingOutputFolder(fileName);
        CFileException reason(fileName, ENOENT, kOutputPathWrong);
        if (error)
            *error = reason;
        return Fail(reason.what(), false);
    }
    if (name.empty()) {
        CFileException reason(fileName, ENOENT, "No file name was given");
        if (error)
            *error = reason;
        return Fail(reason.what(), false);
    }
    CFileReplacement& replacement = group ? *group : m_replacement;
    std::string temporary;
    try {
        temporary = replacement.Add(fileName);
    } catch (const CFileException& reason) {
        if (error)
            *error = reason;
        return Fail(reason.what(), false);
    }
    auto file = std::make_unique<CBinaryFile>();
    CFileException reason;
    if (!file->Open(temporary, CBinaryFile::modeCreate | CBinaryFile::modeReadWrite | CBinaryFile::shareDenyWrite |
                                   CBinaryFile::typeBinary,
                    &reason)) {
        reason = CFileException(fileName, reason.m_osError, "Unable to create the file");
        if (error)
            *error = reason;
        m_replacement.Abandon();
        return Fail(reason.what(), false);
    }
    // Later error messages then name the file the user asked for and not the temporary one.
    file->SetReportedName(fileName);
    // Reset drops m_file, so it has to run before the new file is stored.
    Reset();
    m_file = std::move(file);
    m_path = fileName;
    m_header[0] = 3;
    m_header[29] = 3;
    // Marks the layout as still open: AddField requires it, and the first write or Close puts the
    // header on disk.
    m_headerDirty = true;
    return true;
}

// Checks the header against the size of the file before any record is read, because the later
// reads take offsets and widths as they are. A refusal goes through Fail, which leaves the object
// without a table and the reason in m_errorText.
bool CDbfFile::Open(const std::string& path, bool readOnly)
{
    Close();
    m_errorText.clear();
    auto file = std::make_unique<CBinaryFile>();
    CFileException reason;
    unsigned flags = (readOnly ? CBinaryFile::modeRead : CBinaryFile::modeReadWrite) | CBinaryFile::shareDenyWrite |
                     CBinaryFile::typeBinary;
    if (!file->Open(path, flags, &reason))
        return Fail(reason.what(), false);

    const std::uint64_t size = file->GetLength();
    unsigned char header[32];
    if (size < 32 || file->ReadAt(0, header, 32) < 32) {
        // A few lines of text are shorter than a header too: named as text.
        const std::size_t got = size < 32 ? file->ReadAt(0, header, static_cast<std::size_t>(size)) : 0;
        if (got > 0 && got == size && LooksLikeText(header, got))
            return Fail(TextFileAsDbaseMessage(path), true);
        return Fail(Format("%s is not a dBase table: it is shorter than a table header.", path.c_str()), true);
    }
    const std::uint32_t records = GetLe32(header + 4);
    const unsigned headerLength = GetLe16(header + 8);
    const unsigned recordLength = GetLe16(header + 10);
    // Computed in 64 bits: a damaged count times the record length can exceed 32 bits and would
    // otherwise seem to fit.
    const std::uint64_t needed = static_cast<std::uint64_t>(headerLength) + std::uint64_t(records) * recordLength;
    // A damaged header; a text file taken for a table is named as one.
    const auto damaged = [&](const std::string& message) {
        return Fail(LooksLikeText(header, sizeof header) ? TextFileAsDbaseMessage(path) : message, true);
    };
    if (headerLength < 32 || headerLength > size)
        return damaged(Format("The header of the dBase table %s is damaged: its length (%u bytes) does not fit the "
                              "file (%llu bytes).",
            path.c_str(), headerLength, static_cast<unsigned long long>(size)));
    if (recordLength < 1)
        return damaged(
            Format("The header of the dBase table %s is damaged: its records have no length.", path.c_str()));
    // The count must also fit the int that holds it in m_recordCount.
    if (needed > size || records > 0x7FFFFFFFu)
        return damaged(Format("The header of the dBase table %s is damaged: %lu records of %u bytes would end past "
                              "the end of the file (%llu bytes).",
            path.c_str(), static_cast<unsigned long>(records), recordLength, static_cast<unsigned long long>(size)));

    // A dBase 7 table (version 4 in the low bits of the first byte) has a
    // longer header (a language driver's name after the first 32 bytes) and
    // descriptors of 48 bytes with names of up to 31 characters. It is read
    // only: its descriptors are kept in the 32-byte form of the older tables.
    const bool level7 = (header[0] & 0x07) == 4;
    const unsigned firstDescriptor = level7 ? kLevel7HeaderLength : 32;
    const std::size_t descriptorLength = level7 ? kLevel7DescriptorLength : 32;
    if (level7 && !readOnly)
        return Fail(Format("%s is a dBase 7 table, which is read here but not written.", path.c_str()), true);
    // Only a dBase 7 table can fail here, as the test above already demands 32 bytes.
    if (headerLength < firstDescriptor)
        return damaged(Format("The header of the dBase table %s is damaged: its length (%u bytes) is shorter than a "
                              "dBase 7 table's header.",
            path.c_str(), headerLength));
    std::vector<unsigned char> descriptors(headerLength - firstDescriptor);
    if (!descriptors.empty()
        && file->ReadAt(firstDescriptor, descriptors.data(), descriptors.size()) < descriptors.size())
        return Fail(Format("The header of the dBase table %s could not be read.", path.c_str()), true);

    Reset();
    std::size_t count = 0;
    // Stops at the terminator or when no whole descriptor is left, so a header without a
    // terminator does not run over its end.
    while ((count + 1) * descriptorLength <= descriptors.size() && descriptors[count * descriptorLength] != kTerminator)
        ++count;
    m_level7 = level7;
    if (level7) {
        m_descriptors.assign(count * 32, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* d = descriptors.data() + i * descriptorLength;
            unsigned char* image = m_descriptors.data() + i * 32;
            const char* name = reinterpret_cast<const char*>(d);
            // The full name is kept here; the 32-byte form takes just its first 10 bytes, and the
            // zero after them ends the name. GetFieldInfo prefers the long name.
            m_longNames.push_back(TrimRight(std::string(name, strnlen(name, 32))));
            std::memcpy(image, d, 10);
            image[11] = d[32];
            image[16] = d[33];
            image[17] = d[34];
        }
    } else {
        m_descriptors.assign(descriptors.begin(), descriptors.begin() + static_cast<std::ptrdiff_t>(count * 32));
    }
    // Byte 0 of a record is its deletion mark, so the first field starts at 1.
    int offset = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* d = m_descriptors.data() + i * 32;
        char type = static_cast<char>(d[11]);
        int width, decimals;
        if (type == 'N' || type == 'F') {
            width = d[16];
            decimals = d[17];
        } else if (type == 'C' && !level7) {
            // Text wider than 255 keeps the high byte of its width in byte 17.
            width = static_cast<int>(GetLe16(d + 16));
            decimals = 0;
        } else {
            // Other types (dates, logicals, memos, and binary types that use
            // byte 17 for their decimals) are never wider than 255.
            width = d[16];
            decimals = 0;
        }
        m_types.push_back(type);
        m_widths.push_back(width);
        m_decimals.push_back(decimals);
        m_offsets.push_back(offset);
        offset += width;
    }
    // Reads copy a field straight from the record buffer, so a field reaching past the record
    // would read outside it. Records longer than their fields are accepted.
    if (offset > static_cast<int>(recordLength))
        return Fail(Format("The header of the dBase table %s is damaged: its fields (%d bytes) are wider than its "
                           "records (%u bytes).",
                           path.c_str(), offset, recordLength),
                    true);

    std::memcpy(m_header, header, 32);
    m_file = std::move(file);
    m_path = path;
    m_recordCount = static_cast<int>(records);
    m_headerLength = static_cast<int>(headerLength);
    m_recordLength = static_cast<int>(recordLength);
    m_record.assign(static_cast<std::size_t>(m_recordLength), ' ');
    BuildTemplate();
    return true;
}

// Keeps ten bytes, in upper case, with "_" for other characters: "Grid-Cell no" becomes
// "GRID_CELL_". Duplicates are not detected, so names that agree in their first ten characters are
// stored alike. A letter of several UTF-8 bytes gives one "_" per byte.
std::string CDbfFile::MakeFieldName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (out.size() == 10)
            break;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
        out += c;
    }
    return out;
}

// Adds a field at the end of the record. It works while the table has no records and its header is
// unwritten: after Create, or after DetachRecords, which brings back that state. A refused field
// changes nothing.
bool CDbfFile::AddField(const std::string& name, int kind, int width, int decimals)
{
    if (!m_file || m_file->IsReadOnly() || m_recordCount != 0 || !m_headerDirty)
        return false;
    if (kind != FIELD_DECIMAL && decimals != 0)
        return false;
    if ((kind < FIELD_TEXT || kind > FIELD_DECIMAL) && kind != FIELD_LOGICAL)
        return false;
    if (decimals < 0 || (kind == FIELD_LOGICAL && width != 1))
        return false;
    // Text may use two bytes for its width; the other kinds have one, as byte 17 holds their
    // decimals.
    const int maxWidth = kind == FIELD_TEXT ? 0xFFFF : 0xFF;
    if (width < 1 || width > maxWidth)
        return false;
    // Decimals need room for a digit and the point: 6 decimals fit a width of 8 ("0.123456") but
    // not 7.
    if (decimals > 0 && decimals + 2 > width)
        return false;
    // Both lengths are 16-bit numbers in the header.
    if (m_recordLength + width > kMaxRecordLength || m_headerLength + 32 > kMaxHeaderLength)
        return false;

    m_offsets.push_back(m_recordLength);
    m_widths.push_back(width);
    m_decimals.push_back(decimals);
    m_types.push_back(kind == FIELD_TEXT ? 'C' : kind == FIELD_LOGICAL ? 'L' : 'N');
    m_recordLength += width;
    m_headerLength += 32;
    m_record.assign(static_cast<std::size_t>(m_recordLength), ' ');

    unsigned char d[32] = {};
    std::string stored = MakeFieldName(name);
    std::memcpy(d, stored.data(), stored.size());
    d[11] = static_cast<unsigned char>(m_types.back());
    if (kind != FIELD_INTEGER && kind != FIELD_DECIMAL) {
        d[16] = static_cast<unsigned char>(width % 256);
        d[17] = static_cast<unsigned char>(width / 256);
    } else {
        d[16] = static_cast<unsigned char>(width);
        d[17] = static_cast<unsigned char>(decimals);
    }
    m_descriptors.insert(m_descriptors.end(), d, d + 32);
    m_modified = false;
    return true;
}

// Compares without regard to case and does not stop at the first match: of fields with the same
// name the last one is returned, and -1 when there is none.
int CDbfFile::FindField(const std::string& name) const
{
    int found = -1;
    for (int i = 0; i < GetFieldCount(); ++i) {
        const char* raw = reinterpret_cast<const char*>(m_descriptors.data() + 32 * i);
        std::string stored = TrimRight(std::string(raw, strnlen(raw, 11)));
        if (EqualIgnoringCase(stored, name))
            found = i;
    }
    return found;
}

// Returns the kind of the field. A numeric field without decimals counts as an integer, and a type
// that is not numeric as text. For an index out of range it returns FIELD_NONE and leaves the
// three outputs untouched.
int CDbfFile::GetFieldInfo(int index, std::string& name, int& width, int& decimals) const
{
    if (index < 0 || index >= GetFieldCount())
        return FIELD_NONE;
    const char* raw = reinterpret_cast<const char*>(m_descriptors.data() + 32 * index);
    name = index < static_cast<int>(m_longNames.size()) ? m_longNames[static_cast<std::size_t>(index)]
                                                        : TrimRight(std::string(raw, strnlen(raw, 11)));
    width = m_widths[index];
    decimals = m_decimals[index];
    if (IsNumericType(m_types[index]))
        return decimals < 1 ? FIELD_INTEGER : FIELD_DECIMAL;
    return FIELD_TEXT;
}

char CDbfFile::GetFieldType(int index) const
{
    if (index < 0 || index >= GetFieldCount())
        return '\0';
    return m_types[index];
}

int CDbfFile::GetFieldFlags(int index) const
{
    // The descriptors kept for a dBase 7 table are rebuilt and carry no flags.
    if (index < 0 || index >= GetFieldCount() || m_level7)
        return 0;
    return m_descriptors[static_cast<std::size_t>(32 * index + 18)];
}

bool CDbfFile::IsVisualFoxPro() const
{
    const unsigned char version = GetVersion();
    return version == 0x30 || version == 0x31 || version == 0x32;
}

bool CDbfFile::IsSystemField(int index) const
{
    return IsVisualFoxPro() && (GetFieldFlags(index) & 0x01) != 0;
}

// Gives field indexes without the system fields. If field 1 of three is a system field the result
// is 0, 2, so a column's position can differ from its field index.
std::vector<int> CDbfFile::GetColumnFields() const
{
    std::vector<int> fields;
    for (int f = 0; f < GetFieldCount(); ++f)
        if (!IsSystemField(f))
            fields.push_back(f);
    return fields;
}

std::vector<std::string> CDbfFile::GetColumnNames() const
{
    std::vector<std::string> names;
    for (const int f : GetColumnFields()) {
        std::string name;
        int width = 0, decimals = 0;
        GetFieldInfo(f, name, width, decimals);
        names.push_back(name);
    }
    return names;
}

// Prepares the image of a new record: not deleted, zero in numeric fields, blanks in the others. A
// numeric field nobody writes therefore reads as 0, while an unwritten text field counts as null.
// It must be rebuilt whenever the layout changes, which WriteHeader does.
void CDbfFile::BuildTemplate()
{
    m_template.assign(static_cast<std::size_t>(m_recordLength), ' ');
    char* base = reinterpret_cast<char*>(m_template.data());
    for (int f = 0; f < GetFieldCount(); ++f)
        if (IsNumericType(m_types[f]))
            FormatNumber(0.0, m_widths[f], m_decimals[f], base + m_offsets[f]);
}

// ---------------------------------------------------------------- numbers

void CDbfFile::FormatNumber(double value, int width, int decimals, char* out)
{
    if (width <= 0)
        return;
    std::memset(out, ' ', static_cast<std::size_t>(width));
    if (!std::isfinite(value))
        return;
    char text[700];
    if (decimals <= 0) {
        value = std::trunc(value);
        if (value == 0.0)
            value = 0.0; // no "-0"
        // Keeps the conversion within the range of long long; larger values go on to the
        // scientific form.
        if (std::fabs(value) < 9.2e18) {
            auto r = std::to_chars(text, text + sizeof text, static_cast<long long>(value));
            if (PutRight(text, static_cast<std::size_t>(r.ptr - text), width, out))
                return;
        }
    } else {
        // 1234.5678 with 4 decimals in 6 bytes: "1234.5678", "1234.568" and "1234.57" are too
        // long, and "1234.6" fits.
        for (int d = std::min(decimals, 340); d >= 0; --d) {
            auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, d);
            if (r.ec != std::errc())
                continue;
            if (PutRight(text, static_cast<std::size_t>(r.ptr - text), width, out))
                return;
        }
    }
    // 123456789 in 6 bytes without decimals ends as "1e+08" behind one blank, since "1.2e+08"
    // needs 7.
    for (int p = 16; p >= 0; --p) {
        auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, p);
        if (r.ec == std::errc() && PutRight(text, static_cast<std::size_t>(r.ptr - text), width, out))
            return;
    }
    // Stars mark a number that fits in no form, such as 123456 in 3 bytes. ParseNumber refuses
    // them and IsNull counts them as missing.
    std::memset(out, '*', static_cast<std::size_t>(width));
}

// Reads a number at the start of a field, which needs no end mark. Blanks and one plus sign are
// skipped, as from_chars takes neither; text after the number is ignored, so "12 abc" gives 12. On
// false, value is unchanged.
bool CDbfFile::ParseNumber(const char* text, std::size_t length, double& value)
{
    const char* p = text;
    const char* end = text + length;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    if (p >= end || *p == '*' || *p == '\0')
        return false;
    double v = 0.0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Keep the sign and size of an out-of-range number.
        double parsed;
        std::string copy(p, end);
        if (!ParseDouble(copy, parsed) && !ScanDouble(copy, parsed))
            return false;
        value = parsed;
        return true;
    }
    if (r.ec != std::errc())
        return false;
    value = v;
    return true;
}

// ---------------------------------------------------------------- records

bool CDbfFile::LoadRecord(int record)
{
    if (record == m_cachedRecord)
        return true;
    FlushRecord();
    // Set before the read, so that after a failed read the half-filled buffer is not taken for a
    // loaded record.
    m_cachedRecord = -1;
    // With two fields the header has 32 + 64 + 1 = 97 bytes; record 3 of 21 bytes then starts at
    // 97 + 63 = 160.
    const std::uint64_t at = static_cast<std::uint64_t>(m_headerLength) +
                             static_cast<std::uint64_t>(record) * static_cast<std::uint64_t>(m_recordLength);
    std::size_t got = m_file->ReadAt(at, m_record.data(), m_record.size());
    if (got < m_record.size())
        throw CFileException(m_path, 0, "The table ends before its last record");
    m_cachedRecord = record;
    return true;
}

// Returns a copy owned by the caller, with the padding blanks kept and a zero byte added. It is
// null for a record or field that does not exist.
std::unique_ptr<char[]> CDbfFile::ReadFieldText(int record, int field)
{
    if (!m_file || record < 0 || record >= m_recordCount || field < 0 || field >= GetFieldCount())
        return nullptr;
    LoadRecord(record);
    const int width = m_widths[field];
    auto text = std::make_unique<char[]>(static_cast<std::size_t>(width) + 1);
    std::memcpy(text.get(), m_record.data() + m_offsets[field], static_cast<std::size_t>(width));
    text[width] = '\0';
    return text;
}

// Numbers come back as double and other types as their raw text with padding; a record or field
// that does not exist gives monostate. A blank or unreadable number becomes 0.0 here, so callers
// who must tell it from a real zero ask IsNull.
DbfFieldValue CDbfFile::ReadFieldValue(int record, int field)
{
    if (!m_file || record < 0 || record >= m_recordCount || field < 0 || field >= GetFieldCount())
        return std::monostate{};
    LoadRecord(record);
    const char* text = reinterpret_cast<const char*>(m_record.data() + m_offsets[field]);
    const std::size_t width = static_cast<std::size_t>(m_widths[field]);
    if (IsNumericType(m_types[field])) {
        double v = 0.0;
        if (!ParseNumber(text, width, v))
            v = 0.0;
        if (m_decimals[field] == 0)
            v = std::trunc(v);
        return v;
    }
    return std::string(text, width);
}

// Also reads numbers written in text fields. Whatever gives no number, a missing record included,
// yields 0.0.
double CDbfFile::ReadDouble(int record, int field)
{
    DbfFieldValue value = ReadFieldValue(record, field);
    if (const double* number = std::get_if<double>(&value))
        return *number;
    if (const std::string* text = std::get_if<std::string>(&value)) {
        double v = 0.0;
        if (ParseNumber(text->data(), text->size(), v))
            return v;
    }
    return 0.0;
}

long long CDbfFile::ReadValue(int record, int field)
{
    double v = std::trunc(ReadDouble(record, field));
    // NaN and values beyond the range are handled before the conversion, whose result would be
    // undefined for them: NaN gives 0 and the rest the nearest limit.
    if (!(v == v))
        return 0;
    if (v >= 9.2233720368547758e18)
        return INT64_MAX;
    if (v <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<long long>(v);
}

std::string CDbfFile::ReadText(int record, int field)
{
    std::unique_ptr<char[]> text = ReadFieldText(record, field);
    if (!text)
        return std::string();
    return std::string(text.get(), static_cast<std::size_t>(m_widths[field]));
}

bool CDbfFile::IsDeleted(int record)
{
    if (!m_file || record < 0 || record >= m_recordCount)
        return false;
    if (!LoadRecord(record))
        return false;
    return !m_record.empty() && m_record[0] == '*';
}

// Missing means all blanks or zero bytes, or all stars. A field of no width and a record or field
// that does not exist count as missing too.
bool CDbfFile::IsNull(int record, int field)
{
    if (!m_file || record < 0 || record >= m_recordCount || field < 0 || field >= GetFieldCount())
        return true;
    LoadRecord(record);
    const unsigned char* p = m_record.data() + m_offsets[field];
    const int width = m_widths[field];
    bool blank = true, stars = width > 0;
    for (int i = 0; i < width; ++i) {
        blank = blank && (p[i] == ' ' || p[i] == '\0');
        stars = stars && p[i] == '*';
    }
    return blank || stars;
}

// The record number must equal the current count. The previous record is flushed before the
// template overwrites the shared buffer; the new one reaches the disk at the next flush.
void CDbfFile::StartRecord(int record)
{
    FlushRecord();
    ++m_recordCount;
    std::memcpy(m_record.data(), m_template.data(), m_record.size());
    m_cachedRecord = record;
    m_recordDirty = true;
    m_modified = true;
}

// Makes the buffer hold the record to be written. With 5 records, number 5 starts a new one and 6
// is refused, so records are added without gaps. Nothing can be written while the records are
// detached.
bool CDbfFile::PrepareWrite(int record, int field)
{
    if (!m_file || m_file->IsReadOnly() || m_detached)
        return false;
    if (record < 0 || record > m_recordCount || field < 0 || field >= GetFieldCount())
        return false;
    // Comes before StartRecord, as WriteHeader builds the template that a new record is copied
    // from.
    if (m_headerDirty)
        WriteHeader();
    if (record == m_recordCount)
        StartRecord(record);
    else
        LoadRecord(record);
    return true;
}

// Works on any row laid out like this table's records: the buffer, or a caller's row prepared by
// NewRow. A text field gets the shortest exact form, left-aligned.
void CDbfFile::PutNumber(unsigned char* row, int field, double value) const
{
    char* out = reinterpret_cast<char*>(row + m_offsets[field]);
    const int width = m_widths[field];
    if (IsNumericType(m_types[field])) {
        FormatNumber(value, width, m_decimals[field], out);
    } else {
        std::memset(out, ' ', static_cast<std::size_t>(width));
        if (std::isfinite(value)) {
            char text[64];
            auto r = std::to_chars(text, text + sizeof text, value);
            std::size_t n = static_cast<std::size_t>(r.ptr - text);
            if (n <= static_cast<std::size_t>(width))
                std::memcpy(out, text, n);
            else
                FormatNumber(value, width, width, out); // fewer digits, or '*'
        }
    }
}

// Numeric fields get the number found in the text, or blanks when there is none. Text fields are
// cut without splitting a UTF-8 character and padded with blanks.
void CDbfFile::PutText(unsigned char* row, int field, const std::string& text) const
{
    char* out = reinterpret_cast<char*>(row + m_offsets[field]);
    const int width = m_widths[field];
    if (IsNumericType(m_types[field])) {
        double v;
        if (ParseNumber(text.data(), text.size(), v))
            FormatNumber(v, width, m_decimals[field], out);
        else
            std::memset(out, ' ', static_cast<std::size_t>(width));
    } else {
        std::size_t n = Utf8Prefix(text, static_cast<std::size_t>(width));
        std::memcpy(out, text.data(), n);
        std::memset(out + n, ' ', static_cast<std::size_t>(width) - n);
    }
}

bool CDbfFile::WriteField(int record, int field, double value)
{
    unsigned char* row = RowForField(record, field);
    if (row)
        PutNumber(row, field, value);
    return row != nullptr;
}

bool CDbfFile::WriteField(int record, int field, const std::string& text)
{
    unsigned char* row = RowForField(record, field);
    if (row)
        PutText(row, field, text);
    return row != nullptr;
}

// Marks the record as changed and returns the buffer to write into. The pointer refers to this
// record until another one is loaded or started.
unsigned char* CDbfFile::RowForField(int record, int field)
{
    if (!PrepareWrite(record, field))
        return nullptr;
    m_recordDirty = true;
    m_modified = true;
    return m_record.data();
}

// Must come before NewRow on a new table, because the template has no fields until the header is
// written. The flush puts a buffered record on disk before rows are written behind it.
bool CDbfFile::BeginAppend()
{
    if (!m_file || m_file->IsReadOnly() || m_detached || GetFieldCount() == 0)
        return false;
    if (m_headerDirty)
        WriteHeader();
    FlushRecord();
    return true;
}

void CDbfFile::NewRow(unsigned char* row) const
{
    std::memcpy(row, m_template.data(), m_template.size());
}

// Writes finished rows, laid end to end, directly behind the last record without using the buffer.
// Each must be exactly one record long. No rows is a success that touches nothing; a negative
// count is refused.
bool CDbfFile::AppendRows(const unsigned char* rows, int count)
{
    if (count <= 0)
        return count == 0;
    if (!BeginAppend())
        return false;
    WriteRecordAt(m_recordCount, rows, count);
    m_recordCount += count;
    m_modified = true;
    return true;
}

void CDbfFile::StartWriteBack() const
{
    if (m_file && !m_file->IsReadOnly())
        m_file->StartWriteBack();
}

int CDbfFile::AppendRecord()
{
    if (!m_file || m_file->IsReadOnly() || m_detached)
        return -1;
    if (m_headerDirty)
        WriteHeader();
    int record = m_recordCount;
    StartRecord(record);
    return record;
}

// Does nothing unless the layout is marked as changed. The layout on disk is 32 bytes, then 32 per
// field, then the terminator; the first record must not begin before that. The count written is
// that of the moment, and Close writes the final one.
void CDbfFile::WriteHeader()
{
    if (!m_file || !m_headerDirty)
        return;
    m_headerDirty = false;
    BuildTemplate();
    unsigned char header[32];
    std::memcpy(header, m_header, 32);
    PutLe32(header + 4, static_cast<std::uint32_t>(m_recordCount));
    PutLe16(header + 8, static_cast<unsigned>(m_headerLength));
    PutLe16(header + 10, static_cast<unsigned>(m_recordLength));
    std::memcpy(m_header, header, 32);
    m_file->WriteAt(0, header, 32);
    if (!m_descriptors.empty())
        m_file->WriteAt(32, m_descriptors.data(), m_descriptors.size());
    m_file->WriteAt(32 + m_descriptors.size(), &kTerminator, 1);
}

void CDbfFile::WriteRecordAt(int record, const unsigned char* bytes, int count)
{
    const std::uint64_t at = static_cast<std::uint64_t>(m_headerLength) +
                             static_cast<std::uint64_t>(record) * static_cast<std::uint64_t>(m_recordLength);
    m_file->WriteAt(at, bytes, static_cast<std::size_t>(m_recordLength) * static_cast<std::size_t>(count));
}

void CDbfFile::FlushRecord()
{
    if (!m_file || !m_recordDirty || m_cachedRecord < 0)
        return;
    m_recordDirty = false;
    WriteRecordAt(m_cachedRecord, m_record.data());
}

void CDbfFile::SetReportedName(const std::string& name)
{
    m_path = name;
    if (m_file)
        m_file->SetReportedName(name);
}

// Gives up the table: nothing in the buffer is written, and errors while closing are ignored
// because the file is dropped. An old file of the same name stays as it was.
void CDbfFile::Abandon()
{
    if (m_file) {
        try {
            m_file->Close();
        } catch (...) {
        }
    }
    Reset();
    m_store.reset();
    m_replacement.Abandon();
}

// Finishes the table and throws when that fails. The order matters: detached records go back
// first, then the header, the buffered record, and last the date, the count and the end mark.
// Without an open table it just drops a pending replacement.
void CDbfFile::Close()
{
    if (!m_file) {
        m_replacement.Abandon();
        return;
    }
    try {
        if (m_detached && !m_file->IsReadOnly())
            ReloadRecords();
        if (!m_file->IsReadOnly()) {
            WriteHeader();
            FlushRecord();
            if (m_modified) {
                unsigned char header[32];
                // Reads the header back and changes just the date and the count, so the other
                // bytes stay as they are on disk.
                if (m_file->ReadAt(0, header, 32) == 32) {
                    std::time_t now = std::time(nullptr);
                    std::tm local{};
                    localtime_r(&now, &local);
                    // tm_year counts from 1900, so 2024 is stored as 124.
                    header[1] = static_cast<unsigned char>(local.tm_year);
                    header[2] = static_cast<unsigned char>(local.tm_mon + 1);
                    header[3] = static_cast<unsigned char>(local.tm_mday);
                    PutLe32(header + 4, static_cast<std::uint32_t>(m_recordCount));
                    m_file->WriteAt(0, header, 32);
                }
                const std::uint64_t end = static_cast<std::uint64_t>(m_headerLength) +
                                          static_cast<std::uint64_t>(m_recordCount) * static_cast<std::uint64_t>(m_recordLength);
                unsigned char probe;
                // Reading nothing here means the file stops right after its last record, so the
                // end mark is added; a byte already there is left alone.
                if (m_file->ReadAt(end, &probe, 1) == 0)
                    m_file->WriteAt(end, &kEndOfFile, 1);
            }
        }
        // An earlier failed write has to stop the commit, or an incomplete table would replace the
        // old file.
        if (m_file->HasFailed())
            throw CFileException(m_path, EIO, "Unable to write to the file: an earlier write failed");
        m_file->Close();
    } catch (...) {
        Reset();
        m_store.reset();
        m_replacement.Abandon();
        throw;
    }
    // The new file takes the old one's place after it has been closed without an error.
    Reset();
    m_replacement.Commit();
}

// ---------------------------------------------------------------- detaching

bool CDbfFile::DetachRecords()
{
    if (!m_file || m_file->IsReadOnly() || m_recordCount <= 0 || m_detached)
        return false;
    FlushRecord();
    if (!m_store)
        m_store = std::make_unique<CBlockArray>();
    m_store->Create(static_cast<std::size_t>(m_recordCount), static_cast<std::size_t>(m_recordLength));
    for (int i = 0; i < m_recordCount; ++i) {
        LoadRecord(i);
        std::memcpy(m_store->GetBlock(static_cast<std::size_t>(i)), m_record.data(), m_record.size());
    }
    m_recordCount = 0;
    m_cachedRecord = -1;
    m_recordDirty = false;
    m_headerDirty = true;
    m_detached = true;
    return true;
}

// Writes the detached records back in the new layout. AddField appends fields at the end, so the
// old bytes keep their places.
bool CDbfFile::ReloadRecords()
{
    if (!m_store || !m_file || m_file->IsReadOnly())
        return false;
    m_detached = false;
    FlushRecord();
    m_cachedRecord = -1;
    m_headerDirty = true;
    WriteHeader(); // the new layout, and the template of a new record
    const std::size_t blocks = m_store->GetCount();
    const std::size_t keep = std::min(m_store->GetBlockSize(), static_cast<std::size_t>(m_recordLength));
    std::vector<unsigned char> record(static_cast<std::size_t>(m_recordLength));
    for (std::size_t i = 0; i < blocks; ++i) {
        // The template goes first and the old record over it: when records grow from 21 to 36
        // bytes, the first 21 are the old ones and the last 15 hold the new fields' starting
        // values.
        std::memcpy(record.data(), m_template.data(), record.size());
        std::memcpy(record.data(), m_store->GetBlock(i), keep);
        WriteRecordAt(static_cast<int>(i), record.data());
    }
    m_recordCount = static_cast<int>(blocks);
    m_modified = true;
    m_store.reset();
    // The header again, with the record count.
    m_headerDirty = true;
    WriteHeader();
    return true;
}

// Allowed with records present, since neither widths nor offsets change. The new name reaches the
// disk at the next write or at Close.
bool CDbfFile::SetFieldName(int index, const std::string& name)
{
    if (!m_file || m_file->IsReadOnly() || index < 0 || index >= GetFieldCount())
        return false;
    unsigned char* d = m_descriptors.data() + 32 * index;
    // Clears all 11 bytes of the name; MakeFieldName gives at most 10, so a zero byte always ends
    // it.
    std::memset(d, 0, 11);
    std::string stored = MakeFieldName(name);
    std::memcpy(d, stored.data(), stored.size());
    m_headerDirty = true;
    return true;
}

// ---------------------------------------------------------------- point-set dump

bool DumpPointSet(const CPointSet& set, const std::string& path)
{
    CDbfFile dbf;
    dbf.SetMode(CDbfFile::MODE_DBF);
    if (!dbf.Create(path))
        return false;
    bool ok = true;
    for (const char* name : {"X", "Y", "I", "W", "T"})
        ok = dbf.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6) && ok;
    const int n = set.GetCount();
    for (int i = 0; i < n && ok; ++i) {
        const CDataPoint* p = set.GetPoint(i);
        ok = dbf.WriteDouble(i, 0, p->x) && dbf.WriteDouble(i, 1, p->y) && dbf.WriteDouble(i, 2, p->intensity) &&
             dbf.WriteDouble(i, 3, p->weight) && dbf.WriteDouble(i, 4, p->time);
    }
    if (!ok) {
        // Without this the destructor would close the table and put the partial one in place of an
        // old file.
        dbf.Abandon();
        return false;
    }
    try {
        dbf.Close();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Opens the table quietly, so a failure shows no warning; the reason goes to why when that is
// given. An empty path gives no names and no reason. System fields are left out.
std::vector<std::string> CDbfFile::ReadFieldNames(const std::string& path, std::string* why)
{
    std::vector<std::string> names;
    if (why)
        why->clear();
    if (path.empty())
        return names;
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(path, true)) {
        if (why)
            *why = table.GetErrorText().empty() ? path + ": the table cannot be opened." : table.GetErrorText();
        return names;
    }
    names = table.GetColumnNames();
    table.Close();
    return names;
}
