/*
 * Reads and writes a file by offset through one descriptor, with a buffer for pending writes and a
 * separate read cache. WriteAt gathers neighbouring writes and copies them into any cached bytes
 * they overlap, so a read answered from the cache needs no flush; other reads flush first and then
 * go to the file. Open must succeed before either is used, and Close flushes what is left.
 * Failures after opening go through Fail, which marks the object and throws.
 */
#include "platform/BinaryFile.h"
#include "platform/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CBinaryFile::~CBinaryFile()
{
    // An exception must not leave a destructor, as that would end the program.
    try {
        Close();
    } catch (...) {
    }
}

bool CBinaryFile::Open(const std::string& fileName, unsigned flags, CFileException* error)
{
    try {
        Close();
    } catch (...) {
    }
    const bool create = (flags & modeCreate) != 0;
    // Creating implies write access, even without modeReadWrite.
    const bool write = create || (flags & modeReadWrite) != 0;
    auto failed = [&](int osError, const char* text) {
        if (error)
            *error = CFileException(fileName, osError, text);
        return false;
    };
    if (fileName.empty())
        return failed(ENOENT, "No file name was given");

    // With O_CLOEXEC a program started by this process does not inherit the descriptor, which
    // would keep the lock held after Close.
    int osFlags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (create)
        osFlags |= O_CREAT; // truncated only once the lock is ours
    // A reader sees the new content of a file its thread's run holds back
    // (CHeldReplacements): the run reads what it wrote.
    const std::string opened = write ? fileName : CHeldReplacements::CurrentFileOf(fileName);
    int fd = ::open(opened.c_str(), osFlags, 0666);
    if (fd < 0)
        return failed(errno, create ? "Unable to create the file" : "Unable to open the file");

    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        int e = errno;
        ::close(fd);
        return failed(e, "Unable to open the file");
    }
    // Linux lets a folder be opened for reading, so open alone does not catch this.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failed(EISDIR, "The name is a folder, not a file");
    }
    if (flags & shareDenyWrite) {
        // LOCK_NB makes a conflict fail at once instead of waiting. Only a conflict refuses the
        // file; where locking fails for another reason, the file is opened without a lock.
        if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return failed(EBUSY, "The file is open in another application");
        }
    }
    if (create && ::ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        return failed(e, "Unable to create the file");
    }

    // The members are set only after every step that can fail, so a failed Open leaves the object
    // closed.
    m_fd = fd;
    m_writable = write;
    m_path = fileName;
    // Forgets the name of the previous file, so SetReportedName has to be called after Open.
    m_reportedName.clear();
    m_failed = false;
    // The size in st was taken before the truncation and no longer holds for a created file.
    m_length = create ? 0 : static_cast<std::uint64_t>(st.st_size);
    m_write.clear();
    m_writeStart = 0;
    m_cacheLength = 0;
    m_cacheStart = 0;
    return true;
}

void CBinaryFile::Close()
{
    if (m_fd < 0)
        return;
    try {
        FlushWrites();
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        m_write.clear();
        m_cacheLength = 0;
        throw;
    }
    int fd = m_fd;
    // Cleared before the call: Linux frees the descriptor even when close reports an error, and a
    // second close could hit a file opened since.
    m_fd = -1;
    m_cacheLength = 0;
    if (::close(fd) != 0 && m_writable)
        Fail(errno, "Unable to close the file");
}

void CBinaryFile::Fail(int osError, const char* text) const
{
    m_failed = true;
    throw CFileException(m_reportedName.empty() ? m_path : m_reportedName, osError, text);
}

std::size_t CBinaryFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    if (m_fd < 0)
        Fail(EBADF, "The file is not open");
    if (count == 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // Served from memory only when the cache holds the whole request.
    if (m_cacheLength > 0 && offset >= m_cacheStart && offset + count <= m_cacheStart + m_cacheLength) {
        std::memcpy(out, m_cache.data() + (offset - m_cacheStart), count);
        return count;
    }
    // Pending bytes must reach the file first, or the read would return the old content.
    FlushWrites();
    if (count >= kReadCacheSize)
        return ReadThrough(offset, out, count);
    m_cache.resize(kReadCacheSize);
    // Stays 0 until the read succeeds, so an exception leaves no half-filled cache in use.
    m_cacheLength = 0;
    // Reads ahead from the requested offset: 16 bytes at 1000 load bytes 1000 to 66535, and the
    // next record at 1016 comes from memory.
    std::size_t got = ReadThrough(offset, m_cache.data(), kReadCacheSize);
    m_cacheStart = offset;
    m_cacheLength = got;
    std::size_t n = std::min(count, got);
    std::memcpy(out, m_cache.data(), n);
    return n;
}

