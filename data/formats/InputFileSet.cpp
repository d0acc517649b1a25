/*
 * Keeps the declaration of a data set and reads points from it. On construction the source opens
 * one table reader per distinct file or database table and gives each its own stretch of one
 * shared row buffer, so a bound variable comes down to a single buffer position. Next fills the
 * buffer with one record from each reader, picks the variables out by position and passes over
 * records with values that are not finite. Problems in the declaration surface while the source is
 * constructed, before any record is read.
 */
#include "data/formats/InputFileSet.h"

#include <algorithm>


#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"

namespace {
const char* const kNone = "<None>";

// The cause "generic" keeps a failure apart from endOfFile, which Next throws for the normal end
// of the data.
[[noreturn]] void NoDataSet(const std::string& reason)
{
    throw CArchiveException(CArchiveException::generic, "No data set: " + reason);
}
} // namespace

CInputFileSet::CInputFileSet()
{
    for (int i = 0; i < VAR_COUNT; ++i) {
        m_file[i] = -1;
        m_column[i] = -1;
        m_rule[i] = kNone;
    }
}

// Delegates to the default constructor so that the slot arrays hold valid values before the
// assignment.
CInputFileSet::CInputFileSet(const CInputFileSet& other) : CInputFileSet()
{
    *this = other;
}

CInputFileSet& CInputFileSet::operator=(const CInputFileSet& other)
{
    // Without this test, clear() below would destroy the very descriptions about to be copied.
    if (this == &other)
        return *this;
    m_files.clear();
    // Copied object by object, so that a later ReplaceFile on one set leaves the other as it was.
    for (const auto& file : other.m_files)
        m_files.push_back(std::make_unique<CDataFileInfo>(*file));
    for (int i = 0; i < VAR_COUNT; ++i) {
        m_file[i] = other.m_file[i];
        m_column[i] = other.m_column[i];
        m_rule[i] = other.m_rule[i];
    }
    return *this;
}

int CInputFileSet::AddFile(const CDataFileInfo* info)
{
    if (!info)
        return 0;
    // One database may be added once per table; any other file once.
    int counter = 0;
    for (const auto& file : m_files) {
        // File names keep their case: "Data.txt" and "data.txt" are two files.
        if (file->m_fileName != info->m_fileName) {
            counter = 0;
            continue;
        }
        ++counter;
        // With a table count of 0 the first match refuses the file, as 1 > 0. With a count of 3, a
        // match is refused for the same table index, or when it is the fourth in a row.
        if (counter > info->GetTableCount() || file->m_tableIndex == info->m_tableIndex)
            return 0;
    }
    m_files.push_back(std::make_unique<CDataFileInfo>(*info));
    return 1;
}

int CInputFileSet::GetFileCopy(int index, CDataFileInfo* target) const
{
    const CDataFileInfo* file = GetFile(index);
    if (!file || !target)
        return 0;
    target->CopyFrom(*file);
    return 1;
}

int CInputFileSet::ReplaceFile(int index, const CDataFileInfo* info)
{
    if (index < 0 || index >= GetFileCount() || !info)
        return 0;
    // Copies into the existing object, so pointers from GetFile stay valid. Bindings are not
    // compared with the new column count here; Bind refuses a column that is out of range when the
    // data set is opened.
    m_files[static_cast<std::size_t>(index)]->CopyFrom(*info);
    return 1;
}

int CInputFileSet::RemoveFile(int index)
{
    if (index < 0 || index >= GetFileCount())
        return 0;
    m_files.erase(m_files.begin() + index);
    return 1;
}

int CInputFileSet::SetVariable(int slot, int file, int column, const std::string& ruleText)
{
    if (slot < 0 || slot >= VAR_COUNT)
        return 0;
    // Tested before the range checks, so a slot can be unbound even when the set holds no files.
    if (file < 0 || column < 0) {
        m_file[slot] = -1;
        m_column[slot] = -1;
        m_rule[slot] = kNone;
        return 1;
    }
    // The file test must come first, as it guards the access to m_files in the second half.
    if (file >= GetFileCount() || column >= m_files[static_cast<std::size_t>(file)]->GetColumnCount())
        return 0;
    m_file[slot] = file;
    m_column[slot] = column;
    m_rule[slot] = ruleText;
    return 1;
}

int CInputFileSet::GetVariable(int slot, int& file, int& column) const
{
    std::string rule;
    return GetVariable(slot, file, column, rule);
}

