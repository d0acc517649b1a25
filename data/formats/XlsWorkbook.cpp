#include "data/formats/XlsWorkbook.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <iconv.h>

#include <freexl.h>

namespace {
[[noreturn]] void RefuseXls(const std::string& text)
{
    throw CWorkbookError(text);
}

uint16_t U16(std::string_view b, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(std::string_view b, std::size_t at)
{
    return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

double F64(std::string_view b, std::size_t at)
{
    uint64_t bits = static_cast<uint64_t>(U32(b, at)) | static_cast<uint64_t>(U32(b, at + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Characters of a BIFF string from `at` on: one byte each (taken as Latin-1),
// or UTF-16LE code units; as many as the record holds.
std::string DecodeChars(std::string_view b, std::size_t at, std::size_t end, std::size_t count, bool wide)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!wide) {
            if (at + i >= end)
                break;
            AppendUtf8(out, static_cast<unsigned char>(b[at + i]));
            continue;
        }
        const std::size_t p = at + 2 * i;
        if (p + 2 > end)
            break;
        uint32_t unit = U16(b, p);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && p + 4 <= end && U16(b, p + 2) >= 0xDC00
            && U16(b, p + 2) < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (U16(b, p + 2) - 0xDC00u);
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

// ---- The compound file (the container of BIFF 5 and 8 workbooks) ----

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

class CCompoundFile {
public:
    explicit CCompoundFile(const std::string& bytes) : m_bytes(bytes) { }

    // Reads the header, the sector table and the directory; false when they
    // cannot be read.
    bool Open()
    {
        const std::string& b = m_bytes;
        if (b.size() < 512)
            return false;
        const unsigned shift = U16(b, 0x1E);
        if ((shift != 9 && shift != 12) || U16(b, 0x20) != 6)
            return false;
        m_sectorSize = std::size_t(1) << shift;
        m_sectorCount = b.size() / m_sectorSize; // the header fills sector "-1"
        m_miniCutoff = U32(b, 0x38);
        const uint32_t fatCount = U32(b, 0x2C);
        if (fatCount > m_sectorCount)
            return false;
        // The sectors of the sector table: 109 in the header, the rest in a
        // chain of further sectors.
        std::vector<uint32_t> fatSectors;
        for (std::size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(b, 0x4C + 4 * i));
        uint32_t next = U32(b, 0x44);
        for (std::size_t hops = 0; fatSectors.size() < fatCount; ++hops) {
            if (hops > m_sectorCount || !HasSector(next))
                return false;
            const std::size_t at = Offset(next);
            const std::size_t perSector = m_sectorSize / 4 - 1;
            for (std::size_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(U32(b, at + 4 * i));
            next = U32(b, at + 4 * perSector);
        }
        for (uint32_t sector : fatSectors) {
            if (!HasSector(sector))
                return false;
            const std::size_t at = Offset(sector);
            for (std::size_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(U32(b, at + 4 * i));
        }
        if (!ReadChain(U32(b, 0x30), m_directory))
            return false;
        if (m_directory.size() < 128 || static_cast<unsigned char>(m_directory[0x42]) != 5)
            return false;
        // Every entry's name fits its 64 bytes of UTF-16 (FreeXL converts
        // names by the length written, whatever it says).
        for (std::size_t entry = 0; entry + 128 <= m_directory.size(); entry += 128) {
            const std::size_t nameLength = U16(m_directory, entry + 0x40);
            if (nameLength > 64 || nameLength % 2 != 0)
                return false;
        }
        // The mini stream (in the root entry) and its sector table.
        std::string miniFat;
        if (!ReadChain(U32(b, 0x3C), miniFat) || !ReadChain(U32(m_directory, 0x74), m_miniStream))
            return false;
        for (std::size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(U32(miniFat, i));
        return true;
    }

    // The stream of the name (compared without regard to letter case);
    // false when there is none or it cannot be read.
    bool ReadStream(const char* name, std::string& out) const
    {
        for (std::size_t entry = 0; entry + 128 <= m_directory.size(); entry += 128) {
            if (m_directory[entry + 0x42] != 2 || !NameIs(entry, name))
                continue;
            const uint32_t start = U32(m_directory, entry + 0x74);
            const uint64_t size = static_cast<uint64_t>(U32(m_directory, entry + 0x78))
                | (m_sectorSize == 512 ? 0 : static_cast<uint64_t>(U32(m_directory, entry + 0x7C)) << 32);
            if (size > m_bytes.size())
                return false;
            if (size < m_miniCutoff) {
                if (!ReadMiniChain(start, out))
                    return false;
            } else if (!ReadChain(start, out)) {
                return false;
            }
            if (out.size() < size)
                return false;
            out.resize(static_cast<std::size_t>(size));
            return true;
        }
        return false;
    }

    // The stream of the name when it lies in the file as it is: in the
    // sector chain, not the mini stream, on sectors that follow one another.
    bool ViewStream(const char* name, std::string_view& out) const
    {
        for (std::size_t entry = 0; entry + 128 <= m_directory.size(); entry += 128) {
            if (m_directory[entry + 0x42] != 2 || !NameIs(entry, name))
                continue;
            uint32_t sector = U32(m_directory, entry + 0x74);
            const uint64_t size = static_cast<uint64_t>(U32(m_directory, entry + 0x78))
                | (m_sectorSize == 512 ? 0 : static_cast<uint64_t>(U32(m_directory, entry + 0x7C)) << 32);
            if (size < m_miniCutoff || size > m_bytes.size() || !HasSector(sector))
                return false;
            const uint32_t first = sector;
            uint64_t covered = 0;
            for (std::size_t hops = 0; covered < size; ++hops) {
                if (hops > m_fat.size() || !HasSector(sector) || sector >= m_fat.size() || sector != first + hops)
                    return false;
                covered += m_sectorSize;
                sector = m_fat[sector];
            }
            if (sector != kEndOfChain)
                return false;
            out = std::string_view(m_bytes).substr(Offset(first), static_cast<std::size_t>(size));
            return true;
        }
        return false;
    }

    bool HasStream(const char* name) const
    {
        for (std::size_t entry = 0; entry + 128 <= m_directory.size(); entry += 128)
            if (m_directory[entry + 0x42] == 2 && NameIs(entry, name))
                return true;
        return false;
    }

private:
    bool HasSector(uint32_t sector) const
    {
        return sector < m_sectorCount && Offset(sector) + m_sectorSize <= m_bytes.size();
    }
    std::size_t Offset(uint32_t sector) const { return (static_cast<std::size_t>(sector) + 1) * m_sectorSize; }

    bool ReadChain(uint32_t sector, std::string& out) const
    {
        out.clear();
        for (std::size_t hops = 0; sector != kEndOfChain; ++hops) {
            if (hops > m_fat.size() || !HasSector(sector) || sector >= m_fat.size())
                return false;
            out.append(m_bytes, Offset(sector), m_sectorSize);
            sector = m_fat[sector];
        }
        return true;
    }

    bool ReadMiniChain(uint32_t sector, std::string& out) const
    {
        out.clear();
        for (std::size_t hops = 0; sector != kEndOfChain; ++hops) {
            const std::size_t at = static_cast<std::size_t>(sector) * 64;
            if (hops > m_miniFat.size() || sector >= m_miniFat.size() || at + 64 > m_miniStream.size())
                return false;
            out.append(m_miniStream, at, 64);
            sector = m_miniFat[sector];
        }
        return true;
    }

    bool NameIs(std::size_t entry, const char* name) const
    {
        const std::size_t length = U16(m_directory, entry + 0x40); // in bytes, with the closing zero
        const std::size_t n = std::strlen(name);
        if (length != 2 * (n + 1))
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            const uint16_t unit = U16(m_directory, entry + 2 * i);
            if (unit > 0x7F || std::tolower(unit) != std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        }
        return true;
    }

    const std::string& m_bytes;
    std::size_t m_sectorSize = 512;
    std::size_t m_sectorCount = 0;
    uint32_t m_miniCutoff = 4096;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::string m_directory;
    std::string m_miniStream;
};

// ---- Code pages (the texts of BIFF 2 to 5) ----

// The texts of BIFF 2 to 5 are bytes in the code page that the CODEPAGE
// record names (Windows-1252 when there is none, as Excel wrote them on
// Western systems). A single-byte code page is turned into a table of the
// 256 characters once; a double-byte one (the East Asian code pages) is
// converted text by text.
class CCodePage {
public:
    CCodePage() = default;
    CCodePage(const CCodePage&) = delete;
    CCodePage& operator=(const CCodePage&) = delete;
    ~CCodePage()
    {
        if (m_converter != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_converter);
    }

    // False when the code page is one that cannot be converted.
    bool Open(unsigned codePage)
    {
        std::string name;
        bool wide = false;
        switch (codePage) {
        case 367: // US-ASCII (bytes above 127 taken as Windows-1252)
        case 1200: // UTF-16, which 8-bit texts cannot be: taken as Windows-1252
        case 32769: // Windows-1252 under another number
        case 0: // no CODEPAGE record
            name = "CP1252";
            break;
        case 932:
        case 936:
        case 949:
        case 950:
            name = "CP" + std::to_string(codePage);
            wide = true;
            break;
        case 1361:
            name = "JOHAB";
            wide = true;
            break;
        case 65001:
            name = "UTF-8";
            wide = true;
            break;
        case 10000:
        case 32768:
            name = "MACINTOSH";
            break;
        default:
            name = "CP" + std::to_string(codePage);
            break;
        }
        m_converter = iconv_open("UTF-32LE", name.c_str());
        if (m_converter == reinterpret_cast<iconv_t>(-1))
            return false;
        m_wide = wide;
        if (!m_wide) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                const char in = static_cast<char>(byte);
                const std::vector<uint32_t> codes = Convert(&in, 1);
                m_table[byte] = codes.size() == 1 ? codes[0] : 0xFFFD;
            }
        }
        return true;
    }

    void Append(std::string& out, const char* bytes, std::size_t count) const
    {
        if (!m_wide) {
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char c = static_cast<unsigned char>(bytes[i]);
                if (c < 0x80)
                    out += static_cast<char>(c);
                else
                    AppendUtf8(out, m_table[c]);
            }
            return;
        }
        for (uint32_t code : Convert(bytes, count))
            AppendUtf8(out, code);
    }

private:
    // The characters of the bytes; a byte that does not begin a character
    // of the code page is U+FFFD.
    std::vector<uint32_t> Convert(const char* bytes, std::size_t count) const
    {
        std::vector<uint32_t> codes;
        iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = count;
        while (inLeft > 0) {
            uint32_t buffer[64];
            char* out = reinterpret_cast<char*>(buffer);
            std::size_t outLeft = sizeof buffer;
            const std::size_t done = iconv(m_converter, &in, &inLeft, &out, &outLeft);
            const std::size_t produced = (sizeof buffer - outLeft) / 4;
            for (std::size_t i = 0; i < produced; ++i) {
                uint32_t code;
                std::memcpy(&code, buffer + i, 4);
                codes.push_back(code);
            }
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // An invalid or cut-short sequence: one byte is skipped.
                codes.push_back(0xFFFD);
                ++in;
                --inLeft;
                iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return codes;
    }

    iconv_t m_converter = reinterpret_cast<iconv_t>(-1);
    bool m_wide = false;
    uint32_t m_table[256] = {};
};

// ---- BIFF records ----

const char* ErrorText(unsigned code)
{
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    case 0x2B:
        return "#GETTING_DATA";
    default:
        return "#ERROR!";
    }
}

double RkNumber(uint32_t rk)
{
    double value;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100.0 : value;
}

struct CRecord {
    unsigned type = 0;
    std::size_t data = 0; // offset of the record's data
    std::size_t length = 0;
};

// The records of a stream from a position on.
class CRecordReader {
public:
    CRecordReader(std::string_view stream, std::size_t at) : m_stream(stream), m_at(at) { }
    bool Next(CRecord& record)
    {
        if (m_at + 4 > m_stream.size())
            return false;
        record.type = U16(m_stream, m_at);
        record.length = U16(m_stream, m_at + 2);
        record.data = m_at + 4;
        if (record.data + record.length > m_stream.size())
            return false;
        m_at = record.data + record.length;
        return true;
    }

private:
    std::string_view m_stream;
    std::size_t m_at;
};

bool IsBof(unsigned type)
{
    return type == 0x0009 || type == 0x0209 || type == 0x0409 || type == 0x0809;
}

// Cell records that carry no value (a format only): BLANK and MULBLANK.
bool IsValueless(unsigned type, int version)
{
    return type == (version == 2 ? 0x0001u : 0x0201u) || (version > 2 && type == 0x00BE);
}

// The texts of one sheet's cells, and the workbook's texts they share.
class CSheetTexts {
public:
    CSheetTexts(std::string_view s, int version, const CCodePage& codePage, std::vector<std::string>& texts)
        : m_s(s), m_version(version), m_codePage(codePage), m_texts(texts), m_shared(texts.size())
    {
    }

    // A text of `count` characters from `at` on, as the format writes it:
    // BIFF 8 a flags byte and then one byte (Latin-1) or two (UTF-16) per
    // character; the older formats bytes of the code page.
    int Add(std::size_t at, std::size_t end, std::size_t count)
    {
        std::string text;
        if (m_version == 8) {
            if (at < end)
                text = DecodeChars(m_s, at + 1, end, count, (m_s[at] & 1) != 0);
        } else {
            m_codePage.Append(text, m_s.data() + at, std::min(count, end > at ? end - at : 0));
        }
        m_texts.push_back(std::move(text));
        return static_cast<int>(m_texts.size() - 1);
    }

    // A text of the shared string table (BIFF 8), -1 when it holds none of
    // the index.
    int Shared(uint32_t index) const { return index < m_shared ? static_cast<int>(index) : -1; }

    // "TRUE", "FALSE", an error's name: one text for every cell that shows it.
    int Constant(const char* text)
    {
        for (const auto& known : m_constants)
            if (std::strcmp(known.first, text) == 0)
                return known.second;
        m_texts.emplace_back(text);
        m_constants.emplace_back(text, static_cast<int>(m_texts.size() - 1));
        return m_constants.back().second;
    }

private:
    std::string_view m_s;
    const int m_version;
    const CCodePage& m_codePage;
    std::vector<std::string>& m_texts;
    const std::size_t m_shared;
    std::vector<std::pair<const char*, int>> m_constants;
};

// The cells of one sheet's substream (its BOF record at `at`): every value
// as the file stores it, texts included. Cells beyond the 256 columns an
// .xls sheet holds (value-less ones, which may lie outside the sheet's
// dimensions) are left out.
void ScanSheet(std::string_view s, std::size_t at, int version, const CCodePage& codePage,
    std::vector<CWorkbookCell>& cells, std::vector<std::string>& texts)
{
    CRecordReader records(s, at);
    CRecord r;
    if (!records.Next(r) || !IsBof(r.type))
        return;
    // BIFF 2 cells carry three bytes of attributes where the later ones
    // carry a format index of two.
    const std::size_t value = version == 2 ? 7 : 6;
    const unsigned formula = version == 2 ? 0x0006 : version == 3 ? 0x0206 : version == 4 ? 0x0406 : 0x0006;
    const unsigned label = version == 2 ? 0x0004 : 0x0204;
    // The cells are counted first, so that their array is made once.
    {
        std::size_t count = 0;
        CRecordReader counter(s, r.data + r.length);
        CRecord c;
        for (int depth = 1; depth > 0 && counter.Next(c);) {
            if (IsBof(c.type))
                ++depth;
            else if (c.type == 0x000A)
                --depth;
            else if (depth == 1 && (c.type == 0x00BD || c.type == 0x00BE))
                count += c.length / (c.type == 0x00BD ? 6 : 2);
            else if (depth == 1 && c.length >= 6)
                ++count;
        }
        // An .xls sheet holds 65,536 x 256 cells; more records are repeats.
        cells.reserve(std::min<std::size_t>(count, std::size_t(65536) * 256));
    }
    CSheetTexts sheetTexts(s, version, codePage, texts);
    bool pendingString = false; // a formula whose text result follows in a STRING record
    CWorkbookCell pending;
    auto add = [&](std::size_t d, CWorkbookCell::Kind kind, double number, int text = -1) {
        CWorkbookCell cell;
        cell.row = U16(s, d);
        cell.column = U16(s, d + 2);
        cell.kind = kind;
        cell.number = number;
        cell.text = text;
        if (cell.column < 256)
            cells.push_back(cell);
    };
    auto addFlag = [&](std::size_t d, std::size_t v) {
        // BOOLERR: the value, then whether it is an error.
        if (s[v + 1])
            add(d, CWorkbookCell::Error, 0.0, sheetTexts.Constant(ErrorText(static_cast<unsigned char>(s[v]))));
        else
            add(d, CWorkbookCell::Boolean, 0.0, sheetTexts.Constant(s[v] ? "TRUE" : "FALSE"));
    };
    int depth = 1;
    while (records.Next(r)) {
        const std::size_t d = r.data, n = r.length;
        if (IsBof(r.type)) {
            ++depth;
            continue;
        }
        if (r.type == 0x000A) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        if (pendingString && (r.type == 0x0207 || (version == 2 && r.type == 0x0007))) {
            pendingString = false;
            if (version == 2 && n >= 1)
                pending.text = sheetTexts.Add(d + 1, d + n, static_cast<unsigned char>(s[d]));
            else if (version == 8 && n >= 3)
                pending.text = sheetTexts.Add(d + 2, d + n, U16(s, d));
            else if (version != 8 && n >= 2)
                pending.text = sheetTexts.Add(d + 2, d + n, U16(s, d));
            else
                pending.text = sheetTexts.Constant("");
            if (pending.column < 256)
                cells.push_back(pending);
            continue;
        }
        if (r.type == 0x00FD && n >= 10) {
            add(d, CWorkbookCell::Text, 0.0, sheetTexts.Shared(U32(s, d + 6)));
            continue;
        }
        if ((r.type == label || (version > 2 && r.type == 0x00D6)) && n >= 8) {
            // LABEL, RSTRING: the text in the cell's record.
            if (version == 2)
                add(d, CWorkbookCell::Text, 0.0, sheetTexts.Add(d + 8, d + n, static_cast<unsigned char>(s[d + 7])));
            else
                add(d, CWorkbookCell::Text, 0.0, sheetTexts.Add(d + 8, d + n, U16(s, d + 6)));
            continue;
        }
        if (version == 2) {
            if (r.type == 0x0001 && n >= 7)
                add(d, CWorkbookCell::Empty, 0.0);
            else if (r.type == 0x0002 && n >= 9)
                add(d, CWorkbookCell::Number, U16(s, d + 7));
            else if (r.type == 0x0003 && n >= 15)
                add(d, CWorkbookCell::Number, F64(s, d + 7));
            else if (r.type == 0x0005 && n >= 9)
                addFlag(d, d + 7);
        } else {
            if (r.type == 0x0201 && n >= 6) {
                add(d, CWorkbookCell::Empty, 0.0);
            } else if (r.type == 0x0203 && n >= 14) {
                add(d, CWorkbookCell::Number, F64(s, d + 6));
            } else if (r.type == 0x027E && n >= 10) {
                add(d, CWorkbookCell::Number, RkNumber(U32(s, d + 6)));
            } else if (r.type == 0x0205 && n >= 8) {
                addFlag(d, d + 6);
            } else if ((r.type == 0x00BD || r.type == 0x00BE) && n >= 6) {
                // MULRK: row, first column, (format, RK value) per cell, last
                // column; MULBLANK: the same with formats only.
                const std::size_t step = r.type == 0x00BD ? 6 : 2;
                const unsigned row = U16(s, d), first = U16(s, d + 2);
                const std::size_t count = (n - 6) / step;
                for (std::size_t i = 0; i < count && first + i < 256; ++i) {
                    CWorkbookCell cell;
                    cell.row = static_cast<int>(row);
                    cell.column = static_cast<int>(first + i);
                    if (r.type == 0x00BD) {
                        cell.kind = CWorkbookCell::Number;
                        cell.number = RkNumber(U32(s, d + 4 + step * i + 2));
                    }
                    cells.push_back(cell);
                }
            }
        }
        if (r.type == formula && n >= value + 8) {
            // The formula's last result: a number, or after 0xFFFF a kind
            // byte (0 a text in the next STRING record, 1 a boolean, 2 an
            // error, 3 an empty text).
            const std::size_t v = d + value;
            if (U16(s, v + 6) != 0xFFFF) {
                add(d, CWorkbookCell::Number, F64(s, v));
            } else if (s[v] == 0) {
                pendingString = true;
                pending = CWorkbookCell();
                pending.row = U16(s, d);
                pending.column = U16(s, d + 2);
                pending.kind = CWorkbookCell::Text;
            } else if (s[v] == 1) {
                add(d, CWorkbookCell::Boolean, 0.0, sheetTexts.Constant(s[v + 2] ? "TRUE" : "FALSE"));
            } else if (s[v] == 2) {
                add(d, CWorkbookCell::Error, 0.0, sheetTexts.Constant(ErrorText(static_cast<unsigned char>(s[v + 2]))));
            } else if (s[v] == 3) {
                add(d, CWorkbookCell::Text, 0.0, sheetTexts.Constant(""));
            }
        }
    }
}

// The texts of the shared string table (SST and its CONTINUE records, BIFF 8)
// lie within the records: each string's length, flags, characters (which may
// go on in the next record, behind a new flags byte), formatting runs and
// phonetic block. Empty when they do, else what is wrong. With `out` the
// strings are read into it too.
std::string ReadSharedStrings(std::string_view s, const std::vector<CRecord>& pieces, std::vector<std::string>* out)
{
    const std::string damaged = "its table of texts is damaged";
    if (pieces.empty() || pieces[0].length < 8)
        return damaged;
    const uint32_t count = U32(s, pieces[0].data + 4);
    if (out) {
        out->clear();
        // Every string takes three bytes at least.
        out->reserve(std::min<std::size_t>(count, s.size() / 3 + 1));
    }
    std::size_t piece = 0, at = 8;
    auto left = [&]() { return pieces[piece].length - at; };
    // Moves on to the next record when this one is used up.
    auto nextPiece = [&]() {
        if (++piece >= pieces.size())
            return false;
        at = 0;
        return true;
    };
    // Skips bytes that may run on into further records.
    auto skip = [&](std::size_t n) {
        while (n > 0) {
            if (left() == 0 && !nextPiece())
                return false;
            const std::size_t take = std::min(n, left());
            at += take;
            n -= take;
        }
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (left() == 0 && !nextPiece())
            return damaged;
        if (left() < 3)
            return damaged;
        std::size_t chars = U16(s, pieces[piece].data + at);
        const unsigned flags = static_cast<unsigned char>(s[pieces[piece].data + at + 2]);
        at += 3;
        std::size_t runs = 0, extra = 0;
        if (flags & 0x08) {
            if (left() < 2)
                return damaged;
            runs = U16(s, pieces[piece].data + at);
            at += 2;
        }
        if (flags & 0x04) {
            if (left() < 4)
                return damaged;
            extra = U32(s, pieces[piece].data + at);
            at += 4;
        }
        bool wide = flags & 0x01;
        std::string text;
        while (chars > 0) {
            if (left() == 0) {
                if (!nextPiece() || left() < 1)
                    return damaged;
                wide = s[pieces[piece].data] & 0x01;
                at = 1;
            }
            const std::size_t take = std::min(chars, left() / (wide ? 2 : 1));
            if (take == 0)
                return damaged;
            if (out) {
                const std::size_t from = pieces[piece].data + at;
                text += DecodeChars(s, from, from + take * (wide ? 2 : 1), take, wide);
            }
            at += take * (wide ? 2 : 1);
            chars -= take;
        }
        if (!skip(4 * runs) || !skip(extra))
            return damaged;
        if (out)
            out->push_back(std::move(text));
    }
    return std::string();
}

// Whether the records hold what their lengths say, and each sheet's cells
// what its dimensions say. Empty when they do, else what is wrong. With
// `library` (a sheet that FreeXL reads: FreeXL trusts those lengths and
// writes each cell into a table that the dimensions size) a value-less
// cell outside the dimensions is refused too; otherwise it is no damage.
// The shared string table of BIFF 8 is read into `sharedTexts`.
std::string CheckRecords(std::string_view s, int version, bool library, std::vector<std::string>& sharedTexts)
{
    const std::size_t maxLength = version == 8 ? 8224 : 2080;
    const std::size_t wideUnit = 2;
    CRecordReader records(s, 0);
    CRecord r;
    std::size_t at = 0;
    std::vector<CRecord> sst;
    bool inSst = false;
    uint32_t sharedCount = 0;
    bool dimensioned = false; // the current sheet's DIMENSIONS has come
    std::size_t rows = 0, columns = 0;
    struct Dimensions {
        bool dimensioned;
        std::size_t rows, columns;
    };
    std::vector<Dimensions> outer;
    // Where the substreams begin, and where the sheets' records say they do.
    std::vector<std::size_t> bofs, sheetPositions;
    auto text = [&](std::size_t headerEnd, std::size_t count, bool wide) {
        return headerEnd + count * (wide ? wideUnit : 1) <= r.length;
    };
    while (at + 4 <= s.size()) {
        if (!records.Next(r))
            return "it is truncated (a record runs past its end)";
        at = r.data + r.length;
        if (r.length > maxLength)
            return "a record is longer than the format allows";
        if (inSst && r.type == 0x003C) {
            sst.push_back(r);
            continue;
        }
        if (inSst) {
            inSst = false;
            const std::string problem = ReadSharedStrings(s, sst, &sharedTexts);
            if (!problem.empty())
                return problem;
        }
        const std::size_t n = r.length, d = r.data;
        bool ok = true;
        switch (r.type) {
        case 0x00FC: // SST
            if (version == 8) {
                if (inSst || !sst.empty() || n < 8)
                    return "its table of texts is damaged";
                sst.assign(1, r);
                sharedCount = U32(s, d + 4);
                inSst = true;
            }
            break;
        case 0x0004: // LABEL (BIFF 2)
            if (version == 2)
                ok = n >= 8 && text(8, static_cast<unsigned char>(s[d + 7]), false);
            break;
        case 0x0204: // LABEL
        case 0x00D6: // RSTRING
            if (version == 8)
                ok = n >= 9 && text(9, U16(s, d + 6), s[d + 8] & 1);
            else if (version > 2)
                ok = n >= 8 && text(8, U16(s, d + 6), false);
            break;
        case 0x0085: // BOUNDSHEET
            if (n >= 4)
                sheetPositions.push_back(U32(s, d));
            if (version == 8)
                ok = n >= 8 && text(8, static_cast<unsigned char>(s[d + 6]), s[d + 7] & 1);
            else
                ok = n >= 7 && text(7, static_cast<unsigned char>(s[d + 6]), false);
            break;
        case 0x041E: // FORMAT (BIFF 4 to 8)
            if (version == 8)
                ok = n >= 5 && text(5, U16(s, d + 2), s[d + 4] & 1);
            else
                ok = n >= 3 && text(3, static_cast<unsigned char>(s[d + 2]), false);
            break;
        case 0x001E: // FORMAT (BIFF 2 and 3)
            if (version <= 3)
                ok = n >= 1 && text(1, static_cast<unsigned char>(s[d]), false);
            break;
        case 0x0000: // DIMENSIONS (BIFF 2)
        case 0x0200: // DIMENSIONS
            if ((r.type == 0x0200) != (version > 2))
                break;
            // One per sheet; FreeXL sizes the sheet's cells by it.
            if (dimensioned || n < (version == 8 ? 12u : 8u))
                return "a sheet's dimensions are damaged";
            dimensioned = true;
            rows = version == 8 ? U32(s, d + 4) : U16(s, d + 2);
            columns = U16(s, d + (version == 8 ? 10 : 6));
            if (rows > 65536 || columns > 256)
                return "a sheet claims more rows or columns than an .xls sheet can hold";
            break;
        default:
            break;
        }
        if (!ok)
            return "a record's texts or sizes run past its end";
        // A substream (a sheet, or a chart inside one) has dimensions of its
        // own; its EOF returns to those of the one around it.
        if (IsBof(r.type)) {
            bofs.push_back(r.data - 4);
            outer.push_back({dimensioned, rows, columns});
            dimensioned = false;
            rows = columns = 0;
            continue;
        }
        if (r.type == 0x000A && !outer.empty()) {
            dimensioned = outer.back().dimensioned;
            rows = outer.back().rows;
            columns = outer.back().columns;
            outer.pop_back();
            continue;
        }
        // Cell records: long enough, and inside the sheet's dimensions.
        std::size_t minimum = 0;
        if (version == 2) {
            static const std::size_t kLengths[] = {0, 7, 9, 15, 8, 9, 17};
            if (r.type >= 0x0001 && r.type <= 0x0006)
                minimum = kLengths[r.type];
        } else {
            switch (r.type) {
            case 0x0201:
                minimum = 6;
                break;
            case 0x0203:
                minimum = 14;
                break;
            case 0x0204:
            case 0x00D6:
                minimum = 8;
                break;
            case 0x0205:
                minimum = 8;
                break;
            case 0x027E:
                minimum = 10;
                break;
            case 0x00FD:
                minimum = 10;
                break;
            case 0x00BD:
                minimum = 12;
                break;
            case 0x00BE:
                minimum = 8;
                break;
            case 0x0006:
            case 0x0206:
            case 0x0406:
                minimum = version >= 5 ? 20 : 16;
                break;
            default:
                break;
            }
        }
        if (minimum == 0)
            continue;
        if (n < minimum)
            return "a cell's record is too short";
        std::size_t last = U16(s, d + 2);
        if (r.type == 0x00BD || r.type == 0x00BE) {
            const std::size_t step = r.type == 0x00BD ? 6 : 2;
            if ((n - 6) % step != 0 || U16(s, d + n - 2) != last + (n - 6) / step - 1)
                return "a row of cells is damaged";
            last = U16(s, d + n - 2);
        }
        // A cell that only carries a format says nothing of the sheet's
        // values: where it lies is no damage.
        if (!library && IsValueless(r.type, version))
            continue;
        if (!dimensioned)
            return "a cell comes before its sheet's dimensions";
        if (U16(s, d) >= rows || last >= columns)
            return "a cell lies outside its sheet's dimensions";
        if (r.type == 0x00FD && U32(s, d + 6) >= sharedCount)
            return "a cell names a text that the table of texts does not hold";
    }
    if (inSst) {
        const std::string problem = ReadSharedStrings(s, sst, &sharedTexts);
        if (!problem.empty())
            return problem;
    }
    // Each sheet is read from the position its BOUNDSHEET gives: it must be
    // the start of a substream.
    for (std::size_t position : sheetPositions)
        if (std::find(bofs.begin(), bofs.end(), position) == bofs.end())
            return "a sheet's position in the workbook is damaged";
    return std::string();
}

// The code page the workbook's texts are in (BIFF 2 to 5): its first
// CODEPAGE record's, 0 when it has none.
unsigned FindCodePage(std::string_view s)
{
    CRecordReader records(s, 0);
    CRecord r;
    while (records.Next(r))
        if (r.type == 0x0042 && r.length >= 2)
            return U16(s, r.data);
    return 0;
}
} // namespace

CBiffScan ScanBiff(const std::string& bytes, int sheet)
{
    CBiffScan scan;
    std::string compoundStream;
    std::string_view s = bytes;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        CCompoundFile file(bytes);
        if (!file.Open()) {
            scan.damage = "its compound-file structure is damaged, or the file is truncated";
            return scan;
        }
        if (file.HasStream("EncryptedPackage")) {
            scan.encrypted = true;
            return scan;
        }
        // The stream is read in place when its sectors follow one another.
        auto take = [&](const char* name) {
            if (file.ViewStream(name, s))
                return true;
            if (!file.ReadStream(name, compoundStream))
                return false;
            s = compoundStream;
            return true;
        };
        if (!take("Workbook") && !take("Book")) {
            scan.damage = "the compound file holds no readable workbook stream (is it another kind of document?)";
            return scan;
        }
    }
    CRecord r;
    if (!CRecordReader(s, 0).Next(r) || !IsBof(r.type) || r.length < 4) {
        scan.damage = "it does not begin with a workbook's first record";
        return scan;
    }
    const int version = r.type == 0x0009 ? 2
        : r.type == 0x0209               ? 3
        : r.type == 0x0409               ? 4
        : U16(s, r.data) == 0x0600       ? 8
                                         : 5;
    // A BIFF 4 workbook of several sheets is left to FreeXL.
    const bool library = version == 4 && r.length >= 4 && U16(s, r.data + 2) == 0x0100;
    // A password's FILEPASS record comes among the first records; what
    // follows it is encrypted.
    for (CRecordReader globals(s, 0); globals.Next(r) && r.type != 0x000A;) {
        if (r.type == 0x002F) {
            scan.encrypted = true;
            return scan;
        }
    }
    std::vector<std::string> sharedTexts;
    scan.damage = CheckRecords(s, version, library, sharedTexts);
    if (!scan.damage.empty() || library)
        return scan;
    CCodePage codePage;
    if (version < 8 && !codePage.Open(FindCodePage(s))) {
        scan.damage = "its texts are in a character set that cannot be converted";
        return scan;
    }
    scan.texts = std::move(sharedTexts);
    if (version < 5) {
        // BIFF 2 to 4: one worksheet per file.
        scan.version = version;
        scan.sheetNames.assign(1, "Worksheet");
        scan.scannedSheet = std::max(sheet, 0);
        if (scan.scannedSheet == 0)
            ScanSheet(s, 0, version, codePage, scan.cells, scan.texts);
        return scan;
    }
    // The globals: the sheets (worksheets only: charts, macro sheets and
    // modules hold no table) and the one recorded as active, counted among
    // all sheets.
    std::vector<uint32_t> offsets;
    std::vector<int> tabs; // each worksheet's position among all sheets
    int activeTab = -1, tab = 0;
    CRecordReader records(s, 0);
    records.Next(r);
    while (records.Next(r) && r.type != 0x000A) {
        if (r.type == 0x003D && r.length >= 12 && activeTab < 0)
            activeTab = U16(s, r.data + 10);
        if (r.type != 0x0085 || r.length < 7)
            continue;
        const int thisTab = tab++;
        if (s[r.data + 5] != 0)
            continue; // not a worksheet
        tabs.push_back(thisTab);
        offsets.push_back(U32(s, r.data));
        const std::size_t count = static_cast<unsigned char>(s[r.data + 6]);
        std::string name;
        if (version == 8)
            name = DecodeChars(s, r.data + 8, r.data + r.length, count, (s[r.data + 7] & 1) != 0);
        else
            codePage.Append(name, s.data() + r.data + 7, std::min(count, r.length - 7));
        scan.sheetNames.push_back(std::move(name));
    }
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == activeTab)
            scan.activeSheet = static_cast<int>(i);
    scan.version = version;
    scan.scannedSheet = sheet < 0 ? std::max(scan.activeSheet, 0) : sheet;
    if (scan.scannedSheet < static_cast<int>(offsets.size()))
        ScanSheet(s, offsets[static_cast<std::size_t>(scan.scannedSheet)], version, codePage, scan.cells, scan.texts);
    return scan;
}

namespace {
std::string FreeXlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "there is not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        return "its compound-file header is damaged";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return "it is truncated, or its records are damaged";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        return "its sector chains are damaged";
    case FREEXL_BIFF_INVALID_BOF:
        return "its workbook records are damaged";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
        return "its table of texts is damaged";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return "the compound file holds no workbook (another kind of document?)";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
    case FREEXL_BIFF_UNSELECTED_SHEET:
        return "a sheet cannot be found";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return "its texts are in a character set that cannot be converted";
    case FREEXL_ILLEGAL_CELL_ROW_COL:
        return "a cell lies outside its sheet";
    case FREEXL_ILLEGAL_RK_VALUE:
        return "a number is damaged";
    case FREEXL_CRAFTED_FILE:
        return "its records contradict one another (a damaged file)";
    default:
        return "FreeXL error " + std::to_string(code);
    }
}

class CFreeXl {
public:
    ~CFreeXl()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void* m_handle = nullptr;
};

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
long DaysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// FreeXL's text of a date ("YYYY-MM-DD"), a date and time ("YYYY-MM-DD
// HH:MM:SS") or a time ("HH:MM:SS") back to the workbook's serial number
// (days from the workbook's epoch, with the 1900 system's 29 February 1900).
// Used only for cells that the workbook's records did not give.
bool SerialOfDateText(const char* text, bool epoch1904, double& serial)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    double days = 0.0;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) >= 3) {
        if (mo < 1 || mo > 12 || d < 1 || d > 31)
            return false;
        if (epoch1904)
            days = static_cast<double>(
                DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - DaysFromCivil(1904, 1, 1));
        else if (y == 1900 && mo == 2 && d == 29)
            days = 60;
        else if (y < 1900 || (y == 1900 && mo < 3))
            days = static_cast<double>(
                DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - DaysFromCivil(1899, 12, 31));
        else
            days = static_cast<double>(
                DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - DaysFromCivil(1899, 12, 30));
    } else if (std::sscanf(text, "%2d:%2d:%2d", &h, &mi, &s) != 3) {
        return false;
    }
    serial = days + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    return true;
}
} // namespace

