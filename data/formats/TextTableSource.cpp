// Delimited text tables. The file is read in large blocks and split in
// place; a line is handed out as a view into the block, so reading a record
// copies nothing but the numbers.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"
#include "platform/NumberText.h"

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
// A "line" longer than this is no line of a text table (a binary file, most
// likely); reading stops there instead of taking the file into memory.
constexpr std::size_t kMaxLineLength = std::size_t(64) << 20;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the field the way "%lf" does: blanks first skipped, the longest
// number at the start taken, the rest ignored.
bool ParseField(std::string_view field, double& value)
{
    const char* b = field.data();
    const char* e = b + field.size();
    while (b < e && IsBlank(*b))
        ++b;
    if (b == e)
        return false;
    if (*b != '+') {
        double v;
        auto result = std::from_chars(b, e, v);
        if (result.ec == std::errc() && !(result.ptr < e && (*result.ptr == 'x' || *result.ptr == 'X'))) {
            value = v;
            return true;
        }
        if (result.ec == std::errc::invalid_argument)
            return false;
    }
    // Signs, hexadecimal numbers and numbers out of range: the library's own reading.
    return ScanDouble(std::string(b, e), value);
}

std::string Shorten(std::string_view text)
{
    if (text.size() <= 40)
        return std::string(text);
    return std::string(text.substr(0, 40)) + "...";
}
} // namespace

CTextTableSource::CTextTableSource(const std::string& fileName, int headerRows, int mode)
    : m_fileName(fileName), m_headerRows(std::max(headerRows, 0))
{
    if (mode != 1)
        return;
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        ReportTableError("Cannot open the data file '" + fileName + "': " + std::strerror(errno) + ".");
        return;
    }
    // Small files get a buffer of their own size.
    struct stat st;
    std::size_t block = kBlockSize;
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) < block)
        block = std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 256);
    m_buffer.resize(block);
    std::string line;
    for (int i = 0; i < headerRows; ++i) {
        try {
            ReadLine(line);
        } catch (const CArchiveException&) {
            break;
        }
    }
}

CTextTableSource::~CTextTableSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

long CTextTableSource::GetRecordCount()
{
    if (m_fd < 0)
        return -1;
    if (m_recordCount != -2)
        return m_recordCount;
    m_recordCount = -1;
    std::vector<char> block(kBlockSize);
    long lines = 0;
    bool atBreak = true;
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(m_fd, block.data(), block.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return m_recordCount; // cannot tell
        if (n == 0)
            break;
        offset += n;
        // A line starts at every byte that is no line break and follows one.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(block.data());
        auto isBreak = [](unsigned char c) { return static_cast<long>((c == '\n') | (c == '\r')); };
        lines += atBreak && !isBreak(p[0]);
        long starts = 0;
        for (ssize_t i = 1; i < n; ++i)
            starts += isBreak(p[i - 1]) & (1 - isBreak(p[i]));
        lines += starts;
        atBreak = isBreak(p[n - 1]);
    }
    m_recordCount = std::max(lines - m_headerRows, 0L);
    return m_recordCount;
}

bool CTextTableSource::Fill()
{
    if (m_atEnd || m_fd < 0)
        return false;
    if (m_end == m_buffer.size()) {
        if (m_buffer.size() >= kMaxLineLength) {
            m_readError = "the line is longer than 64 MiB; this is no text table.";
            m_readErrorLine = m_linesEnded + 1;
            m_atEnd = true;
            return false;
        }
        m_buffer.resize(m_buffer.size() * 2);
    }
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n > 0) {
            m_end += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_readError = std::string("the file cannot be read (") + std::strerror(errno) + ").";
            m_readErrorLine = m_linesEnded + 1;
        }
        m_atEnd = true;
        return false;
    }
}

