#pragma once
// Distance matrices: the row source of the distances from every point of one
// set to every point of another. Rows are computed on demand with the row
// kernels (or read in place from a ".dist" file registered for the pair of
// sets); no matrix is ever held whole in memory.
//
// Routines obtain matrices from a process-wide cache, so that routines asking
// for the same pair of sets share one source and one computation.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/distance/DistanceRow.h"
#include "data/distance/MappedDistanceFile.h"
#include "data/distance/RowSource.h"

class CPointSet;
class CNetwork;
class CNetworkSkims;

inline constexpr const char* kDistanceMatrixCaption = "Processing data...";

class CDistanceMatrix : public CRowIterator {
public:
    // A matrix over the two sets (which outlive it), reading rows from the
    // file registered for the pair when there is one. Matrices are made by
    // GetDistanceMatrix and NewDistanceMatrix, which enter them in the cache;
    // a matrix leaves the cache when it is destroyed.
    CDistanceMatrix(const CPointSet& fromSet, const CPointSet& toSet, std::string key);
    ~CDistanceMatrix() override;

    // The from-set's point count.
    int RowCount() const override;
    // Row i (none when i is not a row): value j is from-point i's distance to
    // to-point j, or the registered file's row i in place; with time
    // differences enabled, also |time of to-point j - time of from-point i|.
    std::unique_ptr<CDistanceRow> MakeRow(int index) override;
    // Row i's values to to-points 0..i-1 only (and their time differences),
    // unless the row is read from a file (then the whole row, in place).
    std::unique_ptr<CDistanceRow> MakeRowBefore(int index) override;
    // A computed matrix of one set with itself, measured straight or
    // Manhattan at every point: d(i, j) and d(j, i) are the same sums of the
    // same squares (or absolute values), bit for bit. A matrix read from a
    // file, or over spherical or network distances, is not taken as one.
    bool IsSymmetric() const override { return m_symmetric; }

    // From now on every row also carries the time differences.
    void EnableTimeDifferences() { m_timeDifferences.store(true); }
    bool HasTimeDifferences() const { return m_timeDifferences.load(); }

    const CPointSet& GetFromSet() const { return *m_fromSet; }
    const CPointSet& GetToSet() const { return *m_toSet; }
    const std::string& GetKey() const { return m_key; }
    const std::shared_ptr<CMappedDistanceFile>& GetMappedFile() const { return m_file; }

private:
    const CPointSet* m_fromSet;
    const CPointSet* m_toSet;
    std::string m_key;
    std::atomic<bool> m_timeDifferences{false};
    std::shared_ptr<CMappedDistanceFile> m_file;
    // The to-set's coordinates and times, in the layout the row kernels read.
    std::vector<double> m_toXs, m_toYs, m_toTimes;
    std::unique_ptr<CDistanceTargets> m_targets;
    bool m_symmetric = false;

    // The to-set snapped on each network that rows measure through, made
    // when a row first asks for it: each row over a network is one search.
    std::mutex m_skimsGuard;
    std::vector<std::unique_ptr<CNetworkSkims>> m_skims;
    const CNetworkSkims& SkimsOn(CNetwork& network);

    // Row index with its values to to-points [0, columns).
    std::unique_ptr<CDistanceRow> Make(int index, int columns);
};

// The shared matrix of the pair ("MatrixFrom%08xTo%08x"), made when no live
// one is cached. Every caller that asks while it is held gets the same object.
std::shared_ptr<CDistanceMatrix> GetDistanceMatrix(const CPointSet& fromSet, const CPointSet& toSet);
// A new private matrix ("Matrix%dFrom%08xTo%08x", the counter going up by one
// for every such matrix).
std::shared_ptr<CDistanceMatrix> NewDistanceMatrix(const CPointSet& fromSet, const CPointSet& toSet);
// The live matrix cached under the key, or none.
std::shared_ptr<CDistanceMatrix> FindDistanceMatrix(const std::string& key);
int CachedDistanceMatrixCount();

// Computes every distance from the from-set to the to-set into the file (made
// for that pair, writable), row by row.
void FillDistanceFile(CMappedDistanceFile& file, const CPointSet& fromSet, const CPointSet& toSet);
