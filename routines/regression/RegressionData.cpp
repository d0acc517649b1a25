/*
 * Reads a dBase table into the arrays of a regression and writes the result tables back out.
 * ReadRegressionData finds the fields, passes over deleted and refused records, collects the rest
 * in parallel arrays, copies the undeleted records into the cache when asked, and at the end drops
 * records that hold a non-finite value. Each valid record keeps the index of its cache row, and
 * WriteRegOutTable uses that link to set the predictions beside the original fields. The cache
 * must therefore have been requested at the reading for that table to have rows. The writers
 * report a failure through added lines and a false result.
 */
#include "routines/regression/RegressionData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/calc/ReportWriter.h"
#include "data/MissingValueFilter.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "platform/StringTrim.h"
#include "platform/SyncObjects.h"
#include "routines/regression/CaseAlternativeTable.h"

namespace {

// Holds the lock for the reading, whichever way it ends.
class CLockHold {
public:
    // A null lock is allowed: the reading then runs without one.
    explicit CLockHold(CMutex* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->Lock();
    }
    ~CLockHold()
    {
        if (m_lock)
            m_lock->Unlock();
    }
    // A copy would release the same lock a second time.
    CLockHold(const CLockHold&) = delete;
    CLockHold& operator=(const CLockHold&) = delete;

private:
    CMutex* m_lock;
};

// Closes the table on every exit.
struct CTableClose {
    // Held by reference, so the table has to be declared before this object and outlive it.
    CDbfFile& table;
    ~CTableClose()
    {
        if (table.IsOpen())
            table.Close();
    }
};

// Tells whether a record's X or Y value is accepted by its missing-value rule. Without such a
// field (index below 0) the rule judges the value 0 instead, so a rule that refuses 0 then leaves
// out every record it is asked about.
bool PassesRule(CDbfFile& table, int field, int record, const CMissingValueFilter& filter)
{
    if (field < 0)
        return filter.AcceptsValue(0.0);
    return filter.AcceptsText(TrimWhitespace(table.ReadText(record, field)));
}

// A value of the dependent or an independent variable: false for a text
// that is no number. A field without a value (blank, or filled with '*' by a
// writer whose number did not fit) is missing, as a number beyond range is:
// it is read as NaN, and its record is left out once all are read.
bool ReadVariable(CDbfFile& table, int record, int field, double& value)
{
    // This test comes before the text test: a field filled with '*' would fail IsNumberText and
    // end the whole reading, where it should count as one missing value.
    if (table.IsNull(record, field)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (!IsNumberText(TrimWhitespace(table.ReadText(record, field))))
        return false;
    value = table.ReadDouble(record, field);
    return true;
}

}  // namespace

// Works in place in one pass: the finite records move down over the dropped ones and the arrays
// are then cut to the new length. All arrays must be as long as y on entry. The exposure is moved
// along but not tested, and the cache is left as it is, since row still points into it. With y =
// 3, NaN, 5 and row = 0, 1, 2 the result is y = 3, 5 and row = 0, 2, and 1 is returned.
int DropNonFiniteRecords(CRegressionData& data)
{
    // The next place to fill; it never passes i, so no value is overwritten before it has been
    // read.
    size_t kept = 0;
    const size_t n = data.y.size();
    for (size_t i = 0; i < n; ++i) {
        bool finite = std::isfinite(data.y[i]);
        for (const std::vector<double>& column : data.x)
            finite = finite && std::isfinite(column[i]);
        if (!finite)
            continue;
        data.y[kept] = data.y[i];
        data.exposure[kept] = data.exposure[i];
        data.rawExposure[kept] = data.rawExposure[i];
        data.row[kept] = data.row[i];
        for (std::vector<double>& column : data.x)
            column[kept] = column[i];
        ++kept;
    }
    data.y.resize(kept);
    data.exposure.resize(kept);
    data.rawExposure.resize(kept);
    data.row.resize(kept);
    for (std::vector<double>& column : data.x)
        column.resize(kept);
    return static_cast<int>(n - kept);
}

const char* const kNonNumericValues =
    "Non-numerical values have been found in the selected fields. Clean before running the routine.";

// At most 31 bytes are copied into a zeroed slot, so a terminating zero is always left.
CTableSlot CTableSlot::FromText(const std::string& text)
{
    CTableSlot slot;
    std::memcpy(slot.bytes.data(), text.data(), std::min(text.size(), kBytes - 1));
    return slot;
}

// The slot does not record what it holds: the value's bytes are copied as they are, and the reader
// must ask for the same type, which the cache keeps as the field's kind.
CTableSlot CTableSlot::FromInteger(long long value)
{
    CTableSlot slot;
    std::memcpy(slot.bytes.data(), &value, sizeof value);
    return slot;
}

CTableSlot CTableSlot::FromNumber(double value)
{
    CTableSlot slot;
    std::memcpy(slot.bytes.data(), &value, sizeof value);
    return slot;
}

// The search for the end stops at 32 bytes, so it stays inside the slot even without a zero.
std::string CTableSlot::Text() const
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), kBytes));
}

