#pragma once
// Memory backed by a file: large matrices kept outside the heap. A
// MemoryMappedArray is one file mapped on demand (with a reference count, so
// several threads can map and unmap it); a MemoryMappedMatrix is a matrix of
// doubles tiled into 1024 x 1024 blocks, each its own temporary array, so only
// the tiles of the rows or columns being worked on need to be mapped.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SyncObjects.h"

// Mapping sizes are rounded up to this many bytes.
inline constexpr std::int64_t kMappingGranularity = 65536;

inline constexpr const char* kArrayDimensionsError = "An array must have positive dimensions";
inline constexpr const char* kArrayNotMappedError = "The memory-mapped array is not mapped.";

class MemoryMappedArray {
public:
    // A named file, kept when closed. Writable creates it afresh (replacing a
    // file of that name) and sizes it to the mapping size; not writable opens
    // an existing file read-only, which must hold at least sizeBytes bytes,
    // and maps it read-only. Not shared in either case.
    MemoryMappedArray(const std::string& fileName, std::int64_t sizeBytes, bool writable);
    // A temporary file (from the program's temporary files), writable, deleted
    // when closed.
    explicit MemoryMappedArray(std::int64_t sizeBytes);
    ~MemoryMappedArray();
    MemoryMappedArray(const MemoryMappedArray&) = delete;
    MemoryMappedArray& operator=(const MemoryMappedArray&) = delete;

    // Counts one more user; the first maps the whole file. Returns the view.
    void* Map();
    // Counts one user less; the last unmaps the view.
    void Unmap();
    // Unmaps, closes the file (deleting a temporary one). Raises "Unable to
    // close memory-mapped handle." or "Unable to close file handle." when the
    // system refuses; the destructor closes quietly.
    void Close();

    // The view while mapped, else none.
    void* GetView() const;
    int GetReferenceCount() const;
    std::int64_t GetMappingSize() const { return m_mappingSize; }
    const std::string& GetFileName() const { return m_fileName; }
    bool IsTemporary() const { return m_temporary; }
    bool IsWritable() const { return m_writable; }

private:
    void OpenFile(std::int64_t sizeBytes);
    void Release(bool raise);

    std::string m_fileName;
    bool m_temporary = false;
    bool m_writable = true;
    std::unique_ptr<CMutex> m_lock;
    int m_references = 0;
    std::int64_t m_mappingSize = 0;
    int m_file = -1;
    void* m_view = nullptr;
};

class MemoryMappedMatrix {
public:
    static constexpr int kTileSize = 1024;

    // The row or column of a tiled matrix: mapping it maps the tiles it runs
    // through; elements are reached while it is mapped.
    class Accessor {
    public:
        void Map();
        void Unmap();
        // Element k of the row (column k) or of the column (row k). Raises
        // CSpatialException when the tile is not mapped.
        double& operator[](int k);
        int GetLength() const { return m_length; }

    private:
        friend class MemoryMappedMatrix;
        std::vector<MemoryMappedArray*> m_tiles; // the tiles it runs through, in order
        std::int64_t m_offset = 0;               // first element within each tile
        std::int64_t m_stride = 1;               // between consecutive elements within a tile
        int m_length = 0;
    };

    // Both dimensions must be positive ("An array must have positive dimensions").
    MemoryMappedMatrix(int rows, int columns);
    ~MemoryMappedMatrix();
    MemoryMappedMatrix(const MemoryMappedMatrix&) = delete;
    MemoryMappedMatrix& operator=(const MemoryMappedMatrix&) = delete;

    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_columns; }
    int GetTileRowCount() const { return m_tileRows; }
    int GetTileColumnCount() const { return m_tileColumns; }
    Accessor& Row(int i) { return m_rowAccessors[static_cast<std::size_t>(i)]; }
    Accessor& Column(int j) { return m_columnAccessors[static_cast<std::size_t>(j)]; }
    // The tile of tile row r and tile column c.
    MemoryMappedArray& Tile(int r, int c) { return *m_tiles[static_cast<std::size_t>(r) * m_tileColumns + c]; }

private:
    int m_rows;
    int m_columns;
    int m_tileRows;
    int m_tileColumns;
    std::vector<std::unique_ptr<MemoryMappedArray>> m_tiles; // row-major
    std::vector<Accessor> m_rowAccessors;
    std::vector<Accessor> m_columnAccessors;
};
