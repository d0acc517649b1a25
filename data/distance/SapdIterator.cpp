/*
 * Turns the points of a set into rows of distance weights with their sums, and hands out one
 * shared source of each kind to the whole process. GetInstance and Recreate go through a
 * registered slot that keeps a weak pointer to the source under a named lock. The constructor
 * copies coordinates and intensities into flat arrays; MakeRow then fills a row with distances,
 * and SumRun replaces them by weights in place while adding up the sums on each side of the row
 * point.
 */
#include "data/distance/SapdIterator.h"

#include <cmath>
#include <mutex>

#include "data/distance/DistanceRow.h"
#include "data/PointSet.h"
#include "data/SyncFactories.h"

namespace {
// The shared source of one kind and its process-wide lock, kept in the
// registry of process-wide objects. The registry does not keep the source
// alive: its holders (the run controller's queue, the routines) do.
template <class T>
struct SharedSlot : CObject {
    CMutex* lock = nullptr;
    std::weak_ptr<T> source;
    SharedSlot** global = nullptr;
    ~SharedSlot() override;
};

std::mutex g_slotSetup;
SharedSlot<SapdIterator>* g_plain = nullptr;
SharedSlot<SapdAdjIterator>* g_adjusted = nullptr;

template <class T>
SharedSlot<T>::~SharedSlot()
{
    // The same mutex guards creation in Slot, so removal and lookup cannot overlap. Clearing the
    // global lets a later Slot call register a new slot instead of using a dead pointer.
    std::lock_guard<std::mutex> guard(g_slotSetup);
    if (global && *global == this)
        *global = nullptr;
}

template <class T>
SharedSlot<T>& Slot(SharedSlot<T>*& global, const char* role)
{
    // Held only to find or make the slot. Callers take slot.lock after this guard is released, so
    // building a source does not keep g_slotSetup busy.
    std::lock_guard<std::mutex> guard(g_slotSetup);
    if (!global) {
        auto slot = std::make_unique<SharedSlot<T>>();
        slot->lock = CreateRegisteredMutex(role);
        slot->global = &global;
        global = RegisterSyncObject(std::move(slot));
    }
    return *global;
}

template <class T>
std::shared_ptr<T> GetShared(SharedSlot<T>*& global, const char* role, const CPointSet& set)
{
    SharedSlot<T>& slot = Slot(global, role);
    CSingleLock lock(slot.lock, true);
    // An expired pointer and one never set both give null here. The lookup comes before the
    // intensity test, so a living source is returned even for a set without intensities.
    if (std::shared_ptr<T> existing = slot.source.lock())
        return existing;
    if (!set.HasIntensity())
        return nullptr;
    auto made = std::make_shared<T>(set);
    slot.source = made;
    return made;
}

template <class T>
std::shared_ptr<T> RecreateShared(SharedSlot<T>*& global, const char* role, const CPointSet& set)
{
    SharedSlot<T>& slot = Slot(global, role);
    CSingleLock lock(slot.lock, true);
    // Neither the living source nor the set's intensity is looked at: the new source takes the
    // slot, and GetInstance gives it out for as long as someone holds it.
    auto made = std::make_shared<T>(set);
    slot.source = made;
    return made;
}

// Sums of one run of points (before or after the row point). Weights are
// a / (a + d) when adjusted, else 1 / d; a weight that is not finite is 0.
void SumRun(const double* distances, const double* zs, std::size_t from, std::size_t to, bool adjusted, double a,
            double meanZ, double deviation, double* values, CSapdRow::Sums& sums)
{
    double w1 = 0.0, w2 = 0.0, wz = 0.0, wd2 = 0.0;
    for (std::size_t j = from; j < to; ++j) {
        // Read before values[j] is written, since MakeRow passes one array as both distances and
        // values.
        const double d = distances[j];
        double w = adjusted ? a / (a + d) : 1.0 / d;
        if (!std::isfinite(w))
            w = 0.0;
        values[j] = w;
        const double zj = zs[j] - meanZ;
        // The mean cancels out, leaving z_i - z_j. With mean 10, z_i 14, z_j 8 and w 0.5, zj is -2
        // and diff is 6, so wz gains -1 and wd2 gains 18.
        const double diff = deviation - zj;
        w1 += w;
        w2 += w * w;
        wz += zj * w;
        wd2 += diff * diff * w;
    }
    sums.w = w1;
    sums.w2 = w2;
    sums.wz = wz;
    sums.wd2 = wd2;
}
} // namespace

