// Delimited text tables. The file is read in large blocks and split in
// place; a line is handed out as a view into the block, so reading a record
// copies nothing but the numbers.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/MissingValueFilter.h"
#include "data/PointSource.h"
#include "data/formats/TableSource.h"
#include "platform/DecimalDigits.h"
#include "platform/Exceptions.h"
#include "platform/Executor.h"
#include "platform/LargePages.h"
#include "platform/NumberText.h"
#include "platform/System.h"

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
// A "line" longer than this is no line of a text table (a binary file, most
// likely); reading stops there instead of taking the file into memory.
constexpr std::size_t kMaxLineLength = std::size_t(64) << 20;


// The common field of a table, an optional minus, digits, and an optional
// point with more digits, at most 19 digits in all whose value fits in the
// 53 bits of a double, read without the library (and so without the
// locale): the digits' whole number and the power of ten are exact doubles,
// so their quotient is the correctly rounded value, the one the library
// gives. False (nothing read) for any other field, which the library then
// reads: exponents, signs written as '+', hexadecimal numbers, infinities,
// more digits, no digit before the point. The number ends at the first other
// character, as "%lf" ends it; stop is set there.
inline bool ReadPlainDecimal(const char* p, const char* e, double& value, const char*& stop)
{
    decimal::Mantissa m;
    p = decimal::ReadMantissa(p, e, m);
    if (!m.Exact())
        return false;
    if (p < e) {
        const char c = static_cast<char>(*p | 0x20); // lower case for letters
        if (c == 'e' || c == 'x' || c == 'p' || c == 'i' || c == 'n')
            return false;
    }
    const double magnitude = static_cast<double>(m.digits) / decimal::kExactPowersOfTen[m.fraction];
    value = m.negative ? -magnitude : magnitude;
    stop = p;
    return true;
}

// Reads a field as a number by the readers' one rule (ReadNumberField): its
// whole text, blanks around it aside, is a finite decimal number; false (the
// field is missing) for any other field. The common plain decimal is read
// here without the library.
bool ParseField(std::string_view field, double& value)
{
    const std::string_view trimmed = TrimField(field);
    const char* b = trimmed.data();
    const char* e = b + trimmed.size();
    if (b == e)
        return false;
    const char* stop;
    if (ReadPlainDecimal(b, e, value, stop) && stop == e)
        return true;
    return ReadNumberField(std::string_view(b, static_cast<std::size_t>(e - b)), value);
}

// The blank separator (one space; an empty separator stands for it) is the
// one that takes a run of itself as one.
bool IsBlankSeparator(std::string_view sep)
{
    return sep == " ";
}

