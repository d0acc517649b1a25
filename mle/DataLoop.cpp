/*
 * Walks the observations of the input files and writes an output file of copied columns and
 * computed variables. Inputs and variables are declared first. The first Next() fixes the output
 * layout and reads a block; a later call first stores the row the caller has just worked on, so
 * the last row is written by the call that returns false. RegVar reads and assignments share
 * MissInObs, which makes a result computed from a missing value missing too. Without inputs the
 * loop generates as many rows as the output's observation count asks for.
 */
#include "mle/DataLoop.h"

namespace MLE {

namespace {
void Append(std::string& list, const std::string& name)
{
    if (!list.empty())
        list += ",";
    list += name;
}
} // namespace

DataLoop::DataLoop(RegFile& output) : Out(&output)
{
}

// Nothing is completed here: the last rows and the header are written only when Next() runs to its
// end.
DataLoop::~DataLoop() = default;

void DataLoop::SetInFile(RegFile& in)
{
    if (Inputs.size() >= 5)
        throw RegFileError("SetInFile: too many input files");
    Inputs.push_back(&in);
    CopyPos.emplace_back();
    if (CopyAll) {
        Append(CopiedNames, in.GetNames());
        for (int i = 1; i <= in.GetVars(); ++i)
            CopyPos.back().push_back(static_cast<size_t>(i));
    }
    CurrentInput = &in;
}

// The loop keeps the bare pointer and reads through it for each stored row, so the variable must
// outlive the looping.
void DataLoop::AddNew(RegVar* v)
{
    if (NewVars.size() >= 20)
        throw RegFileError("RegVar: too many new variables");
    NewVars.push_back(v);
    Append(NewNames, v->GetName());
}

void DataLoop::ReadNextBlocks()
{
    size_t rows = 0;
    bool first = true;
    // The shortest input ends the loop: with blocks of 500 rows, reads of 500 and 100 rows give
    // RowsInBlock 100 and set EndOfData.
    for (RegFile* in : Inputs) {
        const size_t vars = static_cast<size_t>(in->GetVars());
        const size_t floats = in->ReadBlock();
        const size_t r = vars ? floats / vars : 0;
        if (floats < in->GetBufferRows() * vars)
            EndOfData = true;
        rows = first ? r : std::min(rows, r);
        first = false;
    }
    RowsInBlock = rows;
    Row = 1;
}

// The column order must match the names set in Next(): copied columns input by input, then the new
// variables as declared.
void DataLoop::StoreRow()
{
    FltMatrix& out = Out->GetBuffer();
    size_t col = 1;
    for (size_t f = 0; f < Inputs.size(); ++f)
        for (size_t p : CopyPos[f])
            out.val(Row, col++) = Inputs[f]->GetBuffer().val(Row, p);
    for (RegVar* v : NewVars)
        out.val(Row, col++) = static_cast<float>(v->StoredValue());
}

bool DataLoop::ContinueOrFinish(bool more)
{
    if (!more)
        Finish();
    return more;
}

bool DataLoop::StoreAndStep()
{
    StoreRow();
    // Cleared so that a missing value read but not used in an assignment does not spoil the next
    // observation.
    MissInObs = false;
    if (Row < RowsInBlock) {
        ++Row;
        return true;
    }
    WriteBlock(RowsInBlock);
    return false;
}

void DataLoop::WriteBlock(size_t rows)
{
    if (rows == 0)
        return;
    if (Out->WriteToFile(rows) != rows * static_cast<size_t>(Out->GetVars()))
        throw RegFileError("DataLoop: cannot write the output data file");
    RowsStored += static_cast<long>(rows);
}

void DataLoop::Finish()
{
    Out->SetObs(static_cast<int>(RowsStored));
    Out->Save(Out->GetBaseName() + ".rhd");
    Done = true;
}

bool DataLoop::Next()
{
    if (Done)
        return false;
    ++Calls;
    if (!Inputs.empty()) {
        if (Calls == 1) {
            RowsPerBlock = Inputs.front()->GetBufferRows();
            Copied = CountList(CopiedNames);
            std::string names = CopiedNames;
            if (!NewNames.empty())
                Append(names, NewNames);
            Out->SetNames(names);
            Out->SetVars(static_cast<int>(Copied + NewVars.size()));
            if (Out->GetVars() < 1)
                throw RegFileError("DataLoop: no variables to write");
            Out->SetBuffer(RowsPerBlock, static_cast<size_t>(Out->GetVars()));
            ReadNextBlocks();
            return ContinueOrFinish(RowsInBlock > 0);
        }
        if (StoreAndStep())
            return true;
        // Data ending exactly on a block boundary give no short read; the next read then yields no
        // rows and ends the loop.
        if (!EndOfData) {
            ReadNextBlocks();
            if (RowsInBlock > 0)
                return true;
        }
        Finish();
        return false;
    }
    // Generating mode: the output's observation count is set beforehand.
    if (Calls == 1) {
        RowsPerBlock = Out->GetBufferRows() < 2 ? 500 : Out->GetBufferRows();
        const long obs = Out->GetObs();
        // 1200 observations in blocks of 500 give 2 full blocks and a remainder of 200.
        FullBlocks = obs / static_cast<long>(RowsPerBlock);
        Remainder = obs % static_cast<long>(RowsPerBlock);
        Out->SetNames(NewNames);
        Out->SetVars(static_cast<int>(NewVars.size()));
        if (NewVars.empty())
            throw RegFileError("DataLoop: no variables to write");
        Out->SetBuffer(RowsPerBlock, NewVars.size());
        RowsInBlock = FullBlocks > 0 ? RowsPerBlock : static_cast<size_t>(Remainder);
        RemainderDone = FullBlocks == 0;
        Row = 1;
        return ContinueOrFinish(RowsInBlock > 0);
    }
    if (StoreAndStep())
        return true;
    ++BlocksWritten;
    Row = 1;
    if (BlocksWritten < FullBlocks) {
        RowsInBlock = RowsPerBlock;
        return true;
    }
    if (!RemainderDone && Remainder > 0) {
        RemainderDone = true;
        RowsInBlock = static_cast<size_t>(Remainder);
        return true;
    }
    Finish();
    return false;
}

// ---- RegVar ---------------------------------------------------------------

RegVar::RegVar(DataLoop& loop, const std::string& name, bool isNew, bool copy)
    : Name(name), Loop(&loop), Value(MissingValue()), IsNew(isNew), Copy(copy), Initialised(!isNew)
{
    if (IsNew) {
        Loop->AddNew(this);
        return;
    }
    if (!Loop->CurrentInput)
        throw RegFileError("RegVar: must call DataLoop::SetInFile first");
    Input = Loop->CurrentInput;
    Position = DString(name).VarPos(Input->GetNames());
    // With CopyAll on, SetInFile has already listed this column; adding it again would write it
    // twice.
    if (Copy && !Loop->CopyAll) {
        Append(Loop->CopiedNames, name);
        Loop->CopyPos.back().push_back(Position);
    }
}

RegVar::operator double()
{
    double v;
    if (IsNew) {
        if (!Initialised)
            throw RegFileError("operator double(): new variable not initialized.");
        v = Value;
    } else {
        v = static_cast<double>(Input->GetBuffer().val(Loop->Row, Position));
    }
    // The last valid value stands in so that the caller's expression still evaluates; the flag
    // makes operator= discard the result.
    if (IsMissingValue(v)) {
        Loop->MissInObs = true;
        return LastValid;
    }
    LastValid = v;
    return v;
}

// Clearing the flag ties it to one assignment: after y = x with x missing, a following z = 3
// stores 3.
RegVar& RegVar::operator=(double x)
{
    Initialised = true;
    if (Loop->MissInObs) {
        Value = MissingValue();
        Loop->MissInObs = false;
    } else {
        Value = x;
    }
    return *this;
}

} // namespace MLE