// ---------------------------------------------------------------------------
// SapdIterator

SapdIterator::SapdIterator(const CPointSet& set) : SapdIterator(set, false, 0.0) {}

SapdIterator::SapdIterator(const CPointSet& set, bool adjusted, double scale)
    : CRowIterator(kSapdCaption), m_set(&set), m_adjusted(adjusted), m_scale(scale),
      m_meanIntensity(set.GetMeanIntensity())
{
    const auto n = static_cast<std::size_t>(set.GetCount());
    m_xs.resize(n);
    m_ys.resize(n);
    m_zs.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const CDataPoint* p = set.GetPoint(static_cast<int>(j));
        m_xs[j] = p->x;
        m_ys[j] = p->y;
        m_zs[j] = p->intensity;
    }
    // Made last because it gets raw pointers into m_xs and m_ys: they must have their final size
    // by now and must not be resized later.
    m_targets = std::make_unique<CDistanceTargets>(set.GetDistanceFunc(), m_xs.data(), m_ys.data(), n);
}

SapdIterator::~SapdIterator() = default;

std::shared_ptr<SapdIterator> SapdIterator::GetInstance(const CPointSet& set)
{
    return GetShared(g_plain, "SapdIterator", set);
}

std::shared_ptr<SapdIterator> SapdIterator::Recreate(const CPointSet& set)
{
    return RecreateShared(g_plain, "SapdIterator", set);
}

int SapdIterator::RowCount() const
{
    return static_cast<int>(m_xs.size());
}

double SapdIterator::Weight(double distance) const
{
    return 1.0 / distance;
}

std::unique_ptr<CDistanceRow> SapdIterator::MakeRow(int index)
{
    const int n = RowCount();
    if (index < 0 || index >= n)
        return nullptr;
    auto row = std::make_unique<CSapdRow>(this, index, n);
    const auto i = static_cast<std::size_t>(index);
    double* values = row->GetWritableValues();
    // The distances first (the set's distance function, resolved once per
    // row), then the weights over them in place.
    m_targets->Row(m_set->GetDistanceFunc(), m_xs[i], m_ys[i], 0, m_xs.size(), values);
    row->deviation = m_zs[i] - m_meanIntensity;
    // Two runs leave out the row point itself: for 5 points and index 2 they cover 0 to 1 and 3 to
    // 4. For the first or last point one run is empty and its sums are 0.
    SumRun(values, m_zs.data(), 0, i, m_adjusted, m_scale, m_meanIntensity, row->deviation, values, row->before);
    SumRun(values, m_zs.data(), i + 1, m_xs.size(), m_adjusted, m_scale, m_meanIntensity, row->deviation, values,
           row->after);
    values[i] = 0.0;
    row->all.w = row->before.w + row->after.w;
    row->all.w2 = row->before.w2 + row->after.w2;
    row->all.wz = row->before.wz + row->after.wz;
    row->all.wd2 = row->before.wd2 + row->after.wd2;
    return row;
}

// ---------------------------------------------------------------------------
// SapdAdjIterator

SapdAdjIterator::SapdAdjIterator(const CPointSet& set) : SapdIterator(set, true, ScaleForUnit(set.GetDataUnit())) {}

SapdAdjIterator::~SapdAdjIterator() = default;

std::shared_ptr<SapdAdjIterator> SapdAdjIterator::GetInstance(const CPointSet& set)
{
    return GetShared(g_adjusted, "SapdAdjIterator", set);
}

std::shared_ptr<SapdAdjIterator> SapdAdjIterator::Recreate(const CPointSet& set)
{
    return RecreateShared(g_adjusted, "SapdAdjIterator", set);
}

double SapdAdjIterator::Weight(double distance) const
{
    const double a = GetScale();
    return a / (a + distance);
}

// The scale is the distance at which the weight is one half: in metres, 1609.344 gives 0.5 and
// 4828.032 gives 0.25. With the default 0, weights at distances above 0 are 0, and the 0 / 0 of
// coincident points is set to 0 by SumRun.
double SapdAdjIterator::ScaleForUnit(int dataUnit)
{
    switch (dataUnit) {
    case DATA_DEGREES:
    case DATA_METRES: return 1609.344;
    case DATA_FEET: return 5280.0;
    case DATA_MILES: return 1.0;
    case DATA_KILOMETRES: return 1.609344;
    case DATA_NAUTICAL_MILES: return 1.609344 / 1.852;
    default: return 0.0;
    }
}
