#pragma once
// Typed records: a Depot is a buffer of bytes labelled with the type number of
// the object packed into it; on file a record is an 8-byte header (type number,
// body length, both little-endian 4-byte integers) followed by the body.
// DString (lists of comma-separated names) and FltMatrix (the float block
// buffer of the regression data files) live here too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "mle/Errors.h"

namespace MLE {

using TypeNum = std::int32_t;

inline constexpr TypeNum BaseTypeNum = 0;
inline constexpr TypeNum DStringTypeNum = 1;
inline constexpr TypeNum MatrixTypeNum = 2;
inline constexpr TypeNum VectorTypeNum = 3;
inline constexpr TypeNum RegFileTypeNum = 4;

// The record header as stored: type number, then the body's length in bytes.
struct TypeHeader {
    TypeNum Type = 0;
    std::uint32_t Dim = 0;
};

// Little-endian 4-byte integers inside record bodies.
void PutU32(unsigned char* p, std::uint32_t value);
std::uint32_t GetU32(const unsigned char* p);

class Depot {
public:
    Depot() = default;
    Depot(TypeNum aType, size_t aDim);
    Depot(const Depot& X);
    Depot& operator=(const Depot& X);
    Depot(Depot&& X) noexcept;
    Depot& operator=(Depot&& X) noexcept;
    ~Depot() = default;

    void AddData(const void* p, size_t pos, size_t len);
    void CopyData(void* aBuff, size_t pos, size_t len) const;
    Depot Extract(size_t pos, size_t len, TypeNum aType) const;
    Depot Concat(const Depot& X, TypeNum aType) const;

    void Write(std::FILE* out, TypeNum aType) const;
    void Read(std::FILE* aIn, TypeNum aTypeNum);

    // Little-endian 4-byte counts inside the body.
    void AddU32(std::uint32_t value, size_t pos);
    std::uint32_t GetU32At(size_t pos) const;

    TypeNum GetType() const { return Type; }
    size_t GetDim() const { return Dim; }
    const unsigned char* Data() const { return Buffer.get(); }

private:
    std::unique_ptr<unsigned char[]> Buffer;
    TypeNum Type = 0;
    size_t Dim = 0;
};

class Persistent {
public:
    virtual ~Persistent() = default;
    virtual Depot ToDepot() const = 0;
    virtual void FromDepot(const Depot& X) = 0;
    virtual TypeNum GetTypeNum() const { return BaseTypeNum; }
    virtual void Save(const std::string& name) const;
    virtual void Load(const std::string& name);
    virtual void Write(std::FILE* out) const;
    virtual void Read(std::FILE* in);

protected:
    Persistent() = default;
    Persistent(const Persistent&) = default;
    Persistent& operator=(const Persistent&) = default;
};

class DString : public Persistent {
public:
    DString() = default;
    DString(const std::string& s) : str(s) {}
    DString(const char* s) : str(s) {}
    DString(const std::string& a, const std::string& b) : str(a + b) {}
    DString(const std::string& a, const std::string& b, const std::string& c) : str(a + b + c) {}
    DString(const DString&) = default;
    DString& operator=(const DString&) = default;

    Depot ToDepot() const override;
    void FromDepot(const Depot& X) override;
    TypeNum GetTypeNum() const override { return DStringTypeNum; }

    // The number of comma-separated names, each checked not to be empty or
    // made only of digits and white space.
    size_t CountNames() const;
    // The text cut at any of the separator characters, without empty tokens.
    std::vector<std::string> Tokens(const std::string& Separators) const;
    // For each name of this list its 1-based position among AllNames (0 for a
    // missing name when AllowMissing, else DStringError).
    std::vector<size_t> VarPos(const std::string& AllNames, bool AllowMissing) const;
    // The position of this list's first name in AllNames.
    size_t VarPos(const std::string& AllNames) const;
    // Reads n bytes into the text (which is made n characters long when it is
    // shorter); returns the count read.
    size_t ReadChars(std::FILE* in, size_t n);
    // Writes the first n characters (at most the text's length); returns the count written.
    size_t WriteChars(std::FILE* out, size_t n) const;

    const std::string& Str() const { return str; }
    std::string& Str() { return str; }
    const char* c_str() const { return str.c_str(); }
    size_t size() const { return str.size(); }
    bool operator==(const DString& o) const { return str == o.str; }

private:
    std::string str;
};

std::ostream& operator<<(std::ostream& os, const DString& s);

// The same as DString::CountNames on a temporary DString.
size_t CountNames(const std::string& names);

class FltMatrix {
public:
    FltMatrix(size_t aRows, size_t aCols);
    void Resize(size_t aRows, size_t aCols);
    float& val(size_t x, size_t y);
    float val(size_t x, size_t y) const;
    // Reads n floats into the storage from its start (n may not exceed
    // Rows*Cols); returns the count read.
    size_t ReadFloats(std::FILE* in, size_t n);
    // Writes the first n floats (n may not exceed Rows*Cols); returns the count written.
    size_t WriteFloats(std::FILE* out, size_t n) const;

    size_t GetRows() const { return Rows; }
    size_t GetCols() const { return Cols; }
    float* Data() { return data.data(); }
    const float* Data() const { return data.data(); }

private:
    std::vector<float> data;
    size_t Rows;
    size_t Cols;
};

// The library's missing-value code: -7.7777e34 as a float, widened.
double MissingValue();
bool IsMissingValue(double x);

} // namespace MLE
