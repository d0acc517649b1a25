/*
 * Computes distance rows on demand for a pair of point sets and shares the matrices through a
 * process-wide cache keyed by the addresses of the sets. A matrix copies the to-set's coordinates
 * and times when it is built; Make then takes each row from the mapped file if there is one, or
 * else from a network search or the row kernel, as the from-point's distance function asks.
 * Making, finding and destroying matrices all use the cache under its named mutex, while a
 * separate std::mutex covers making and dropping the cache itself.
 */
#include "data/distance/DistanceMatrix.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "data/distance/DistanceRow.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkSkims.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/SyncFactories.h"

namespace {
// The cache and its lock, kept in the registry of process-wide objects. The
// cache does not own the matrices: their holders do, and a matrix leaves the
// cache when it is destroyed. Should the registry be emptied (the application
// ending), the next use makes both again.
struct MatrixCache : CObject {
    CMutex* lock = nullptr;
    // The weak pointer hands out live matrices; the raw one still identifies the entry in the
    // matrix's destructor, when the weak pointer has already expired.
    std::map<std::string, std::pair<std::weak_ptr<CDistanceMatrix>, const CDistanceMatrix*>> matrices;
    int counter = 0;
    ~MatrixCache() override;
};

std::mutex g_cacheSetup;
MatrixCache* g_cache = nullptr;

// DeleteSyncObjects deletes the mutex first, as it was registered first, so this destructor must
// not use lock.
MatrixCache::~MatrixCache()
{
    std::lock_guard<std::mutex> guard(g_cacheSetup);
    if (g_cache == this)
        g_cache = nullptr;
}

MatrixCache& Cache()
{
    std::lock_guard<std::mutex> guard(g_cacheSetup);
    if (!g_cache) {
        CMutex* lock = CreateRegisteredMutex("DistanceMatrix");
        auto cache = std::make_unique<MatrixCache>();
        cache->lock = lock;
        g_cache = RegisterSyncObject(std::move(cache));
    }
    return *g_cache;
}

// Pads to at least eight lower-case hex digits: 0x1a2b gives "00001a2b", and longer addresses are
// written in full.
std::string Address(const void* p)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%08" PRIxPTR, reinterpret_cast<std::uintptr_t>(p));
    return buffer;
}

std::shared_ptr<CDistanceMatrix> Make(MatrixCache& cache, const CPointSet& fromSet, const CPointSet& toSet,
                                      const std::string& key)
{
    auto matrix = std::make_shared<CDistanceMatrix>(fromSet, toSet, key);
    cache.matrices[key] = {matrix, matrix.get()};
    return matrix;
}
} // namespace

CDistanceMatrix::CDistanceMatrix(const CPointSet& fromSet, const CPointSet& toSet, std::string key)
    : CRowIterator(kDistanceMatrixCaption), m_fromSet(&fromSet), m_toSet(&toSet), m_key(std::move(key)),
      m_file(FindMappedDistanceFile(fromSet, toSet))
{
    const auto n = static_cast<std::size_t>(toSet.GetCount());
    m_toXs.resize(n);
    m_toYs.resize(n);
    m_toTimes.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const CDataPoint* p = toSet.GetPoint(static_cast<int>(j));
        m_toXs[j] = p->x;
        m_toYs[j] = p->y;
        m_toTimes[j] = p->time;
    }
    m_targets = std::make_unique<CDistanceTargets>(toSet.GetDistanceFunc(), m_toXs.data(), m_toYs.data(), n);
    const DistanceKind kind = KindOfDistance(toSet.GetDistanceFunc());
    m_symmetric = &fromSet == &toSet && !m_file && (kind == DistanceKind::Euclidean || kind == DistanceKind::Manhattan);
    // Make measures each row with its from-point's own function, so a single point that differs
    // from the set's function could make d(i, j) differ from d(j, i).
    for (std::size_t j = 0; j < n && m_symmetric; ++j)
        m_symmetric = toSet.GetPoint(static_cast<int>(j))->distanceFunc == toSet.GetDistanceFunc();
}

CDistanceMatrix::~CDistanceMatrix()
{
    MatrixCache& cache = Cache();
    CSingleLock lock(cache.lock, true);
    auto it = cache.matrices.find(m_key);
    // A matrix whose last holder has gone may wait above for the lock while GetDistanceMatrix puts
    // a new one under the same key; comparing addresses keeps that newer entry.
    if (it != cache.matrices.end() && it->second.second == this)
        cache.matrices.erase(it);
}

int CDistanceMatrix::RowCount() const
{
    return m_fromSet->GetCount();
}

std::unique_ptr<CDistanceRow> CDistanceMatrix::MakeRow(int index)
{
    return Make(index, m_toSet->GetCount());
}

std::unique_ptr<CDistanceRow> CDistanceMatrix::MakeRowBefore(int index)
{
    if (m_file)
        return MakeRow(index);
    // Row 5 over 3 to-points gets 3 values, not 5; row 0 gets none.
    return Make(index, std::min(index, m_toSet->GetCount()));
}