// Where the field that begins at `at` ends: at the next separator, or at the
// line's end. A field whose first character (spaces aside) is a double quote
// is quoted: the separators up to its closing quote (one that no second
// quote follows; two inside stand for one) are part of it, and it ends at
// the first separator after that. A quote that none closes quotes nothing.
// The field keeps its quotes (a quoted number is a text, no number).
const char* FieldEnd(const char* at, const char* end, std::string_view sep)
{
    const char* p = at;
    auto separatorAt = [&](const char* q) {
        return static_cast<std::size_t>(end - q) >= sep.size() && std::memcmp(q, sep.data(), sep.size()) == 0;
    };
    if (p < end && (*p == '"' || *p == ' ') && sep.find('"') == std::string_view::npos) {
        while (p < end && *p == ' ' && !separatorAt(p))
            ++p;
        const char* close = nullptr;
        if (p < end && *p == '"') {
            for (const char* q = p + 1; q < end; ++q) {
                if (*q != '"')
                    continue;
                if (q + 1 < end && q[1] == '"') {
                    ++q;
                    continue;
                }
                close = q + 1;
                break;
            }
        }
        p = close ? close : at;
    }
    if (sep.size() == 1) {
        // Fields are short: a plain loop beats a library search.
        const char c = sep[0];
        while (p < end && *p != c)
            ++p;
        return p;
    }
    while (p < end && !separatorAt(p))
        ++p;
    return p;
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
        m_openError = "Cannot open the data file '" + fileName + "': " + std::strerror(errno) + ".";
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

bool CTextTableSource::Fill(std::size_t most)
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
        ssize_t n = ::read(m_fd, m_buffer.data() + m_end, std::min(m_buffer.size() - m_end, most));
        if (n > 0) {
            m_end += static_cast<std::size_t>(n);
            m_bytesRead += n;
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

std::string CTextTableSource::FieldFailure(int column, std::string_view field, const char* reason) const
{
    std::string text = "column " + std::to_string(column + 1) + ": ";
    if (TrimField(field).empty()) {
        text += "the field is empty.";
    } else {
        text += '\'';
        text += Shorten(field);
        text += "' ";
        text += reason;
    }
    return text;
}

void CTextTableSource::FailField(int column, std::string_view field, const char* reason)
{
    ThrowRecordError(m_fileName, "line", m_lineNumber, FieldFailure(column, field, reason));
}

void CTextTableSource::FailRead()
{
    std::string reason;
    reason.swap(m_readError);
    ThrowRecordError(m_fileName, "line", m_readErrorLine, reason);
}

CTextTableSource::LineResult CTextTableSource::ParseLine(std::string_view line, double* values, int first,
    int columnCount, std::string_view sep, std::string& scratch, [[maybe_unused]] int& failColumn,
    [[maybe_unused]] std::string_view& failField) const
{
    const bool oneChar = sep.size() == 1;
    const char sepChar = sep[0];
    // The blank separator takes a run of blanks as one (column-aligned
    // text), and blanks before the first field are no field; any other
    // separator ends exactly one field, so two in a row hold an empty field
    // between them and a line that begins with one an empty first field.
    const bool runs = IsBlankSeparator(sep);
    const int selected = static_cast<int>(m_filters.size());
    const char* at = line.data();
    const char* const end = at + line.size();
    // A number can be read straight from the line where the separator can be
    // no part of one: it then ends the field.
    const bool readInPlace = oneChar && !(sepChar == '-' || sepChar == '.' || (sepChar >= '0' && sepChar <= '9'));
    for (int c = 0; c < columnCount; ++c) {
        if (runs) {
            while (at < end && *at == sepChar)
                ++at;
        } else if (c > 0 && at < end) {
            at += sep.size(); // the separator that ended the field before
        }
        if (readInPlace && c < selected && m_filters[static_cast<std::size_t>(c)]
            && m_textTests[static_cast<std::size_t>(c)] != TEST_TEXT && at < end && !IsFieldBlank(*at)) {
            // A plain number that the separator or the line's end
            // follows is the whole field, read as ParseField reads it.
            double value;
            const char* stop;
            if (ReadPlainDecimal(at, end, value, stop) && (stop == end || *stop == sepChar)) {
                at = stop;
                if (m_textTests[static_cast<std::size_t>(c)] == TEST_NUMBER
                    && !m_filters[static_cast<std::size_t>(c)]->AcceptsValue(value))
                    return LineResult::Rejected;
                values[first + c] = value;
                continue;
            }
        }
        const char* stop = FieldEnd(at, end, sep);
        const std::string_view field(at, static_cast<std::size_t>(stop - at));
        at = stop;
        if (c >= selected || !m_filters[static_cast<std::size_t>(c)])
            continue;
        const CMissingValueFilter& filter = *m_filters[static_cast<std::size_t>(c)];
        double value;
        switch (m_textTests[static_cast<std::size_t>(c)]) {
        case TEST_NUMBER:
            // What these rules' text test comes to: a number they accept.
            if (!ParseField(field, value) || !filter.AcceptsValue(value))
                return LineResult::Rejected;
            break;
        case TEST_TEXT:
            scratch.assign(field);
            if (!filter.AcceptsText(scratch))
                return LineResult::Rejected;
            [[fallthrough]];
        default:
            // A field that is no number is missing: its record is skipped
            // (and counted) as one whose value is not finite.
            if (!ParseField(field, value))
                value = std::numeric_limits<double>::quiet_NaN();
            break;
        }
        values[first + c] = value;
    }
    return LineResult::Accepted;
}

int CTextTableSource::ReadRecord(double* values, int first, int columnCount, const std::string& separator)
{
    if (m_fd < 0)
        return 0;
    // An empty separator would never advance; the default one blank stands in.
    const std::string_view sep = separator.empty() ? std::string_view(" ") : std::string_view(separator);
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
        int failColumn = 0;
        std::string_view failField;
        switch (ParseLine(line, values, first, columnCount, sep, m_text, failColumn, failField)) {
        case LineResult::Accepted: return 1;
        case LineResult::Failed: FailField(failColumn, failField, "is not a number.");
        case LineResult::Rejected: break;
        }
        NoteSkippedRecord(m_lineNumber);
    }
}

// ---------------------------------------------------------------------------
// Reading the rest of the file in blocks on several threads
//
// The rest of the file is cut into blocks that begin right after a line feed
// (so a carriage return and line feed pair is never cut, and every block but
// the first begins where a line begins). Each block is read and parsed on its
// own with the line rules of NextLine, its lines numbered from the block's
// start; the blocks' records are appended in file order and the line numbers
// made global by the line breaks of the blocks before. Records before the
// first failure are kept, and nothing after it counts, as when reading
// record by record.

namespace {
std::atomic<int> g_readingThreads{0};
std::atomic<std::size_t> g_minimumBytes{std::size_t(4) << 20};
// Blocks of 256 KiB: every block in flight holds a read buffer and an array
// of its records' values, all of it memory the system clears when it is first
// written (dear on a virtual machine). With a few blocks per thread ahead of
// the appending, blocks of 1 MiB took about 20 MiB more of it (each buffer
// and array on large pages of its own) than the ones of 256 KiB, which stay
// on the ordinary heap; the records' parsing is as fast.
std::atomic<std::size_t> g_blockBytes {std::size_t(256) << 10};

bool ReadAt(int fd, char* into, std::size_t size, long long offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

void SetTextReadingThreads(int threads, std::size_t minimumBytes, std::size_t blockBytes)
{
    g_readingThreads.store(threads);
    g_minimumBytes.store(minimumBytes);
    g_blockBytes.store(std::max<std::size_t>(blockBytes, 1));
}

// ---------------------------------------------------------------------------
// Lines of plain decimals read 64 bytes at a time
//
// Most point files are lines of plain decimals between single separators.
// Where the processor has 64-byte byte compares (AVX-512), a line that ends
// within 64 bytes is classified at once (separators, its end, digits, points
// and minus signs as bit masks) and checked as a whole: every field read is
// an optional minus, 1 to 8 digits, and optionally a point and at most 8
// more digits. Each field's digits before and after its point are then laid
// out as two words of 8 bytes (gathered from the line by a byte permute
// where the processor has one, else read word by word), and the fields'
// numbers are made four at a time in vectors: the digits' whole number and
// its exact quotient by a power of ten (a vector division rounds each
// quotient as a single one does), as ReadPlainDecimal reads it. Any line
// that is not of this form (an empty field, a blank, a carriage return, a
// quote, another character, more digits, a value its rule rejects) stops the
// run, and ParseLine reads it as it reads every line.
namespace {
// The form of the lines read: the columns, the separator, the rules.
struct PlainForm {
    char separator = ',';
    int last = -1; // the last column read
    int count = 0; // columns read: the values of a line
    std::uint64_t readMask = 0; // bit c: column c is read
    std::vector<std::pair<int, const CMissingValueFilter*>> tested; // (place, rule) of the values a rule tests
};
} // namespace

struct CTextTableSource::PlainColumns : PlainForm {
    bool usable = false;
    std::vector<int> slot; // per column up to last: its place among a line's values (-1: passed over)
};

namespace {
#if defined(__x86_64__) && defined(__GNUC__)
bool HasWideCompares()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2");
    return has;
}

std::atomic<bool> g_bytePermutes {true};

bool HasBytePermutes()
{
    static const bool has
        = HasWideCompares() && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    return has && g_bytePermutes.load(std::memory_order_relaxed);
}

// GCC 12's intrinsics header leaves a variable it never reads uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ZENTRAFEL_WIDE "avx512f,avx512bw,avx512dq,avx512vl,bmi,bmi2,popcnt"

// A line of the form read, as bit masks of its bytes.
struct PlainLine {
    unsigned length; // up to its line feed
    std::uint64_t startsRead; // where the fields read start
    std::uint64_t endsRead; // their ends (a separator or the line feed)
    std::uint64_t firsts; // their first digits
    std::uint64_t points; // their points
    std::uint64_t signs; // their minus signs
};

// The bytes compared with.
struct PlainBytes {
    __m512i separator, lf, cr, point, zero, nine, minus, quote;
};

[[gnu::target(ZENTRAFEL_WIDE)]] inline PlainBytes BytesOf(char separator)
{
    return {_mm512_set1_epi8(separator), _mm512_set1_epi8('\n'), _mm512_set1_epi8('\r'), _mm512_set1_epi8('.'),
        _mm512_set1_epi8('0'), _mm512_set1_epi8(9), _mm512_set1_epi8('-'), _mm512_set1_epi8('"')};
}

// Whether the 64 bytes v begin with a line of the form (its fields up to
// the last column read all there, none empty, every field read a plain
// decimal), and its masks.
[[gnu::target(ZENTRAFEL_WIDE)]] inline bool ClassifyPlainLine(
    __m512i v, const PlainBytes& b, unsigned lastColumn, std::uint64_t readMask, PlainLine& out)
{
    const std::uint64_t ends = _mm512_cmpeq_epi8_mask(v, b.lf);
    if (!ends)
        return false; // a line longer than 64 bytes
    const unsigned length = static_cast<unsigned>(_tzcnt_u64(ends));
    const std::uint64_t line = _bzhi_u64(~0ull, length);
    // A carriage return, or a quote (a quoted field may hold separators).
    if ((_mm512_cmpeq_epi8_mask(v, b.cr) | _mm512_cmpeq_epi8_mask(v, b.quote)) & line)
        return false;
    const std::uint64_t stops = (_mm512_cmpeq_epi8_mask(v, b.separator) & line) | (std::uint64_t(1) << length);
    // Columns 0 to last all there, none empty.
    if (static_cast<unsigned>(_mm_popcnt_u64(stops)) <= lastColumn)
        return false;
    const std::uint64_t lastStop = _pdep_u64(std::uint64_t(1) << lastColumn, stops);
    const std::uint64_t starts = (stops << 1) | 1;
    if (stops & starts & (lastStop | (lastStop - 1)))
        return false;
    // The fields read: their starts, their ends and their bytes.
    const std::uint64_t startsRead = _pdep_u64(readMask, starts), endsRead = _pdep_u64(readMask, stops);
    const std::uint64_t region = endsRead - startsRead;
    const std::uint64_t points = _mm512_cmpeq_epi8_mask(v, b.point) & region;
    const std::uint64_t signs = _mm512_cmpeq_epi8_mask(v, b.minus) & region;
    const std::uint64_t digits = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, b.zero), b.nine) & region;
    // Where each field's digits begin (after its minus, if any): a digit.
    const std::uint64_t firsts = (startsRead & ~signs) | (signs << 1);
    // Nine digits in a row; two points with no field's end between them.
    std::uint64_t run = digits & (digits >> 1);
    run &= run >> 2;
    run &= run >> 4;
    const std::uint64_t pointRun = _pext_u64(points, points | endsRead);
    if ((region & ~(digits | points | signs)) | (signs & ~startsRead) | (firsts & ~digits) | (run & (digits >> 8))
        | (pointRun & (pointRun >> 1)))
        return false;
    out = {length, startsRead, endsRead, firsts, points, signs};
    return true;
}

// The constants of MakePlainValues.
struct PlainArithmetic {
    __m512i byPairs, byQuads, tenThousand;
    __m256i exactLimit;
    __m256d signBit;
};

[[gnu::target(ZENTRAFEL_WIDE)]] inline PlainArithmetic Arithmetic()
{
    // Digits combined two (tens and ones), four (hundreds and ones) and eight at a time.
    return {_mm512_set1_epi16(0x010A), _mm512_set1_epi32(0x00010064), _mm512_set1_epi64(10000),
        _mm256_set1_epi64x(std::int64_t(1) << 53), _mm256_set1_pd(-0.0)};
}

// Four values (those of `used`) from their digits (the words of 8 digit
// bytes before the points, then those after, each right-aligned), the
// powers of ten of the digits after the points and the minus signs, into
// values; false where a number has more than 2^53 (not read this way).
[[gnu::target(ZENTRAFEL_WIDE)]] inline bool MakePlainValues(
    const PlainArithmetic& a, __m512i words, __m256i power, __mmask8 negative, __mmask8 used, double* values)
{
    __m512i d = _mm512_madd_epi16(_mm512_maddubs_epi16(words, a.byPairs), a.byQuads);
    d = _mm512_add_epi64(_mm512_mul_epu32(d, a.tenThousand), _mm512_srli_epi64(d, 32));
    const __m256i number
        = _mm256_add_epi64(_mm256_mul_epu32(_mm512_castsi512_si256(d), power), _mm512_extracti64x4_epi64(d, 1));
    const __m256d magnitude = _mm256_div_pd(_mm256_cvtepu64_pd(number), _mm256_cvtepu64_pd(power));
    _mm256_mask_storeu_pd(values, used, _mm256_mask_xor_pd(magnitude, negative, magnitude, a.signBit));
    return _mm256_mask_cmpgt_epu64_mask(used, number, a.exactLimit) == 0;
}

bool RulesAccept(const PlainForm& form, const double* values)
{
    for (const auto& [place, rule] : form.tested)
        if (!rule->AcceptsValue(values[place]))
            return false;
    return true;
}

// The lines' numbers where the processor has byte permutes: each field's
// positions as bytes of vectors (compressed from the masks), the words of
// digits gathered from the line by one permute for four fields.
[[gnu::target(ZENTRAFEL_WIDE ",avx512vbmi,avx512vbmi2")]] std::size_t ReadPlainLinesPermuted(
    const char*& p, const char* e, const PlainForm& form, double* out, std::size_t most)
{
    alignas(64) static constexpr unsigned char kIndex[64] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
        45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    alignas(64) static constexpr std::uint64_t kPowers[16]
        = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1, 1, 1, 1, 1, 1, 1};
    const PlainBytes bytes = BytesOf(form.separator);
    const PlainArithmetic arithmetic = Arithmetic();
    const __m512i index = _mm512_load_si512(kIndex);
    const __m512i inLane = _mm512_and_si512(index, _mm512_set1_epi8(7)); // i % 8
    const __m512i lane = _mm512_srli_epi16(_mm512_and_si512(index, _mm512_set1_epi8(0x38)), 3); // i / 8
    const __m512i laneBack = _mm512_sub_epi8(inLane, _mm512_set1_epi8(8)); // i % 8 - 8
    const __m512i eight = _mm512_set1_epi8(8), one = _mm512_set1_epi8(1);
    const __m512i powersLow = _mm512_load_si512(kPowers), powersHigh = _mm512_load_si512(kPowers + 8);
    // The eight words of four fields: words 0-3 end at the fields' points
    // (or ends), words 4-7 at their ends; so the bytes of a word's end and
    // digit count are taken, for words 0-3, from the first vector given,
    // for words 4-7 from the second (indices from 64 on), four fields
    // further on for each group.
    const __m512i pick = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x43424140, 0x03020100);
    const unsigned lastColumn = static_cast<unsigned>(form.last);
    const int count = form.count;
    const int groups = (count + 3) / 4;
    const char* at = p;
    std::size_t lines = 0;
    while (lines < most && e - at >= 64) {
        const __m512i v = _mm512_loadu_si512(at);
        PlainLine line;
        if (!ClassifyPlainLine(v, bytes, lastColumn, form.readMask, line))
            break;
        // A field's point, or its end where it has none.
        const std::uint64_t marks = line.points | line.endsRead;
        const std::uint64_t pointed = _pdep_u64(
            _pext_u64(line.endsRead, marks) & (_pext_u64(line.points, marks) << 1), marks); // ends after a point
        const __m512i ends = _mm512_maskz_compress_epi8(line.endsRead, index);
        const __m512i dots = _mm512_maskz_compress_epi8(line.points | (line.endsRead & ~pointed), index);
        const __m512i firsts = _mm512_maskz_compress_epi8(line.firsts, index);
        const __m512i whole = _mm512_sub_epi8(dots, firsts);
        const __m512i fraction = _mm512_subs_epu8(_mm512_sub_epi8(ends, dots), one);
        const __m512i digits = _mm512_sub_epi8(v, bytes.zero);
        const unsigned negative = static_cast<unsigned>(_pext_u64(line.signs, line.startsRead));
        double* values = out + lines * static_cast<std::size_t>(count);
        bool exact = true;
        for (int g = 0; g < groups; ++g) {
            const __m512i groupPick = _mm512_add_epi8(pick, _mm512_set1_epi8(static_cast<char>(4 * g)));
            const __m512i laneEnd = _mm512_permutex2var_epi8(dots, groupPick, ends);
            const __m512i laneCount = _mm512_permutex2var_epi8(whole, groupPick, fraction);
            const __m512i source = _mm512_add_epi8(_mm512_permutexvar_epi8(lane, laneEnd), laneBack);
            const __mmask64 wanted
                = _mm512_cmpge_epu8_mask(_mm512_add_epi8(inLane, _mm512_permutexvar_epi8(lane, laneCount)), eight);
            const __m512i words = _mm512_maskz_permutexvar_epi8(wanted, source, digits);
            const __m512i fractionDigits = _mm512_cvtepu8_epi64(_mm_srli_si128(_mm512_castsi512_si128(laneCount), 4));
            const __m256i power
                = _mm512_castsi512_si256(_mm512_permutex2var_epi64(powersLow, fractionDigits, powersHigh));
            const auto used = static_cast<__mmask8>(_bzhi_u32(0xF, static_cast<unsigned>(count - 4 * g)));
            exact &= MakePlainValues(
                arithmetic, words, power, static_cast<__mmask8>((negative >> (4 * g)) & 0xF), used, values + 4 * g);
        }
        if (!exact || !RulesAccept(form, values))
            break;
        at += line.length + 1;
        ++lines;
    }
    p = at;
    return lines;
}