int CInputFileSet::GetVariable(int slot, int& file, int& column, std::string& ruleText) const
{
    if (slot < 0 || slot >= VAR_COUNT) {
        file = -1;
        column = -1;
        ruleText = kNone;
        return 0;
    }
    file = m_file[slot];
    column = m_column[slot];
    ruleText = m_rule[slot];
    // 1 says only that the slot exists: an unbound slot also gives 1, with file and column -1, so
    // callers test those as well.
    return 1;
}

const CDataFileInfo* CInputFileSet::GetFile(int index) const
{
    if (index < 0 || index >= GetFileCount())
        return nullptr;
    return m_files[static_cast<std::size_t>(index)].get();
}

CMultiFileSource::CMultiFileSource(const CInputFileSet& files, int coordinateCode, int distanceType, int dataUnit, int timeUnit)
    : CPointSource(coordinateCode, distanceType, dataUnit, timeUnit)
{
    // Has to run first, because the distance flag below is taken from m_yPosition. If it throws,
    // the members already built are destroyed, and the readers opened so far go with them.
    BindVariables(files);
    int file, column;
    if (coordinateCode == 2) {
        m_hasDirection = 1;
        m_hasDistance = m_yPosition >= 0;
    } else {
        m_hasXY = 1;
    }
    m_hasWeight = files.GetVariable(VAR_WEIGHT, file, column) && file >= 0 && column >= 0;
    m_hasIntensity = files.GetVariable(VAR_INTENSITY, file, column) && file >= 0 && column >= 0;
    m_hasTime = files.GetVariable(VAR_TIME, file, column) && file >= 0 && column >= 0;
}

CMultiFileSource::~CMultiFileSource() = default;

std::vector<std::string> CInputFileSet::ColumnsWithoutValidValue() const
{
    static const char* const kNames[VAR_COUNT] = {"X", "Y", "Weight", "Intensity", "Direction", "Distance", "Time"};
    std::vector<std::string> empty;
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        int file = -1, column = -1;
        std::string rule;
        GetVariable(slot, file, column, rule);
        const CDataFileInfo* info = GetFile(file);
        if (file < 0 || column < 0 || !info)
            continue;
        // The column alone, read as directions (the one slot they require).
        CInputFileSet alone;
        // The set holds just this file, so its index is 0 below, whatever it was in the full
        // declaration.
        alone.AddFile(info);
        alone.SetVariable(VAR_DIRECTION, 0, column, rule);
        bool valid = false;
        // Coordinate code 2 requires only the direction, so no other column can reject a row. An
        // exception means no value was found: the end of the data, or a file that could not be
        // opened or read.
        try {
            CMultiFileSource source(alone, 2, 0, 0, 0);
            double x = 0, y = 0, intensity = 0, weight = 0, time = 0;
            source.Next(x, y, intensity, weight, time); // a finite value, or the end
            valid = true;
        } catch (const std::exception&) {
        }
        if (!valid) {
            // The stored column can lie beyond the file's columns after ReplaceFile; index 4 is
            // then shown as "column 5".
            const std::string columnName = column < info->GetColumnCount()
                                               ? info->m_columnNames[static_cast<std::size_t>(column)]
                                               : "column " + std::to_string(column + 1);
            empty.push_back(std::string(kNames[slot]) + " (" + info->m_fileName + ", " + columnName + ")");
        }
    }
    return empty;
}

CTableSource* CMultiFileSource::GetReader(int index) const
{
    if (index < 0 || index >= GetReaderCount())
        return nullptr;
    return m_readers[static_cast<std::size_t>(index)].source.get();
}

