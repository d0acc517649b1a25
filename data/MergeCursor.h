#pragma once
// Merges several lists of records, each sorted by descending key, into one
// sequence in descending key order. Ties go to the list with the lower index;
// keys at or below -10,000,000 are never taken.
#include <cstdint>
#include <vector>

template <class Record>
class CMergeCursor {
public:
    // lists: listCount pointers to arrays of recordsPerList records (not owned);
    // key: the record's integer key field.
    CMergeCursor(int listCount, int recordsPerList, const Record* const* lists, std::int32_t Record::*key)
        : m_recordsPerList(recordsPerList), m_lists(lists, lists + listCount), m_positions(static_cast<std::size_t>(listCount), 0), m_key(key)
    {
    }

    // The next record (none at the end), with its list index (-1 at the end).
    const Record* Next(int& listIndex)
    {
        listIndex = -1;
        std::int32_t best = -10000000;
        for (std::size_t i = 0; i < m_lists.size(); ++i) {
            if (m_positions[i] >= m_recordsPerList)
                continue;
            const Record& candidate = m_lists[i][m_positions[i]];
            if (candidate.*m_key > best) {
                best = candidate.*m_key;
                listIndex = static_cast<int>(i);
            }
        }
        if (listIndex < 0)
            return nullptr;
        return &m_lists[static_cast<std::size_t>(listIndex)][m_positions[static_cast<std::size_t>(listIndex)]++];
    }

private:
    int m_recordsPerList;
    std::vector<const Record*> m_lists;
    std::vector<int> m_positions;
    std::int32_t Record::*m_key;
};