// The n digits (0 to 8) that end at t as bytes of 0 to 9, the first in the
// lowest byte, zeros before them; 8 bytes before t are readable.
[[gnu::target(ZENTRAFEL_WIDE)]] inline std::uint64_t DigitBytesEndingAt(const char* t, unsigned n)
{
    std::uint64_t v;
    std::memcpy(&v, t - 8, sizeof v);
    return _andn_u64(_bzhi_u64(~0ull, 64 - 8 * n), v ^ 0x3030303030303030ull);
}

// The same without byte permutes: each field's words of digits read from
// the line and written to memory by scalar code.
[[gnu::target(ZENTRAFEL_WIDE)]] std::size_t ReadPlainLinesByWords(
    const char*& p, const char* e, const PlainForm& form, double* out, std::size_t most)
{
    static constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    constexpr int kMaxValues = 32; // a line of 64 bytes holds no more fields
    const PlainBytes bytes = BytesOf(form.separator);
    const PlainArithmetic arithmetic = Arithmetic();
    const int count = form.count;
    const int groups = (count + 3) / 4;
    const unsigned lastColumn = static_cast<unsigned>(form.last);
    // Lines are taken in batches: first each line's fields found and their
    // digits laid out (per group of four values, the digits before the
    // points, then those after), then the batch's numbers made (the words
    // written a while before they are read as vectors, so that the loads
    // need not wait for the writes).
    constexpr int kLines = 8;
    alignas(64) std::uint64_t words[kLines][kMaxValues * 2];
    alignas(64) std::uint64_t powers[kLines][kMaxValues];
    unsigned negative[kLines];
    const char* lineAt[kLines + 1];
    for (int j = 0; j < kLines; ++j)
        for (int k = count; k < 4 * groups; ++k) { // the last group's lanes beyond the values: 0 / 1
            words[j][8 * (k >> 2) + (k & 3)] = words[j][8 * (k >> 2) + 4 + (k & 3)] = 0;
            powers[j][k] = 1;
        }
    const char* at = p;
    std::size_t lines = 0;
    bool more = true;
    while (more) {
        int batch = 0;
        const char* next = at;
        // 8 bytes before every field are readable: a run starts 8 bytes into the block at least.
        while (batch < kLines && lines + static_cast<std::size_t>(batch) < most && e - next >= 64) {
            PlainLine line;
            if (!ClassifyPlainLine(_mm512_loadu_si512(next), bytes, lastColumn, form.readMask, line))
                break;
            negative[batch] = static_cast<unsigned>(_pext_u64(line.signs, line.startsRead));
            std::uint64_t endsLeft = line.endsRead, firstsLeft = line.firsts;
            const std::uint64_t pointsOrEnds = line.points | line.endsRead;
            for (int k = 0; k < count; ++k) {
                const unsigned end = static_cast<unsigned>(_tzcnt_u64(endsLeft));
                const unsigned first = static_cast<unsigned>(_tzcnt_u64(firstsLeft));
                endsLeft = _blsr_u64(endsLeft);
                firstsLeft = _blsr_u64(firstsLeft);
                const unsigned dot = first + static_cast<unsigned>(_tzcnt_u64(pointsOrEnds >> first));
                const unsigned fraction = end - dot - (end != dot ? 1u : 0u);
                std::uint64_t* group = words[batch] + 8 * (k >> 2);
                group[k & 3] = DigitBytesEndingAt(next + dot, dot - first);
                group[4 + (k & 3)] = DigitBytesEndingAt(next + end, fraction);
                powers[batch][k] = kPowers[fraction];
            }
            lineAt[batch++] = next;
            next += line.length + 1;
        }
        lineAt[batch] = next;
        more = batch == kLines; // a full batch: more plain lines may follow
        for (int j = 0; j < batch; ++j) {
            double* values = out + (lines + static_cast<std::size_t>(j)) * static_cast<std::size_t>(count);
            bool exact = true;
            for (int g = 0; g < groups; ++g)
                exact &= MakePlainValues(arithmetic, _mm512_load_si512(words[j] + 8 * g),
                    _mm256_load_si256(reinterpret_cast<const __m256i*>(powers[j] + 4 * g)),
                    static_cast<__mmask8>((negative[j] >> (4 * g)) & 0xF),
                    static_cast<__mmask8>(_bzhi_u32(0xF, static_cast<unsigned>(count - 4 * g))), values + 4 * g);
            if (!exact || !RulesAccept(form, values)) {
                batch = j;
                more = false;
                break;
            }
        }
        lines += static_cast<std::size_t>(batch);
        at = lineAt[batch];
    }
    p = at;
    return lines;
}
#undef ZENTRAFEL_WIDE
#pragma GCC diagnostic pop
#else
bool HasWideCompares()
{
    return false;
}
#endif
} // namespace