std::unique_ptr<CDistanceRow> CDistanceMatrix::Make(int index, int columns)
{
    if (index < 0 || index >= RowCount())
        return nullptr;
    const int n = m_file ? m_toSet->GetCount() : std::max(columns, 0);
    std::unique_ptr<CDistanceRow> row;
    const CDataPoint* from = m_fromSet->GetPoint(index);
    if (m_file) {
        row = std::make_unique<CDistanceRow>(this, index, n);
        row->AttachValues(m_file->GetRow(index));
    } else {
        // Every value is written by the kernel, or by one search over the network.
        row = std::make_unique<CDistanceRow>(this, index, n, CDistanceRow::Unset{});
        // The choice is made for each from-point, so rows of one matrix may be measured
        // differently. A null pointer, or an object that is not a CNetwork, fails the cast and
        // leaves the row to the kernel.
        if (auto* network = dynamic_cast<CNetwork*>(from->distanceFunc.Network()))
            row->SetUnjoinedCount(SkimsOn(*network).DistanceRow(
                from->x, from->y, from->distanceFunc.Function() == NetworkPathLengthFunc, row->GetWritableValues(), n));
        else
            m_targets->Row(from->distanceFunc, from->x, from->y, 0, static_cast<std::size_t>(n), row->GetWritableValues());
    }
    // The flag is read as each row is made, so rows made before it was set carry no time
    // differences.
    if (m_timeDifferences.load()) {
        double* t = row->MakeTimeDifferences();
        for (int j = 0; j < n; ++j)
            t[j] = std::fabs(m_toTimes[static_cast<std::size_t>(j)] - from->time);
    }
    return row;
}

const CNetworkSkims& CDistanceMatrix::SkimsOn(CNetwork& network)
{
    // Held while the skims are built, so that concurrent rows over one network build them once.
    std::lock_guard<std::mutex> guard(m_skimsGuard);
    for (const auto& skims : m_skims)
        if (&skims->GetNetwork() == &network)
            return *skims;
    m_skims.push_back(std::make_unique<CNetworkSkims>(network, m_toXs, m_toYs));
    // The vector holds pointers, so this reference stays valid when a later network makes it grow.
    return *m_skims.back();
}

std::shared_ptr<CDistanceMatrix> GetDistanceMatrix(const CPointSet& fromSet, const CPointSet& toSet)
{
    MatrixCache& cache = Cache();
    CSingleLock lock(cache.lock, true);
    const std::string key = "MatrixFrom" + Address(&fromSet) + "To" + Address(&toSet);
    // An entry may outlast its matrix's last holder for a moment; lock() then gives null and Make
    // overwrites the entry.
    auto it = cache.matrices.find(key);
    if (it != cache.matrices.end())
        if (auto existing = it->second.first.lock())
            return existing;
    return Make(cache, fromSet, toSet, key);
}

std::shared_ptr<CDistanceMatrix> NewDistanceMatrix(const CPointSet& fromSet, const CPointSet& toSet)
{
    MatrixCache& cache = Cache();
    CSingleLock lock(cache.lock, true);
    // The counter stands before "From", so keys begin "Matrix0From", then "Matrix1From", and do
    // not match the shared "MatrixFrom" keys.
    const std::string key =
        "Matrix" + std::to_string(cache.counter++) + "From" + Address(&fromSet) + "To" + Address(&toSet);
    return Make(cache, fromSet, toSet, key);
}

std::shared_ptr<CDistanceMatrix> FindDistanceMatrix(const std::string& key)
{
    MatrixCache& cache = Cache();
    CSingleLock lock(cache.lock, true);
    auto it = cache.matrices.find(key);
    return it == cache.matrices.end() ? nullptr : it->second.first.lock();
}

int CachedDistanceMatrixCount()
{
    MatrixCache& cache = Cache();
    CSingleLock lock(cache.lock, true);
    // Private matrices count too, as do entries whose matrix is still waiting in its destructor.
    return static_cast<int>(cache.matrices.size());
}

void FillDistanceFile(CMappedDistanceFile& file, const CPointSet& fromSet, const CPointSet& toSet)
{
    const int rows = fromSet.GetCount(), columns = toSet.GetCount();
    // Checked before the first WriteRow, so a file of another shape gets no rows at all.
    if (file.GetRowCount() != rows || file.GetColumnCount() != columns)
        throw CSpatialException(kDistanceFileMatrixError);
    std::vector<double> xs(static_cast<std::size_t>(columns)), ys(static_cast<std::size_t>(columns)),
        row(static_cast<std::size_t>(columns));
    for (int j = 0; j < columns; ++j) {
        xs[static_cast<std::size_t>(j)] = toSet.GetPoint(j)->x;
        ys[static_cast<std::size_t>(j)] = toSet.GetPoint(j)->y;
    }
    const CDistanceTargets targets(toSet.GetDistanceFunc(), xs.data(), ys.data(), static_cast<std::size_t>(columns));
    for (int i = 0; i < rows; ++i) {
        const CDataPoint* p = fromSet.GetPoint(i);
        targets.Row(p->distanceFunc, p->x, p->y, 0, static_cast<std::size_t>(columns), row.data());
        file.WriteRow(i, row.data());
    }
}