void CMultiFileSource::BindVariables(const CInputFileSet& files)
{
    if (m_coordinateCode < 0 || m_coordinateCode > 2)
        NoDataSet("the coordinate code " + std::to_string(m_coordinateCode) + " is not known.");
    // Gives the variable's position in the row buffer, or -1 for an optional variable that is not
    // bound.
    auto bindSlot = [&](int slot, bool required, const char* name) {
        int file = -1, column = -1;
        std::string rule;
        files.GetVariable(slot, file, column, rule);
        if (file < 0 || column < 0) {
            if (required)
                NoDataSet(std::string("no column is given for ") + name + ".");
            return -1;
        }
        return Bind(files, file, column, rule);
    };
    // The order of these calls sets the order of the readers: the file of the first variable
    // becomes m_readers.front(), whose record numbers Next notes for skipped records.
    if (m_coordinateCode == 2) {
        m_xPosition = bindSlot(VAR_DIRECTION, true, "Direction");
        m_yPosition = bindSlot(VAR_DISTANCE, false, "Distance");
    } else {
        m_xPosition = bindSlot(VAR_X, true, "X");
        m_yPosition = bindSlot(VAR_Y, true, "Y");
    }
    m_intensityPosition = bindSlot(VAR_INTENSITY, false, "Intensity");
    m_weightPosition = bindSlot(VAR_WEIGHT, false, "Weight");
    m_timePosition = bindSlot(VAR_TIME, false, "Time");

    // Sized only now, because m_columnTotal grows with every reader that Bind adds.
    m_values.assign(static_cast<std::size_t>(m_columnTotal), 0.0);
    m_recordCount = -2;
}

long CMultiFileSource::GetCount() const
{
    if (m_recordCount != -2)
        return m_recordCount;
    // Set before the loop, so "no reader knows its count" (-1) is remembered too and the readers
    // are not asked again.
    m_recordCount = -1;
    for (const Reader& reader : m_readers) {
        long count = reader.source->GetRecordCount();
        // Counts of 120, -1 and 80 give 80: a count that is not positive is ignored, and the
        // smallest wins because the data ends with the first reader to run out.
        if (count > 0 && (m_recordCount < 0 || count < m_recordCount))
            m_recordCount = count;
    }
    return m_recordCount;
}

int CMultiFileSource::Bind(const CInputFileSet& files, int file, int column, const std::string& ruleText)
{
    const CDataFileInfo* info = files.GetFile(file);
    if (!info)
        NoDataSet("a variable names file " + std::to_string(file + 1) + ", which the declaration does not hold.");
    // Variables from the same file share its open reader; this call only adds the column's rule
    // and works out its position.
    for (Reader& reader : m_readers) {
        if (reader.fileName != info->m_fileName)
            continue;
        // Two tables of one database are two readers.
        if (info->m_fileType == FILE_TYPE_DAO && (reader.fileType != FILE_TYPE_DAO || reader.tableName != info->m_tableName))
            continue;
        if (column >= reader.columnCount)
            NoDataSet("'" + info->m_fileName + "' has no column " + std::to_string(column + 1) + ".");
        reader.source->SetColumnFilter(column, reader.columnCount, ruleText);
        return reader.first + column;
    }
    const int columnCount = info->GetColumnCount();
    if (column >= columnCount)
        NoDataSet("'" + info->m_fileName + "' has no column " + std::to_string(column + 1) + ".");
    // Checked, like the reader limit, before CreateTableSource, so a declaration over the limits
    // opens nothing more.
    if (columnCount > kMaxTableColumns) {
        std::string text = "'" + info->m_fileName + "' is declared with " + std::to_string(columnCount) +
                           " columns; at most " + std::to_string(kMaxTableColumns) + " can be read.";
        NoDataSet(text);
    }
    if (static_cast<int>(m_readers.size()) >= kMaxReaders) {
        std::string text = "The variables of this data set are spread over more than " + std::to_string(kMaxReaders) +
                           " files; at most " + std::to_string(kMaxReaders) + " files can be read together.";
        NoDataSet(text);
    }
    std::unique_ptr<CTableSource> source = CreateTableSource(*info);
    if (!source)
        NoDataSet("'" + info->m_fileName + "' has the file type " + std::to_string(info->m_fileType) + ", which has no reader.");
    // A file or table that cannot be opened ends the data set with the
    // reader's reason, which the caller shows where it shows its errors.
    if (!source->GetOpenError().empty())
        NoDataSet(source->GetOpenError());
    Reader reader;
    reader.source = std::move(source);
    reader.fileName = info->m_fileName;
    reader.tableName = info->m_tableName;
    reader.fileType = info->m_fileType;
    // Each reader starts where the previous one ends: after a file of 5 columns, the next has
    // first = 5, and its column 2 lies at position 7. The total must therefore be raised only
    // after this line.
    reader.first = m_columnTotal;
    reader.columnCount = columnCount;
    reader.separator = info->m_separator;
    reader.source->SetColumnFilter(column, columnCount, ruleText);
    m_columnTotal += columnCount;
    m_readers.push_back(std::move(reader));
    return m_readers.back().first + column;
}

