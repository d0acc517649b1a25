// Tables of databases: ODBC data sources, Jet, dBase and Paradox databases.
#include <algorithm>

#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"

// A failure to open is not thrown: the reason goes to m_openError and m_cursor stays null, which
// makes ReadRecord return 0. One numeric field is enough to accept the table.
CDaoTableSource::CDaoTableSource(const std::string& source, const std::string& tableName)
    : m_source(source), m_tableName(tableName)
{
    try {
        m_store = CTableStore::Open(source);
        if (tableName.empty())
            throw CTableStoreException(m_store->GetTableNames().empty() ? std::string(kHoldsNoTable) + "."
                                                                        : std::string("no table is chosen."));
        m_cursor = m_store->OpenCursor(tableName);
        bool numeric = false;
        for (int f = 0; f < m_cursor->GetFieldCount() && !numeric; ++f)
            numeric = m_cursor->IsNumeric(f);
        if (!numeric)
            throw CTableStoreException(
                "it has no numeric field and no text field, so no value could be read as a number.");
    } catch (const std::exception& e) {
        m_openError = "Cannot read the table '" + tableName + "' of '" + source + "': " + e.what();
        m_cursor.reset();
        m_store.reset();
        return;
    }
    // The first row is fetched ahead. Its failure is kept in m_fetchError and does not count as an
    // open error; the first ReadRecord throws it.
    try {
        m_atEnd = !m_cursor->Fetch();
        m_row = 1;
    } catch (const std::exception& e) {
        m_fetchError = e.what();
        m_atEnd = true;
    }
}

CDaoTableSource::~CDaoTableSource()
{
    // The cursor goes before the database it reads.
    m_cursor.reset();
    m_store.reset();
}

// Hands out the row fetched earlier, then fetches the next. Column c is read from cursor field c
// and stored at values[first + c]; rows that a filter refuses are passed over within the same
// call.
int CDaoTableSource::ReadRecord(double* values, int first, int columnCount, const std::string&)
{
    if (!m_cursor)
        return 0;
    // The swap empties m_fetchError, so the reason is thrown once and later calls return 0 through
    // m_atEnd.
    if (!m_fetchError.empty()) {
        std::string reason;
        reason.swap(m_fetchError);
        ThrowRecordError("table " + m_tableName + " of " + m_source, "row", 1, reason);
    }
    const int selected = std::min(columnCount, GetFilterCount());
    for (;;) {
        if (m_atEnd)
            return 0;
        bool accepted = true;
        try {
            for (int c = 0; c < selected; ++c) {
                if (!IsColumnSelected(c))
                    continue;
                // NaN: a missing field (a null, a text that is no number).
                double value = m_cursor->GetDouble(c);
                if (!AcceptsField(c, value)) {
                    accepted = false;
                    break;
                }
                values[first + c] = value;
            }
            // The count goes up before the fetch, so a fetch that fails is reported under the
            // number of the row it was reading.
            ++m_row;
            m_atEnd = !m_cursor->Fetch();
        } catch (const std::exception& e) {
            m_atEnd = true;
            ThrowRecordError("table " + m_tableName + " of " + m_source, "row", m_row, e.what());
        }
        if (accepted)
            return 1;
        NoteSkippedRecord(m_row);
    }
}