bool CTextTableSource::NextLine(std::string_view& line, bool& anyByte)
{
    anyByte = false;
    // Line breaks before the line.
    for (;;) {
        if (m_pos == m_end) {
            m_pos = m_end = 0;
            if (!Fill())
                return false;
        }
        char c = m_buffer[m_pos];
        if (c == '\r') {
            ++m_linesEnded;
            m_previousCR = true;
        } else if (c == '\n') {
            if (!m_previousCR)
                ++m_linesEnded;
            m_previousCR = false;
        } else {
            break;
        }
        ++m_pos;
        anyByte = true;
    }
    anyByte = true;
    m_previousCR = false;
    m_lineNumber = m_linesEnded + 1;
    std::size_t scan = m_pos;
    for (;;) {
        const char* from = m_buffer.data() + scan;
        std::size_t length = m_end - scan;
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', length));
        std::size_t limit = lf ? static_cast<std::size_t>(lf - from) : length;
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', limit));
        const char* stop = cr ? cr : lf;
        if (stop) {
            std::size_t stopAt = static_cast<std::size_t>(stop - m_buffer.data());
            line = std::string_view(m_buffer.data() + m_pos, stopAt - m_pos);
            m_pos = stopAt + 1;
            ++m_linesEnded;
            m_previousCR = (*stop == '\r');
            return true;
        }
        // The line goes on behind the block: keep it and read more.
        std::size_t kept = m_end - m_pos;
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, kept);
            m_pos = 0;
            m_end = kept;
        }
        scan = kept;
        if (!Fill()) {
            line = std::string_view(m_buffer.data() + m_pos, m_end - m_pos);
            m_pos = m_end;
            return !line.empty();
        }
    }
}

bool CTextTableSource::ReadLine(std::string& line)
{
    std::string_view view;
    bool anyByte = false;
    bool found = NextLine(view, anyByte);
    if (!anyByte)
        throw CArchiveException(CArchiveException::endOfFile);
    line.assign(view);
    return found;
}

void CTextTableSource::FailField(int column, std::string_view field, const char* reason)
{
    std::string text = "column " + std::to_string(column + 1) + ": ";
    bool blank = true;
    for (char c : field)
        blank = blank && IsBlank(c);
    if (blank)
        text += "the field is empty.";
    else
        text += "'" + Shorten(field) + "' " + reason;
    ThrowRecordError(m_fileName, "line", m_lineNumber, text);
}

void CTextTableSource::FailRead()
{
    std::string reason;
    reason.swap(m_readError);
    ThrowRecordError(m_fileName, "line", m_readErrorLine, reason);
}

int CTextTableSource::ReadRecord(double* values, int first, int columnCount, const std::string& separator)
{
    if (m_fd < 0)
        return 0;
    // An empty separator would never advance; the default one blank stands in.
    const std::string_view sep = separator.empty() ? std::string_view(" ") : std::string_view(separator);
    const bool oneChar = sep.size() == 1;
    const char sepChar = sep[0];
    const int selected = static_cast<int>(m_filters.size());
    for (;;) {
        std::string_view line;
        bool anyByte;
        if (!NextLine(line, anyByte)) {
            if (!m_readError.empty())
                FailRead();
            return 0;
        }
        if (!m_readError.empty())
            FailRead(); // the line was cut short
        std::string_view rest = line;
        bool rejected = false;
        for (int c = 0; c < columnCount; ++c) {
            std::string_view field;
            if (oneChar) {
                std::size_t b = 0;
                while (b < rest.size() && rest[b] == sepChar)
                    ++b;
                rest.remove_prefix(b);
                std::size_t at = rest.find(sepChar);
                field = rest.substr(0, at);
                rest.remove_prefix(at == std::string_view::npos ? rest.size() : at);
            } else {
                while (rest.substr(0, sep.size()) == sep)
                    rest.remove_prefix(sep.size());
                std::size_t at = rest.find(sep);
                field = rest.substr(0, at);
                rest.remove_prefix(at == std::string_view::npos ? rest.size() : at);
            }
            if (c >= selected || !m_filters[static_cast<std::size_t>(c)])
                continue;
            const CMissingValueFilter& filter = *m_filters[static_cast<std::size_t>(c)];
            double value;
            switch (m_textTests[static_cast<std::size_t>(c)]) {
            case TEST_NUMBER:
                // What these rules' text test comes to: a number they accept.
                if (!ParseField(field, value) || !filter.AcceptsValue(value))
                    rejected = true;
                break;
            case TEST_TEXT:
                m_text.assign(field);
                if (!filter.AcceptsText(m_text)) {
                    rejected = true;
                    break;
                }
                [[fallthrough]];
            default:
                if (!ParseField(field, value))
                    FailField(c, field, "is not a number.");
                break;
            }
            if (rejected)
                break;
            values[first + c] = value;
        }
        if (!rejected)
            return 1;
        NoteSkippedRecord(m_lineNumber);
    }
}
