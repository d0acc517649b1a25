// Jet and ACE databases (".mdb", ".accdb") through the MDB Tools ODBC
// driver. The file's first page is checked here before the driver reads it:
// the driver trusts what it reads, and a file that is no database, is cut
// short, encrypted or guarded by a password is refused with the reason (cut
// short: the pages its catalogue and tables point to are not all in it).
// Then a child process reads the catalogue under a time limit, since the
// driver can loop or crash on a damaged one.
#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/formats/OdbcTableStore.h"
#include "data/formats/TableStore.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 0x80 + 0x18; // up to the creation date's end
constexpr std::uintmax_t kLargestDatabase = std::uintmax_t(2) << 30;
constexpr unsigned char kCompoundFileSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::uint32_t Read32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The header's bytes from 0x18 on are scrambled with RC4 under a fixed key.
void Unscramble(unsigned char* data, std::size_t length)
{
    static const unsigned char key[] = {0xC7, 0xDA, 0x39, 0x6B};
    std::array<unsigned char, 256> s;
    for (int i = 0; i < 256; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % sizeof key]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    unsigned a = 0, b = 0;
    for (std::size_t n = 0; n < length; ++n) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        data[n] ^= s[(s[a] + s[b]) & 0xFF];
    }
}

// The pages a database's catalogue and its tables point to, found by
// walking them as the driver will: the catalogue's table definition (page
// 2) and its page usage map, the catalogue's rows (each table's definition
// page), and each table's definition and usage map, which give its data
// pages. Only the pages these point to are read (a few per table), never a
// table's data. Reach() is one past the highest page pointed to; where the
// pages walked make no sense (a damaged file), the walk stops and the driver
// and its time-limited check have the last word.
class CJetPageWalk {
public:
    CJetPageWalk(std::ifstream& in, std::uintmax_t fileSize, bool jet3)
        : m_in(in), m_pages(fileSize / (jet3 ? 2048 : 4096)), m_size(jet3 ? 2048 : 4096), m_jet3(jet3)
    {
    }

