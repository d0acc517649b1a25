/*
 * Holds the value storage of a distance row and the base of the row sources. A row reads through
 * m_data, which points either at its own m_own or at an attached array, so both methods that
 * switch between them also drop the sorted copy.
 */
#include "data/RowSource.h"

#include <algorithm>

#include "data/SpatialException.h"
#include "data/Statistics.h"

CDistanceRow::CDistanceRow(const CRowIterator* source, int index, int n)
    : m_source(source), m_index(index), m_count(n < 0 ? 0 : n), m_own(static_cast<std::size_t>(m_count), 0.0),
      m_data(m_own.data())
{
}

CDistanceRow::~CDistanceRow() = default;

double* CDistanceRow::GetWritableValues()
{
    // The copy is taken while m_data still points at the outside array. A pointer kept across a
    // later GetSorted changes values unnoticed by the sorted copy, so ask for it again before
    // writing.
    if (m_attached) {
        m_own.assign(m_data, m_data + m_count);
        m_attached = false;
    }
    m_data = m_own.data();
    m_sorted.clear();
    m_sortedMade = false;
    return m_own.data();
}

void CDistanceRow::AttachValues(const double* values)
{
    // Swapping with an empty vector releases the memory, which clear would keep; values must
    // therefore not point into this row's own array.
    std::vector<double>().swap(m_own);
    m_data = values;
    m_attached = true;
    m_sorted.clear();
    m_sortedMade = false;
}

const double* CDistanceRow::GetSorted()
{
    if (!m_sortedMade) {
        m_sorted.assign(m_data, m_data + m_count);
        SortDoubles(m_sorted.data(), m_count);
        m_sortedMade = true;
    }
    return m_sorted.data();
}

int CDistanceRow::CountBelow(double x)
{
    const double* sorted = GetSorted();
    const int n = m_count;
    // The binary search below keeps sorted[lo] <= x as its invariant, which
    // holds at the start only when the smallest value is not greater than x;
    // otherwise no value is.
    if (n == 0 || !(sorted[0] <= x))
        return 0;
    // For 1, 2, 2, 5 and x = 2, lo goes 0, 2 and hi 4, 3, giving 3.
    int lo = 0, hi = n;
    while (lo + 1 < hi) {
        const int m = (lo + hi) / 2;
        if (sorted[m] <= x)
            lo = m;
        else
            hi = m;
    }
    return hi;
}

double* CDistanceRow::MakeTimeDifferences()
{
    m_timeDifferences.assign(static_cast<std::size_t>(m_count), 0.0);
    m_hasTime = true;
    return m_timeDifferences.data();
}

CRowIterator::CRowIterator(std::string caption) : m_caption(std::move(caption)) {}

CRowIterator::~CRowIterator() = default;

int CRowIterator::RowCount() const
{
    throw CSpatialException(kPureCallText);
}

std::unique_ptr<CDistanceRow> CRowIterator::MakeRow(int)
{
    throw CSpatialException(kPureCallText);
}
