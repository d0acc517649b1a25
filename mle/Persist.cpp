/*
 * Turns objects into typed byte records and moves them to and from disk, and implements the text
 * and float containers built around that. Saving packs an object with ToDepot and lets
 * Depot::Write emit header and body; loading runs the other way, with the type number checked
 * before the body is read and FromDepot called last. Failures travel as exceptions. ReadChars,
 * WriteChars, ReadFloats and WriteFloats bypass the records: they move raw bytes without a header
 * and return the count transferred.
 */
#include "mle/Persist.h"

#include <bit>
#include <cctype>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

#include "mle/Text.h"

namespace MLE {

// PutU32 and GetU32 build integers by shifts and work on either byte order; it is the raw copies,
// such as ReadFloats and WriteFloats, that depend on this check.
static_assert(std::endian::native == std::endian::little,
              "record bodies hold doubles and floats in the machine's form, which must be little-endian");

// Stores the lowest byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(unsigned char* p, std::uint32_t value)
{
    p[0] = static_cast<unsigned char>(value & 0xFFu);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFFu);
    p[2] = static_cast<unsigned char>((value >> 16) & 0xFFu);
    p[3] = static_cast<unsigned char>((value >> 24) & 0xFFu);
}

std::uint32_t GetU32(const unsigned char* p)
{
    // Each byte is widened before its shift, because an unsigned char promotes to int and a top
    // byte of 0x80 or more shifted by 24 would not fit there.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

namespace {
// Zero bytes give a null pointer, so callers must test the length before touching the buffer. The
// bytes are not initialised, and an allocation failure surfaces as DepotError carrying the
// caller's text.
std::unique_ptr<unsigned char[]> Allocate(size_t n, const char* failure)
{
    if (n == 0)
        return nullptr;
    unsigned char* p = new (std::nothrow) unsigned char[n];
    if (!p)
        throw DepotError(failure);
    return std::unique_ptr<unsigned char[]>(p);
}

// Discards the result of fclose, which is why Save closes its file by hand.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

// ---- Depot ----------------------------------------------------------------

Depot::Depot(TypeNum aType, size_t aDim)
    : Buffer(Allocate(aDim, "Depot(TypeNum aType, size_t aDim) : Memory allocation failed")), Type(aType), Dim(aDim)
{
}

Depot::Depot(const Depot& X)
    : Buffer(Allocate(X.Dim, "Depot(const Depot& X) : Memory allocation failed")), Type(X.Type), Dim(X.Dim)
{
    if (Dim)
        std::memcpy(Buffer.get(), X.Buffer.get(), Dim);
}

Depot& Depot::operator=(const Depot& X)
{
    if (this == &X)
        return *this;
    // A body of equal length reuses the buffer. Otherwise the allocation comes before Type and Dim
    // change, so if it throws, this depot keeps its old contents.
    if (Dim != X.Dim)
        Buffer = Allocate(X.Dim, "operator=(const Depot& X) : Memory allocation failed");
    Type = X.Type;
    Dim = X.Dim;
    if (Dim)
        std::memcpy(Buffer.get(), X.Buffer.get(), Dim);
    return *this;
}

Depot::Depot(Depot&& X) noexcept : Buffer(std::move(X.Buffer)), Type(X.Type), Dim(X.Dim)
{
    // The moved-from depot has lost its buffer, so its Dim must drop to 0 as well, or a later copy
    // would read through a null pointer.
    X.Type = 0;
    X.Dim = 0;
}

Depot& Depot::operator=(Depot&& X) noexcept
{
    Buffer = std::move(X.Buffer);
    Type = X.Type;
    Dim = X.Dim;
    X.Type = 0;
    X.Dim = 0;
    return *this;
}

void Depot::AddData(const void* p, size_t pos, size_t len)
{
    // Written as a subtraction so that a huge pos + len cannot wrap around; the first test keeps
    // Dim - pos from going below zero. With Dim 10, pos 8 and len 3, the 2 bytes left are too few
    // and it throws.
    if (pos > Dim || Dim - pos < len)
        throw DepotError("AddData: the data will not fit in Buffer");
    if (len)
        std::memcpy(Buffer.get() + pos, p, len);
}

void Depot::CopyData(void* aBuff, size_t pos, size_t len) const
{
    if (pos > Dim || Dim - pos < len)
        throw DepotError("CopyData: the data will not fit in aBuff");
    if (len)
        std::memcpy(aBuff, Buffer.get() + pos, len);
}

void Depot::AddU32(std::uint32_t value, size_t pos)
{
    unsigned char bytes[4];
    PutU32(bytes, value);
    AddData(bytes, pos, 4);
}

std::uint32_t Depot::GetU32At(size_t pos) const
{
    unsigned char bytes[4];
    CopyData(bytes, pos, 4);
    return GetU32(bytes);
}

// Copies the range into a new depot labelled aType; the source's own type is not carried over.
Depot Depot::Extract(size_t pos, size_t len, TypeNum aType) const
{
    if (pos > Dim || Dim - pos < len)
        throw DepotError("Extract: not enough data to extract");
    Depot result(aType, len);
    result.AddData(Buffer.get() + pos, 0, len);
    return result;
}

Depot Depot::Concat(const Depot& X, TypeNum aType) const
{
    Depot result(aType, Dim + X.Dim);
    result.AddData(Buffer.get(), 0, Dim);
    result.AddData(X.Buffer.get(), Dim, X.Dim);
    return result;
}

// The header takes the type from aType, not from the Type member. The length is checked before any
// byte goes out.
void Depot::Write(std::FILE* out, TypeNum aType) const
{
    if (Dim > std::numeric_limits<std::uint32_t>::max())
        throw DepotError("Write: the record is too long for its header");
    unsigned char header[8];
    PutU32(header, static_cast<std::uint32_t>(aType));
    PutU32(header + 4, static_cast<std::uint32_t>(Dim));
    if (std::fwrite(header, 1, 8, out) != 8)
        throw DepotError("Write: failure to write TypeHeader");
    // A body of no bytes counts as a failed write: such a record is never made.
    if (Dim == 0 || std::fwrite(Buffer.get(), 1, Dim, out) != Dim)
        throw DepotError("Write: failure to write Buffer");
}

void Depot::Read(std::FILE* aIn, TypeNum aTypeNum)
{
    // feof is true only once an earlier read has run into the end; the depot then becomes empty
    // with type 0 instead of throwing.
    if (std::feof(aIn)) {
        Buffer.reset();
        Type = 0;
        Dim = 0;
        return;
    }
    unsigned char header[8];
    if (std::fread(header, 1, 8, aIn) != 8)
        throw DepotError("Read: failure to read TypeHeader from file");
    const TypeNum type = static_cast<TypeNum>(GetU32(header));
    const size_t dim = GetU32(header + 4);
    // A mismatch throws with the old contents still in place, though the stream has already moved
    // past the 8 header bytes.
    if (type != aTypeNum)
        throw DepotError("Read: attempt to read wrong object type");
    // The old body is dropped before the new one is allocated, so from here on a failure leaves an
    // empty depot. Type and Dim are set only after the whole body has arrived.
    Buffer.reset();
    Type = 0;
    Dim = 0;
    Buffer = Allocate(dim, "Read(FILE* aIn, TypeNum aTypeNum) : Memory allocation failed");
    if (dim == 0 || std::fread(Buffer.get(), 1, dim, aIn) != dim) {
        Buffer.reset();
        throw DepotError("Read: failure to read Buffer from file");
    }
    Type = type;
    Dim = dim;
}

// ---- Persistent -----------------------------------------------------------

void Persistent::Save(const std::string& name) const
{
    // Written aside and renamed, so an existing file is replaced only by a complete one.
    const std::string part = name + ".part";
    FilePtr f(std::fopen(part.c_str(), "wb"));
    if (!f)
        throw PersistError("Save: cannot open the output file");
    try {
        Write(f.get());
    } catch (...) {
        // The stream is closed before the removal, since some platforms refuse to delete an open
        // file.
        f.reset();
        std::remove(part.c_str());
        throw;
    }
    // Buffered data may reach the disk only at the close, so its result decides whether the file
    // is complete. release() hands the stream over so that the deleter does not close it a second
    // time.
    if (std::fclose(f.release()) != 0) {
        std::remove(part.c_str());
        throw PersistError("Save: cannot close the output file");
    }
    if (std::rename(part.c_str(), name.c_str()) != 0) {
        std::remove(part.c_str());
        throw PersistError("Save: cannot replace the output file");
    }
}

// Reads one record from the start of the file; anything after it is ignored.
void Persistent::Load(const std::string& name)
{
    FilePtr f(std::fopen(name.c_str(), "rb"));
    if (!f)
        throw PersistError("Load: cannot open the input file");
    Read(f.get());
}

void Persistent::Write(std::FILE* out) const
{
    ToDepot().Write(out, GetTypeNum());
}

void Persistent::Read(std::FILE* in)
{
    Depot d;
    d.Read(in, GetTypeNum());
    // Reached only when the record was read without an exception, so a failed read leaves the
    // object as it was.
    FromDepot(d);
}

// ---- DString --------------------------------------------------------------

Depot DString::ToDepot() const
{
    // The 4 bytes held back are for the trailing length, so the whole body still fits the header's
    // 32-bit count.
    if (str.size() > std::numeric_limits<std::uint32_t>::max() - 4)
        throw DepotError("DString::ToDepot: the text is too long for a record");
    // The text comes first and its length last: "abc" makes 7 bytes, 61 62 63 03 00 00 00. An
    // empty text still has a body of 4 bytes, which Depot::Write accepts.
    Depot d(DStringTypeNum, str.size() + 4);
    d.AddData(str.data(), 0, str.size());
    d.AddU32(static_cast<std::uint32_t>(str.size()), str.size());
    return d;
}

void DString::FromDepot(const Depot& X)
{
    if (X.GetDim() < 4)
        throw DepotError("DString::FromDepot: the record holds no text length");
    const size_t len = X.GetU32At(X.GetDim() - 4);
    if (len != X.GetDim() - 4)
        throw DepotError("DString::FromDepot: the body length disagrees with the text length");
    // Filled aside and moved in at the end, so str keeps its old value if anything throws.
    std::string s(len, '\0');
    X.CopyData(s.data(), 0, len);
    str = std::move(s);
}

namespace {
bool IsNameSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n';
}

// A name is valid when it is not made only of digits and white space.
bool ValidName(const std::string& s, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
        const char c = s[i];
        if (!(IsNameSpace(c) || (c >= '0' && c <= '9')))
            return true;
    }
    return false;
}
} // namespace

