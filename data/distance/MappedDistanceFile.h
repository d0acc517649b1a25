#pragma once
// Distance-matrix files (".dist"): the distances from every point of one set
// to every point of another, mapped into memory and identified by the two
// sets' signatures, so that a row can be read in place instead of computed.
//
// Layout (integers little-endian 32-bit, reals IEEE 754 64-bit):
//   0   "DIST"
//   4   row count (points of the from-set)
//   8   column count (points of the to-set)
//   12  0
//   16  from-set signature (sum of x times y)
//   24  to-set signature
//   32  version 1
//   36  0
//   40  reserved to the end of the first 4096-byte block
//   4096  the distances, row by row
// The file is as long as the first block and the data rounded up to the
// allocation granularity (65536 bytes); a new file is filled with bytes 0xA5
// before the header is written.
//
// Open files are kept in a process-wide registry by the addresses of their
// two point sets; CloseMappedDistances empties it when a computation ends. A
// file stays mapped as long as anyone holds it (distance matrices that read
// rows from it hold it too), so rows handed out in place never outlive their
// mapping.
#include <cstdint>
#include <memory>
#include <string>

class CPointSet;

inline constexpr std::int64_t kDistanceFileHeaderBlock = 4096;
inline constexpr std::int64_t kDistanceFileGranularity = 65536;
inline constexpr std::int32_t kDistanceFileVersion = 1;
inline constexpr unsigned char kDistanceFileFill = 0xA5;

// Failure texts.
inline constexpr const char* kDistanceFileCreateError = "Unable to create memory-mapped file.";
inline constexpr const char* kDistanceFileOpenError = "Unable to open memory-mapped file.";
inline constexpr const char* kDistanceFileMapError = "Unable to map file into memory.";
inline constexpr const char* kDistanceFileViewError = "Unable to create a mapped view.";
inline constexpr const char* kDistanceFileMagicError = "Incorrect header magic!";
inline constexpr const char* kDistanceFileVersionError = "Unknown or unsupported file version!";
inline constexpr const char* kDistanceFileMatrixError = "The given file does not contain the correct distance matrix!";
inline constexpr const char* kDistanceFileSignatureError = "Invalid data signature!";
inline constexpr const char* kMappedHandleCloseError = "Unable to close memory-mapped handle.";
inline constexpr const char* kFileHandleCloseError = "Unable to close file handle.";
inline constexpr const char* kDistanceFileReadOnlyError = "The distance-matrix file is open for reading only.";
inline constexpr const char* kDistanceFileRangeError = "Distance-matrix index out of range.";

// The length of a file of rows x columns distances.
std::int64_t DistanceFileSize(std::int32_t rows, std::int32_t columns);

// The registry key of the pair of sets: "MapFrom%08xTo%08x" of their
// addresses (every digit of the address, at least eight).
std::string MappedDistanceKey(const void* fromSet, const void* toSet);

class CMappedDistanceFile {
public:
    // A new file at the path (replacing any file of that name) for a matrix of
    // the given shape and signatures: sized, mapped read-write, filled with
    // 0xA5 and given its header. Not shared: no other opening of the file may
    // hold it at the same time.
    static std::unique_ptr<CMappedDistanceFile> Create(const std::string& path, std::int32_t rows, std::int32_t columns,
                                                       double fromSignature, double toSignature);
    // An existing file, opened and mapped read-only, whose header must match
    // the shape and the signatures; checked in this order: magic, version,
    // row and column counts (and a file long enough to hold them), signatures.
    static std::unique_ptr<CMappedDistanceFile> Open(const std::string& path, std::int32_t rows, std::int32_t columns,
                                                     double fromSignature, double toSignature);

    ~CMappedDistanceFile();
    CMappedDistanceFile(const CMappedDistanceFile&) = delete;
    CMappedDistanceFile& operator=(const CMappedDistanceFile&) = delete;

    std::int32_t GetRowCount() const { return m_rows; }
    std::int32_t GetColumnCount() const { return m_columns; }
    bool IsWritable() const { return m_writable; }
    const std::string& GetPath() const { return m_path; }
    // The registry key the file is kept under (empty when not registered).
    const std::string& GetKey() const { return m_key; }
    void SetKey(const std::string& key) { m_key = key; }

    // Row i in place (offset 4096 + i x columns x 8 of the file); no check.
    const double* GetRow(std::int32_t i) const
    {
        return reinterpret_cast<const double*>(m_view + kDistanceFileHeaderBlock) + static_cast<std::int64_t>(i) * m_columns;
    }
    // One distance; no check.
    double Get(std::int32_t i, std::int32_t j) const { return GetRow(i)[j]; }

    // Copies valuesPerRow doubles from the source into each of rowCount rows
    // from firstRow on, starting at firstColumn (the source holds rowCount x
    // valuesPerRow values, row after row). Ranges outside the matrix and
    // files opened for reading are refused with CSpatialException.
    void Write(std::int32_t firstRow, std::int32_t firstColumn, std::int32_t rowCount, std::int32_t valuesPerRow,
               const double* source);
    void WriteRow(std::int32_t i, const double* source);
    void Set(std::int32_t i, std::int32_t j, double value);

    // Unmaps the view and closes the file, raising "Unable to close
    // memory-mapped handle." or "Unable to close file handle." on failure. The
    // destructor does the same quietly.
    void Close();

private:
    CMappedDistanceFile() = default;
    // A file of the shape (checked), not yet opened.
    static std::unique_ptr<CMappedDistanceFile> Unopened(
        const std::string& path, std::int32_t rows, std::int32_t columns, bool writable);
    void Release(bool raise);

    int m_file = -1;
    unsigned char* m_view = nullptr;
    std::size_t m_viewSize = 0;
    std::int32_t m_rows = 0;
    std::int32_t m_columns = 0;
    bool m_writable = false;
    std::string m_path;
    std::string m_key;
};

// Creates a file for the pair of sets (their point counts and signatures) and
// registers it under the pair's key, replacing a file registered before.
std::shared_ptr<CMappedDistanceFile> CreateDistanceFile(const std::string& path, const CPointSet& fromSet,
                                                        const CPointSet& toSet);
// Opens a file made for the pair of sets and registers it.
std::shared_ptr<CMappedDistanceFile> OpenDistanceFile(const std::string& path, const CPointSet& fromSet,
                                                      const CPointSet& toSet);
// OpenDistanceFile and the address of row 0 (the file stays registered).
const double* OpenDistanceFileRow(const std::string& path, const CPointSet& fromSet, const CPointSet& toSet);
// The file registered for the pair, or none.
std::shared_ptr<CMappedDistanceFile> FindMappedDistanceFile(const CPointSet& fromSet, const CPointSet& toSet);

// Registry by key (what the point-set functions above use).
void RegisterMappedDistanceFile(const std::string& key, const std::shared_ptr<CMappedDistanceFile>& file);
std::shared_ptr<CMappedDistanceFile> FindMappedDistanceFile(const std::string& key);
// Removes one file from the registry (it closes when its last holder lets go).
void UnregisterMappedDistanceFile(const std::string& key);
// Removes every registered file; each is closed when its last holder lets go.
void CloseMappedDistances();
int MappedDistanceFileCount();