void SetTextBytePermutes(bool use)
{
#if defined(__x86_64__) && defined(__GNUC__)
    g_bytePermutes.store(use);
#else
    (void)use;
#endif
}

std::size_t CTextTableSource::ReadPlainLinesWide(
    const char*& p, const char* e, const PlainColumns& plain, double* out, std::size_t most)
{
#if defined(__x86_64__) && defined(__GNUC__)
    return HasBytePermutes() ? ReadPlainLinesPermuted(p, e, plain, out, most)
                             : ReadPlainLinesByWords(p, e, plain, out, most);
#else
    (void)p, (void)e, (void)plain, (void)out, (void)most;
    return 0; // never called: HasWideCompares is false
#endif
}

namespace {
// The records of plain lines' values (a line's values `stride` apart, x, y,
// the weight, the intensity and the time at `slots`, -1 where not read)
// appended to points, and then added to summary (in the same order: the
// same sums), a loop each: no call to make a record in the summary's loop.
void TakePlainRecords(const double* values, std::size_t lines, std::size_t stride, const int (&slots)[5],
    DistanceFunc func, CPointList& points, CPointSummary* summary)
{
    const int x = slots[0], y = slots[1], weight = slots[2], intensity = slots[3], time = slots[4];
    const double* v = values;
    for (std::size_t k = 0; k < lines; ++k, v += stride)
        points.emplace_back(func, v[x], y >= 0 ? v[y] : 1.0, weight >= 0 ? v[weight] : 1.0,
            intensity >= 0 ? v[intensity] : 1.0, time >= 0 ? v[time] : 0.0);
    if (!summary)
        return;
    CPointSummary sums = *summary;
    v = values;
    for (std::size_t k = 0; k < lines; ++k, v += stride)
        sums.Add(v[x], y >= 0 ? v[y] : 1.0, time >= 0 ? v[time] : 0.0);
    *summary = sums;
}
} // namespace

