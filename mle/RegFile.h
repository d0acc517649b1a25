#pragma once
// The library's on-disk data set: a table of observations by variables in
// three files sharing one base name: ".rhd" (header record), ".rdt" (4-byte
// floats, observation after observation) and ".rms" (one missing flag byte per
// observation). Read in blocks of a fixed number of rows into a float buffer.
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

#include "mle/Errors.h"
#include "mle/Persist.h"

namespace MLE {

class Vector;

class RegFile : public Persistent {
public:
    // Opens an existing data set for reading with blocks of bufferRows rows.
    RegFile(const std::string& baseName, int bufferRows);
    // Describes a data set to be written; with mode "wb" (and a base name) the
    // data file is opened for writing. It replaces an existing data file only
    // when the header is saved.
    RegFile(const std::string& baseName, const std::string& mode, const std::string& names, long observations);
    ~RegFile() override;
    RegFile(const RegFile&) = delete;
    RegFile& operator=(const RegFile&) = delete;

    Depot ToDepot() const override;
    void FromDepot(const Depot& X) override;
    TypeNum GetTypeNum() const override { return RegFileTypeNum; }
    // Saves the header; a data file being written is completed (closed and put
    // in place) first.
    void Save(const std::string& name) const override;

    void SetBuffer(size_t rows, size_t cols);
    void SetNames(const std::string& names) { VarNames = names; }
    std::string GetNames() const { return VarNames; }
    const std::string& GetBaseName() const { return BaseName; }
    int GetVars() const { return NVars; }
    int GetObs() const { return NObs; }
    void SetVars(int n) { NVars = n; }
    void SetObs(int n) { NObs = n; }
    bool GetMissCheckFlag() const { return MissCheckFlag != 0; }
    size_t GetBufferRows() const { return Buffer.GetRows(); }
    FltMatrix& GetBuffer() { return Buffer; }
    const FltMatrix& GetBuffer() const { return Buffer; }

    void ChangeMode(const std::string& mode);
    void ReopenRead() { ChangeMode("rb"); }
    void RewindData();
    void RewindMiss();
    void CloseFiles();
    void SizeMissBuffer();
    void OpenMissFile();
    // True when the data file is closed or has reported its end.
    bool DataAtEnd() const;

    size_t ReadBlock();
    size_t ReadMissBlock();
    bool IsMissing(size_t row) const;
    void SetRow(const Vector& v, size_t row);
    size_t WriteToFile(size_t rows);
    size_t WriteBuffer();

    size_t ToASCIIfile(const std::string& fileName, long maxObs, int width, int precision);
    size_t ViewFile(long maxObs, int width, int precision);
    int MissCheck(const std::string& names);

private:
    void FinishData() const;
    size_t PrintValues(std::FILE* out, long maxObs, int width, int precision, const char* wrongDimensions);

    std::string BaseName;
    std::string VarNames;
    DString MissBuff;
    mutable std::FILE* DataFile = nullptr;
    std::FILE* MissFile = nullptr;
    // Set while a new data file is written under a side name.
    mutable std::string PendingData;
    FltMatrix Buffer;
    bool HasReadBuffer = false;
    std::int32_t NVars = 0;
    std::int32_t NObs = 0;
    std::uint8_t MissCheckFlag = 0;
};

std::ostream& operator<<(std::ostream& os, const RegFile& R);

// The lexical test of a number token (a token that fails is stored as missing).
bool IsNumberToken(const char* token, size_t length);
bool IsNumberToken(const std::string& token);

// Converts a text file into a regression data set; returns the floats written.
// recordLength < 0: free format, names the plain list; otherwise fixed columns,
// names a list of variable names with start and end columns.
long ASCIItoRegFile(const std::string& textFile, const std::string& baseName, const std::string& names,
                    int recordLength, int rowsPerWrite);

// The float ASCIItoRegFile stores for a value written as "%.9g" text (the
// work text of a regression): the nearest float to the nine digits. Found
// without the text where the value lies clearly on one side of every point
// halfway between two floats (the nine digits are within half a unit of
// their last digit of the value, and the value's nearest float is then the
// digits' nearest), through the text otherwise.
float WorkTextFloat(double x);

// Writes a data set's floats (observation after observation) under a side
// name, as ASCIItoRegFile does: Finish puts the data file in place and saves
// the header; a writer that ends unfinished removes what it wrote.
class RegFileWriter {
public:
    explicit RegFileWriter(const std::string& baseName);
    ~RegFileWriter();
    RegFileWriter(const RegFileWriter&) = delete;
    RegFileWriter& operator=(const RegFileWriter&) = delete;

    void Write(const float* data, size_t n);
    // The header names the variables (vars of them, 0: as many as names
    // lists); returns the floats written.
    long Finish(const std::string& names, size_t vars = 0);

private:
    std::string BaseName;
    std::string PartName;
    std::FILE* Out = nullptr;
    long Written = 0;
};

// The rows of the blocks in which Ols-based readers opened on this thread read.
void SetBufferRows(int rows);
int GetBufferRows();

// The count of names in a comma-separated list of a file's variables (0 for
// an empty list).
size_t CountList(const std::string& names);

} // namespace MLE
