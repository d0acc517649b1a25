/*
 * Converts text data to binary files of floats and reads, writes, scans and prints those files. A
 * data set is a .rdt file of floats in row order, a .rhd header with names and counts, and
 * optionally a .rms file with one flag byte per observation. Data files, flag files and text dumps
 * are written under a .part name and renamed when complete, so a failed write leaves the earlier
 * file in place. RegFile moves blocks between disk and its row buffer; ASCIItoRegFile parses
 * tokens or fixed columns and hands the floats to RegFileWriter, whose Finish writes the header
 * through a RegFile.
 */
#include "mle/RegFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "mle/Text.h"
#include "mle/Vector.h"
#include "platform/DecimalDigits.h"

namespace MLE {

namespace {

// Kept per thread: SetBufferRows on one thread leaves the others at their own value, 500 at the
// start.
thread_local int BufferRowsSetting = 500;

// Discards the result of fclose, so code that must know whether its data reached the file releases
// the pointer and calls fclose itself.
struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A fixed set, so the splitting into tokens does not depend on the locale.
bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The float value of a number token as "%f" reads it (the longest prefix that
// is a number); false when there is none.
bool ReadFloat(const char* p, size_t n, float& value)
{
    const char* first = p;
    const char* last = p + n;
    // from_chars takes no leading plus sign, so one is skipped here; a second one makes the token
    // invalid.
    if (first < last && *first == '+')
        ++first;
    if (first < last && *first == '+')
        return false;
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec == std::errc())
        return true;
    // Out of range covers both ends, so the token is read again as a double: 1e39 becomes
    // infinity, and 1e-50 becomes 0 through the cast.
    if (res.ec == std::errc::result_out_of_range) {
        double d = 0.0;
        auto rd = std::from_chars(first, last, d, std::chars_format::general);
        if (rd.ec == std::errc()) {
            // Beyond the range of a float: infinity of its sign, as "%f" gives.
            if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
                value = d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
            else
                value = static_cast<float>(d);
            return true;
        }
        if (rd.ec == std::errc::result_out_of_range) {
            // Beyond the range of a double as well: the sign and the exponent's sign tell.
            const bool negative = *first == '-';
            bool negExponent = false;
            // An e- in the part that was read marks a value too small rather than too large:
            // -1e-400 gives -0, -1e400 gives minus infinity.
            for (const char* q = first; q < rd.ptr; ++q)
                if ((*q == 'e' || *q == 'E') && q + 1 < rd.ptr && q[1] == '-')
                    negExponent = true;
            value = negExponent ? (negative ? -0.0f : 0.0f)
                                : (negative ? -std::numeric_limits<float>::infinity()
                                            : std::numeric_limits<float>::infinity());
            return true;
        }
    }
    return false;
}

// The common token of a work file, [-]digits[.digits][(e|E)[+|-]digits]
// with at most 19 digits before the exponent, read without the library: the
// digits' whole number (at most 2^53) and the power of ten (at most 10^22)
// are exact doubles, so their product or quotient is the correctly rounded
// double; rounded on to a float it is the float the library reads, unless
// the double lies exactly halfway between two floats (then the library
// reads it, which rounds once). Values near the ends of the floats' range go
// to the library too. False (nothing read) for any other token.
bool ReadCommonFloat(const char* p, size_t n, float& value)
{
    const char* const e = p + n;
    decimal::Mantissa m;
    p = decimal::ReadMantissa(p, e, m);
    if (!m.Exact())
        return false;
    long exponent = 0;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool down = p < e && *p == '-';
        if (p < e && (*p == '-' || *p == '+'))
            ++p;
        const char* start = p;
        // At most four exponent digits are taken; a fifth leaves p short of e, and the token goes
        // to the library.
        while (p < e && IsDigit(*p) && p - start < 4)
            exponent = exponent * 10 + (*p++ - '0');
        if (p == start)
            return false;
        if (down)
            exponent = -exponent;
    }
    if (p != e)
        return false;
    // For 12.50, digits of 1250 with two decimals give a power of -2 and d = 1250 / 100 = 12.5.
    const long power = exponent - m.fraction;
    double d = 0.0;
    // A zero skips the range checks whatever its exponent, and still gets its sign below.
    if (m.digits != 0) {
        if (power < -22 || power > 22)
            return false;
        d = power < 0 ? static_cast<double>(m.digits) / decimal::kExactPowersOfTen[-power]
                      : static_cast<double>(m.digits) * decimal::kExactPowersOfTen[power];
        if (!(d >= 1e-30 && d <= 1e30))
            return false;
        // A float keeps 23 of a double's 52 fraction bits; when the 29 dropped bits are a 1
        // followed by 28 zeros, the value is an exact tie.
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        if ((bits & ((std::uint64_t(1) << 29) - 1)) == (std::uint64_t(1) << 28))
            return false; // halfway between two floats
    }
    const float f = static_cast<float>(d);
    value = m.negative ? -f : f;
    return true;
}

// Tries the fast reader, then the general one. IsNumberToken stands between them because ReadFloat
// accepts a numeric prefix and words such as inf; without it 12abc would read as 12 instead of
// missing.
float TokenValue(const char* p, size_t n)
{
    float value;
    if (ReadCommonFloat(p, n, value))
        return value;
    if (!IsNumberToken(p, n) || !ReadFloat(p, n, value))
        return static_cast<float>(MissingValue());
    return value;
}

// Reads a text file in large chunks and hands out whitespace-separated tokens.
class TokenReader {
public:
    explicit TokenReader(std::FILE* f) : file(f), buffer(1 << 20) {}