struct CTextTableSource::Piece {
    long long begin = 0, end = 0;       // file offsets
    std::size_t place = 0; // where its first record goes in the list
    LargeArray<double> values;          // per record x, y, weight, intensity, time
    long lineEnds = 0;                  // line breaks counted in the block
    long skipped = 0;
    std::vector<long> skippedLines;     // the first few, numbered in the block
    unsigned nonFinite = 0;             // NonFiniteReason bits of the records skipped for them
    long nonFiniteSkipped = 0;
    bool failed = false;
    long failLine = 0;                  // numbered in the block
    std::string failure;
};

CTextTableSource::PlainColumns CTextTableSource::PlainColumnsOf(const PointLayout& layout) const
{
    PlainColumns plain;
    const std::string_view sep = layout.separator.empty() ? std::string_view(" ") : std::string_view(layout.separator);
    const char c0 = sep[0];
    // A separator that can be part of a number or a line's end leaves every
    // line to ParseLine, as do processors without the wide compares.
    if (sep.size() != 1 || c0 == '-' || c0 == '.' || (c0 >= '0' && c0 <= '9') || IsBreak(c0) || !HasWideCompares())
        return plain;
    plain.separator = c0;
    const int selected = std::min(static_cast<int>(m_filters.size()), layout.columnCount);
    for (int c = 0; c < selected; ++c) {
        const CMissingValueFilter* filter = m_filters[static_cast<std::size_t>(c)].get();
        if (!filter)
            continue;
        const char test = m_textTests[static_cast<std::size_t>(c)];
        if (test == TEST_TEXT)
            return plain; // a text test on every line
        plain.last = c;
    }
    // A line of 64 bytes has at most 32 fields.
    if (plain.last < 0 || plain.last >= 32)
        return plain;
    plain.slot.assign(static_cast<std::size_t>(plain.last) + 1, -1);
    for (int c = 0; c <= plain.last; ++c) {
        const CMissingValueFilter* filter = m_filters[static_cast<std::size_t>(c)].get();
        if (!filter)
            continue;
        plain.slot[static_cast<std::size_t>(c)] = plain.count;
        plain.readMask |= std::uint64_t(1) << c;
        // The blank rule accepts every number (its text test alone rejects).
        if (m_textTests[static_cast<std::size_t>(c)] == TEST_NUMBER
            && !dynamic_cast<const CMissingRuleBlank*>(&filter->GetRule()))
            plain.tested.emplace_back(plain.count, filter);
        ++plain.count;
    }
    // Every value of a point comes from a column read.
    for (const int at : {layout.x, layout.y, layout.weight, layout.intensity, layout.time}) {
        const int c = at - layout.first;
        if (at >= 0 && (c < 0 || c > plain.last || plain.slot[static_cast<std::size_t>(c)] < 0))
            return plain;
    }
    plain.usable = layout.x >= 0;
    return plain;
}