std::unique_ptr<CXlsWorkbook> CXlsWorkbook::Load(const std::string& fileName, const std::string& bytes, int sheet)
{
    std::unique_ptr<CXlsWorkbook> book(new CXlsWorkbook());
    book->Read(fileName, bytes, sheet);
    book->m_key = CWorkbookCache::KeyOfRead(fileName, bytes.size(), sheet);
    return book;
}

std::unique_ptr<CXlsWorkbook> CXlsWorkbook::LoadKept(const std::string& fileName, int sheet)
{
    CWorkbookCache::CKey key;
    CWorkbookCache::CSheet kept;
    if (!CWorkbookCache::Take(fileName, sheet, key, kept))
        return nullptr;
    std::unique_ptr<CXlsWorkbook> book(new CXlsWorkbook());
    book->m_sheetNames = std::move(kept.sheetNames);
    book->m_sheetIndex = kept.sheetIndex;
    book->m_cells = std::move(kept.cells);
    book->m_texts = std::move(kept.texts);
    book->FinishCells();
    book->m_key = std::move(key);
    return book;
}

CXlsWorkbook::~CXlsWorkbook()
{
    if (!m_key)
        return;
    CWorkbookCache::CSheet sheet;
    sheet.sheetNames = std::move(m_sheetNames);
    sheet.sheetIndex = m_sheetIndex;
    sheet.cells = std::move(m_cells);
    sheet.texts = std::move(m_texts);
    CWorkbookCache::Give(std::move(*m_key), std::move(sheet));
}