    // The next token; tooLong when it has more than MaxToken characters.
    // False at the end of the file.
    bool Next(const char*& p, size_t& n, bool& tooLong)
    {
        // Leaves this loop with pos on the first character of a token, refilling the buffer as
        // often as blanks use it up.
        for (;;) {
            while (pos < end && IsSpace(static_cast<unsigned char>(buffer[pos])))
                ++pos;
            if (pos < end)
                break;
            if (!Fill())
                return false;
        }
        const size_t start = pos;
        while (pos < end && !IsSpace(static_cast<unsigned char>(buffer[pos])))
            ++pos;
        // The token is complete when a blank follows it or the file has ended, and is handed out
        // in place. The pointer holds only until the next call, which may refill the buffer.
        if (pos < end || eof) {
            p = buffer.data() + start;
            n = pos - start;
            tooLong = n > MaxToken;
            return true;
        }
        // The token runs on into the next chunk.
        carry.assign(buffer.data() + start, pos - start);
        // Fill overwrites the buffer, hence the copy in carry. Once carry passes MaxToken
        // characters nothing more is appended, but the rest of the token is still skipped, so its
        // tail does not come back as a token of its own.
        while (Fill()) {
            const size_t s = pos;
            while (pos < end && !IsSpace(static_cast<unsigned char>(buffer[pos])))
                ++pos;
            if (carry.size() <= MaxToken)
                carry.append(buffer.data() + s, pos - s);
            if (pos < end)
                break;
        }
        p = carry.data();
        n = carry.size();
        tooLong = n > MaxToken;
        return true;
    }

