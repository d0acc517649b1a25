/*
 * Holds what the table readers share: a missing-value rule per column, the choice of reader for a
 * file description, and the wording of record errors. SetColumnFilter stores each filter and the
 * kind of text test it needs in two parallel vectors, which the Accepts methods and GetTextTest
 * look up by column. Until a call gives a usable column count both are empty, so no column is
 * selected and every value passes.
 */
#include "data/formats/TableSource.h"

#include <cmath>

#include "data/formats/DataFileInfo.h"
#include "platform/Exceptions.h"

CTableSource::~CTableSource() = default;

int CTableSource::ReadRecord(double*, int, int, const std::string&)
{
    return 0;
}

long CTableSource::GetRecordCount()
{
    return -1;
}

void CTableSource::SetColumnFilter(int column, int columnCount, const std::string& ruleText)
{
    // The first usable count fixes the size; later counts are ignored. After a first call with 3
    // columns, column 3 is dropped even if a later call says 5.
    if (m_filters.empty() && columnCount > 0 && columnCount <= kMaxTableColumns) {
        m_filters.resize(static_cast<std::size_t>(columnCount));
        m_textTests.assign(static_cast<std::size_t>(columnCount), TEST_NONE);
    }
    if (column < 0 || column >= static_cast<int>(m_filters.size()))
        return;
    auto filter = std::make_unique<CMissingValueFilter>(ruleText);
    const CMissingRule* rule = &filter->GetRule();
    // Starts as TEST_TEXT so that a rule class not named below falls back to its own text test.
    char test = TEST_TEXT;
    if (dynamic_cast<const CMissingRuleNone*>(rule))
        test = TEST_NONE;
    else if (dynamic_cast<const CMissingRuleBlank*>(rule) || dynamic_cast<const CMissingRuleList*>(rule) ||
             dynamic_cast<const CMissingRuleSingle*>(rule))
        test = TEST_NUMBER;
    m_textTests[static_cast<std::size_t>(column)] = test;
    // Setting a column again replaces both its filter and its test kind.
    m_filters[static_cast<std::size_t>(column)] = std::move(filter);
}

bool CTableSource::IsColumnSelected(int column) const
{
    return column >= 0 && column < static_cast<int>(m_filters.size()) && m_filters[static_cast<std::size_t>(column)];
}

bool CTableSource::AcceptsValue(int column, double value) const
{
    if (!IsColumnSelected(column))
        return true;
    return m_filters[static_cast<std::size_t>(column)]->AcceptsValue(value);
}

bool CTableSource::AcceptsText(int column, const std::string& text) const
{
    if (!IsColumnSelected(column))
        return true;
    return m_filters[static_cast<std::size_t>(column)]->AcceptsText(text);
}

char CTableSource::GetTextTest(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_textTests.size()))
        return TEST_NONE;
    return m_textTests[static_cast<std::size_t>(column)];
}

bool CTableSource::AcceptsField(int column, double value) const
{
    if (!IsColumnSelected(column))
        return true;
    // NaN is settled by the test kind without asking the filter; infinities are not NaN and go on
    // to the rule.
    if (std::isnan(value))
        return GetTextTest(column) == TEST_NONE;
    return AcceptsValue(column, value);
}

// The caller owns the reader. A non-null result does not mean the file was opened: GetOpenError
// tells that.
std::unique_ptr<CTableSource> CreateTableSource(const CDataFileInfo& info)
{
    switch (info.m_fileType) {
    case FILE_TYPE_TEXT: return std::make_unique<CTextTableSource>(info.m_fileName, info.m_headerRows, 1);
    case FILE_TYPE_DBF:
    case FILE_TYPE_DBF2: return std::make_unique<CDbfTableSource>(info.m_fileName);
    case FILE_TYPE_SHAPE: return std::make_unique<CShapeTableSource>(info.m_fileName);
    case FILE_TYPE_DAO: return std::make_unique<CDaoTableSource>(info.m_fileName, info.m_tableName);
    case FILE_TYPE_EXCEL: return std::make_unique<CExcelTableSource>(info.m_fileName);
    default: return nullptr;
    }
}

// Bits add up: a NaN x with an infinite time gives 1 | 8 = 9.
unsigned NonFinitePointValues(double x, double y, double weight, double intensity, double time)
{
    unsigned reasons = 0;
    if (!std::isfinite(x) || !std::isfinite(y))
        reasons |= NONFINITE_COORDINATE;
    if (!std::isfinite(weight))
        reasons |= NONFINITE_WEIGHT;
    if (!std::isfinite(intensity))
        reasons |= NONFINITE_INTENSITY;
    if (!std::isfinite(time))
        reasons |= NONFINITE_TIME;
    return reasons;
}

std::vector<std::string> NonFiniteReasonTexts(unsigned reasons)
{
    // Entry n describes bit 1 << n, so the order must match NonFiniteReason, and a new reason
    // needs a text here and a higher loop limit. Reasons 9 gives the coordinate text, then the
    // time text.
    static const char* const kTexts[] = {"coordinate is not a finite number", "weight is not a finite number",
                                         "intensity is not a finite number", "time is not a finite number"};
    std::vector<std::string> texts;
    for (unsigned bit = 0; bit < 4; ++bit)
        if (reasons & (1u << bit))
            texts.emplace_back(kTexts[bit]);
    return texts;
}

void ThrowRecordError(const std::string& fileName, const char* recordKind, long record, const std::string& reason)
{
    throw CArchiveException(CArchiveException::generic,
                            "'" + fileName + "', " + recordKind + " " + std::to_string(record) + ": " + reason);
}