// Splits at commas only, so "a b" counts as one name, while "x,,y" fails at name 2 because an
// empty stretch is not valid. An empty text throws too.
size_t DString::CountNames() const
{
    size_t comma = str.find(',');
    size_t end = comma == std::string::npos ? str.size() : comma;
    if (!ValidName(str, 0, end))
        throw DStringError("CountNames: first name is not valid");
    size_t count = 1;
    while (comma != std::string::npos) {
        ++count;
        const size_t begin = comma + 1;
        comma = str.find(',', begin);
        end = comma == std::string::npos ? str.size() : comma;
        if (!ValidName(str, begin, end)) {
            Put(std::cerr, "at name " + std::to_string(count) + "\n");
            throw DStringError("CountNames: a name is not valid");
        }
    }
    return count;
}

size_t CountNames(const std::string& names)
{
    return DString(names).CountNames();
}

std::vector<std::string> DString::Tokens(const std::string& Separators) const
{
    std::vector<std::string> tokens;
    size_t pos = 0;
    while (pos < str.size()) {
        // Skips a whole run of separators, which is how empty tokens are avoided.
        const size_t begin = str.find_first_not_of(Separators, pos);
        if (begin == std::string::npos)
            break;
        size_t end = str.find_first_of(Separators, begin);
        if (end == std::string::npos)
            end = str.size();
        tokens.push_back(str.substr(begin, end - begin));
        pos = end;
    }
    return tokens;
}

