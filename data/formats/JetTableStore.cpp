// Jet and ACE databases (".mdb", ".accdb") through the MDB Tools ODBC
// driver. The file's first page is checked here before the driver reads it:
// the driver trusts what it reads, and a file that is no database, is cut
// short, encrypted or guarded by a password is refused with the reason.
// Then a child process reads the catalogue under a time limit, since the
// driver can loop or crash on a damaged one.
#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "data/formats/OdbcTableStore.h"
#include "data/formats/TableStore.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 0x80 + 0x18; // up to the creation date's end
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