    static constexpr size_t MaxToken = 79;

private:
    // Replaces the whole buffer, so an unfinished token must be saved first. A short read marks
    // the end, after which the file is not read again.
    bool Fill()
    {
        if (eof)
            return false;
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        pos = 0;
        end = got;
        if (got < buffer.size())
            eof = true;
        return got > 0;
    }
    std::FILE* file;
    std::vector<char> buffer;
    std::string carry;
    // The unread characters are buffer[pos] up to, but not including, buffer[end].
    size_t pos = 0;
    size_t end = 0;
    bool eof = false;
};

// start is a column counted from 1; width is in characters.
struct FixedVar {
    std::string name;
    long start = 0;
    long width = 0;
};

bool StartsWithLetter(const std::string& t)
{
    return !t.empty() && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'));
}

bool ReadInt(const std::string& t, long& value)
{
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (first < last && *first == '+')
        ++first;
    return std::from_chars(first, last, value).ec == std::errc();
}

// Turns a layout such as age 1-3, sex 5 into fields: age gets start 1 and width 3, sex start 5 and
// width 1. The state tells what the last token was, so a name without a position, or a third
// number after a name, is an error.
std::vector<FixedVar> ParseFixedNames(const std::string& names)
{
    // The length 8 takes in the literal's closing NUL, which separates tokens like the seven
    // written characters. The dash is a separator too, so no column number comes out negative.
    std::vector<std::string> tokens = DString(names).Tokens(std::string(" -,\r\n\t\v", 8));
    if (tokens.empty() || !StartsWithLetter(tokens.front()))
        throw RegFileError("ASCIItoRegFile: std::string must begin with variable name");
    std::vector<FixedVar> vars;
    enum { AfterName, AfterStart, AfterEnd } state = AfterEnd;
    for (const std::string& t : tokens) {
        if (StartsWithLetter(t)) {
            if (state == AfterName)
                throw RegFileError("ASCIItoRegFile: need variable position");
            if (state == AfterStart)
                vars.back().width = 1;
            vars.push_back(FixedVar{t, 0, 0});
            state = AfterName;
        } else if (state == AfterName) {
            if (!ReadInt(t, vars.back().start))
                throw RegFileError("ASCIItoRegFile: cannot read start col");
            state = AfterStart;
        } else if (state == AfterStart) {
            long endCol = 0;
            if (!ReadInt(t, endCol))
                throw RegFileError("ASCIItoRegFile: cannot read end col");
            if (endCol < vars.back().start)
                throw RegFileError("ASCIItoRegFile: endcol must follow start");
            vars.back().width = endCol - vars.back().start + 1;
            state = AfterEnd;
        } else {
            throw RegFileError("ASCIItoRegFile: TokenCount overwritten");
        }
    }
    if (state == AfterName)
        throw RegFileError("ASCIItoRegFile: need variable position");
    // The last variable has no following name to close it, so a lone start column gets its width
    // of 1 here.
    if (state == AfterStart)
        vars.back().width = 1;
    return vars;
}

// One record of at most maxChars characters; a line end within reach ends it
// (and is consumed). With withLineEnd false, a line end right after maxChars
// characters is consumed too. False at the end of the file.
bool ReadRecord(std::FILE* f, std::string& record, long maxChars, bool withLineEnd)
{
    record.clear();
    int c = 0;
    long count = 0;
    bool any = false;
    while (count < maxChars && (c = std::getc(f)) != EOF) {
        any = true;
        // The line end counts toward maxChars, so a record length given by the caller includes it.
        ++count;
        if (c == '\n')
            return true;
        record.push_back(static_cast<char>(c));
    }
    // With a limit of 5 and the line ABCDE, the loop stops just before the line end; left there,
    // it would make an empty record of its own. A different character goes back to the stream.
    if (!withLineEnd && count == maxChars) {
        c = std::getc(f);
        if (c != '\n' && c != EOF)
            std::ungetc(c, f);
    }
    // False only when not one character could be read, so a last line without a line end still
    // counts as a record.
    return any;
}

// Returns the value of the first blank-delimited token inside the variable's columns. In the
// record "12 345" a field starting at 4 with width 5 is cut to 3 characters and gives 345. A blank
// field, one wider than 63 or one starting past the record's end gives the missing value.
float FieldValue(const std::string& record, const FixedVar& v)
{
    constexpr long MaxField = 63;
    if (v.width > MaxField || v.start < 1 || static_cast<size_t>(v.start) > record.size())
        return static_cast<float>(MissingValue());
    const size_t begin = static_cast<size_t>(v.start - 1);
    const size_t len = std::min(static_cast<size_t>(v.width), record.size() - begin);
    const char* p = record.data() + begin;
    const char* e = p + len;
    while (p < e && IsSpace(static_cast<unsigned char>(*p)))
        ++p;
    const char* q = p;
    while (q < e && !IsSpace(static_cast<unsigned char>(*q)))
        ++q;
    if (q == p)
        return static_cast<float>(MissingValue());
    return TokenValue(p, static_cast<size_t>(q - p));
}

// Writes floats to a data file, failing loudly.
void WriteFloats(std::FILE* out, const float* data, size_t n)
{
    // The converter's last write may be empty, and n = 0 passes without a call to fwrite.
    if (n && std::fwrite(data, sizeof(float), n, out) != n)
        throw RegFileError("ASCIItoRegFile: cannot write outfile");
}

} // namespace

void SetBufferRows(int rows)
{
    BufferRowsSetting = rows;
}

int GetBufferRows()
{
    return BufferRowsSetting;
}

