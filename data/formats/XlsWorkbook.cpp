#include "data/formats/XlsWorkbook.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <iconv.h>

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
        // Every entry's name fits its 64 bytes of UTF-16.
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

// A character that the system's converter gives otherwise than the code
// page's own table: the bytes and the character they stand for.
struct CCodePageFix {
    const char* bytes;
    uint32_t code;
};

// Every code page a CODEPAGE record may name that is read: its number, the
// converter's name, whether a character may take two bytes, and the
// characters the converter gives otherwise than the code page's table.
struct CNamedCodePage {
    unsigned number;
    const char* converter;
    bool wide;
    std::vector<CCodePageFix> fixes;
};

const std::vector<CNamedCodePage>& NamedCodePages()
{
    // Mac Roman: the increment sign and the Apple logo (the converter's
    // Greek capital delta and a private character of its own).
    static const std::vector<CCodePageFix> macRoman = {{"\xC6", 0x2206}, {"\xF0", 0xF8FF}};
    static const std::vector<CNamedCodePage> pages = {
        // No CODEPAGE record; US-ASCII, whose bytes above 127 are taken as
        // Windows-1252; UTF-16, which 8-bit texts cannot be; Windows-1252
        // under another number.
        {0, "CP1252", false, {}},
        {367, "CP1252", false, {}},
        {1200, "CP1252", false, {}},
        {32769, "CP1252", false, {}},
        // The DOS code pages.
        {437, "CP437", false, {}},
        {737, "CP737", false, {}},
        {775, "CP775", false, {}},
        {850, "CP850", false, {}},
        {852, "CP852", false, {}},
        {855, "CP855", false, {}},
        {857, "CP857", false, {}},
        {858, "CP858", false, {}},
        {860, "CP860", false, {}},
        {861, "CP861", false, {}},
        {862, "CP862", false, {}},
        {863, "CP863", false, {}},
        {864, "CP864", false, {{"%", 0x066A}}}, // the Arabic percent sign
        {865, "CP865", false, {}},
        {866, "CP866", false, {}},
        {869, "CP869", false, {}},
        {874, "CP874", false, {}},
        // The Windows code pages. The converters of 1255 and 1258 hold a
        // letter back until they know whether a combining mark follows.
        {1250, "CP1250", false, {}},
        {1251, "CP1251", false, {}},
        {1252, "CP1252", false, {}},
        {1253, "CP1253", false, {}},
        {1254, "CP1254", false, {}},
        {1255, "CP1255", false, {}},
        {1256, "CP1256", false, {}},
        {1257, "CP1257", false, {}},
        {1258, "CP1258", false, {}},
        // The Macintosh code pages (32768 is Mac Roman under another number).
        {10000, "MACINTOSH", false, macRoman},
        {32768, "MACINTOSH", false, macRoman},
        // Mac Cyrillic: the Ukrainian capital ghe with upturn and the euro
        // sign (the converter's cent and currency signs).
        {10007, "CP10007", false, {{"\xA2", 0x0490}, {"\xFF", 0x20AC}}},
        {10029, "MAC-CENTRALEUROPE", false, {}},
        // The East Asian code pages. Shift-JIS as Windows has it: five single
        // bytes the converter does not take.
        {932, "CP932", true,
            {{"\x80", 0x0080}, {"\xA0", 0xF8F0}, {"\xFD", 0xF8F1}, {"\xFE", 0xF8F2}, {"\xFF", 0xF8F3}}},
        {936, "CP936", true, {}},
        {949, "CP949", true, {}},
        {950, "CP950", true, {}},
        // Johab: the fill character and the consonants standing alone, which
        // the converter does not take.
        {1361, "JOHAB", true,
            {{"\x84\x41", 0x3000}, {"\x84\x42", 0x3131}, {"\x84\x43", 0x3132}, {"\x84\x45", 0x3134},
                {"\x84\x48", 0x3137}, {"\x84\x49", 0x3139}, {"\x84\x51", 0x3141}, {"\x84\x53", 0x3142},
                {"\x84\x55", 0x3145}, {"\x84\x56", 0x3146}, {"\x84\x57", 0x3147}, {"\x84\x58", 0x3148},
                {"\x84\x59", 0x314A}, {"\x84\x5A", 0x314B}, {"\x84\x5B", 0x314C}, {"\x84\x5C", 0x314D},
                {"\x84\x5D", 0x314E}}},
        {65001, "UTF-8", true, {}},
    };
    return pages;
}

