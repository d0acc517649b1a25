/*
 * Puts caller-owned arrays of doubles in order, either by moving the values or by building an
 * index that leaves them where they are. The in-place sorts count from 0, the index sort and the
 * ranks from 1. SortDoubles is a guarded entry to the recursive quicksort, while the index sort
 * keeps its own stack of pending ranges. Ranks are derived from a finished index, so the index
 * sort has to run first.
 */
#include "data/statistics/Sorting.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "data/SpatialException.h"
#include "data/statistics/Statistics.h"

// ================================================================ sorting

void SortDoubles(double* values, int n)
{
    if (values && n > 1)
        QuickSortRange(values, 0, n - 1);
}

void QuickSortRange(double* values, int start, int end)
{
    if (!values)
        return;
    // Partition around the middle element; sort the smaller part by recursion
    // and the larger one by the loop, so the depth stays logarithmic.
    while (end - start > 1) {
        const double pivot = values[start + (end - start) / 2];
        int i = start;
        int j = end;
        // Both scans stop at values equal to the pivot and each exchange moves both ends on, so
        // runs of equal values still shrink the range. For 3, 1, 2 the pivot is 1: the exchange
        // gives 1, 3, 2 with i = 1 and j = 0, and the last two values are put right after the
        // loop.
        do {
            while (values[i] < pivot)
                ++i;
            while (values[j] > pivot)
                --j;
            if (i <= j) {
                std::swap(values[i], values[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - start < end - i) {
            if (start < j)
                QuickSortRange(values, start, j);
            start = i;
        } else {
            if (i < end)
                QuickSortRange(values, i, end);
            end = j;
        }
    }
    if (end - start == 1 && values[start] > values[end])
        std::swap(values[start], values[end]);
}

void BubbleSort(double* values, int n)
{
    // After each pass the largest value of the unsorted part stands at last; a pass without an
    // exchange proves the rest is in order.
    for (int last = n - 1; last > 0; --last) {
        bool swapped = false;
        for (int i = 0; i < last; ++i) {
            if (values[i] > values[i + 1]) {
                std::swap(values[i], values[i + 1]);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
}

void IndexSort(int n, const double* values, int* index)
{
    constexpr int kInsertionLimit = 7;
    if (n < 1)
        return;
    for (int j = 1; j <= n; ++j)
        index[j] = j;
    // Pending ranges (left, right) of the quicksort; the larger part is pushed
    // and the smaller one sorted next.
    std::vector<std::pair<int, int>> stack;
    stack.reserve(50);
    int l = 1;
    int ir = n;
    for (;;) {
        // Ranges of up to 7 entries are finished by insertion.
        if (ir - l < kInsertionLimit) {
            for (int j = l + 1; j <= ir; ++j) {
                const int indexJ = index[j];
                const double a = values[indexJ];
                int i = j - 1;
                for (; i >= l; --i) {
                    if (values[index[i]] <= a)
                        break;
                    index[i + 1] = index[i];
                }
                index[i + 1] = indexJ;
            }
            if (stack.empty())
                break;
            l = stack.back().first;
            ir = stack.back().second;
            stack.pop_back();
        } else {
            // Median of three: values[index[l]] <= values[index[l + 1]] <= values[index[ir]].
            const int k = (l + ir) / 2;
            std::swap(index[k], index[l + 1]);
            if (values[index[l]] > values[index[ir]])
                std::swap(index[l], index[ir]);
            if (values[index[l + 1]] > values[index[ir]])
                std::swap(index[l + 1], index[ir]);
            if (values[index[l]] > values[index[l + 1]])
                std::swap(index[l], index[l + 1]);
            // The ordering just made leaves index[l + 1] and index[ir] as stops for the two scans,
            // which therefore need no bounds test.
            int i = l + 1;
            int j = ir;
            const int pivotIndex = index[l + 1];
            const double a = values[pivotIndex];
            for (;;) {
                do
                    ++i;
                while (values[index[i]] < a);
                do
                    --j;
                while (values[index[j]] > a);
                if (j < i)
                    break;
                std::swap(index[i], index[j]);
            }
            // The pivot goes to position j, its final place, and neither remaining part includes
            // it.
            index[l + 1] = index[j];
            index[j] = pivotIndex;
            if (ir - i + 1 >= j - l) {
                stack.emplace_back(i, ir);
                ir = j - 1;
            } else {
                stack.emplace_back(l, j - 1);
                l = i;
            }
        }
    }
}

void RankFromIndex(int n, const int* index, int* rank)
{
    // Inverts the index, which must hold each of 1 .. n once: index 3, 1, 2 gives ranks 2, 3, 1.
    // Equal values get different ranks.
    for (int j = 1; j <= n; ++j)
        rank[index[j]] = j;
}
