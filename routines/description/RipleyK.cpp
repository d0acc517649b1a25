#include "routines/description/RipleyK.h"

#include <algorithm>
#include <cmath>

#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "data/geometry/StudyBorder.h"
#include "routines/common/NearestNeighbour.h"

std::vector<double> RipleyBinLimits(double w, int bins)
{
    std::vector<double> t(static_cast<std::size_t>(std::max(bins, 0)));
    for (int b = 0; b < bins; ++b)
        t[static_cast<std::size_t>(b)] = (b + 1) * w;
    return t;
}

double RipleyL(double area, double total, int n, double totalWeight)
{
    return std::sqrt(area * total / (n * totalWeight * 3.1415927));
}

CRipleyCounts CountRipleyPairs(const CPointSet& set, double w, int bins, const CRipleyWeights* weights, bool useWeight,
                               bool useIntensity, int workers, NearestNeighbourPath path)
{
    CRipleyCounts result;
    const int n = set.GetCount();
    const std::size_t B = static_cast<std::size_t>(std::max(bins, 1));
    result.totals.assign(B, 0.0);
    if (n == 0)
        return result;
    const std::vector<double> t = RipleyBinLimits(w, static_cast<int>(B));
    std::vector<double> xs(static_cast<std::size_t>(n)), ys(xs.size());
    for (int i = 0; i < n; ++i) {
        xs[static_cast<std::size_t>(i)] = set.GetPoint(i)->x;
        ys[static_cast<std::size_t>(i)] = set.GetPoint(i)->y;
    }
    // On projected data with direct or Manhattan distance every distance is
    // at least the difference of the x coordinates, so a point's pairs
    // within the last limit are among the points whose x lies within that
    // limit (with a margin for rounding) in x order; the others fall in no
    // bin and only the largest distance needs them, which the convex hull
    // (Manhattan: the diagonal extremes) gives through the same distance
    // function. The counts are the same integers as from full rows.
    const bool windowed = path != NearestNeighbourPath::Rows && CanIndexNearestNeighbours(set);
    std::vector<double> sortedX, sortedY;
    std::vector<int> position;
    if (windowed) {
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return xs[static_cast<std::size_t>(a)] < xs[static_cast<std::size_t>(b)]; });
        sortedX.resize(order.size());
        sortedY.resize(order.size());
        position.resize(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            const auto i = static_cast<std::size_t>(order[k]);
            sortedX[k] = xs[i];
            sortedY[k] = ys[i];
            position[i] = static_cast<int>(k);
        }
    }
    constexpr int CHUNK = 16;
    const int chunks = (n + CHUNK - 1) / CHUNK;
    std::vector<double> partial(static_cast<std::size_t>(chunks) * B, 0.0);
    std::vector<double> chunkMax(static_cast<std::size_t>(chunks), 0.0);
    const double last = t.back();
    const double inverseW = 1.0 / w;
    ParallelChunks(n, workers, CHUNK, [&](int first, int end) {
        std::vector<double> row(static_cast<std::size_t>(n));
        std::vector<long long> histogram(B + 1);
        double* sums = &partial[static_cast<std::size_t>(first / CHUNK) * B];
        double far = 0.0;
        for (int i = first; i < end; ++i) {
            const CDataPoint* p = set.GetPoint(i);
            const double* rowX = xs.data();
            const double* rowY = ys.data();
            int self = i, count = n;
            if (windowed) {
                const double reach = last * 1.000001 + 1e-9 * (std::abs(p->x) + last);
                const auto lo = std::lower_bound(sortedX.begin(), sortedX.end(), p->x - reach) - sortedX.begin();
                const auto hi = std::upper_bound(sortedX.begin(), sortedX.end(), p->x + reach) - sortedX.begin();
                rowX = sortedX.data() + lo;
                rowY = sortedY.data() + lo;
                count = static_cast<int>(hi - lo);
                self = position[static_cast<std::size_t>(i)] - static_cast<int>(lo);
            }
            DistanceRow(p->distanceFunc, p->x, p->y, rowX, rowY, static_cast<std::size_t>(count), row.data());
            std::fill(histogram.begin(), histogram.end(), 0);
            for (int j = 0; j < count; ++j) {
                if (j == self)
                    continue;
                const double d = row[static_cast<std::size_t>(j)];
                far = std::max(far, d);
                if (!(d <= last))
                    continue;
                // The first bin whose limit d does not exceed: a guess from
                // d / w (no call into the maths library), then the limits
                // themselves decide.
                const double guess = d * inverseW;
                std::size_t b = guess <= 0.0 ? 0 : std::min(static_cast<std::size_t>(guess), B - 1);
                while (b > 0 && d <= t[b - 1])
                    --b;
                while (b < B && d > t[b])
                    ++b;
                ++histogram[b];
            }
            double multiplier = 1.0;
            if (useWeight)
                multiplier *= p->weight;
            if (useIntensity)
                multiplier *= p->intensity;
            long long below = 0;
            for (std::size_t b = 0; b < B; ++b) {
                below += histogram[b];
                double c = static_cast<double>(below);
                if (weights)
                    c *= 1.0 + std::log(weights->Weight(*p, t[b]));
                if (useWeight || useIntensity)
                    c *= multiplier;
                sums[b] += c;
            }
        }
        chunkMax[static_cast<std::size_t>(first / CHUNK)] = far;
    });
    for (int c = 0; c < chunks; ++c) {
        for (std::size_t b = 0; b < B; ++b)
            result.totals[b] += partial[static_cast<std::size_t>(c) * B + b];
        result.maxDistance = std::max(result.maxDistance, chunkMax[static_cast<std::size_t>(c)]);
    }
    if (windowed)
        result.maxDistance = LargestPointDistance(set, workers);
    return result;
}
