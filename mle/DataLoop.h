#pragma once
// A loop over the observations of up to five input data sets that writes an
// output data set of copied input variables and new variables computed
// observation by observation. Each RegVar is declared on its loop, an existing
// variable in the loop's current input (the last one SetInFile named).
#include <string>
#include <vector>

#include "mle/RegFile.h"

namespace MLE {

class RegVar;

class DataLoop {
public:
    explicit DataLoop(RegFile& output);
    ~DataLoop();
    DataLoop(const DataLoop&) = delete;
    DataLoop& operator=(const DataLoop&) = delete;

    // Adds an input data set (five at most); the existing variables declared
    // next are read from it.
    void SetInFile(RegFile& in);
    // True while there is a current observation.
    bool Next();
    void SetCopyAll(bool on) { CopyAll = on; }
    size_t CurrentRow() const { return Row; }
    bool MissingInObs() const { return MissInObs; }

private:
    friend class RegVar;
    void AddNew(RegVar* v);
    void ReadNextBlocks();
    void StoreRow();
    void WriteBlock(size_t rows);
    // Stores the row and moves to the next row of the block (true), or, at
    // the block's end, writes the block (false).
    bool StoreAndStep();
    // Returns more, having finished the loop when there is no more.
    bool ContinueOrFinish(bool more);
    void Finish();
    bool Started() const { return Calls > 0; }

    std::string NewNames;
    std::string CopiedNames;
    std::vector<RegFile*> Inputs;
    // The input of the existing variables declared next.
    RegFile* CurrentInput = nullptr;
    RegFile* Out;
    std::vector<RegVar*> NewVars;
    bool MissInObs = false;
    bool CopyAll = false;
    bool EndOfData = false;
    bool Done = false;
    std::vector<std::vector<size_t>> CopyPos;
    size_t Copied = 0;
    size_t Row = 1;
    size_t RowsPerBlock = 0;
    long Calls = 0;
    size_t RowsInBlock = 0;
    long RowsStored = 0;
    long FullBlocks = 0;
    long Remainder = 0;
    long BlocksWritten = 0;
    bool RemainderDone = false;
};

class RegVar {
public:
    // A new variable of the loop (written to its output) or an existing
    // variable of the loop's current input (copied to the output when copy
    // is set).
    RegVar(DataLoop& loop, const std::string& name, bool isNew, bool copy);
    RegVar(const RegVar&) = delete;

    operator double();
    RegVar& operator=(double x);
    RegVar& operator=(RegVar& other) { return *this = static_cast<double>(other); }

    const std::string& GetName() const { return Name; }
    double StoredValue() const { return Value; }

private:
    std::string Name;
    DataLoop* Loop;
    RegFile* Input = nullptr;
    size_t Position = 0;
    double Value;
    double LastValid = 0.6;
    bool IsNew;
    bool Copy;
    bool Initialised;
};

} // namespace MLE