void CXlsWorkbook::Read(const std::string& fileName, const std::string& bytes, int sheet)
{
    CBiffScan scan = ScanBiff(bytes, sheet);
    if (scan.encrypted)
        RefuseXls("'" + fileName
            + "' is protected by a password (its contents are encrypted) and cannot be read. Save it without a "
              "password.");
    if (!scan.damage.empty())
        RefuseXls("'" + fileName + "' is not a readable .xls workbook: " + scan.damage + ".");
    if (scan.version == 0) {
        ReadThroughFreeXl(fileName, sheet);
        return;
    }
    if (scan.sheetNames.empty())
        RefuseXls("'" + fileName + "' has no sheets.");
    if (scan.scannedSheet >= static_cast<int>(scan.sheetNames.size()))
        RefuseXls("'" + fileName + "' has no sheet " + std::to_string(scan.scannedSheet + 1) + ".");
    m_sheetNames = std::move(scan.sheetNames);
    m_sheetIndex = scan.scannedSheet;
    m_cells = std::move(scan.cells);
    m_texts = std::move(scan.texts);
    FinishCells();
}

void CXlsWorkbook::ReadThroughFreeXl(const std::string& fileName, int sheet)
{
    CFreeXl xl;
    int status = freexl_open(fileName.c_str(), &xl.m_handle);
    if (status != FREEXL_OK)
        RefuseXls("'" + fileName + "' is not a readable .xls workbook: " + FreeXlReason(status) + ".");
    unsigned int info = 0;
    if (freexl_get_info(xl.m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        RefuseXls("'" + fileName
            + "' is protected by a password (its contents are encrypted) and cannot be read. Save it without a "
              "password.");
    unsigned int sheetCount = 0;
    if (freexl_get_info(xl.m_handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0)
        RefuseXls("'" + fileName + "' has no sheets.");
    if (sheetCount > 65535)
        RefuseXls("'" + fileName + "' is not a readable .xls workbook: it names more sheets than a workbook can hold.");
    for (unsigned i = 0; i < sheetCount; ++i) {
        const char* name = nullptr;
        status = freexl_get_worksheet_name(xl.m_handle, static_cast<unsigned short>(i), &name);
        if (status != FREEXL_OK)
            RefuseXls("'" + fileName + "' is not a readable .xls workbook: " + FreeXlReason(status) + ".");
        m_sheetNames.emplace_back(name ? name : "");
    }
    // A BIFF 4 workbook records no active sheet: the first is taken.
    if (sheet == kActiveSheet)
        sheet = 0;
    if (sheet < 0 || sheet >= static_cast<int>(m_sheetNames.size()))
        RefuseXls("'" + fileName + "' has no sheet " + std::to_string(sheet + 1) + ".");
    m_sheetIndex = sheet;

    status = freexl_select_active_worksheet(xl.m_handle, static_cast<unsigned short>(sheet));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (status == FREEXL_OK)
        status = freexl_worksheet_dimensions(xl.m_handle, &rows, &columns);
    if (status != FREEXL_OK)
        RefuseXls("'" + fileName + "' is not a readable .xls workbook: " + FreeXlReason(status) + ".");
    if (rows > 65536 || columns > 256)
        RefuseXls("'" + fileName + "' is not a readable .xls workbook: the sheet '" + GetSheetName()
            + "' claims more rows or columns than an .xls sheet can hold.");
    unsigned int dateMode = 0;
    freexl_get_info(xl.m_handle, FREEXL_BIFF_DATEMODE, &dateMode);
    const bool epoch1904 = dateMode == FREEXL_BIFF_DATEMODE_1904;

    // Every cell of the sheet's dimensions, as FreeXL reads it.
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            CWorkbookCell cell;
            cell.row = static_cast<int>(r);
            cell.column = c;
            status = freexl_get_cell_value(xl.m_handle, r, c, &value);
            if (status != FREEXL_OK) {
                cell.kind = CWorkbookCell::Invalid;
                AddTextCell(cell, "the cell cannot be read (" + FreeXlReason(status) + ")");
                continue;
            }
            switch (value.type) {
            case FREEXL_CELL_INT:
                cell.kind = CWorkbookCell::Number;
                cell.number = value.value.int_value;
                m_cells.push_back(cell);
                break;
            case FREEXL_CELL_DOUBLE:
                cell.kind = CWorkbookCell::Number;
                cell.number = value.value.double_value;
                m_cells.push_back(cell);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.kind = CWorkbookCell::Text;
                AddTextCell(cell, value.value.text_value ? value.value.text_value : "");
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                const char* text = value.value.text_value ? value.value.text_value : "";
                if (SerialOfDateText(text, epoch1904, cell.number)) {
                    cell.kind = CWorkbookCell::Number;
                    m_cells.push_back(cell);
                } else {
                    cell.kind = CWorkbookCell::Other;
                    AddTextCell(cell, text);
                }
                break;
            }
            default:
                break; // no value
            }
        }
    }
    FinishCells();
}