void CBinaryFile::WriteAt(std::uint64_t offset, const void* data, std::size_t count)
{
    if (m_fd < 0)
        Fail(EBADF, "The file is not open");
    if (!m_writable)
        Fail(EBADF, "The file is open for reading only");
    if (count == 0)
        return;
    const auto* in = static_cast<const unsigned char*>(data);

    // Keep the read cache true to the file.
    if (m_cacheLength > 0 && offset < m_cacheStart + m_cacheLength && offset + count > m_cacheStart) {
        // Only the overlap is copied. With the cache starting at 1000, 20 bytes written at 990
        // change cached bytes 1000 to 1009, taken from in + 10.
        std::uint64_t from = std::max(offset, m_cacheStart);
        std::uint64_t to = std::min(offset + count, m_cacheStart + m_cacheLength);
        std::memcpy(m_cache.data() + (from - m_cacheStart), in + (from - offset), static_cast<std::size_t>(to - from));
    }

    if (!m_write.empty()) {
        const std::uint64_t end = m_writeStart + m_write.size();
        // A write joins the buffer if it starts inside or right at the end of the pending bytes
        // and the result fits. With 100 bytes pending at 0, offset 100 appends and 50 overwrites,
        // but 101 flushes first, since a gap would put zeros over file content.
        if (offset >= m_writeStart && offset <= end && offset + count <= m_writeStart + kWriteBufferSize) {
            std::size_t pos = static_cast<std::size_t>(offset - m_writeStart);
            if (pos + count > m_write.size())
                m_write.resize(pos + count);
            std::memcpy(m_write.data() + pos, in, count);
            m_length = std::max(m_length, offset + count);
            return;
        }
        // Written out before the new data is taken, so that the later of two overlapping writes
        // wins.
        FlushWrites();
    }
    if (count >= kWriteBufferSize) {
        WriteThrough(offset, in, count);
    } else {
        // Reserved in full once, so that later joins do not reallocate.
        if (m_write.capacity() < kWriteBufferSize)
            m_write.reserve(kWriteBufferSize);
        m_write.assign(in, in + count);
        m_writeStart = offset;
    }
    m_length = std::max(m_length, offset + count);
}

void CBinaryFile::Flush()
{
    if (m_fd >= 0)
        FlushWrites();
}

void CBinaryFile::StartWriteBack() const
{
    if (m_fd < 0 || !m_writable)
        return;
    // Pages already on their way are skipped: the whole file costs no more
    // than the part written since the last call.
    ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void CBinaryFile::FlushWrites()
{
    if (m_write.empty())
        return;
    // Cleared first: a failed write is reported once, not again at close.
    std::vector<unsigned char> pending;
    pending.swap(m_write);
    std::uint64_t start = m_writeStart;
    try {
        WriteThrough(start, pending.data(), pending.size());
    } catch (...) {
        // The bytes that failed are dropped; only the allocation goes back to m_write.
        pending.clear();
        m_write.swap(pending);
        throw;
    }
    pending.clear();
    m_write.swap(pending); // keep the capacity
}

void CBinaryFile::WriteThrough(std::uint64_t offset, const unsigned char* data, std::size_t count)
{
    while (count > 0) {
        // pwrite may take fewer bytes than asked, so the loop goes on with the rest.
        ssize_t n = ::pwrite(m_fd, data, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "Unable to write to the file");
        }
        // No progress is treated as a full disk; retrying could loop for ever.
        if (n == 0)
            Fail(ENOSPC, "Unable to write to the file");
        data += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
}

std::size_t CBinaryFile::ReadThrough(std::uint64_t offset, unsigned char* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        ssize_t n = ::pread(m_fd, buffer + total, count - total, static_cast<off_t>(offset + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "Unable to read from the file");
        }
        // Only a read of 0 bytes marks the end of the file; a short read is continued.
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}
