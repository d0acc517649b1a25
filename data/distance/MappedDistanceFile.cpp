/*
 * Keeps a matrix of distances in a memory-mapped file and shares the open files across the
 * process. Create lays out and fills a new writable file, while Open checks an existing one
 * against the expected shape and signatures before mapping it read-only; both hold an exclusive
 * file lock until Release. CreateDistanceFile and OpenDistanceFile take shape and signatures from
 * two point sets and register the result under a key made from the sets' addresses, by which later
 * lookups find it. Shared pointers keep a file mapped until its last holder lets go.
 */
#include "data/distance/MappedDistanceFile.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/SyncFactories.h"

// The header is encoded byte by byte, but matrix values are copied as raw doubles, so only a
// little-endian machine gives both the same byte order.
static_assert(std::endian::native == std::endian::little, "rows are handed out in place as native doubles");

namespace {
// The header fields by offset: magic 0, rows 4, columns 8, a zero 12, signatures 16 and 24,
// version 32 and a zero 36, ending at 40.
constexpr std::size_t kHeaderSize = 40;

// Stores the low byte first: 300 (0x12C) becomes 2C 01 00 00. The unsigned copy keeps the shifts
// well defined for negative values.
void PutInt32(unsigned char* at, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<unsigned char>(v >> (8 * k));
}

// Stores the exact bits, so a signature reads back unchanged for the exact comparison in Open.
void PutDouble(unsigned char* at, double value)
{
    const auto v = std::bit_cast<std::uint64_t>(value);
    for (int k = 0; k < 8; ++k)
        at[k] = static_cast<unsigned char>(v >> (8 * k));
}

std::int32_t GetInt32(const unsigned char* at)
{
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= static_cast<std::uint32_t>(at[k]) << (8 * k);
    return static_cast<std::int32_t>(v);
}

double GetDouble(const unsigned char* at)
{
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v |= static_cast<std::uint64_t>(at[k]) << (8 * k);
    return std::bit_cast<double>(v);
}

// Widening comes before the multiplication: 50000 by 50000 takes 20,000,000,000 bytes, far beyond
// 32 bits.
std::int64_t DataBytes(std::int32_t rows, std::int32_t columns)
{
    return static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(columns) * 8;
}

// The process-wide registry of open files, kept with its lock in the registry
// of process-wide objects. Should that registry be emptied (the application
// ending), the next use makes both again.
struct MappedFileRegistry : CObject {
    // Guards files. It comes from CreateRegisteredMutex, and the destructor here does not delete
    // it.
    CMutex* lock = nullptr;
    std::map<std::string, std::shared_ptr<CMappedDistanceFile>> files;
    ~MappedFileRegistry() override;
};

// Guards the g_registry pointer. The registry's own lock cannot do this, as it is reached only
// through that pointer.
std::mutex g_registrySetup;
MappedFileRegistry* g_registry = nullptr;

// The pointer is cleared only if it still names this object. The map is destroyed after the body,
// when the guard is already released, and that closes files nobody else holds.
MappedFileRegistry::~MappedFileRegistry()
{
    std::lock_guard<std::mutex> guard(g_registrySetup);
    if (g_registry == this)
        g_registry = nullptr;
}

// Ownership moves to the registry of process-wide objects, and g_registry only borrows the object.
// Callers must still take registry.lock before touching files, because the guard here ends on
// return.
MappedFileRegistry& Registry()
{
    std::lock_guard<std::mutex> guard(g_registrySetup);
    if (!g_registry) {
        CMutex* lock = CreateRegisteredMutex("MemoryMappedDistance");
        auto registry = std::make_unique<MappedFileRegistry>();
        registry->lock = lock;
        g_registry = RegisterSyncObject(std::move(registry));
    }
    return *g_registry;
}

// Zero rows or columns are allowed; such a file holds no values after its header block.
void CheckShape(std::int32_t rows, std::int32_t columns)
{
    if (rows < 0 || columns < 0)
        throw CSpatialException(kDistanceFileMatrixError);
}
} // namespace

