#pragma once
// A binary file read and written at explicit offsets, with a write-behind
// buffer and a read cache so that writers of many small records (table rows,
// shape records) make few system calls.
//
// Sharing: a file opened with shareDenyWrite keeps other openers from writing
// to it while it is open, as far as Linux allows: a writer takes an exclusive
// advisory lock (flock) and a reader a shared one, so two of our openers of
// one file conflict exactly when one of them writes. Programs that take no
// locks are not held back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

class CBinaryFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0,
        modeReadWrite = 0x2,
        shareDenyWrite = 0x20,
        modeCreate = 0x1000, // create, or truncate an existing file
        typeBinary = 0x8000, // the only type; accepted for readability
    };

    CBinaryFile() = default;
    // Closes the file; a failure to write buffered data is lost here, so
    // writers call Close themselves.
    ~CBinaryFile();
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;

    // Opens the file; false, with the reason in error when given, when it
    // cannot (including a file that another opener holds against writing).
    bool Open(const std::string& fileName, unsigned flags, CFileException* error = nullptr);
    // Writes buffered data and closes. Throws CFileException when the
    // buffered data cannot be written (the file is closed all the same).
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool IsReadOnly() const { return !m_writable; }

    // Reads up to count bytes at the offset; returns the number read (fewer
    // only at the end of the file). Throws CFileException on a read error.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
    // Writes count bytes at the offset (the file grows as needed). Throws
    // CFileException on failure or on a file opened read-only.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t count);
    // Hands buffered writes to the system. Throws CFileException on failure.
    void Flush();
    // Starts writing to the disk what was handed to the system (not what is
    // still buffered), without waiting for it, so that a sync that follows
    // (a replacement's commit) finds little left to wait for: a writer of a
    // large file calls it as it goes. A failure of the writing shows at the
    // sync.
    void StartWriteBack() const;
    // The file's length, buffered writes included.
    std::uint64_t GetLength() const { return m_length; }
    const std::string& GetFilePath() const { return m_path; }
    // The name failures are reported with (the file that a temporary one
    // will replace); the file's own name when none is set.
    void SetReportedName(const std::string& name) { m_reportedName = name; }
    // Whether an operation on the file failed since it was opened.
    bool HasFailed() const { return m_failed; }
    const std::string& GetReportedName() const { return m_reportedName.empty() ? m_path : m_reportedName; }

    // Buffer sizes (bytes) of the write buffer and of the read cache.
    static constexpr std::size_t kWriteBufferSize = std::size_t(1) << 20;
    static constexpr std::size_t kReadCacheSize = std::size_t(64) << 10;

private:
    void FlushWrites();
    void WriteThrough(std::uint64_t offset, const unsigned char* data, std::size_t count);
    std::size_t ReadThrough(std::uint64_t offset, unsigned char* buffer, std::size_t count);
    [[noreturn]] void Fail(int osError, const char* text) const;

    int m_fd = -1;
    bool m_writable = false;
    std::string m_path;
    std::string m_reportedName;
    mutable bool m_failed = false;
    std::uint64_t m_length = 0;

    std::vector<unsigned char> m_write; // pending bytes for [m_writeStart, m_writeStart + size)
    std::uint64_t m_writeStart = 0;

    std::vector<unsigned char> m_cache; // file bytes [m_cacheStart, m_cacheStart + m_cacheLength)
    std::uint64_t m_cacheStart = 0;
    std::size_t m_cacheLength = 0;
};