namespace {
const std::string NameSeparators(", \t\v\f\n");
}

std::vector<size_t> DString::VarPos(const std::string& AllNames, bool AllowMissing) const
{
    // Blanks separate names here as well as commas, unlike in CountNames. The list "z,x" against
    // "x, y z" gives 3 and 1.
    const std::vector<std::string> names = Tokens(NameSeparators);
    const std::vector<std::string> all = DString(AllNames).Tokens(NameSeparators);
    std::vector<size_t> positions;
    positions.reserve(names.size());
    for (const std::string& name : names) {
        size_t found = 0;
        for (size_t k = 0; k < all.size(); ++k)
            if (all[k] == name) {
                // Stored 1-based so that 0 can mean not found; the first match wins when a name is
                // repeated.
                found = k + 1;
                break;
            }
        if (found == 0 && !AllowMissing)
            throw DStringError("VarPos: variable name not found");
        positions.push_back(found);
    }
    return positions;
}

size_t DString::VarPos(const std::string& AllNames) const
{
    // The entire list is looked up, so a missing later name throws even though only the first
    // position is returned.
    const std::vector<size_t> positions = VarPos(AllNames, false);
    if (positions.empty())
        throw DStringError("VarPos: variable name not found");
    return positions.front();
}

size_t DString::ReadChars(std::FILE* in, size_t n)
{
    // The text grows but never shrinks: reading 4 bytes into 10 characters leaves the last 6 as
    // they were.
    if (str.size() < n)
        str.resize(n);
    return n ? std::fread(str.data(), 1, n, in) : 0;
}

