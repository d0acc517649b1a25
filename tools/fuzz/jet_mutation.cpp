// The mutation test of the Jet reader. The database driver (MDB Tools) is
// not built for fuzzing, so instead of libFuzzer this tool mutates the seed
// databases itself (bit flips, bytes set to edge values, runs copied from
// elsewhere in the file, cuts) and reads each mutant in a child process
// through the table store, as the program would: list the tables, describe
// each and read every row. The child is killed after a time limit.
//
//   jet_mutation <seconds> <time limit per case in s> <out folder> <seed>...
//
// A child that ends normally (rows read, or the file refused with a
// message) passes. A child killed by a signal, stopped by a sanitizer, or
// still running at the time limit fails; its input is kept in the out
// folder, and the tool says whether the failure lies in the driver (every
// frame of the report below the driver's libraries) or in our code. The
// reader's own time limit on the driver (ZENTRAFEL_JET_CHECK_SECONDS) is set
// to half the case's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/TableStore.h"

namespace {
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Mutate(const std::string& seed, std::mt19937_64& random)
{
    std::string bytes = seed;
    std::uniform_int_distribution<int> kinds(0, 9);
    const int count = 1 + static_cast<int>(random() % 8);
    for (int m = 0; m < count && !bytes.empty(); ++m) {
        const std::size_t at = random() % bytes.size();
        switch (kinds(random)) {
        case 0:
        case 1:
        case 2:
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
            break;
        case 3: {
            static const unsigned char edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE};
            bytes[at] = static_cast<char>(edges[random() % sizeof edges]);
            break;
        }
        case 4:
            bytes[at] = static_cast<char>(random());
            break;
        case 5: { // a 16- or 32-bit value at a page's header fields
            const std::size_t page = (at / 4096) * 4096 + (random() % 64);
            if (page + 4 <= bytes.size())
                for (int i = 0; i < 4; ++i)
                    bytes[page + static_cast<std::size_t>(i)] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
            break;
        }
        case 6: { // a run copied from elsewhere
            const std::size_t from = random() % bytes.size();
            const std::size_t length = std::min<std::size_t>(1 + random() % 256, bytes.size() - std::max(at, from));
            bytes.replace(at, length, bytes.substr(from, length));
            break;
        }
        case 7:
            if (m == 0 && random() % 4 == 0)
                bytes.resize(at); // cut short
            break;
        default: { // a page's usage map or row offsets: a word set
            const std::size_t word = at & ~static_cast<std::size_t>(1);
            if (word + 2 <= bytes.size()) {
                const unsigned value = static_cast<unsigned>(random() % 0x10000);
                bytes[word] = static_cast<char>(value & 0xFF);
                bytes[word + 1] = static_cast<char>(value >> 8);
            }
            break;
        }
        }
    }
    return bytes;
}

// Reads the file as the program would; the child's whole work.
[[noreturn]] void ReadAsProgram(const std::string& path)
{
    InstallQuietHost();
    int rows = 0;
    try {
        auto store = CTableStore::Open(path);
        for (const std::string& table : store->GetTableNames()) {
            (void)store->GetFieldNames(table);
            auto cursor = store->OpenCursor(table);
            for (; rows < 1000000 && cursor->Fetch(); ++rows)
                for (int f = 0; f < cursor->GetFieldCount(); ++f)
                    (void)cursor->GetDouble(f);
        }
    } catch (const CTableStoreException& e) {
        std::fprintf(stderr, "refused: %s\n", e.what());
        std::fflush(stderr);
        std::_Exit(3);
    } catch (const std::exception& e) {
        // Any other exception is a fault of ours.
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        std::_Exit(4);
    }
    std::_Exit(0);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: jet_mutation <seconds> <limit per case> <out folder> <seed>...\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int limit = std::max(1, std::atoi(argv[2]));
    const std::string out = argv[3];
    std::vector<std::string> seeds, extensions;
    for (int i = 4; i < argc; ++i) {
        seeds.push_back(ReadFile(argv[i]));
        const std::string name = argv[i];
        extensions.push_back(name.substr(name.find_last_of('.')));
    }
    // The reader's own check of the driver ends well inside the case's limit.
    ::setenv("ZENTRAFEL_JET_CHECK_SECONDS", std::to_string(std::max(1, limit / 2)).c_str(), 1);
    std::mt19937_64 random(std::random_device {}());
    const auto start = std::chrono::steady_clock::now();
    long runs = 0, read = 0, refused = 0, guardedLoops = 0, guardedCrashes = 0, crashes = 0, hangs = 0, ours = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        const std::size_t s = random() % seeds.size();
        const std::string input = Mutate(seeds[s], random);
        const std::string path = ScratchFile(extensions[s].c_str());
        const std::string log = path + ".log";
        if (!WriteScratch(path, reinterpret_cast<const uint8_t*>(input.data()), input.size()))
            return 2;
        ++runs;
        const pid_t child = ::fork();
        if (child == 0) {
            // The driver dumps pages of damaged files to standard output.
            std::FILE* f = std::freopen("/dev/null", "w", stdout);
            f = std::freopen(log.c_str(), "w", stderr);
            (void)f;
            ::alarm(static_cast<unsigned>(limit));
            ReadAsProgram(path);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++read;
            continue;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            ++refused;
            // Refused by the reader's own guard on the driver: the driver
            // looped or crashed in the reader's child process.
            const std::string why = ReadFile(log);
            if (why.find("did not finish reading its catalogue") != std::string::npos)
                ++guardedLoops;
            else if (why.find("failed while reading its catalogue") != std::string::npos)
                ++guardedCrashes;
            continue;
        }
        const std::string report = ReadFile(log);
        const bool unexpected = WIFEXITED(status) && WEXITSTATUS(status) == 4;
        const bool hang = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
        // Our code's frames are those outside the driver's libraries (and
        // the sanitizer's own).
        bool ourFrame = false;
        std::size_t at = 0;
        int frames = 0;
        while ((at = report.find("\n    #", at)) != std::string::npos && frames < 4) {
            const std::size_t end = report.find('\n', at + 1);
            const std::string frame = report.substr(at, end - at);
            at = end;
            if (frame.find("libmdb") != std::string::npos || frame.find("libc.so") != std::string::npos
                || frame.find("libglib") != std::string::npos || frame.find("asan_") != std::string::npos
                || frame.find("sanitizer_common") != std::string::npos || frame.find("libodbc") != std::string::npos)
                continue;
            ++frames;
            if (frame.find("/data/") != std::string::npos || frame.find("/tools/fuzz/") != std::string::npos)
                ourFrame = true;
            break;
        }
        ourFrame = ourFrame || unexpected;
        hang ? ++hangs : ++crashes;
        if (ourFrame)
            ++ours;
        const std::string kept = out + "/"
            + (hang            ? "hang-"
                    : ourFrame ? "ours-"
                               : "driver-")
            + std::to_string(runs) + extensions[s];
        WriteScratch(kept, reinterpret_cast<const uint8_t*>(input.data()), input.size());
        std::ofstream(kept + ".log") << report;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("jet_mutation: %ld runs in %.0f s: %ld read, %ld refused (%ld of them as the driver looped, %ld as it "
                "crashed in the reader's guard), %ld crashes (%ld in our code), %ld hangs over %d s\n",
        runs, elapsed, read, refused, guardedLoops, guardedCrashes, crashes, ours, hangs, limit);
    return ours > 0 ? 1 : 0;
}