    std::uintmax_t Walk()
    {
        std::vector<unsigned char> catalogue;
        std::vector<std::uint32_t> dataPages;
        if (!ReadDefinition(2, catalogue) || !WalkUsageMap(catalogue, &dataPages))
            return m_reach;
        std::uint32_t idColumn = 0, idOffset = 0, typeColumn = 0, typeOffset = 0;
        if (!FindCatalogueColumns(catalogue, idColumn, idOffset, typeColumn, typeOffset))
            return m_reach;
        std::vector<std::uint32_t> tables;
        for (std::uint32_t page : dataPages) {
            std::vector<unsigned char> rows;
            if (!ReadPage(page, rows) || rows[0] != 0x01 || Word32(rows, 4) != 2)
                continue;
            const std::size_t count = Word16(rows, RowCountOffset());
            for (std::size_t r = 0; r < count && r < 0x1000; ++r) {
                std::size_t start = 0, end = 0;
                const std::uint32_t flags = RowBounds(rows, r, start, end);
                if (flags & 0x8000)
                    continue; // deleted
                std::vector<unsigned char> overflow;
                const unsigned char* row = rows.data() + start;
                std::size_t length = end - start;
                if (flags & 0x4000) { // the row lies elsewhere: a page and row number
                    if (length < 4)
                        continue;
                    const std::uint32_t at = Read32(row);
                    if (!ReadPage(at >> 8, overflow) || RowBounds(overflow, at & 0xFF, start, end) & 0xC000)
                        continue;
                    row = overflow.data() + start;
                    length = end - start;
                }
                std::uint32_t id = 0, type = 0;
                if (FixedField(row, length, idColumn, idOffset, 4, id)
                    && FixedField(row, length, typeColumn, typeOffset, 2, type) && type == 1)
                    tables.push_back(id & 0x00FFFFFF);
            }
        }
        std::sort(tables.begin(), tables.end());
        tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
        for (std::uint32_t table : tables) {
            std::vector<unsigned char> definition;
            if (table != 2 && ReadDefinition(table, definition))
                WalkUsageMap(definition, nullptr);
        }
        return m_reach;
    }

private:
    static std::uint32_t Word16(const std::vector<unsigned char>& b, std::size_t at)
    {
        return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | b[at + 1] << 8) : 0;
    }
    static std::uint32_t Word32(const std::vector<unsigned char>& b, std::size_t at)
    {
        return at + 4 <= b.size() ? Read32(b.data() + at) : 0;
    }
    std::size_t RowCountOffset() const { return m_jet3 ? 0x08 : 0x0C; }

    void Refer(std::uintmax_t page) { m_reach = std::max(m_reach, page + 1); }

    // Notes the page as pointed to and reads it; false when the file does
    // not hold it whole.
    bool ReadPage(std::uint32_t page, std::vector<unsigned char>& into)
    {
        Refer(page);
        if (page >= m_pages || ++m_reads > kMostReads)
            return false;
        into.resize(m_size);
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(std::uintmax_t(page) * m_size));
        m_in.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(m_size));
        return static_cast<std::size_t>(m_in.gcount()) == m_size;
    }

    // A row's bytes on a data page: [start, end) and the flags of its offset
    // (0xFFFF when there is no such row).
    std::uint32_t RowBounds(
        const std::vector<unsigned char>& page, std::size_t row, std::size_t& start, std::size_t& end)
    {
        const std::size_t count = Word16(page, RowCountOffset());
        if (page.size() != m_size || page[0] != 0x01 || row >= count)
            return 0xFFFF;
        const std::uint32_t entry = Word16(page, RowCountOffset() + 2 + 2 * row);
        start = entry & 0x1FFF;
        end = row == 0 ? m_size : (Word16(page, RowCountOffset() + 2 * row) & 0x1FFF);
        if (start >= end || end > m_size)
            return 0xFFFF;
        return entry & 0xC000;
    }

    // A table definition: its first page whole, then each further page's
    // bytes after its 8-byte header.
    bool ReadDefinition(std::uint32_t page, std::vector<unsigned char>& definition)
    {
        std::vector<unsigned char> bytes;
        for (int pages = 0; page != 0 && pages < 64; ++pages) {
            if (!ReadPage(page, bytes) || bytes[0] != 0x02)
                return false;
            definition.insert(definition.end(), bytes.begin() + (definition.empty() ? 0 : 8), bytes.end());
            page = Word32(bytes, 4);
        }
        return page == 0;
    }

    // Notes the pages of a table's usage map (the map's own pages too) and,
    // where asked, lists them.
    bool WalkUsageMap(const std::vector<unsigned char>& definition, std::vector<std::uint32_t>* pages)
    {
        const std::uint32_t at = Word32(definition, m_jet3 ? 35 : 55);
        std::vector<unsigned char> holder;
        std::size_t start = 0, end = 0;
        if (!ReadPage(at >> 8, holder) || RowBounds(holder, at & 0xFF, start, end) != 0 || end - start < 5)
            return false;
        const unsigned char* map = holder.data() + start;
        const std::size_t length = end - start;
        if (map[0] == 0) { // the pages from a first one on, a bit each
            const std::uint32_t first = Read32(map + 1);
            MapBits(map + 5, length - 5, first, pages);
            return true;
        }
        if (map[0] != 1)
            return false;
        // Pages of bits, each after a 4-byte header, numbered from 0.
        const std::uint32_t bitsPerPage = static_cast<std::uint32_t>((m_size - 4) * 8);
        std::vector<unsigned char> bits;
        for (std::size_t k = 0; 1 + 4 * k + 4 <= length; ++k) {
            const std::uint32_t mapPage = Read32(map + 1 + 4 * k);
            if (mapPage == 0)
                continue;
            if (!ReadPage(mapPage, bits))
                return false;
            MapBits(bits.data() + 4, m_size - 4, static_cast<std::uint32_t>(k * bitsPerPage), pages);
        }
        return true;
    }

    void MapBits(const unsigned char* bits, std::size_t bytes, std::uint32_t first, std::vector<std::uint32_t>* pages)
    {
        for (std::size_t i = bytes; i-- > 0;)
            if (bits[i]) {
                for (int b = 7; b >= 0; --b)
                    if (bits[i] >> b & 1) {
                        Refer(std::uintmax_t(first) + 8 * i + static_cast<std::size_t>(b));
                        break;
                    }
                break;
            }
        if (pages)
            for (std::size_t i = 0; i < bytes; ++i)
                for (int b = 0; b < 8; ++b)
                    if ((bits[i] >> b & 1) && pages->size() < kMostReads
                        && std::uintmax_t(first) + 8 * i + static_cast<std::size_t>(b) <= 0xFFFFFFFFu)
                        pages->push_back(first + static_cast<std::uint32_t>(8 * i + static_cast<std::size_t>(b)));
    }

    // The catalogue's "Id" and "Type" columns: their numbers and their
    // places among the fixed-length fields.
    bool FindCatalogueColumns(const std::vector<unsigned char>& definition, std::uint32_t& idColumn,
        std::uint32_t& idOffset, std::uint32_t& typeColumn, std::uint32_t& typeOffset) const
    {
        const std::size_t columns = Word16(definition, m_jet3 ? 25 : 45);
        const std::size_t indexes = Word32(definition, m_jet3 ? 31 : 51);
        const std::size_t entry = m_jet3 ? 18 : 25;
        if (columns == 0 || columns > 255 || indexes > 1000)
            return false;
        std::size_t at = (m_jet3 ? 43 : 63) + indexes * (m_jet3 ? 8 : 12);
        std::size_t names = at + columns * entry;
        bool id = false, type = false;
        for (std::size_t c = 0; c < columns; ++c, at += entry) {
            if (names >= definition.size() || at + entry > definition.size())
                return false;
            std::string name;
            if (m_jet3) {
                const std::size_t length = definition[names];
                if (names + 1 + length > definition.size())
                    return false;
                name.assign(definition.begin() + static_cast<std::ptrdiff_t>(names + 1),
                    definition.begin() + static_cast<std::ptrdiff_t>(names + 1 + length));
                names += 1 + length;
            } else {
                const std::size_t length = Word16(definition, names);
                if (names + 2 + length > definition.size())
                    return false;
                for (std::size_t i = 0; i + 1 < length; i += 2) // the catalogue's names are ASCII
                    name += static_cast<char>(definition[names + 2 + i + 1] == 0 ? definition[names + 2 + i] : '?');
                names += 2 + length;
            }
            const std::uint32_t number = Word16(definition, at + (m_jet3 ? 1 : 5));
            const std::uint32_t fixed = Word16(definition, at + (m_jet3 ? 14 : 21));
            const bool isFixed = (definition[at + (m_jet3 ? 13 : 15)] & 0x01) != 0;
            if (name == "Id" && isFixed && definition[at] == 4) { // a long integer
                idColumn = number;
                idOffset = fixed;
                id = true;
            } else if (name == "Type" && isFixed && definition[at] == 3) { // an integer
                typeColumn = number;
                typeOffset = fixed;
                type = true;
            }
        }
        return id && type;
    }

    // A fixed-length field of a row, where the row has it and it is not null.
    bool FixedField(const unsigned char* row, std::size_t length, std::uint32_t column, std::uint32_t offset,
        std::size_t size, std::uint32_t& value) const
    {
        const std::size_t head = m_jet3 ? 1 : 2;
        if (length < head)
            return false;
        const std::size_t fields = m_jet3 ? row[0] : static_cast<std::size_t>(row[0] | row[1] << 8);
        const std::size_t nullBytes = (fields + 7) / 8;
        if (column >= fields || nullBytes > length || head + offset + size > length - nullBytes)
            return false;
        if (!(row[length - nullBytes + column / 8] >> (column % 8) & 1))
            return false; // null
        value = size == 4 ? Read32(row + head + offset)
                          : static_cast<std::uint32_t>(row[head + offset] | row[head + offset + 1] << 8);
        return true;
    }

    static constexpr std::size_t kMostReads = 1 << 16;
    std::ifstream& m_in;
    const std::uintmax_t m_pages; // the whole pages the file holds
    const std::size_t m_size;
    const bool m_jet3;
    std::uintmax_t m_reach = 0;
    std::size_t m_reads = 0;
};