size_t DString::WriteChars(std::FILE* out, size_t n) const
{
    if (n > str.size())
        n = str.size();
    return n ? std::fwrite(str.data(), 1, n, out) : 0;
}

std::ostream& operator<<(std::ostream& os, const DString& s)
{
    Put(os, s.Str());
    return os;
}

// ---- FltMatrix ------------------------------------------------------------

namespace {
// A float matrix has at least one row and one column.
void CheckFltShape(size_t aRows, size_t aCols)
{
    if (aRows < 1)
        throw RangeError(0, 1, "FltMatrix(size_t aRows, size_t aCols),(aRows < 1)");
    if (aCols < 1)
        throw RangeError(0, 1, "FltMatrix(size_t aRows, size_t aCols),(aCols < 1)");
}
} // namespace

FltMatrix::FltMatrix(size_t aRows, size_t aCols) : Rows(aRows), Cols(aCols)
{
    CheckFltShape(aRows, aCols);
    data.assign(aRows * aCols, 0.0f);
}

void FltMatrix::Resize(size_t aRows, size_t aCols)
{
    CheckFltShape(aRows, aCols);
    // Values keep their place in storage, not their row and column. Going from 2x3 to 2x2, element
    // (2,1) becomes what was (1,3). New slots are zero.
    data.resize(aRows * aCols, 0.0f);
    Rows = aRows;
    Cols = aCols;
}

// Indices are 1-based and storage runs row by row: with 3 columns, (2,1) is data[3].
float& FltMatrix::val(size_t x, size_t y)
{
    if (x < 1 || x > Rows || y < 1 || y > Cols)
        throw MatrixError("float& FltMatrix::val(size_t x, size_t y); range error");
    return data[Cols * (x - 1) + y - 1];
}

float FltMatrix::val(size_t x, size_t y) const
{
    if (x < 1 || x > Rows || y < 1 || y > Cols)
        throw MatrixError("float& FltMatrix::val(size_t x, size_t y); range error");
    return data[Cols * (x - 1) + y - 1];
}

size_t FltMatrix::ReadFloats(std::FILE* in, size_t n)
{
    if (n > data.size())
        throw MatrixError("FltMatrix::ReadFloats: more floats than the buffer holds");
    return n ? std::fread(data.data(), sizeof(float), n, in) : 0;
}

size_t FltMatrix::WriteFloats(std::FILE* out, size_t n) const
{
    if (n > data.size())
        throw MatrixError("FltMatrix::WriteFloats: more floats than the buffer holds");
    return n ? std::fwrite(data.data(), sizeof(float), n, out) : 0;
}

// ---- missing values -------------------------------------------------------

double MissingValue()
{
    // Rounded to float first, so it equals a code read from a float file and widened; the same
    // literal as a double would differ.
    return static_cast<double>(-7.7777e34f);
}

bool IsMissingValue(double x)
{
    // An exact comparison, so NaN does not count as missing.
    return x == MissingValue();
}

} // namespace MLE
