/*
 * Keeps large blocks of data in files that are mapped into memory on demand. An array opens and
 * locks its file when constructed but has no view until Map; under its mutex, a count of users
 * makes the first Map create the view and the last Unmap remove it. The matrix spreads its
 * elements over square tiles, each a temporary array, and its row and column accessors map the
 * tiles they cross and find an element by offset and stride. An accessor has to be mapped before
 * use and holds plain pointers to tiles the matrix owns.
 */
#include "data/distance/MemoryMappedArray.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/distance/MappedDistanceFile.h"
#include "data/SpatialException.h"
#include "data/SyncFactories.h"
#include "platform/TempFiles.h"

namespace {
std::int64_t RoundToGranularity(std::int64_t size)
{
    // Integer division rounds up: 1 gives 65536, 65536 stays as it is, 65537 gives 131072, and 0
    // stays 0, a size Map refuses.
    return (size + kMappingGranularity - 1) / kMappingGranularity * kMappingGranularity;
}
} // namespace

MemoryMappedArray::MemoryMappedArray(const std::string& fileName, std::int64_t sizeBytes, bool writable)
    : m_fileName(fileName), m_temporary(false), m_writable(writable)
{
    OpenFile(sizeBytes);
}

MemoryMappedArray::MemoryMappedArray(std::int64_t sizeBytes) : m_temporary(true), m_writable(true)
{
    m_fileName = CTemporaryFiles::Instance().NewFileName("zentrafel", ".map");
    OpenFile(sizeBytes);
}

void MemoryMappedArray::OpenFile(std::int64_t sizeBytes)
{
    m_lock = CreateNamedMutex("MemoryMappedArray", this);
    if (sizeBytes < 0)
        sizeBytes = 0;
    if (m_writable) {
        m_file = ::open(m_fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The lock belongs to this opening of the file, so a second one that asks for it fails at
        // once, even within the same process, instead of waiting.
        if (m_file < 0 || ::flock(m_file, LOCK_EX | LOCK_NB) != 0) {
            // A constructor that throws gets no destructor call, so each failure path has to close
            // the file itself.
            Release(false);
            throw CSpatialException(kDistanceFileCreateError);
        }
        m_mappingSize = RoundToGranularity(sizeBytes);
        // Cutting to zero first drops old contents, so the whole file reads as zeros. This follows
        // the lock so that a file locked by another holder keeps its data.
        if (::ftruncate(m_file, 0) != 0 || ::ftruncate(m_file, static_cast<off_t>(m_mappingSize)) != 0) {
            Release(false);
            throw CSpatialException(kDistanceFileMapError);
        }
    } else {
        m_file = ::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_file < 0 || ::flock(m_file, LOCK_EX | LOCK_NB) != 0) {
            Release(false);
            throw CSpatialException(kDistanceFileCreateError);
        }
        // Only what the file holds can be mapped: a page past its end would
        // fault when read.
        struct stat info {};
        if (::fstat(m_file, &info) != 0 || info.st_size < sizeBytes) {
            Release(false);
            throw CSpatialException(kDistanceFileMapError);
        }
        m_mappingSize = sizeBytes;
    }
}

MemoryMappedArray::~MemoryMappedArray()
{
    Release(false);
}

void* MemoryMappedArray::Map()
{
    CSingleLock lock(m_lock.get(), true);
    if (m_references == 0) {
        void* view = MAP_FAILED;
        if (m_file >= 0 && m_mappingSize > 0)
            view = ::mmap(nullptr, static_cast<std::size_t>(m_mappingSize),
                          m_writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m_file, 0);
        // Raised before the count goes up, so a failed Map must not be paired with an Unmap.
        if (view == MAP_FAILED)
            throw CSpatialException(kDistanceFileViewError);
        m_view = view;
    }
    ++m_references;
    return m_view;
}

void MemoryMappedArray::Unmap()
{
    CSingleLock lock(m_lock.get(), true);
    if (m_references <= 0)
        return;
    if (--m_references == 0 && m_view) {
        ::munmap(m_view, static_cast<std::size_t>(m_mappingSize));
        m_view = nullptr;
    }
}