// Why the file cannot be handed to the driver; empty when it can.
std::string JetFileProblem(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "it cannot be opened";
    std::array<unsigned char, kHeaderBytes> h {};
    in.read(reinterpret_cast<char*>(h.data()), static_cast<std::streamsize>(h.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got >= sizeof kCompoundFileSignature
        && std::memcmp(h.data(), kCompoundFileSignature, sizeof kCompoundFileSignature) == 0)
        return "it is an encrypted database (a password-protected ACE file), which cannot be read; remove the "
               "password in the program that made it, or export the table to a dBase or text file";
    static const char jet[] = "Standard Jet DB";
    static const char ace[] = "Standard ACE DB";
    if (got < 0x20 || Read32(h.data()) != 0x100
        || (std::memcmp(h.data() + 4, jet, sizeof jet) != 0 && std::memcmp(h.data() + 4, ace, sizeof ace) != 0))
        return "it is not a Jet or ACE database (its first bytes are not a database header)";
    const unsigned version = h[0x14];
    if (version > 6)
        return "its header gives a database version (" + std::to_string(version) + ") that cannot be read";
    const std::uintmax_t pageSize = version == 0 ? 2048 : 4096;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || got < kHeaderBytes || size < 2 * pageSize)
        return "it is cut short (" + std::to_string(ec ? got : size)
            + " bytes, less than the database's first two pages)";
    Unscramble(h.data() + 0x18, version == 0 ? 126 : 128);
    if (version >= 2 && Read32(h.data() + 0x3E) != 0)
        return "it is an encrypted database, which cannot be read; remove the password in the program that made "
               "it, or export the table to a dBase or text file";
    // The password, masked (from version 4 on) with the creation date's
    // whole days; an empty one reads as zeros.
    const std::size_t passwordBytes = version == 0 ? 20 : 40;
    unsigned char mask[4] = {0, 0, 0, 0};
    if (version >= 1) {
        double created = 0.0;
        std::memcpy(&created, h.data() + 0x72, sizeof created);
        const std::int32_t days = created > -2e9 && created < 2e9 ? static_cast<std::int32_t>(created) : 0;
        const std::uint32_t bits = static_cast<std::uint32_t>(days);
        for (int i = 0; i < 4; ++i)
            mask[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    for (std::size_t i = 0; i < passwordBytes; ++i)
        if ((h[0x42 + i] ^ mask[i % 4]) != 0)
            return "it is protected by a database password, which this program does not take; remove the password "
                   "in the program that made it, or export the table to a dBase or text file";
    // The driver reads what pages it finds and takes a missing one for the
    // end of a table: a file cut short would give part of its records.
    const std::uintmax_t reach = CJetPageWalk(in, size, version == 0).Walk() * pageSize;
    if (reach > kLargestDatabase)
        return "its pages point past the largest size a database can have (the file is damaged)";
    const std::uintmax_t pages = std::max(reach, (size + pageSize - 1) / pageSize * pageSize);
    if (pages > size)
        return "it is cut short: its pages reach " + std::to_string(pages) + " bytes but the file holds "
            + std::to_string(size) + " bytes";
    return std::string();
}

bool MdbToolsRegistered()
{
    SQLHANDLE env = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return false;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[256] = {};
        SQLCHAR attributes[1024] = {};
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        if (!SQL_SUCCEEDED(SQLDrivers(
                env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes, &attributesLength)))
            break;
        if (std::strcmp(reinterpret_cast<char*>(name), "MDBTools") == 0)
            found = true;
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

// The DRIVER value of the connect string: the registered "{MDBTools}", else
// the driver's library where Debian's odbc-mdbtools puts it.
std::string MdbToolsDriver()
{
    if (MdbToolsRegistered())
        return "{MDBTools}";
    const char* const places[] = {
#ifdef ZENTRAFEL_LIBRARY_ARCHITECTURE
        "/usr/lib/" ZENTRAFEL_LIBRARY_ARCHITECTURE "/odbc/libmdbodbc.so",
#endif
        "/usr/lib/odbc/libmdbodbc.so", "/usr/local/lib/odbc/libmdbodbc.so", "/usr/lib64/libmdbodbc.so"};
    std::error_code ec;
    for (const char* place : places)
        if (fs::is_regular_file(place, ec))
            return place;
    throw CTableStoreException("the MDB Tools ODBC driver, which reads Jet databases, is not installed (Debian "
                               "package odbc-mdbtools)");
}
// The seconds the driver may take to read a database's catalogue and the
// first row of each table: ZENTRAFEL_JET_CHECK_SECONDS (1 to 600), else 20.
int CheckSeconds()
{
    const char* text = std::getenv("ZENTRAFEL_JET_CHECK_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds >= 1 && seconds <= 600 ? seconds : 20;
}

// On some damaged files the driver loops for ever or crashes while it reads
// the database's catalogue. So a child process reads the catalogue and the
// first row of every table first, under a time limit; the reason the file
// cannot be read when the child does not end well, else empty.
std::string DriverProblem(const std::string& connect, const COdbcStoreOptions& options)
{
    const int seconds = CheckSeconds();
    const pid_t child = ::fork();
    if (child < 0)
        return std::string(); // no check: the driver reads in this process
    if (child == 0) {
        ::alarm(static_cast<unsigned>(seconds) + 5); // ends itself should the parent go
        // What the driver prints while it loops is of no use to anyone.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        int code = 0;
        try {
            auto store = OpenOdbcStore(connect, options);
            for (const std::string& table : store->GetTableNames())
                store->OpenCursor(table)->Fetch();
        } catch (...) {
            code = 3; // refused with a message: the parent's own reading says why
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return std::string();
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return "the database driver did not finish reading its catalogue of tables within "
                + std::to_string(seconds) + " seconds (the file is damaged)";
        }
        ::usleep(2000);
    }
    if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
        return "the database driver failed while reading its catalogue of tables (the file is damaged)";
    return std::string();
}
} // namespace

std::unique_ptr<CTableStore> CTableStore::OpenJet(const std::string& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw CTableStoreException("The Jet database '" + file + "' does not exist.");
    const std::string problem = JetFileProblem(file);
    if (!problem.empty())
        throw CTableStoreException("The Jet database '" + file + "' cannot be read: " + problem + ".");
    const std::string path = fs::absolute(file, ec).string();
    // The driver takes the rest of the string after "DBQ=" up to a ';'.
    if (path.find_first_of(";{}") != std::string::npos)
        throw CTableStoreException("The Jet database '" + file
            + "' cannot be read: the database driver takes no "
              "';', '{' or '}' in a file's path; rename the file or its folder.");
    COdbcStoreOptions options;
    options.name = "the Jet database '" + file + "'";
    options.tablesOnly = true;
    options.numbersAsText = true;
    options.requireCatalogue = true;
    try {
        const std::string connect = "DRIVER=" + MdbToolsDriver() + ";DBQ=" + path;
        const std::string failure = DriverProblem(connect, options);
        if (!failure.empty())
            throw CTableStoreException("The Jet database '" + file + "' cannot be read: " + failure + ".");
        return OpenOdbcStore(connect, options);
    } catch (const CTableStoreException& e) {
        // A message that names the database already says everything.
        if (std::string(e.what()).find(file) != std::string::npos)
            throw;
        throw CTableStoreException("The Jet database '" + file + "' cannot be read: " + e.what() + ".");
    }
}
