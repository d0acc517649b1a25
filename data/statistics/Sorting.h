#pragma once
// Sorts, index sorts and ranks of caller-owned arrays of doubles.
#include <cstdint>
#include <optional>

// ---------------------------------------------------------------- sorting

// Sorts values[0 .. n-1] ascending in place (quicksort, middle element as pivot).
void SortDoubles(double* values, int n);

// Sorts values[start .. end] ascending in place.
void QuickSortRange(double* values, int start, int end);

// Sorts values[0 .. n-1] ascending in place by exchanging neighbours.
void BubbleSort(double* values, int n);

// Index sort with 1-based arrays: values[1 .. n] are read and index[1 .. n] is
// filled so that values[index[1]] <= ... <= values[index[n]]. Both arrays hold
// n + 1 entries; entry 0 is not used.
void IndexSort(int n, const double* values, int* index);

// rank[index[j]] = j for j = 1 .. n (1-based arrays of n + 1 entries).
void RankFromIndex(int n, const int* index, int* rank);

// Comparators for std::sort of records, in descending order of one value.
// A record is indexed as an array of doubles whose entry 0 is its header;
// kRecordFirstValue is the first value after the header, kRecordFourthValue
// the record's fourth double.
inline constexpr int kRecordFirstValue = 1;
inline constexpr int kRecordFourthValue = 3;

struct CompareDescendingFirstValue {
    template <class Record>
    bool operator()(const Record& a, const Record& b) const
    {
        return a[kRecordFirstValue] > b[kRecordFirstValue];
    }
};

struct CompareDescendingFourthValue {
    template <class Record>
    bool operator()(const Record& a, const Record& b) const
    {
        return a[kRecordFourthValue] > b[kRecordFourthValue];
    }
};