long long CTableSlot::Integer() const
{
    long long value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

double CTableSlot::Number() const
{
    double value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

void CRegressionTableCache::Clear()
{
    m_fields.clear();
    m_slots.clear();
    m_records = 0;
}

// Replaces the former content in two passes: first the names and kinds of the fields, then the
// values field by field. Cache row r holds file record records[r], so the two numbers differ as
// soon as a record was left out of the list.
void CRegressionTableCache::Load(CDbfFile& table, const std::vector<int>& records)
{
    Clear();
    const int fields = table.GetFieldCount();
    m_records = static_cast<int>(records.size());
    for (int f = 0; f < fields; ++f) {
        Field field;
        int width = 0, decimals = 0;
        const int kind = table.GetFieldInfo(f, field.name, width, decimals);
        // Any kind other than 1 or 2 is kept as text.
        field.kind = kind == 1 ? KIND_INTEGER : kind == 2 ? KIND_DECIMAL : KIND_TEXT;
        m_fields.push_back(field);
    }
    // The slots lie field after field, as Slot() expects: with 3 records, field 2 of record 1 is
    // at 2 * 3 + 1 = 7.
    m_slots.resize(static_cast<size_t>(fields) * records.size());
    for (int f = 0; f < fields; ++f) {
        const int kind = m_fields[static_cast<size_t>(f)].kind;
        for (size_t r = 0; r < records.size(); ++r) {
            CTableSlot& slot = m_slots[static_cast<size_t>(f) * records.size() + r];
            if (kind == KIND_TEXT)
                slot = CTableSlot::FromText(CutToCell(TrimWhitespace(table.ReadText(records[r], f))));
            else if (kind == KIND_INTEGER)
                slot = CTableSlot::FromInteger(table.ReadValue(records[r], f));
            else
                slot = CTableSlot::FromNumber(table.ReadDouble(records[r], f));
        }
    }
}

// Looks at the characters alone, not at their order. A word such as "inf" fails for its letters.
bool IsNumberText(const std::string& text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'))
            return false;
    return true;
}

std::vector<std::string> MissingValueLines(int missing)
{
    if (missing <= 0)
        return {};
    return {" Records skipped (value missing):   " + std::to_string(missing)};
}

std::vector<std::string> SkippedRecordLines(const CRegressionData& data)
{
    std::vector<std::string> lines;
    if (data.excluded > 0)
        lines.push_back(" Records skipped (X or Y missing):  " + std::to_string(data.excluded));
    for (const std::string& line : MissingValueLines(data.missing))
        lines.push_back(line);
    if (data.deleted > 0)
        lines.push_back(" Deleted records left out:          " + std::to_string(data.deleted));
    return lines;
}

// The result is built in data as the reading goes on, so after a failure data may be partly filled
// and is usable only when the returned message is empty. One text in a needed field ends the
// reading, while a missing value costs just its record.
std::string ReadRegressionData(const CRegressionDataRequest& request, CRegressionData& data, CMutex* lock)
{
    data = CRegressionData();
    const CMissingValueFilter xFilter(request.xMissingRule.empty() ? "<None>" : request.xMissingRule);
    const CMissingValueFilter yFilter(request.yMissingRule.empty() ? "<None>" : request.yMissingRule);
    const CMissingValueFilter valueFilter(request.valueMissingRule.empty() ? "<None>" : request.valueMissingRule);
    // Kept apart from the filter: with an empty rule the texts of the values are not judged at
    // all, and missing ones are found by their NaN at the end.
    const bool valueRule = !request.valueMissingRule.empty();
    if (request.path.empty())
        return "Data file is empty.";

    // Declared before the table and its closer. Destruction runs in reverse order, so the table is
    // closed while the lock is still held, on every return below.
    CLockHold hold(lock);
    CDbfFile table;
    if (!table.Open(request.path, true))
        return "Unable to open the data file " + request.path + ": " + table.GetErrorText();
    CTableClose closer{table};

    // A name that a dBase field cannot hold (such as "pop density 2000") is
    // found under its stored form too ("POP_DENSIT").
    const auto find = [&](const std::string& name) {
        const int field = table.FindField(name);
        return field >= 0 || name.empty() ? field : table.FindField(CDbfFile::MakeFieldName(name));
    };
    const int dependent = find(request.dependent);
    // An exposure that was asked for but not found gives -1 and is read as 0 for each record,
    // which the exposure check at the end refuses when it is on.
    const int exposure = request.exposure ? find(request.exposureName) : -1;
    const int x = request.xColumn.empty() ? -1 : find(request.xColumn);
    const int y = request.yColumn.empty() ? -1 : find(request.yColumn);
    std::vector<int> independents;
    for (const std::string& name : request.independents)
        independents.push_back(find(name));
    // The dependent and every independent must exist. A missing X or Y field is no failure;
    // PassesRule deals with it.
    if (dependent < 0)
        return "No selected field.";
    for (const int field : independents)
        if (field < 0)
            return "No selected field.";

    data.x.assign(request.independents.size(), {});
    const int records = table.GetRecordCount();
    // The file indexes of the undeleted records, including those refused further on: the cache,
    // and so RegOut, can show them all.
    std::vector<int> kept;
    // Room for every record at once (no copies while the arrays grow).
    const auto room = static_cast<size_t>(std::max(records, 0));
    kept.reserve(room);
    data.y.reserve(room);
    data.exposure.reserve(room);
    data.rawExposure.reserve(room);
    data.row.reserve(room);
    for (std::vector<double>& column : data.x)
        column.reserve(room);
    std::vector<double> values(independents.size());
    for (int r = 0; r < records; ++r) {
        if (table.IsDeleted(r)) {
            ++data.deleted;
            continue;
        }
        // The row this record gets in the cache. With record 1 deleted, file record 2 has cache
        // row 1.
        const int cacheRow = static_cast<int>(kept.size());
        kept.push_back(r);
        double value = 0.0;
        // Read before the X and Y rules are applied, so a text in the dependent field ends the
        // reading even in a record those rules would leave out. The independents are read after
        // them.
        if (!ReadVariable(table, r, dependent, value))
            return kNonNumericValues;
        const double rawExposure = exposure >= 0 ? table.ReadDouble(r, exposure) : 0.0;
        if (!PassesRule(table, x, r, xFilter) || !PassesRule(table, y, r, yFilter)) {
            ++data.excluded;
            continue;
        }
        bool accepted = !valueRule || valueFilter.AcceptsText(TrimWhitespace(table.ReadText(r, dependent)));
        // The loop goes on after a refused value, so that a text in a later independent is still
        // found.
        for (size_t j = 0; j < independents.size(); ++j) {
            if (!ReadVariable(table, r, independents[j], values[j]))
                return kNonNumericValues;
            accepted = accepted
                && (!valueRule || valueFilter.AcceptsText(TrimWhitespace(table.ReadText(r, independents[j]))));
        }
        if (!accepted) {
            ++data.missing;
            continue;
        }
        // The cut comes before the sign test: 2.7 becomes 2, and -0.5 becomes a zero that passes,
        // while -1.2 becomes -1 and is refused. A NaN passes the comparison and is dropped later.
        const double whole = request.wholeDependent ? std::trunc(value) : value;
        // Reached only by records that the rules accepted, so a negative code for a missing value,
        // refused by the value rule, does not stop the run.
        if ((request.wholeDependent || request.refuseNegativeAsRead) && request.refuseNegative && whole < 0.0)
            return "Dependent variable can't be negative.";
        // All arrays grow together here, past the last test that skips a record, so index i means
        // the same record in each of them.
        data.y.push_back(whole);
        data.exposure.push_back(request.exposure ? rawExposure : 1.0);
        data.rawExposure.push_back(rawExposure);
        data.row.push_back(cacheRow);
        for (size_t j = 0; j < independents.size(); ++j)
            data.x[j].push_back(values[j]);
    }
    // Counts the records left out by the rules too, but not the deleted ones.
    data.fileRecords = static_cast<int>(kept.size());
    // Has to happen while the table is open; the writers later work from the cache alone.
    if (request.cache)
        data.cache.Load(table, kept);
    // Added to the records the value rule refused. Those never entered the arrays, so no record is
    // counted twice.
    data.missing += DropNonFiniteRecords(data);
    if (data.y.empty())
        return "No valid records.";
    // Runs after the dropping, so an exposure of 0 in a record that was left out does no harm. The
    // negated comparison refuses a NaN as well.
    if (request.exposure && request.checkExposure)
        for (const double e : data.exposure)
            if (!(e > 0.0))
                return "The offset/exposure variable has a 0 for one or more records. The offset/exposure variable "
                       "cannot have the value 0.";
    return std::string();
}

const char* const kRegressionFileOpen = "File open in another application. Close it or rename output.";

void ResultTableCreateFailure(CDbfFile& table, const std::string& path, std::vector<std::string>& failure)
{
    NoteWriteFailure();
    failure.push_back(ErrorBannerText());
    failure.push_back(kRegressionFileOpen);
    failure.push_back("    " + path + ": " + table.GetErrorText());
}

// The result of the writes decides the ending: after a failed write the table is abandoned, not
// closed, because closing would put the incomplete table in place of the old file.
bool FinishResultTable(CDbfFile& table, bool ok, const std::string& path, std::vector<std::string>& failure)
{
    if (!ok) {
        NoteWriteFailure();
        table.Abandon();
        failure.push_back(ErrorBannerText());
        failure.push_back("Unable to write the table " + path + ".");
        return false;
    }
    // An error that shows itself only at closing is turned into failure lines and false, like a
    // failed write.
    try {
        table.Close();
    } catch (const std::exception& error) {
        NoteWriteFailure();
        failure.push_back(ErrorBannerText());
        failure.push_back("Unable to write the table " + path + ": " + error.what());
        return false;
    }
    return true;
}

// The plain linear sum, with no link function applied. b needs one value per independent, plus one
// in front with the intercept: b = {2, 0.5} and x = 4 give 2 + 4 * 0.5 = 4; without the intercept,
// b[0] belongs to the first independent.
double RecordPredictor(const CRegressionData& data, const std::vector<double>& b, bool intercept, size_t i)
{
    const size_t offset = intercept ? 1 : 0;
    double value = intercept ? b[0] : 0.0;
    for (size_t j = 0; j < data.x.size(); ++j)
        value += data.x[j][i] * b[j + offset];
    return value;
}

namespace {
// The RegOut table with the cached fields and the two added ones (false,
// with the failure lines, when it cannot be created).
bool CreateRegOutTable(CDbfFile& table, const std::string& path, const CRegressionTableCache& cache,
    const char* predictedName, const char* residualName, std::vector<std::string>& failure)
{
    if (!table.Create(path)) {
        ResultTableCreateFailure(table, path, failure);
        return false;
    }
    // The fields are added in cache order, so a field has the same index in the table as in the
    // cache, and the two added ones follow at FieldCount() and FieldCount() + 1. The row writing
    // counts on this.
    for (int f = 0; f < cache.FieldCount(); ++f) {
        const auto& field = cache.GetField(f);
        if (field.kind == CRegressionTableCache::KIND_TEXT)
            table.AddField(field.name, CDbfFile::FIELD_TEXT, 32, 0);
        else if (field.kind == CRegressionTableCache::KIND_INTEGER)
            table.AddField(field.name, CDbfFile::FIELD_INTEGER, 12, 0);
        else
            table.AddField(field.name, CDbfFile::FIELD_DECIMAL, 15, 6);
    }
    table.AddField(predictedName, CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField(residualName, CDbfFile::FIELD_DECIMAL, 15, 6);
    return true;
}

// Record r of the cache written to row out (false when a write failed).
bool WriteCachedRecord(CDbfFile& table, int out, const CRegressionTableCache& cache, int r)
{
    bool ok = true;
    for (int f = 0; f < cache.FieldCount() && ok; ++f) {
        const CTableSlot& slot = cache.Slot(f, r);
        // Each slot is read back as the type it was stored with; the kind must match the one Load
        // used.
        switch (cache.GetField(f).kind) {
        case CRegressionTableCache::KIND_TEXT:
            ok = table.WriteText(out, f, slot.Text());
            break;
        case CRegressionTableCache::KIND_INTEGER:
            ok = table.WriteInt(out, f, slot.Integer());
            break;
        default:
            ok = table.WriteDouble(out, f, slot.Number());
        }
    }
    return ok;
}
} // namespace

// Walks the cache rows, not the valid records, so that rows without a prediction can be written
// too. predicted and residuals are indexed like data.y and need a value for each valid record.
bool WriteRegOutTable(const std::string& path, const CRegressionData& data, const std::vector<double>& predicted,
    const std::vector<double>& residuals, std::vector<std::string>& failure, const char* predictedName,
    const char* residualName, bool validOnly)
{
    CDbfFile table;
    const CRegressionTableCache& cache = data.cache;
    if (!CreateRegOutTable(table, path, cache, predictedName, residualName, failure))
        return false;
    const int predictedField = cache.FieldCount();
    bool ok = true;
    // Turns data.row around: from a cache row to the index of its valid record, -1 for none. With
    // three cache rows and row = {0, 2} it becomes {0, -1, 1}.
    std::vector<int> validAt(static_cast<size_t>(cache.RecordCount()), -1);
    for (size_t i = 0; i < data.row.size(); ++i)
        if (data.row[i] >= 0 && data.row[i] < cache.RecordCount())
            validAt[static_cast<size_t>(data.row[i])] = static_cast<int>(i);
    // Counted apart from r, so that with validOnly the rows close up: in that example cache row 2
    // goes to table row 1.
    int out = 0;
    for (int r = 0; r < cache.RecordCount() && ok; ++r) {
        const int i = validAt[static_cast<size_t>(r)];
        if (validOnly && i < 0)
            continue;
        ok = WriteCachedRecord(table, out, cache, r);
        const double p = i >= 0 ? predicted[static_cast<size_t>(i)] : 0.0;
        const double e = i >= 0 ? residuals[static_cast<size_t>(i)] : 0.0;
        if (ok)
            ok = table.WriteDouble(out, predictedField, p) && table.WriteDouble(out, predictedField + 1, e);
        ++out;
    }
    return FinishResultTable(table, ok, path, failure);
}

// Writes a table of one row. The coefficients must come in the order of the fields, the intercept
// first when there is one, and as many as there are such fields; otherwise Phi and Flag would land
// in the wrong fields.
bool WriteRegCoeffTable(const std::string& path, bool intercept, const std::vector<std::string>& independents,
                        const std::vector<double>& coefficients, const double* phi, int flag,
                        std::vector<std::string>& failure)
{
    CDbfFile table;
    if (!table.Create(path)) {
        ResultTableCreateFailure(table, path, failure);
        return false;
    }
    if (intercept)
        table.AddField("Intercept", CDbfFile::FIELD_DECIMAL, 16, 12);
    for (const std::string& name : independents)
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 16, 12);
    if (phi)
        table.AddField("Phi", CDbfFile::FIELD_DECIMAL, 16, 12);
    table.AddField("Flag", CDbfFile::FIELD_INTEGER, 2, 0);
    int field = 0;
    bool ok = true;
    // The write stands before "&& ok", so it is carried out, and field moves on, even after an
    // earlier failure. With an intercept, two independents and Phi, the coefficients take fields 0
    // to 2, Phi 3 and Flag 4.
    for (const double b : coefficients)
        ok = table.WriteDouble(0, field++, b) && ok;
    if (phi)
        ok = table.WriteDouble(0, field++, *phi) && ok;
    ok = table.WriteInt(0, field, flag) && ok;
    return FinishResultTable(table, ok, path, failure);
}