void CTextTableSource::ParsePiece(const char* b, const char* e, bool previousCR, const PointLayout& layout,
    Piece& piece, CPointList* points, DistanceFunc func, CPointSummary* summary) const
{
    const std::string_view sep = layout.separator.empty() ? std::string_view(" ") : std::string_view(layout.separator);
    std::vector<double> values(static_cast<std::size_t>(layout.first + layout.columnCount), 0.0);
    std::string scratch;
    // Room for the block's records at once: one a 16 bytes of text is more
    // than a table of numbers holds (the array grows where it is not).
    if (!points)
        piece.values.reserve(std::max(piece.values.capacity(), (static_cast<std::size_t>(e - b) / 16 + 16) * 5));
    // Most files end their lines with a line feed alone: a block without a
    // carriage return needs no search for one in each line.
    const bool anyCR = std::memchr(b, '\r', static_cast<std::size_t>(e - b)) != nullptr;
    const PlainColumns plain = PlainColumnsOf(layout);
    constexpr std::size_t kBatch = 256;
    std::vector<double> batch(plain.usable ? kBatch * static_cast<std::size_t>(plain.count) : 0);
    // Where x, y, the weight, the intensity and the time lie among a plain line's values (-1: not read).
    int slots[5] = {-1, -1, -1, -1, -1};
    if (plain.usable) {
        const int at[5] = {layout.x, layout.y, layout.weight, layout.intensity, layout.time};
        for (int k = 0; k < 5; ++k)
            if (at[k] >= 0)
                slots[k] = plain.slot[static_cast<std::size_t>(at[k] - layout.first)];
    }
    auto take = [&](double x, double y, double weight, double intensity, double time) __attribute__((always_inline))
    {
        if (points) {
            points->emplace_back(func, x, y, weight, intensity, time);
            if (summary)
                summary->Add(x, y, time);
        } else {
            piece.values.insert(piece.values.end(), {x, y, weight, intensity, time});
        }
    };
    long linesEnded = 0;
    int plainAgainIn = 0; // lines read by ParseLine before the next run of plain lines is tried
    const char* p = b;
    for (;;) {
        // Line breaks before the line, as NextLine counts them.
        while (p < e && IsBreak(*p)) {
            if (*p == '\r') {
                ++linesEnded;
                previousCR = true;
            } else {
                if (!previousCR)
                    ++linesEnded;
                previousCR = false;
            }
            ++p;
        }
        if (p == e)
            break;
        previousCR = false;
        bool tryPlain = plain.usable && p - b >= 8;
        if (tryPlain && plainAgainIn > 0) {
            --plainAgainIn;
            tryPlain = false;
        }
        if (tryPlain) {
            // A run of plain lines, each ended by a line feed (their values
            // are finite numbers: none is skipped).
            const std::size_t lines = ReadPlainLinesWide(p, e, plain, batch.data(), kBatch);
            const auto stride = static_cast<std::size_t>(plain.count);
            if (points)
                TakePlainRecords(batch.data(), lines, stride, slots, func, *points, summary);
            else
                for (std::size_t k = 0; k < lines; ++k) {
                    const double* v = batch.data() + k * stride;
                    take(v[slots[0]], slots[1] >= 0 ? v[slots[1]] : 1.0, slots[2] >= 0 ? v[slots[2]] : 1.0,
                        slots[3] >= 0 ? v[slots[3]] : 1.0, slots[4] >= 0 ? v[slots[4]] : 0.0);
                }
            linesEnded += static_cast<long>(lines);
            if (lines > 0)
                continue;
            plainAgainIn = 8; // a line of another form: others may follow
        }
        const long lineNumber = linesEnded + 1;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
        const char* cr =
            anyCR ? static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>((lf ? lf : e) - p))) : nullptr;
        const char* stop = cr ? cr : lf;
        std::string_view line;
        if (stop) {
            line = std::string_view(p, static_cast<std::size_t>(stop - p));
            ++linesEnded;
            previousCR = *stop == '\r';
            p = stop + 1;
        } else {
            line = std::string_view(p, static_cast<std::size_t>(e - p)); // the file's last line, without a break
            p = e;
        }
        int failColumn = 0;
        std::string_view failField;
        const LineResult result = ParseLine(line, values.data(), layout.first, layout.columnCount, sep, scratch,
                                            failColumn, failField);
        if (result == LineResult::Rejected) {
            ++piece.skipped;
            if (piece.skippedLines.size() < kMaxSkippedLinesKept)
                piece.skippedLines.push_back(lineNumber);
            continue;
        }
        if (result == LineResult::Failed) {
            piece.failed = true;
            piece.failLine = lineNumber;
            piece.failure = FieldFailure(failColumn, failField, "is not a number.");
            break;
        }
        const double* v = values.data();
        const double x = v[layout.x], y = layout.y >= 0 ? v[layout.y] : 1.0;
        const double weight = layout.weight >= 0 ? v[layout.weight] : 1.0;
        const double intensity = layout.intensity >= 0 ? v[layout.intensity] : 1.0;
        const double time = layout.time >= 0 ? v[layout.time] : 0.0;
        // A value that is not finite is a missing value: the record is skipped.
        if (const unsigned reasons = NonFinitePointValues(x, y, weight, intensity, time)) {
            piece.nonFinite |= reasons;
            ++piece.nonFiniteSkipped;
            ++piece.skipped;
            if (piece.skippedLines.size() < kMaxSkippedLinesKept)
                piece.skippedLines.push_back(lineNumber);
            continue;
        }
        take(x, y, weight, intensity, time);
    }
    piece.lineEnds = linesEnded;
}

void CTextTableSource::NotePieceSkips(const Piece& piece, long base)
{
    m_nonFiniteReasons |= piece.nonFinite;
    m_nonFiniteSkipped += piece.nonFiniteSkipped;
    for (const long line : piece.skippedLines)
        NoteSkippedRecord(base + line);
    for (long more = piece.skipped - static_cast<long>(piece.skippedLines.size()); more > 0; --more)
        NoteSkippedRecord(base + piece.failLine);
}