void CMultiFileSource::Next(double& x, double& y, double& intensity, double& weight, double& time)
{
    for (;;) {
        // Takes one record from each reader per round, each into its own stretch of the buffer;
        // the first reader to run out ends the data for all.
        for (Reader& reader : m_readers)
            if (reader.source->ReadRecord(m_values.data(), reader.first, reader.columnCount, reader.separator) == 0)
                throw CArchiveException(CArchiveException::endOfFile); // a plain end, no failure
        const double* v = m_values.data();
        x = v[m_xPosition];
        // Y can be unbound only for directions, whose distance then counts as 1. Intensity and
        // weight also default to 1, and time to 0.
        y = m_yPosition >= 0 ? v[m_yPosition] : 1.0;
        intensity = m_intensityPosition >= 0 ? v[m_intensityPosition] : 1.0;
        weight = m_weightPosition >= 0 ? v[m_weightPosition] : 1.0;
        time = m_timePosition >= 0 ? v[m_timePosition] : 0.0;
        // Weight goes before intensity here, the reverse of Next's own parameters.
        const unsigned reasons = NonFinitePointValues(x, y, weight, intensity, time);
        if (reasons == 0)
            return;
        // Not a finite number: a missing value, whatever the column's rule.
        m_nonFiniteReasons |= reasons;
        ++m_nonFiniteSkipped;
        // The counter above covers all such records while the list stops at its limit. With
        // several readers, the number kept is that of the first one.
        if (m_nonFiniteLines.size() < CTableSource::kMaxSkippedLinesKept)
            m_nonFiniteLines.push_back(m_readers.front().source->GetRecordNumber());
    }
}

long CMultiFileSource::GetSkippedRecordCount() const
{
    // Adds two separate kinds: records dropped here for values that are not finite, and rows the
    // readers skipped themselves.
    long count = m_nonFiniteSkipped;
    for (const Reader& reader : m_readers)
        count += reader.source->GetSkippedRecordCount();
    return count;
}

std::vector<long> CMultiFileSource::GetSkippedRecordLines() const
{
    std::vector<long> lines;
    for (const Reader& reader : m_readers)
        for (long line : reader.source->GetSkippedRecordLines())
            lines.push_back(line);
    if (!m_nonFiniteLines.empty()) {
        // In file order (the readers' lines and those skipped here interleave).
        lines.insert(lines.end(), m_nonFiniteLines.begin(), m_nonFiniteLines.end());
        std::sort(lines.begin(), lines.end());
    }
    // The lists joined above can together exceed the limit. Cutting after the sort keeps the
    // lowest numbers when lines were added here.
    if (lines.size() > CTableSource::kMaxSkippedLinesKept)
        lines.resize(CTableSource::kMaxSkippedLinesKept);
    return lines;
}

std::vector<std::string> CMultiFileSource::GetSkipReasons() const
{
    // Reasons are bits, so one found both here and by a text reader is reported once. Readers of
    // other types contribute only through m_nonFiniteReasons.
    unsigned reasons = m_nonFiniteReasons;
    for (const Reader& reader : m_readers)
        if (const auto* text = dynamic_cast<const CTextTableSource*>(reader.source.get()))
            reasons |= text->GetNonFiniteReasons();
    return NonFiniteReasonTexts(reasons);
}

bool CMultiFileSource::ReadRemainingPoints(DistanceFunc func, CPointList& points, CPointSummary* summary)
{
    // False is returned before anything is read, so the caller can go on with Next from the same
    // record.
    if (m_readers.size() != 1 || m_xPosition < 0)
        return false;
    auto* text = dynamic_cast<CTextTableSource*>(m_readers.front().source.get());
    if (!text)
        return false;
    const Reader& reader = m_readers.front();
    CTextTableSource::PointLayout layout;
    // The only reader has first = 0, so the buffer positions passed below equal the column numbers
    // in the file; -1 still marks an unbound variable.
    layout.first = reader.first;
    layout.columnCount = reader.columnCount;
    layout.separator = reader.separator;
    layout.x = m_xPosition;
    layout.y = m_yPosition;
    layout.intensity = m_intensityPosition;
    layout.weight = m_weightPosition;
    layout.time = m_timePosition;
    return text->ReadRemainingPoints(layout, func, points, summary);
}