// The texts of BIFF 2 to 5 are bytes in the code page that the CODEPAGE
// record names (Windows-1252 when there is none, as Excel wrote them on
// Western systems). A single-byte code page is turned into a table of the
// 256 characters once, each byte on its own; a double-byte one (the East
// Asian code pages) is converted text by text.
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

    // False when the code page is not one of NamedCodePages or cannot be
    // converted.
    bool Open(unsigned codePage)
    {
        const std::vector<CNamedCodePage>& pages = NamedCodePages();
        const auto page = std::find_if(
            pages.begin(), pages.end(), [codePage](const CNamedCodePage& p) { return p.number == codePage; });
        if (page == pages.end())
            return false;
        m_converter = iconv_open("UTF-32LE", page->converter);
        if (m_converter == reinterpret_cast<iconv_t>(-1))
            return false;
        m_wide = page->wide;
        m_fixes = &page->fixes;
        if (!m_wide) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                const char in = static_cast<char>(byte);
                const std::vector<uint32_t> codes = Convert(&in, 1);
                m_table[byte] = codes.size() == 1 ? codes[0] : 0xFFFD;
            }
            for (const CCodePageFix& fix : page->fixes)
                m_table[static_cast<unsigned char>(fix.bytes[0])] = fix.code;
        }
        return true;
    }

    void Append(std::string& out, const char* bytes, std::size_t count) const
    {
        if (!m_wide) {
            for (std::size_t i = 0; i < count; ++i)
                AppendUtf8(out, m_table[static_cast<unsigned char>(bytes[i])]);
            return;
        }
        for (uint32_t code : Convert(bytes, count))
            AppendUtf8(out, code);
    }

