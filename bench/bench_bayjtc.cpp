// Bayesian journey-to-crime diagnostics on a 100 x 100 grid (10 km square,
// metres) for 50 offenders with 10 incidents each, 2,000 trip origins and
// two filter tables of 100 points (negative exponential 1 * exp(-0.5 d), d
// in km), with 1, 2 and 8 workers: every phase surface, the derived and
// filtered surfaces, residence cells, percentiles, peaks, Cmd and tallies.
// tools/bench/bayjtc_reference.py computes the same surfaces with numpy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/DataPoint.h"
#include "platform/Executor.h"
#include "routines/interpolation/BayesJtcCore.h"
#include "routines/common/DecayFunction.h"

namespace {
double Euclid(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// The deterministic fixture both programs build: a low-discrepancy spread.
double Spread(int i, double a)
{
    return std::fmod(i * a, 1.0) * 10000.0;
}

struct Fixture {
    CBayesGrid grid;
    CBayesOffenders offenders;
    CBayesTripTable trips;
    CBayesPoints filter1, filter2;

    Fixture()
    {
        grid.distance = Euclid;
        for (int c = 0; c < 100 * 100; ++c) {
            grid.x.push_back((c % 100 + 0.5) * 100.0);
            grid.y.push_back((c / 100 + 0.5) * 100.0);
        }
        std::vector<double> x, y, hx, hy;
        std::vector<std::string> ids;
        for (int k = 0; k < 50; ++k)
            for (int i = 0; i < 10; ++i) {
                const int n = k * 10 + i;
                x.push_back(Spread(n + 1, 0.6180339887));
                y.push_back(Spread(n + 1, 0.7548776662));
                hx.push_back(Spread(k + 7, 0.5698402910));
                hy.push_back(Spread(k + 7, 0.4301597090));
                ids.push_back("K" + std::to_string(1000 + k));
            }
        offenders = GroupBayesOffenders(x, y, hx, hy, ids);
        // Three trips end at every incident, from origins spread over the
        // square; every origin also has a trip to somewhere else.
        std::vector<CBayesTrip> list;
        auto origin = [](int j, CBayesTrip& t) {
            t.originId = "O" + std::to_string(10000 + j);
            t.originX = Spread(j + 3, 0.3819660113);
            t.originY = Spread(j + 3, 0.2451223338);
        };
        for (int n = 0; n < 500; ++n)
            for (int r = 0; r < 3; ++r) {
                CBayesTrip t;
                origin((n * 7 + r * 601) % 2000, t);
                t.destX = x[static_cast<std::size_t>(n)];
                t.destY = y[static_cast<std::size_t>(n)];
                t.trips = 1 + (n + r) % 5;
                list.push_back(t);
            }
        for (int j = 0; j < 2000; ++j) {
            CBayesTrip t;
            origin(j, t);
            t.destX = Spread(j + 11, 0.1234567891);
            t.destY = Spread(j + 11, 0.8765432109);
            t.trips = 1 + j % 3;
            list.push_back(t);
        }
        BuildBayesTripTable(std::move(list), trips);
        for (int j = 0; j < 100; ++j) {
            filter1.Add(Spread(j + 5, 0.1357913579), Spread(j + 5, 0.2468024680), 1 + j % 7);
            filter2.Add(Spread(j + 9, 0.9753197531), Spread(j + 9, 0.8642086420), 1 + j % 4);
        }
    }
};

void BM_BayesDiagnostics(benchmark::State& state)
{
    static const Fixture fixture;
    CDecayNegExponential f(1.0, 0.5);
    f.SetDistanceScale(1000.0);
    CDiagnosticsInput in;
    in.grid = &fixture.grid;
    in.function = &f;
    in.offenders = &fixture.offenders;
    in.trips = &fixture.trips;
    in.distance = Euclid;
    in.outputFactor = 1000.0;
    in.filter[0] = &fixture.filter1;
    in.filter[1] = &fixture.filter2;
    CExecutor executor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CDiagnosticsResult r = ComputeBayesDiagnostics(in, executor);
        benchmark::DoNotOptimize(r.highest);
    }
    const CDiagnosticsResult r = ComputeBayesDiagnostics(in, executor);
    state.counters["origins"] = static_cast<double>(fixture.trips.originIds.size());
    state.counters["mean_dist_jtc"] = r.distances.mean[0];
    state.counters["mean_pct_risk"] = r.percentiles.mean[BJ_RISK];
}
BENCHMARK(BM_BayesDiagnostics)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