std::int64_t DistanceFileSize(std::int32_t rows, std::int32_t columns)
{
    const std::int64_t needed = kDistanceFileHeaderBlock + DataBytes(rows, columns);
    // Rounds up to a whole number of granules: a size of exactly one granule stays as it is, and
    // one byte more takes two.
    return (needed + kDistanceFileGranularity - 1) / kDistanceFileGranularity * kDistanceFileGranularity;
}

// The key identifies the two objects, not their contents: an equal copy of a set gives another
// key, and so does swapping the two. Addresses 0x1000 and 0x2000 give MapFrom00001000To00002000.
// With 64-bit addresses the text needs at most 42 bytes, terminator included.
std::string MappedDistanceKey(const void* fromSet, const void* toSet)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "MapFrom%08" PRIxPTR "To%08" PRIxPTR, reinterpret_cast<std::uintptr_t>(fromSet),
                  reinterpret_cast<std::uintptr_t>(toSet));
    return buffer;
}

// Records the expected shape without touching the disk. As the object is already owned here, an
// exception later in Create or Open runs its destructor, which releases whatever was acquired by
// then.
std::unique_ptr<CMappedDistanceFile> CMappedDistanceFile::Unopened(
    const std::string& path, std::int32_t rows, std::int32_t columns, bool writable)
{
    CheckShape(rows, columns);
    std::unique_ptr<CMappedDistanceFile> file(new CMappedDistanceFile());
    file->m_path = path;
    file->m_rows = rows;
    file->m_columns = columns;
    file->m_writable = writable;
    return file;
}

std::unique_ptr<CMappedDistanceFile> CMappedDistanceFile::Create(
    const std::string& path, std::int32_t rows, std::int32_t columns, double fromSignature, double toSignature)
{
    std::unique_ptr<CMappedDistanceFile> file = Unopened(path, rows, columns, true);
    // Locked before it is emptied, so a file another opening holds is left alone.
    file->m_file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_NB fails at once instead of waiting. The lock belongs to this particular opening, so a
    // second opening of the same path is refused even within this process.
    if (file->m_file < 0 || ::flock(file->m_file, LOCK_EX | LOCK_NB) != 0)
        throw CSpatialException(kDistanceFileCreateError);
    const std::int64_t size = DistanceFileSize(rows, columns);
    // Cutting to 0 drops the old contents. The file must then reach its full size before it is
    // used through the mapping, since touching pages beyond its end would fault.
    if (::ftruncate(file->m_file, 0) != 0 || ::ftruncate(file->m_file, static_cast<off_t>(size)) != 0)
        throw CSpatialException(kDistanceFileMapError);
    void* view = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, file->m_file, 0);
    if (view == MAP_FAILED)
        throw CSpatialException(kDistanceFileViewError);
    file->m_view = static_cast<unsigned char*>(view);
    file->m_viewSize = static_cast<std::size_t>(size);

    // The fill covers the whole view, header included, so it must precede the header writes.
    // Values not yet written read as eight fill bytes.
    std::memset(file->m_view, kDistanceFileFill, file->m_viewSize);
    unsigned char* h = file->m_view;
    std::memcpy(h, "DIST", 4);
    PutInt32(h + 4, rows);
    PutInt32(h + 8, columns);
    PutInt32(h + 12, 0);
    PutDouble(h + 16, fromSignature);
    PutDouble(h + 24, toSignature);
    PutInt32(h + 32, kDistanceFileVersion);
    PutInt32(h + 36, 0);
    return file;
}

