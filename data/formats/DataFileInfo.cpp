/*
 * Fills in the description of one input file and words the messages for a file that cannot be
 * taken. The Describe methods here begin with Clear, so nothing of an earlier description
 * survives, then set the name and type, and add the column names last. On success they return 1;
 * on failure 0, with no column names and, where there is one, the reason in m_describeError.
 * DescribeFailureText turns that reason into a full sentence.
 */
#include "data/formats/DataFileInfo.h"

#include "data/StringUtil.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"

// The other object must not be this one, since Clear comes first and would empty it; operator=
// checks for that. Clear also drops an old failure reason, which is not copied over.
void CDataFileInfo::CopyFrom(const CDataFileInfo& other)
{
    Clear();
    m_fileName = other.m_fileName;
    m_fileType = other.m_fileType;
    m_separator = other.m_separator;
    m_headerRows = other.m_headerRows;
    m_tableNames = other.m_tableNames;
    m_tableIndex = other.m_tableIndex;
    m_tableName = other.m_tableName;
    m_columnNames = other.m_columnNames;
}

void CDataFileInfo::Clear()
{
    m_fileName.clear();
    m_fileType = FILE_TYPE_NONE;
    m_separator.assign(1, ' ');
    m_headerRows = 0;
    m_tableNames.clear();
    m_tableIndex = 0;
    m_tableName.clear();
    m_columnNames.clear();
    m_describeError.clear();
}

bool CDataFileInfo::operator==(const CDataFileInfo& other) const
{
    return m_fileName == other.m_fileName && m_fileType == other.m_fileType && m_separator == other.m_separator &&
           m_headerRows == other.m_headerRows && m_tableNames == other.m_tableNames &&
           m_tableIndex == other.m_tableIndex && m_tableName == other.m_tableName && m_columnNames == other.m_columnNames;
}

int CDataFileInfo::DescribeText(const std::string& name, const std::string& separator, int columnCount, int headerRows)
{
    Clear();
    m_fileName = name;
    m_fileType = FILE_TYPE_TEXT;
    m_separator = separator;
    m_headerRows = headerRows;
    // A column count beyond any table is a corrupt description.
    if (columnCount > kMaxTableColumns) {
        m_describeError = "it is declared with " + std::to_string(columnCount) + " columns; at most " +
                          std::to_string(kMaxTableColumns) + " can be read";
        return 0;
    }
    for (int c = 1; c <= columnCount; ++c)
        m_columnNames.push_back(Format("Column %d", c));
    return 1;
}

int CDataFileInfo::DescribeDaoTable(const std::string& source, const std::string& tableName)
{
    Clear();
    if (source.empty()) {
        m_describeError = "no database is named";
        return 0;
    }
    m_fileName = source;
    m_fileType = FILE_TYPE_DAO;
    m_tableName = tableName;
    try {
        std::unique_ptr<CTableStore> store = CTableStore::Open(source);
        m_tableNames = store->GetTableNames();
        if (m_tableNames.empty())
            throw CTableStoreException(kHoldsNoTable);
        if (tableName.empty())
            throw CTableStoreException("no table is chosen");
        // -1 stays when no listed name equals the chosen one, letter case included. That alone is
        // no failure: GetFieldNames below decides whether the table can be read.
        m_tableIndex = -1;
        for (std::size_t i = 0; i < m_tableNames.size(); ++i) {
            if (m_tableNames[i] == tableName) {
                m_tableIndex = static_cast<int>(i);
                break;
            }
        }
        m_columnNames = store->GetFieldNames(tableName);
    } catch (const std::exception& e) {
        // m_tableNames is kept, so after a missing or unreadable table the caller still has the
        // list to choose from.
        m_columnNames.clear();
        m_describeError = e.what();
        return 0;
    }
    return 1;
}

int CDataFileInfo::DescribeExcel(const std::string& name)
{
    Clear();
    m_fileName = name;
    m_fileType = FILE_TYPE_EXCEL;
    // An empty name gives 0 without a reason, so DescribeFailureText then ends its sentence
    // without a colon.
    if (name.empty())
        return 0;
    CExcelColumnReader reader;
    if (!reader.Read(name)) {
        m_describeError = reader.GetError();
        return 0;
    }
    for (int i = 0; i < reader.GetCount(); ++i)
        m_columnNames.push_back(reader.GetName(i));
    return 1;
}

std::string MissingDataFileText(const std::string& name, const std::string& where)
{
    return "The data file '" + name + "'" + where + " does not exist.";
}

std::string DescribeFailureText(const std::string& name, const CDataFileInfo& info, const std::string& where)
{
    std::string reason = info.GetDescribeError();
    // Readers end their reasons with or without a full stop. Stripping it first leaves exactly
    // one: "no table is chosen. " becomes "... cannot be described: no table is chosen."
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    const std::string text = "The data file '" + name + "'" + where + " cannot be described";
    return reason.empty() ? text + "." : text + ": " + reason + ".";
}
