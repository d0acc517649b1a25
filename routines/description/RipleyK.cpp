#include "routines/description/RipleyK.h"

#include <algorithm>
#include <cmath>

#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "data/geometry/StudyBorder.h"
#include "routines/description/NearestNeighbour.h"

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
                               bool useIntensity, int workers)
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
    constexpr int CHUNK = 16;
    const int chunks = (n + CHUNK - 1) / CHUNK;
    std::vector<double> partial(static_cast<std::size_t>(chunks) * B, 0.0);
    std::vector<double> chunkMax(static_cast<std::size_t>(chunks), 0.0);
    const double last = t.back();
    ParallelChunks(n, workers, CHUNK, [&](int first, int end) {
        std::vector<double> row(static_cast<std::size_t>(n));
        std::vector<long long> histogram(B + 1);
        double* sums = &partial[static_cast<std::size_t>(first / CHUNK) * B];
        double far = 0.0;
        for (int i = first; i < end; ++i) {
            const CDataPoint* p = set.GetPoint(i);
            DistanceRow(p->distanceFunc, p->x, p->y, xs.data(), ys.data(), static_cast<std::size_t>(n), row.data());
            std::fill(histogram.begin(), histogram.end(), 0);
            for (int j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                const double d = row[static_cast<std::size_t>(j)];
                far = std::max(far, d);
                if (!(d <= last))
                    continue;
                // The first bin whose limit d does not exceed.
                double guess = std::ceil(d / w) - 1.0;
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
            long long count = 0;
            for (std::size_t b = 0; b < B; ++b) {
                count += histogram[b];
                double c = static_cast<double>(count);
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
    return result;
}