private:
    // The characters of the bytes; a byte that does not begin a character
    // of the code page is U+FFFD. What the converter holds back at the end
    // (a letter waiting for a combining mark) is flushed out.
    std::vector<uint32_t> Convert(const char* bytes, std::size_t count) const
    {
        std::vector<uint32_t> codes;
        iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = count;
        auto take = [&codes](const uint32_t* buffer, std::size_t produced) {
            for (std::size_t i = 0; i < produced; ++i) {
                uint32_t code;
                std::memcpy(&code, buffer + i, 4);
                codes.push_back(code);
            }
        };
        for (bool flushed = false; !flushed;) {
            uint32_t buffer[64];
            char* out = reinterpret_cast<char*>(buffer);
            std::size_t outLeft = sizeof buffer;
            // With all bytes taken, what is held back.
            flushed = inLeft == 0;
            const std::size_t done = flushed ? iconv(m_converter, nullptr, nullptr, &out, &outLeft)
                                             : iconv(m_converter, &in, &inLeft, &out, &outLeft);
            take(buffer, (sizeof buffer - outLeft) / 4);
            if (done != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG) {
                flushed = false;
                continue;
            }
            if (flushed)
                break;
            // A sequence the converter does not take: a character of the
            // code page's own that it lacks, else one byte skipped.
            const CCodePageFix* fix = FixAt(in, inLeft);
            const std::size_t skip = fix ? std::strlen(fix->bytes) : 1;
            codes.push_back(fix ? fix->code : 0xFFFD);
            in += skip;
            inLeft -= skip;
            iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
        }
        return codes;
    }

    const CCodePageFix* FixAt(const char* at, std::size_t left) const
    {
        if (!m_fixes)
            return nullptr;
        for (const CCodePageFix& fix : *m_fixes) {
            const std::size_t n = std::strlen(fix.bytes);
            if (n <= left && std::memcmp(fix.bytes, at, n) == 0)
                return &fix;
        }
        return nullptr;
    }

    iconv_t m_converter = reinterpret_cast<iconv_t>(-1);
    bool m_wide = false;
    const std::vector<CCodePageFix>* m_fixes = nullptr;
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

    // A text of `count` characters that begins at `at` in the first record
    // and goes on in the CONTINUE records after it (a formula's text
    // result): BIFF 8 with a flags byte at the start of every record, the
    // older formats with their bytes run on.
    int AddContinued(std::size_t at, const std::vector<CRecord>& pieces, std::size_t count)
    {
        std::string text;
        if (m_version == 8) {
            std::size_t from = at;
            for (const CRecord& piece : pieces) {
                const std::size_t end = piece.data + piece.length;
                if (count == 0 || from >= end)
                    break;
                const bool wide = (m_s[from] & 1) != 0;
                const std::size_t take = std::min(count, (end - from - 1) / (wide ? 2 : 1));
                text += DecodeChars(m_s, from + 1, end, take, wide);
                count -= take;
                from = end + 4; // the next record's data
            }
        } else {
            std::string bytes;
            std::size_t from = at;
            for (const CRecord& piece : pieces) {
                const std::size_t end = piece.data + piece.length;
                if (bytes.size() >= count || from > end)
                    break;
                bytes.append(m_s.data() + from, std::min(count - bytes.size(), end - from));
                from = end + 4;
            }
            m_codePage.Append(text, bytes.data(), bytes.size());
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
            // The text may go on in CONTINUE records.
            std::vector<CRecord> pieces(1, r);
            for (CRecordReader ahead = records; ahead.Next(r) && r.type == 0x003C; records = ahead)
                pieces.push_back(r);
            if (version == 2 && n >= 1)
                pending.text = sheetTexts.AddContinued(d + 1, pieces, static_cast<unsigned char>(s[d]));
            else if ((version == 8 && n >= 3) || (version != 8 && n >= 2))
                pending.text = sheetTexts.AddContinued(d + 2, pieces, U16(s, d));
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

// Whether the records hold what their lengths say. Empty when they do, else
// what is wrong. A sheet's DIMENSIONS record is not read: the used range is
// what the cells span, and writers that store too small a one (or none)
// write sound files. The shared string table of BIFF 8 is read into
// `sharedTexts`.
std::string CheckRecords(std::string_view s, int version, std::vector<std::string>& sharedTexts)
{
    const std::size_t maxLength = version == 8 ? 8224 : 2080;
    const std::size_t wideUnit = 2;
    CRecordReader records(s, 0);
    CRecord r;
    std::size_t at = 0;
    std::vector<CRecord> sst;
    bool inSst = false;
    uint32_t sharedCount = 0;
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
        case 0x0085: // BOUNDSHEET (BIFF 5 and 8; BIFF 4 names its sheets below)
            if (version < 5)
                break;
            if (n >= 4)
                sheetPositions.push_back(U32(s, d));
            if (version == 8)
                ok = n >= 8 && text(8, static_cast<unsigned char>(s[d + 6]), s[d + 7] & 1);
            else
                ok = n >= 7 && text(7, static_cast<unsigned char>(s[d + 6]), false);
            break;
        case 0x008F: // SHEETHDR (BIFF 4): the sheet's length and name, its substream right after
            if (version == 4) {
                ok = n >= 5 && text(5, static_cast<unsigned char>(s[d + 4]), false);
                sheetPositions.push_back(d + n);
            }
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
        default:
            break;
        }
        if (!ok)
            return "a record's texts or sizes run past its end";
        if (IsBof(r.type)) {
            bofs.push_back(r.data - 4);
            continue;
        }
        // Cell records: long enough for what they hold.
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
        if (r.type == 0x00BD || r.type == 0x00BE) {
            const std::size_t step = r.type == 0x00BD ? 6 : 2;
            if ((n - 6) % step != 0 || U16(s, d + n - 2) != U16(s, d + 2) + (n - 6) / step - 1)
                return "a row of cells is damaged";
        }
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

std::vector<unsigned> XlsCodePages()
{
    std::vector<unsigned> numbers;
    for (const CNamedCodePage& page : NamedCodePages())
        numbers.push_back(page.number);
    return numbers;
}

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
    // A BIFF 4 workbook of several sheets: its first substream holds the
    // globals, each sheet's substream follows its SHEETHDR record.
    const bool biff4Workbook = version == 4 && U16(s, r.data + 2) == 0x0100;
    // A password's FILEPASS record comes among the first records; what
    // follows it is encrypted.
    for (CRecordReader globals(s, 0); globals.Next(r) && r.type != 0x000A;) {
        if (r.type == 0x002F) {
            scan.encrypted = true;
            return scan;
        }
    }
    std::vector<std::string> sharedTexts;
    scan.damage = CheckRecords(s, version, sharedTexts);
    if (!scan.damage.empty())
        return scan;
    CCodePage codePage;
    if (version < 8 && !codePage.Open(FindCodePage(s))) {
        scan.damage = "its texts are in a character set that cannot be converted";
        return scan;
    }
    scan.texts = std::move(sharedTexts);
    if (biff4Workbook) {
        // The worksheets (charts and macro sheets hold no table), each named
        // by its SHEETHDR record: 4 bytes of the substream's length, the
        // name's length and the name. No sheet is recorded as active. The
        // sheets lie inside the globals substream (each SHEETHDR record and
        // the sheet's substream after it), whose EOF is the file's last
        // record; sheets after the globals' EOF are taken too. A SHEETHDR
        // record inside a sheet's substream names none of the workbook's.
        std::vector<std::size_t> offsets;
        int depth = 0;
        for (CRecordReader records(s, 0); records.Next(r);) {
            if (IsBof(r.type))
                ++depth;
            else if (r.type == 0x000A && depth > 0)
                --depth;
            else if (r.type == 0x008F && depth <= 1) {
                CRecord bof;
                if (!CRecordReader(s, r.data + r.length).Next(bof) || !IsBof(bof.type) || bof.length < 4
                    || U16(s, bof.data + 2) != 0x0010)
                    continue; // not a worksheet
                std::string name;
                codePage.Append(name, s.data() + r.data + 5, static_cast<unsigned char>(s[r.data + 4]));
                scan.sheetNames.push_back(std::move(name));
                offsets.push_back(bof.data - 4);
            }
        }
        scan.version = version;
        scan.scannedSheet = std::max(sheet, 0);
        if (scan.scannedSheet < static_cast<int>(offsets.size()))
            ScanSheet(
                s, offsets[static_cast<std::size_t>(scan.scannedSheet)], version, codePage, scan.cells, scan.texts);
        return scan;
    }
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