// Checks the characters and their order only: one point, one exponent letter, a sign at the front
// or right after that letter. A lone sign and 1e both pass, and ReadFloat settles them: no number
// for the first, 1 for the second.
bool IsNumberToken(const char* t, size_t n)
{
    if (n == 0)
        return false;
    const char first = t[0];
    if (!(IsDigit(first) || first == '+' || first == '-' || first == '.'))
        return false;
    if (n == 1 && first == '.')
        return false;
    int points = first == '.' ? 1 : 0;
    int exponents = 0;
    for (size_t i = 1; i < n; ++i) {
        const char c = t[i];
        if (IsDigit(c))
            continue;
        if (c == '.') {
            if (++points > 1)
                return false;
        } else if (c == 'e' || c == 'E') {
            if (++exponents > 1)
                return false;
        } else if ((c == '+' || c == '-') && (t[i - 1] == 'e' || t[i - 1] == 'E')) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool IsNumberToken(const std::string& token)
{
    return IsNumberToken(token.data(), token.size());
}

// ---- construction ---------------------------------------------------------

RegFile::RegFile(const std::string& baseName, int bufferRows) : BaseName(baseName), Buffer(1, 1)
{
    // The header comes first, as it supplies NVars and the flag that decides whether a .rms file
    // is needed.
    Load(BaseName + ".rhd");
    DataFile = std::fopen((BaseName + ".rdt").c_str(), "rb");
    if (!DataFile)
        throw RegFileError("RegFile: cannot open the data file");
    if (MissCheckFlag) {
        MissFile = std::fopen((BaseName + ".rms").c_str(), "rb");
        if (!MissFile) {
            // The destructor does not run when a constructor throws, so the files are closed by
            // hand here and below.
            CloseFiles();
            throw RegFileError("RegFile: cannot open the missing check file");
        }
    }
    try {
        Buffer.Resize(bufferRows < 0 ? 0 : static_cast<size_t>(bufferRows), static_cast<size_t>(NVars < 0 ? 0 : NVars));
    } catch (...) {
        CloseFiles();
        throw;
    }
    HasReadBuffer = true;
}

RegFile::RegFile(const std::string& baseName, const std::string& mode, const std::string& names, long observations)
    : BaseName(baseName), VarNames(names), Buffer(1, 1)
{
    NVars = static_cast<std::int32_t>(CountList(names));
    NObs = static_cast<std::int32_t>(observations);
    if (mode == "wb" && !BaseName.empty()) {
        PendingData = BaseName + ".rdt";
        DataFile = std::fopen((PendingData + ".part").c_str(), "wb");
        if (!DataFile) {
            PendingData.clear();
            throw RegFileError("RegFile: cannot open the data file");
        }
    }
}

// Closes the files before removing the .part file, since some platforms refuse to delete an open
// one.
RegFile::~RegFile()
{
    CloseFiles();
    // A data file whose header was never saved is incomplete: leave the old one in place.
    if (!PendingData.empty())
        std::remove((PendingData + ".part").c_str());
}

// ---- header ---------------------------------------------------------------

Depot RegFile::ToDepot() const
{
    Depot names = DString(VarNames).ToDepot();
    // The names are followed by nine bytes: NVars in 4, NObs in 4 and the missing-check flag in 1.
    // FromDepot relies on this order.
    Depot counts(RegFileTypeNum, 9);
    unsigned char bytes[9];
    PutU32(bytes, static_cast<std::uint32_t>(NVars));
    PutU32(bytes + 4, static_cast<std::uint32_t>(NObs));
    bytes[8] = MissCheckFlag;
    counts.AddData(bytes, 0, 9);
    return names.Concat(counts, RegFileTypeNum);
}

void RegFile::FromDepot(const Depot& X)
{
    if (X.GetDim() < 13)
        throw DepotError("RegFile::FromDepot: the header record is too short");
    unsigned char bytes[9];
    // The counts are found from the end because the names vary in length: in a record of 30 bytes
    // they start at offset 21.
    X.CopyData(bytes, X.GetDim() - 9, 9);
    DString names;
    names.FromDepot(X.Extract(0, X.GetDim() - 9, DStringTypeNum));
    const std::int32_t vars = static_cast<std::int32_t>(GetU32(bytes));
    const std::int32_t obs = static_cast<std::int32_t>(GetU32(bytes + 4));
    // Checked before the members are assigned, so a bad header leaves the object unchanged.
    if (vars < 0 || obs < 0 || bytes[8] > 1)
        throw DepotError("RegFile::FromDepot: the header holds impossible counts");
    VarNames = names.Str();
    NVars = vars;
    NObs = obs;
    MissCheckFlag = bytes[8];
}

// Closes the pending .part file and renames it to the real data file. The members are cleared
// before the steps that can throw, so neither a second call nor the destructor handles the file
// again. Does nothing when no file is pending.
void RegFile::FinishData() const
{
    if (PendingData.empty())
        return;
    std::FILE* f = DataFile;
    DataFile = nullptr;
    const std::string part = PendingData + ".part";
    const std::string target = PendingData;
    PendingData.clear();
    // fclose writes out what is still buffered, so a full disk may show up only here; the old data
    // file is untouched at this point.
    if (f && std::fclose(f) != 0) {
        std::remove(part.c_str());
        throw RegFileError("RegFile: cannot write the data file");
    }
    if (std::rename(part.c_str(), target.c_str()) != 0) {
        std::remove(part.c_str());
        throw RegFileError("RegFile: cannot replace the data file");
    }
}

// The data goes first: if it cannot be put in place, no header describing it is written.
void RegFile::Save(const std::string& name) const
{
    FinishData();
    Persistent::Save(name);
}

void RegFile::SetBuffer(size_t rows, size_t cols)
{
    Buffer.Resize(rows, cols);
    // ToASCIIfile and ViewFile refuse to run without this flag.
    HasReadBuffer = true;
}

// ---- files ----------------------------------------------------------------

void RegFile::ChangeMode(const std::string& mode)
{
    // A pending .part file must take its final name first, because the reopening below uses that
    // name.
    FinishData();
    if (DataFile)
        std::fclose(DataFile);
    DataFile = std::fopen((BaseName + ".rdt").c_str(), mode.c_str());
    if (!DataFile)
        throw RegFileError("ChangeMode: cannot reopen data file (mode?)");
}

// rewind also clears the end-of-file mark, so DataAtEnd turns false again for an open file.
void RegFile::RewindData()
{
    if (DataFile)
        std::rewind(DataFile);
}

void RegFile::RewindMiss()
{
    if (MissFile)
        std::rewind(MissFile);
}

// Nulling the pointers makes repeated calls harmless. PendingData is kept, so FinishData can still
// rename a file closed here.
void RegFile::CloseFiles()
{
    if (DataFile) {
        std::fclose(DataFile);
        DataFile = nullptr;
    }
    if (MissFile) {
        std::fclose(MissFile);
        MissFile = nullptr;
    }
}

// One flag byte per buffer row, with 0 meaning not missing.
void RegFile::SizeMissBuffer()
{
    MissBuff.Str().assign(Buffer.GetRows(), '\0');
}

void RegFile::OpenMissFile()
{
    if (MissFile)
        std::fclose(MissFile);
    MissFile = std::fopen((BaseName + ".rms").c_str(), "rb");
    if (!MissFile)
        throw RegFileError("RegFile: cannot open the missing obs file");
}

// For an open file this is true only once a read has run into the end. With 1000 observations and
// 500 buffer rows that takes a third read, which returns 0, so loops on this test must accept an
// empty block.
bool RegFile::DataAtEnd() const
{
    return !DataFile || std::feof(DataFile);
}

// ---- blocks ---------------------------------------------------------------

size_t RegFile::ReadBlock()
{
    if (!DataFile)
        throw RegFileError("ReadBlock: the data file is not open");
    // The count returned is in floats, not rows; callers divide it by NVars.
    return Buffer.ReadFloats(DataFile, Buffer.GetRows() * static_cast<size_t>(NVars));
}

size_t RegFile::ReadMissBlock()
{
    if (!MissFile)
        throw RegFileError("RegFile: cannot open the missing obs file");
    if (MissBuff.size() < Buffer.GetRows())
        SizeMissBuffer();
    // Flags come one buffer load at a time, so calls must keep step with ReadBlock for the row
    // numbers to agree.
    return MissBuff.ReadChars(MissFile, Buffer.GetRows());
}

// row counts from 1 within the block last read, not within the file.
bool RegFile::IsMissing(size_t row) const
{
    if (row < 1 || row > MissBuff.size())
        throw RegFileError("IsMissing: row outside the block");
    return MissBuff.Str()[row - 1] != 0;
}

void RegFile::SetRow(const Vector& v, size_t row)
{
    for (size_t i = 1; i <= v.GetDim(); ++i)
        Buffer.val(row, i) = static_cast<float>(v.at(i));
}

// Writes only the first rows of the buffer, for a last block that is not full; WriteBuffer writes
// the whole buffer.
size_t RegFile::WriteToFile(size_t rows)
{
    if (rows > Buffer.GetRows())
        throw RegFileError("WriteToFile: exceeded number of buffer rows");
    if (!DataFile)
        throw RegFileError("WriteToFile: the data file is not open");
    return Buffer.WriteFloats(DataFile, rows * static_cast<size_t>(NVars));
}

size_t RegFile::WriteBuffer()
{
    if (!DataFile)
        throw RegFileError("WriteToFile: the data file is not open");
    return Buffer.WriteFloats(DataFile, Buffer.GetRows() * static_cast<size_t>(NVars));
}

// ---- text dumps -----------------------------------------------------------

size_t RegFile::PrintValues(std::FILE* out, long maxObs, int width, int precision, const char* wrongDimensions)
{
    // Reopening puts the position at the start, whatever was read before, and finishes a pending
    // data file.
    ChangeMode("rb");
    size_t printed = 0;
    long written = 0;
    const size_t vars = static_cast<size_t>(NVars);
    std::vector<char> text;
    char number[128];
    while (!DataAtEnd() && (maxObs < 0 || written < maxObs)) {
        const size_t floats = ReadBlock();
        // A remainder means that the file does not hold whole rows: 1498 floats with 3 variables
        // leave 1.
        if (vars == 0 || floats % vars != 0)
            throw RegFileError(wrongDimensions);
        const size_t rows = floats / vars;
        const float* b = Buffer.Data();
        // The limit is tested here too, since it may fall inside a block; a negative maxObs prints
        // everything.
        for (size_t r = 0; r < rows && (maxObs < 0 || written < maxObs); ++r, ++written) {
            text.clear();
            for (size_t c = 0; c < vars; ++c) {
                const double x = static_cast<double>(b[r * vars + c]);
                const char* s = number;
                size_t len;
                if (IsMissingValue(x)) {
                    s = "MISS";
                    len = 4;
                } else {
                    // Follows the rules of %g, where a negative precision means 6 and a precision
                    // of 0 means 1.
                    const auto res = std::to_chars(number, number + sizeof number, x, std::chars_format::general,
                                                   precision < 0 ? 6 : (precision == 0 ? 1 : precision));
                    len = static_cast<size_t>(res.ptr - number);
                }
                // Pads on the left; a text longer than width is not cut.
                for (size_t pad = len; pad < static_cast<size_t>(width < 0 ? 0 : width); ++pad)
                    text.push_back(' ');
                text.insert(text.end(), s, s + len);
                text.push_back(' ');
            }
            text.push_back('\n');
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
                throw RegFileError("ToASCIIfile: cannot write outfile");
            printed += text.size();
        }
    }
    return printed;
}

// Writes the dump to a .part file and renames it once it is complete. The result is the byte count
// of PrintValues plus 1 for the closing 0x1A.
size_t RegFile::ToASCIIfile(const std::string& fileName, long maxObs, int width, int precision)
{
    if (!HasReadBuffer)
        throw RegFileError("ToASCIIfile: Construct RegFile from a disk file.");
    const std::string part = fileName + ".part";
    FilePtr out(std::fopen(part.c_str(), "wb"));
    if (!out)
        throw RegFileError("ToASCIIfile: cannot open outfile");
    size_t bytes = 0;
    try {
        bytes = PrintValues(out.get(), maxObs, width, precision, "ToASCIIfile: input file has wrong dimensions");
        if (std::fputc(0x1A, out.get()) == EOF)
            throw RegFileError("ToASCIIfile: cannot write outfile");
        ++bytes;
        // release gives up ownership before the close, so the handler below does not close the
        // file a second time.
        if (std::fclose(out.release()) != 0)
            throw RegFileError("ToASCIIfile: cannot write outfile");
    } catch (...) {
        out.reset();
        std::remove(part.c_str());
        throw;
    }
    if (std::rename(part.c_str(), fileName.c_str()) != 0) {
        std::remove(part.c_str());
        throw RegFileError("ToASCIIfile: cannot open outfile");
    }
    Put(std::cout, "Created an ASCII file with " + std::to_string(bytes) + " bytes if under Windows/NT\n");
    std::cout.flush();
    return bytes;
}

size_t RegFile::ViewFile(long maxObs, int width, int precision)
{
    if (!HasReadBuffer)
        throw RegFileError("ViewFile: Construct RegFile from a disk file.");
    // The table goes through C stdio and the closing message through std::cout; flushing at each
    // switch keeps them in order.
    std::cout.flush();
    const size_t bytes = PrintValues(stdout, maxObs, width, precision, "ViewFile: input file has wrong dimensions");
    std::fflush(stdout);
    Put(std::cout, "Number of bytes written is " + std::to_string(bytes) + " if under Windows/NT\n");
    std::cout.flush();
    return bytes;
}

// Writes one flag byte per observation, 1 when a named variable is missing, and returns the number
// of such observations. Reading starts at the data file's current position, so that must be the
// beginning for the flags to match the rows.
int RegFile::MissCheck(const std::string& names)
{
    if (!DataFile)
        throw RegFileError("RegFile: cannot open the data file");
    MissCheckFlag = 1;
    Persistent::Save(BaseName + ".rhd");
    const std::vector<size_t> positions = DString(names).VarPos(VarNames, false);
    const std::string target = BaseName + ".rms";
    const std::string part = target + ".part";
    FilePtr out(std::fopen(part.c_str(), "wb"));
    if (!out)
        throw RegFileError("MissCheck: cannot open the missing obs file");
    int missing = 0, valid = 0;
    const size_t vars = static_cast<size_t>(NVars);
    std::vector<char> flags(Buffer.GetRows());
    try {
        while (!DataAtEnd()) {
            const size_t rows = vars ? ReadBlock() / vars : 0;
            const float* b = Buffer.Data();
            for (size_t r = 0; r < rows; ++r) {
                // Positions count from 1: with 3 variables, p = 2 and r = 4 the value tested is
                // b[4 * 3 + 2 - 1] = b[13].
                char flag = 0;
                for (size_t p : positions)
                    if (IsMissingValue(static_cast<double>(b[r * vars + p - 1]))) {
                        flag = 1;
                        break;
                    }
                flags[r] = flag;
                (flag ? missing : valid)++;
            }
            if (rows && std::fwrite(flags.data(), 1, rows, out.get()) != rows)
                throw RegFileError("MissCheck: cannot write the missing obs file");
        }
        if (std::fclose(out.release()) != 0)
            throw RegFileError("MissCheck: cannot write the missing obs file");
    } catch (...) {
        out.reset();
        std::remove(part.c_str());
        throw;
    }
    if (std::rename(part.c_str(), target.c_str()) != 0) {
        std::remove(part.c_str());
        throw RegFileError("MissCheck: cannot write the missing obs file");
    }
    Put(std::cout, "The file " + BaseName + " has " + std::to_string(missing) + " missing and " +
                       std::to_string(valid) + " valid observations.\n");
    std::cout.flush();
    return missing;
}

std::ostream& operator<<(std::ostream& os, const RegFile& R)
{
    os << "\n"
       << "RegFile Name: " << R.GetBaseName() << "\n"
       << "Variable Names: " << "\n"
       << R.GetNames() << "\n"
       << "Number of Variables: " << R.GetVars() << "\n"
       << "Number of Observations: " << R.GetObs() << "\n"
       << "\n";
    return os;
}

// ---- conversion -----------------------------------------------------------

long ASCIItoRegFile(const std::string& textFile, const std::string& baseName, const std::string& names,
                    int recordLength, int rowsPerWrite)
{
    // A negative recordLength reads free tokens, 0 takes the length from the first line, and a
    // positive one is the length itself. The result is the number of floats written, not of
    // observations.
    FilePtr in(std::fopen(textFile.c_str(), "rb"));
    if (!in)
        throw RegFileError("cannot open infile");
    // If a later step throws, the destructor of out removes the unfinished data file.
    RegFileWriter out(baseName);
    std::string varNames = names;
    size_t vars = 0;
    const size_t rows = rowsPerWrite > 0 ? static_cast<size_t>(rowsPerWrite) : 1;
    if (recordLength < 0) {
        // Opens no data file; it serves only to count the names.
        RegFile describing(baseName, "NoDataAccess", names, 0);
        vars = static_cast<size_t>(describing.GetVars());
        if (vars == 0)
            throw RegFileError("ASCIItoRegFile: Memory allocation error");
        std::vector<float> buffer;
        try {
            buffer.resize(vars * rows);
        } catch (const std::bad_alloc&) {
            throw RegFileError("ASCIItoRegFile: Memory allocation error");
        }
        TokenReader reader(in.get());
        const char* p;
        size_t n;
        bool tooLong;
        size_t k = 0;
        const float missing = static_cast<float>(MissingValue());
        // Line ends are blanks like the others, so an observation is simply the next vars tokens,
        // however they are spread over lines.
        while (reader.Next(p, n, tooLong)) {
            // A token that is too long still takes its place in the row; dropping it would shift
            // the later values to the wrong variables.
            buffer[k++] = tooLong ? missing : TokenValue(p, n);
            if (k == buffer.size()) {
                out.Write(buffer.data(), k);
                k = 0;
            }
        }
        out.Write(buffer.data(), k);
    } else {
        const std::vector<FixedVar> fixed = ParseFixedNames(names);
        // The header needs a plain comma list without columns, since CountList counts variables by
        // commas.
        varNames.clear();
        for (const FixedVar& v : fixed)
            varNames += (varNames.empty() ? "" : ",") + v.name;
        vars = fixed.size();
        long recLen = recordLength;
        bool withLineEnd = true;
        if (recLen == 0) {
            withLineEnd = false;
            // Measures the first line without its line end, so ABCDE gives 5; rewinding lets that
            // line be read as data too.
            int c;
            while ((c = std::getc(in.get())) != EOF && c != '\n')
                ++recLen;
            std::rewind(in.get());
        }
        // With a length of 0 ReadRecord would return false at once and the loop below would read
        // nothing.
        if (recLen <= 0)
            recLen = 1;
        std::vector<float> buffer(vars * rows);
        std::string record;
        size_t k = 0;
        while (ReadRecord(in.get(), record, recLen, withLineEnd)) {
            // The buffer holds whole rows, so it fills up exactly at the end of a record.
            for (const FixedVar& v : fixed)
                buffer[k++] = FieldValue(record, v);
            if (k == buffer.size()) {
                out.Write(buffer.data(), k);
                k = 0;
            }
        }
        out.Write(buffer.data(), k);
    }
    return out.Finish(varNames, vars);
}

// Gives the float that x becomes when written with nine significant digits and read back, and
// skips the text where the result is certain. Infinities and NaN go through the text, which
// TokenValue turns into the missing value.
float WorkTextFloat(double x)
{
    const double a = std::fabs(x);
    // Within these limits the table covers the indices used below: for 1e-30, e ends at -30 and e
    // - 8 is -38.
    if (a >= 1e-30 && a <= 1e30) {
        // The powers of ten from 10^-40 to 10^40, each the nearest double.
        static const std::array<double, 81> kPowers = [] {
            std::array<double, 81> p {};
            for (int k = -40; k <= 40; ++k)
                p[static_cast<size_t>(k + 40)] = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
            return p;
        }();
        // The value's decimal exponent, or one more: from below its binary
        // exponent's (floor(b log10 2), b times 78913 / 2^18), up to where
        // 10^(e + 1) exceeds a whatever the powers' last bits (they are
        // within 2^-52 of 10^k).
        std::uint64_t bits;
        std::memcpy(&bits, &a, sizeof bits);
        const int binary = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
        // For a = 5 the binary exponent is 2, the search starts at e = -1, and it stops at e = 0
        // because 5 < 10.
        int e = ((binary * 78913) >> 18) - 1;
        while (!(a < kPowers[static_cast<size_t>(e + 41)] * (1.0 - 1e-15)))
            ++e;
        // Nine digits lie within half a unit of the ninth of the value.
        const double reach = 0.5 * kPowers[static_cast<size_t>(e - 8 + 40)] * (1.0 + 1e-15);
        // The nearest float and the points halfway to its neighbours (exact
        // doubles; the float is normal and below the largest).
        const float f = static_cast<float>(a);
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        // Positive floats have bit patterns in numeric order, so one less and one more are the two
        // neighbours.
        const std::uint32_t lower = u - 1, upper = u + 1;
        float down, up;
        std::memcpy(&down, &lower, sizeof down);
        std::memcpy(&up, &upper, sizeof up);
        const double below = 0.5 * (static_cast<double>(f) + static_cast<double>(down));
        const double above = 0.5 * (static_cast<double>(f) + static_cast<double>(up));
        // For 5, reach is about 5e-9 while the halfway points lie about 2.4e-7 away, so the
        // nine-digit text cannot cross one and f is the answer.
        if (a - below > reach && above - a > reach)
            return x < 0 ? -f : f;
    } else if (x == 0.0) {
        return static_cast<float>(x);
    }
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 9);
    return TokenValue(text, static_cast<size_t>(res.ptr - text));
}

// Collects floats in a .part file until Finish; a writer destroyed before that deletes the file
// and leaves an earlier data file alone.
RegFileWriter::RegFileWriter(const std::string& baseName) : BaseName(baseName), PartName(baseName + ".rdt.part")
{
    Out = std::fopen(PartName.c_str(), "wb");
    if (!Out)
        throw RegFileError("cannot open outfile");
}

RegFileWriter::~RegFileWriter()
{
    if (Out) {
        std::fclose(Out);
        std::remove(PartName.c_str());
    }
}

void RegFileWriter::Write(const float* data, size_t n)
{
    if (!Out)
        throw RegFileError("ASCIItoRegFile: cannot write outfile");
    WriteFloats(Out, data, n);
    Written += static_cast<long>(n);
}

// Closes and renames the data file before it writes the header, so no header is written for data
// that failed. Observations are whole rows: 11 values with 3 variables count as 3. With vars = 0
// the number of variables comes from the names.
long RegFileWriter::Finish(const std::string& names, size_t vars)
{
    std::FILE* out = Out;
    // Cleared first, so the destructor does not close the file again if a step below throws.
    Out = nullptr;
    const bool closed = out && std::fclose(out) == 0;
    if (!closed || std::rename(PartName.c_str(), (BaseName + ".rdt").c_str()) != 0) {
        std::remove(PartName.c_str());
        throw RegFileError(closed ? "cannot open outfile" : "ASCIItoRegFile: cannot write outfile");
    }
    if (vars == 0)
        vars = CountList(names);
    // This RegFile has no pending data, so its Save writes the header alone.
    RegFile header(BaseName, "NoDataAccess", names, vars ? Written / static_cast<long>(vars) : 0);
    header.Save(BaseName + ".rhd");
    return Written;
}

// The result is one more than the number of commas: a,b,c gives 3.
size_t CountList(const std::string& names)
{
    if (names.empty())
        return 0;
    size_t n = 1;
    for (char c : names)
        if (c == ',')
            ++n;
    return n;
}

} // namespace MLE
