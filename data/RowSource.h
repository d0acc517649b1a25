#pragma once
// Row sources: a matrix over the points of a data set, produced one row at a
// time (row i = point i's values against every point of the other set), and
// the row object handed to the routines that consume them.
//
// CRowIterator is the base of every row source (distance matrices, the
// shared inverse-distance sources of the autocorrelation routines). This file
// holds what a source is as data: its row count, how it makes a row, and its
// progress caption. The run-control side (consumers, passes of row workers,
// progress ownership) is added on this same base, so every source stays one
// object that the run controller can queue and that routines can share.
//
// Sources are always held by std::shared_ptr: a source is shared by the
// routines that consume it and by the run controller that computes it, and it
// lives until the last of them lets it go (shared_from_this gives a source's
// own handle to whoever queues it).
#include <memory>
#include <string>
#include <vector>

class CRowIterator;

// The text of a required operation called on a base that has none.
inline constexpr const char* kPureCallText = "Pure virtual function call";

// One row of a row source: n values (owned, or attached from outside and then
// neither owned nor written), an ascending copy made on first request, and
// optionally n time differences. A row belongs to the thread that made it and
// to the consumers it is handed to one after another; it is not shared
// between threads at once.
class CDistanceRow {
public:
    // A row of n values, all 0.
    CDistanceRow(const CRowIterator* source, int index, int n);
    virtual ~CDistanceRow();
    CDistanceRow(const CDistanceRow&) = delete;
    CDistanceRow& operator=(const CDistanceRow&) = delete;

    const CRowIterator* GetSource() const { return m_source; }
    int GetIndex() const { return m_index; }
    int GetCount() const { return m_count; }

    const double* GetValues() const { return m_data; }
    double GetValue(int j) const { return m_data[j]; }
    // Write access to the values. A row whose values are attached from outside
    // first takes a private copy, so the outside array is never written. Drops
    // the sorted copy, which the writes may make stale.
    double* GetWritableValues();
    // Frees the row's own values and uses the given array (n values) without
    // owning it; the array must outlive the row.
    void AttachValues(const double* values);
    bool IsAttached() const { return m_attached; }

    // The values in ascending order (made on the first call and kept).
    const double* GetSorted();
    // The number of values not greater than x.
    int CountBelow(double x);

    // Time differences: none until made; MakeTimeDifferences allocates n owned
    // values (0) and returns them for filling.
    bool HasTimeDifferences() const { return m_hasTime; }
    // The time differences, or none when the row has none.
    const double* GetTimeDifferences() const { return m_hasTime ? m_timeDifferences.data() : nullptr; }
    double* MakeTimeDifferences();

private:
    const CRowIterator* m_source;
    int m_index;
    int m_count;
    std::vector<double> m_own;
    const double* m_data;
    std::vector<double> m_sorted;
    bool m_sortedMade = false;
    bool m_attached = false;
    bool m_hasTime = false;
    std::vector<double> m_timeDifferences;
};

class CRowIterator : public std::enable_shared_from_this<CRowIterator> {
public:
    explicit CRowIterator(std::string caption);
    virtual ~CRowIterator();
    CRowIterator(const CRowIterator&) = delete;
    CRowIterator& operator=(const CRowIterator&) = delete;

    // The number of rows. Required of every source: the base raises a
    // CSpatialException.
    virtual int RowCount() const;
    // Row `index`, or none when the index is not below the row count. Several
    // threads make rows of one source at once, so a source makes rows from
    // state it only reads. Required of every source: the base raises a
    // CSpatialException.
    virtual std::unique_ptr<CDistanceRow> MakeRow(int index);

    // The status text shown with the progress of the source's rows.
    const std::string& GetCaption() const { return m_caption; }

private:
    std::string m_caption;
};