// The order of the checks decides which error a caller sees: a 3-byte file fails on the magic,
// while a 10-byte file starting with DIST fails as a matrix error.
std::unique_ptr<CMappedDistanceFile> CMappedDistanceFile::Open(const std::string& path, std::int32_t rows,
                                                               std::int32_t columns, double fromSignature,
                                                               double toSignature)
{
    std::unique_ptr<CMappedDistanceFile> file = Unopened(path, rows, columns, false);
    file->m_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock is exclusive even for reading, so a file has one opening at a time.
    if (file->m_file < 0 || ::flock(file->m_file, LOCK_EX | LOCK_NB) != 0)
        throw CSpatialException(kDistanceFileOpenError);

    struct stat info {};
    if (::fstat(file->m_file, &info) != 0)
        throw CSpatialException(kDistanceFileOpenError);
    const std::int64_t fileSize = info.st_size;

    unsigned char header[kHeaderSize] = {};
    std::size_t got = 0;
    // pread may deliver fewer bytes than asked, so the loop goes on until the header is full or a
    // count of 0 marks the end of the file.
    while (got < kHeaderSize) {
        const ssize_t n = ::pread(file->m_file, header + got, kHeaderSize - got, static_cast<off_t>(got));
        if (n < 0)
            throw CSpatialException(kDistanceFileOpenError);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < 4 || std::memcmp(header, "DIST", 4) != 0)
        throw CSpatialException(kDistanceFileMagicError);
    if (got < kHeaderSize)
        throw CSpatialException(kDistanceFileMatrixError);
    if (GetInt32(header + 32) != kDistanceFileVersion)
        throw CSpatialException(kDistanceFileVersionError);
    if (GetInt32(header + 4) != rows || GetInt32(header + 8) != columns)
        throw CSpatialException(kDistanceFileMatrixError);
    // A file cut short would fault when a missing page is read: refuse it here.
    const std::int64_t needed = kDistanceFileHeaderBlock + DataBytes(rows, columns);
    // The comparison uses the unrounded size, so a file without the padding added by
    // DistanceFileSize is still accepted.
    if (fileSize < needed)
        throw CSpatialException(kDistanceFileMatrixError);
    if (GetDouble(header + 16) != fromSignature || GetDouble(header + 24) != toSignature)
        throw CSpatialException(kDistanceFileSignatureError);

    // Only the header block and the values are mapped, not the padding. The pages are read-only,
    // and Write refuses this object because m_writable is false.
    void* view = ::mmap(nullptr, static_cast<std::size_t>(needed), PROT_READ, MAP_SHARED, file->m_file, 0);
    if (view == MAP_FAILED)
        throw CSpatialException(kDistanceFileViewError);
    file->m_view = static_cast<unsigned char*>(view);
    file->m_viewSize = static_cast<std::size_t>(needed);
    return file;
}

CMappedDistanceFile::~CMappedDistanceFile()
{
    // A destructor must not throw, so failures are dropped here; call Close to have them reported.
    Release(false);
}

void CMappedDistanceFile::Close()
{
    Release(true);
}

// Both resources are released and their fields reset before any error is raised, so a failed
// unmapping does not leave the file open and a second call does nothing. If both steps fail, the
// view's error is the one raised. Pointers into the view are invalid afterwards.
void CMappedDistanceFile::Release(bool raise)
{
    bool viewFailed = false, fileFailed = false;
    if (m_view) {
        viewFailed = ::munmap(m_view, m_viewSize) != 0;
        m_view = nullptr;
        m_viewSize = 0;
    }
    if (m_file >= 0) {
        fileFailed = ::close(m_file) != 0;
        m_file = -1;
    }
    if (raise && viewFailed)
        throw CSpatialException(kMappedHandleCloseError);
    if (raise && fileFailed)
        throw CSpatialException(kFileHandleCloseError);
}

// Copies a rectangle from source, whose rows are packed valuesPerRow apart, into rows that lie
// m_columns apart in the file.
void CMappedDistanceFile::Write(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t rowCount,
                                std::int32_t valuesPerRow, const double* source)
{
    if (!m_writable || !m_view)
        throw CSpatialException(kDistanceFileReadOnlyError);
    // The sums are formed in 64 bits, so a large start plus a count cannot wrap past the limit
    // test. Counts of zero pass and copy nothing.
    if (firstRow < 0 || firstColumn < 0 || rowCount < 0 || valuesPerRow < 0 ||
        static_cast<std::int64_t>(firstRow) + rowCount > m_rows ||
        static_cast<std::int64_t>(firstColumn) + valuesPerRow > m_columns)
        throw CSpatialException(kDistanceFileRangeError);
    for (std::int32_t r = 0; r < rowCount; ++r) {
        // With m_columns = 10, firstRow = 2 and firstColumn = 3, r = 1 lands 3 * 10 + 3 = 33
        // doubles after the header block.
        double* row = reinterpret_cast<double*>(m_view + kDistanceFileHeaderBlock) +
                      static_cast<std::int64_t>(firstRow + r) * m_columns + firstColumn;
        std::memcpy(row, source + static_cast<std::int64_t>(r) * valuesPerRow,
                    static_cast<std::size_t>(valuesPerRow) * sizeof(double));
    }
}