bool CTextTableSource::ReadPointsInOnePass(
    const PointLayout& layout, DistanceFunc func, CPointList& points, CPointSummary* summary, long long fileSize)
{
    // Each block is the buffer's whole lines, up to its last line break (the
    // rest of the file at its end), parsed where it lies, each record made as
    // its line is read; the part of a line behind it stays for the next read.
    // (The file is read, not mapped: a file cut short by another program
    // while it is read ends the reading with its error, not the process.)
    const std::size_t before = points.size();
    const std::size_t readBytes = std::max<std::size_t>(g_blockBytes.load(), 1);
    Piece piece;
    bool roomMade = false;
    for (;;) {
        const char* const held = m_buffer.data() + m_pos;
        const std::size_t heldBytes = m_end - m_pos;
        const char* lf = static_cast<const char*>(::memrchr(held, '\n', heldBytes));
        const char* from = lf ? lf + 1 : held;
        const char* cr
            = static_cast<const char*>(::memrchr(from, '\r', static_cast<std::size_t>(held + heldBytes - from)));
        const char* last = cr ? cr : lf;
        std::size_t stop;
        if (!last) {
            if (m_pos > 0) {
                std::memmove(m_buffer.data(), held, heldBytes);
                m_end = heldBytes;
                m_pos = 0;
            }
            if (Fill(readBytes))
                continue;
            if (!m_readError.empty())
                FailRead(); // the line was cut short
            if (m_pos == m_end)
                break;
            stop = m_end; // the file's last line, without a break
        } else {
            stop = static_cast<std::size_t>(last - m_buffer.data()) + 1;
        }
        const char* const data = m_buffer.data(); // (Fill may have moved the buffer)
        const std::size_t begin = m_pos;
        const long base = m_linesEnded;
        ParsePiece(data + begin, data + stop, m_previousCR, layout, piece, &points, func, summary);
        m_pos = stop;
        m_previousCR = data[stop - 1] == '\r'; // a line feed next is no line of its own
        if (!roomMade) {
            // Room for every record left, made once: as many as the lines
            // counted, where they were; else as the first block foretells,
            // a little more.
            roomMade = true;
            const std::size_t records = points.size() - before;
            const long long left = fileSize - (m_bytesRead - static_cast<long long>(m_end - stop));
            std::size_t expected = before + records;
            if (m_recordCount >= 0)
                expected = std::max(expected, before + static_cast<std::size_t>(m_recordCount));
            else if (!piece.failed && left > 0)
                expected += static_cast<std::size_t>(static_cast<double>(left) * static_cast<double>(records)
                                / static_cast<double>(stop - begin) * (17.0 / 16.0))
                    + 16;
            points.reserve(expected);
        }
        NotePieceSkips(piece, base);
        m_linesEnded += piece.lineEnds;
        if (piece.failed) {
            m_pos = m_end = 0;
            m_atEnd = true;
            m_lineNumber = base + piece.failLine;
            ThrowRecordError(m_fileName, "line", m_lineNumber, piece.failure);
        }
        // The next block's counts start afresh.
        piece = Piece();
    }
    m_pos = m_end = 0;
    m_atEnd = true;
    m_lineNumber = m_linesEnded;
    return true;
}