void* MemoryMappedArray::GetView() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_view;
}

int MemoryMappedArray::GetReferenceCount() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_references;
}

void MemoryMappedArray::Close()
{
    Release(true);
}

void MemoryMappedArray::Release(bool raise)
{
    CSingleLock lock(m_lock.get(), m_lock != nullptr);
    // Failures are only noted until both steps are done: a failed unmap still closes the file, and
    // raising comes after the members are reset.
    bool viewFailed = false, fileFailed = false;
    if (m_view) {
        viewFailed = ::munmap(m_view, static_cast<std::size_t>(m_mappingSize)) != 0;
        m_view = nullptr;
        m_references = 0;
    }
    if (m_file >= 0) {
        fileFailed = ::close(m_file) != 0;
        m_file = -1;
        if (m_temporary)
            ::unlink(m_fileName.c_str());
    }
    lock.Unlock();
    if (raise && viewFailed)
        throw CSpatialException(kMappedHandleCloseError);
    if (raise && fileFailed)
        throw CSpatialException(kFileHandleCloseError);
}

// ---------------------------------------------------------------------------

void MemoryMappedMatrix::Accessor::Map()
{
    std::size_t mapped = 0;
    try {
        // All tiles or none: when the third tile fails, the second and first are unmapped again.
        for (; mapped < m_tiles.size(); ++mapped)
            m_tiles[mapped]->Map();
    } catch (...) {
        while (mapped > 0)
            m_tiles[--mapped]->Unmap();
        throw;
    }
}

void MemoryMappedMatrix::Accessor::Unmap()
{
    for (MemoryMappedArray* tile : m_tiles)
        tile->Unmap();
}

double& MemoryMappedMatrix::Accessor::operator[](int k)
{
    // Element 2050 of a column lies in tile 2 at place 2, thus 2 * 1024 doubles past m_offset.
    auto* view = static_cast<double*>(m_tiles[static_cast<std::size_t>(k / kTileSize)]->GetView());
    if (!view)
        throw CSpatialException(kArrayNotMappedError);
    return view[m_offset + static_cast<std::int64_t>(k % kTileSize) * m_stride];
}

MemoryMappedMatrix::MemoryMappedMatrix(int rows, int columns) : m_rows(rows), m_columns(columns)
{
    if (rows <= 0 || columns <= 0)
        throw CSpatialException(kArrayDimensionsError);
    m_tileRows = (rows + kTileSize - 1) / kTileSize;
    m_tileColumns = (columns + kTileSize - 1) / kTileSize;
    const std::int64_t tileBytes = static_cast<std::int64_t>(kTileSize) * kTileSize * sizeof(double);
    m_tiles.reserve(static_cast<std::size_t>(m_tileRows) * m_tileColumns);
    for (int t = 0; t < m_tileRows * m_tileColumns; ++t)
        m_tiles.push_back(std::make_unique<MemoryMappedArray>(tileBytes));

    m_rowAccessors.resize(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        Accessor& a = m_rowAccessors[static_cast<std::size_t>(i)];
        for (int c = 0; c < m_tileColumns; ++c)
            a.m_tiles.push_back(&Tile(i / kTileSize, c));
        // Row 1030 lies in tile row 1 and starts 6 * 1024 doubles into each of its tiles.
        a.m_offset = static_cast<std::int64_t>(i % kTileSize) * kTileSize;
        a.m_stride = 1;
        a.m_length = columns;
    }
    m_columnAccessors.resize(static_cast<std::size_t>(columns));
    for (int j = 0; j < columns; ++j) {
        Accessor& a = m_columnAccessors[static_cast<std::size_t>(j)];
        for (int r = 0; r < m_tileRows; ++r)
            a.m_tiles.push_back(&Tile(r, j / kTileSize));
        a.m_offset = j % kTileSize;
        a.m_stride = kTileSize;
        a.m_length = rows;
    }
}

MemoryMappedMatrix::~MemoryMappedMatrix() = default;