// source must hold m_columns values.
void CMappedDistanceFile::WriteRow(std::int32_t i, const double* source)
{
    Write(i, 0, 1, m_columns, source);
}

void CMappedDistanceFile::Set(std::int32_t i, std::int32_t j, double value)
{
    Write(i, j, 1, 1, &value);
}

void RegisterMappedDistanceFile(const std::string& key, const std::shared_ptr<CMappedDistanceFile>& file)
{
    MappedFileRegistry& registry = Registry();
    CSingleLock lock(registry.lock, true);
    file->SetKey(key);
    // A file already under this key is replaced, and it closes here if the registry was its last
    // holder.
    registry.files[key] = file;
}

std::shared_ptr<CMappedDistanceFile> FindMappedDistanceFile(const std::string& key)
{
    MappedFileRegistry& registry = Registry();
    CSingleLock lock(registry.lock, true);
    auto it = registry.files.find(key);
    // The returned copy shares ownership, so the file stays mapped for the caller even if it is
    // unregistered meanwhile.
    return it == registry.files.end() ? nullptr : it->second;
}

void UnregisterMappedDistanceFile(const std::string& key)
{
    MappedFileRegistry& registry = Registry();
    // Takes over the registry's reference and outlives the locked section, so a final unmapping
    // and closing happens without holding the lock. An unknown key leaves it empty.
    std::shared_ptr<CMappedDistanceFile> leaving;
    CSingleLock lock(registry.lock, true);
    auto it = registry.files.find(key);
    if (it != registry.files.end()) {
        leaving = std::move(it->second);
        registry.files.erase(it);
    }
    lock.Unlock();
}

void CloseMappedDistances()
{
    MappedFileRegistry& registry = Registry();
    std::map<std::string, std::shared_ptr<CMappedDistanceFile>> leaving;
    CSingleLock lock(registry.lock, true);
    // The swap empties the registry in one step under the lock; the references are dropped on
    // return, after the unlock. Files held elsewhere stay open until those holders release them.
    leaving.swap(registry.files);
    lock.Unlock();
}

int MappedDistanceFileCount()
{
    MappedFileRegistry& registry = Registry();
    CSingleLock lock(registry.lock, true);
    return static_cast<int>(registry.files.size());
}

std::shared_ptr<CMappedDistanceFile> CreateDistanceFile(const std::string& path, const CPointSet& fromSet,
                                                        const CPointSet& toSet)
{
    // An earlier file on the same path that is still registered keeps its lock, so creation fails
    // until that one is let go.
    std::shared_ptr<CMappedDistanceFile> file = CMappedDistanceFile::Create(
        path, fromSet.GetCount(), toSet.GetCount(), fromSet.GetSignature(), toSet.GetSignature());
    RegisterMappedDistanceFile(MappedDistanceKey(&fromSet, &toSet), file);
    return file;
}

std::shared_ptr<CMappedDistanceFile> OpenDistanceFile(const std::string& path, const CPointSet& fromSet,
                                                      const CPointSet& toSet)
{
    std::shared_ptr<CMappedDistanceFile> file = CMappedDistanceFile::Open(
        path, fromSet.GetCount(), toSet.GetCount(), fromSet.GetSignature(), toSet.GetSignature());
    RegisterMappedDistanceFile(MappedDistanceKey(&fromSet, &toSet), file);
    return file;
}

// The shared pointer is gone on return, so the registry's entry is what keeps the row valid: it
// must not be used after the entry is unregistered, replaced or cleared by CloseMappedDistances,
// unless another holder remains.
const double* OpenDistanceFileRow(const std::string& path, const CPointSet& fromSet, const CPointSet& toSet)
{
    return OpenDistanceFile(path, fromSet, toSet)->GetRow(0);
}

// Must be given the same two set objects, in the same order, as at registration; otherwise the
// result is null.
std::shared_ptr<CMappedDistanceFile> FindMappedDistanceFile(const CPointSet& fromSet, const CPointSet& toSet)
{
    return FindMappedDistanceFile(MappedDistanceKey(&fromSet, &toSet));
}