bool CTextTableSource::ReadRemainingPoints(const PointLayout& layout, DistanceFunc func, CPointList& points,
                                           CPointSummary* summary)
{
    if (m_fd < 0 || m_atEnd || !m_readError.empty() || layout.x < 0)
        return false;
    int threads = g_readingThreads.load();
    if (threads <= 0)
        threads = GetProcessorCount();
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const long long start = m_bytesRead - static_cast<long long>(m_end - m_pos);
    const long long size = static_cast<long long>(st.st_size);
    if (size - start < static_cast<long long>(g_minimumBytes.load()) || size - start <= 0)
        return false;
    // A file's records are often read again (a run computed once more):
    // their memory, once freed, is kept for the next list (PointSource.h).
    struct ReuseMark {
        CPointList& list;
        ~ReuseMark() { ReusePointListMemory(list); }
    } reuse {points};
    if (threads <= 1)
        return ReadPointsInOnePass(layout, func, points, summary, size);

    // The blocks: each ends right after the first line feed at or after its
    // nominal end (the last one at the end of the file). Lines are short:
    // a small probe finds the line feed, a larger one follows a long line.
    const long long blockBytes = static_cast<long long>(g_blockBytes.load());
    std::vector<Piece> pieces;
    {
        constexpr std::size_t kSmallProbe = 4096, kLargeProbe = 1 << 16;
        std::vector<char> probe(kLargeProbe);
        long long begin = start;
        while (begin < size) {
            long long at = std::min(begin + blockBytes, size);
            long long end = size;
            std::size_t probeBytes = kSmallProbe;
            while (at < size) {
                const std::size_t n = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(probeBytes), size - at));
                if (!ReadAt(m_fd, probe.data(), n, at))
                    return false; // the file cannot be read now: record by record, which says so
                const void* lf = std::memchr(probe.data(), '\n', n);
                if (lf) {
                    end = at + (static_cast<const char*>(lf) - probe.data()) + 1;
                    break;
                }
                at += static_cast<long long>(n);
                probeBytes = kLargeProbe;
            }
            Piece piece;
            piece.begin = begin;
            piece.end = end;
            pieces.push_back(std::move(piece));
            begin = end;
        }
    }
    // A line longer than the reader takes is its error alone: record by record.
    for (const Piece& piece : pieces)
        if (piece.end - piece.begin > static_cast<long long>(kMaxLineLength))
            return false;

    // Workers parse blocks in order, at most a few ahead of the appending,
    // each block once, into an array of its records' values. The appending
    // thread takes the blocks in file order: it sums the records into the
    // summary (in file order, so the same sums) and gives each block its
    // place among the records, the records of the blocks before it; a worker
    // (or the appending thread while it waits) then makes the block's
    // records at that place, in the room made once for all of them, so that
    // the records and their pages are made on every thread. The list takes
    // them in once all are made.
    const std::size_t count = pieces.size();
    const std::size_t ahead = static_cast<std::size_t>(threads) + 2;
    std::mutex guard;
    std::condition_variable changed;
    std::vector<char> done(count, 0);
    std::size_t appended = 0, next = 0;
    bool stop = false;
    std::vector<LargeArray<double>> spare; // value arrays of placed blocks, for reuse
    const bool firstPreviousCR = m_previousCR;
    std::vector<std::size_t> toPlace; // blocks whose records may be made now
    std::size_t placing = 0; // blocks given a place whose records are not all made yet
    CDataPoint* room = nullptr; // the list's memory while records are made in it

    // Makes the records of block k (given its place) where they go, and
    // gives its value array back. Called with the guard held; releases it
    // while it works.
    auto place = [&](std::unique_lock<std::mutex>& lock) {
        const std::size_t k = toPlace.back();
        toPlace.pop_back();
        CDataPoint* at = room + pieces[k].place;
        LargeArray<double> values;
        values.swap(pieces[k].values);
        lock.unlock();
        const double* v = values.data();
        for (std::size_t i = 0; i + 5 <= values.size(); i += 5)
            ::new (static_cast<void*>(at++)) CDataPoint(func, v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4]);
        values.clear();
        lock.lock();
        spare.push_back(std::move(values));
        --placing;
    };

    auto work = [&] {
        char* buffer = nullptr;
        std::size_t bufferSize = 0;
        for (;;) {
            std::size_t k;
            {
                std::unique_lock<std::mutex> lock(guard);
                changed.wait(
                    lock, [&] { return stop || !toPlace.empty() || (next < count && next < appended + ahead); });
                if (stop)
                    break;
                if (!toPlace.empty()) {
                    place(lock);
                    lock.unlock();
                    changed.notify_all();
                    continue;
                }
                k = next++;
                if (!spare.empty()) {
                    pieces[k].values.swap(spare.back());
                    spare.pop_back();
                }
            }
            Piece& piece = pieces[k];
            const auto n = static_cast<std::size_t>(piece.end - piece.begin);
            bool readable = true;
            try {
                if (n > bufferSize) {
                    if (buffer)
                        FreeLargeArray(buffer, bufferSize);
                    buffer = nullptr;
                    buffer = static_cast<char*>(AllocateLargeArray(n));
                    bufferSize = n;
                }
                readable = ReadAt(m_fd, buffer, n, piece.begin);
                if (readable)
                    ParsePiece(buffer, buffer + n, k == 0 && firstPreviousCR, layout, piece);
            } catch (const std::exception& e) {
                piece.failed = true;
                piece.failure = e.what();
            }
            if (!readable) {
                piece.failed = true;
                piece.failLine = 1;
                piece.failure = std::string("the file cannot be read (") + std::strerror(errno) + ").";
            }
            {
                std::lock_guard<std::mutex> lock(guard);
                done[k] = 1;
            }
            changed.notify_all();
        }
        if (buffer)
            FreeLargeArray(buffer, bufferSize);
    };
    // A worker that fails stops the others and wakes the appending, which
    // then takes the failure from the crew.
    bool workerFailed = false;
    auto fail = [&] {
        {
            std::lock_guard<std::mutex> lock(guard);
            stop = true;
            workerFailed = true;
        }
        changed.notify_all();
    };
    CWorkerCrew workers;
    // The workers stop and are joined however the appending ends.
    struct Joiner {
        std::mutex& guard;
        std::condition_variable& changed;
        bool& stop;
        CWorkerCrew& workers;
        ~Joiner()
        {
            {
                std::lock_guard<std::mutex> lock(guard);
                stop = true;
            }
            changed.notify_all();
            workers.Wait();
        }
    } joiner{guard, changed, stop, workers};
    workers = CExecutor::Start(
        threads, [&](int) { work(); }, fail);

    // Waits (taking records to make meanwhile) until block k is parsed, or,
    // with k == count, until every record given a place is made; true when a
    // worker failed.
    auto waitFor = [&](std::size_t k) {
        std::unique_lock<std::mutex> lock(guard);
        for (;;) {
            if (workerFailed)
                return true;
            if (k < count ? done[k] != 0 : placing == 0)
                return false;
            if (!toPlace.empty()) {
                place(lock);
                lock.unlock();
                changed.notify_all();
                lock.lock();
            } else {
                changed.wait(lock);
            }
        }
    };

    // Room for every record left, made once before the first is placed.
    // Where the reader has counted its lines already, as many as there are
    // non-empty lines after the header (no more records can come); else the
    // records of the first blocks, one on each thread, foretell the rest, a
    // little more being made room for than they foretell (where the rest of
    // the file holds still more records, the room is made larger once the
    // records placed are all made and taken in).
    {
        const std::size_t wave = std::min<std::size_t>(count, static_cast<std::size_t>(threads));
        std::size_t records = 0;
        long long bytes = 0;
        bool whole = wave == count;
        bool broken = false;
        for (std::size_t k = 0; k < wave && !broken; ++k)
            broken = waitFor(k);
        if (broken)
            workers.Join();
        for (std::size_t k = 0; k < wave; ++k) {
            records += pieces[k].values.size() / 5;
            bytes += pieces[k].end - pieces[k].begin;
            if (pieces[k].failed) {
                whole = true; // nothing after it counts
                break;
            }
        }
        std::size_t expected = records;
        if (m_recordCount >= 0)
            expected = static_cast<std::size_t>(m_recordCount);
        else if (!whole && bytes > 0)
            expected = records
                + static_cast<std::size_t>(static_cast<double>(size - pieces[wave - 1].end)
                    * static_cast<double>(records) / static_cast<double>(bytes) * (17.0 / 16.0))
                + 16;
        points.reserve(points.size() + expected);
    }

    long base = m_linesEnded;
    std::size_t placed = points.size(); // the records given a place so far, from the list's start
    bool failed = false;
    long failLine = 0;
    std::string failure;
    for (std::size_t k = 0; k < count; ++k) {
        if (waitFor(k))
            workers.Join();
        Piece& piece = pieces[k];
        const double* v = piece.values.data();
        const std::size_t n = piece.values.size() / 5;
        if (placed + n > points.capacity()) {
            // More records than foretold: the ones placed made and taken
            // in, then more room.
            if (waitFor(count))
                workers.Join();
            points.resize(placed);
            points.reserve(std::max(placed + n, points.capacity() + points.capacity() / 2));
        }
        if (summary)
            for (std::size_t i = 0; i < n; ++i)
                summary->Add(v[5 * i], v[5 * i + 1], v[5 * i + 4]);
        NotePieceSkips(piece, base);
        {
            std::lock_guard<std::mutex> lock(guard);
            room = points.data();
            piece.place = placed;
            toPlace.push_back(k);
            ++placing;
            appended = k + 1;
        }
        changed.notify_all();
        placed += n;
        if (piece.failed) {
            failed = true;
            failLine = base + piece.failLine;
            failure = piece.failure;
            base += piece.lineEnds;
            break;
        }
        base += piece.lineEnds;
    }
    // Every record placed made, then taken into the list.
    if (waitFor(count))
        workers.Join();
    points.resize(placed);

    // The reader is at the end of its data (or past the failed record).
    m_pos = m_end = 0;
    m_atEnd = true;
    m_linesEnded = base;
    m_lineNumber = failed ? failLine : base;
    if (failed)
        ThrowRecordError(m_fileName, "line", failLine, failure);
    return true;
}
