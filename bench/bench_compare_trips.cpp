// The comparison of observed and predicted trip lengths on two trip tables
// of 1,000,000 records each (every pair of 1,000 zones, origin-major) with
// the top 100 links compared:
// - BM_ComparePasses: the passes on the values in memory (bins, proportions,
//   cumulative proportions, D, coincidence ratio, medians, averages, and the
//   100 largest observed links looked up among the predicted links), the
//   work tools/bench/compare_trips_bench.py gives numpy (histogram with
//   explicit edges, cumsum, lexsort and searchsorted);
// - BM_CompareRoutine: the routine end to end on the two dBase tables
//   (reading included), reported apart.
// The zones and counts come from the generator s = (1103515245 s + 12345)
// mod 2^31 that the peer uses too; both print D, the coincidence ratio and
// the pseudo chi-square once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "data/PointSet.h"
#include "routines/traveldemand/CalcCompareODTrip.h"
#include "routines/traveldemand/CompareTrips.h"
#include "tests/support/PointSources.h"

namespace {

// The zones are paired with each other and with themselves, so a table has kZones squared, or
// 1,000,000, records.
constexpr int kZones = 1000;
constexpr int kLinks = 100;

// The lengths, trips and links are parallel: the pair from zone i to zone j is at i * kZones + j
// in each of them. WriteTables relies on this order.
struct Tables {
    std::vector<double> zx, zy;
    std::vector<std::string> ids;
    CTripLengths observed, predicted;
    std::vector<CTripLink> observedLinks, predictedLinks;
};

// Built once and shared by both benchmarks. The order of the draws is part of the data: x and y
// zone by zone, then observed and predicted trips pair by pair. Another draw in between would
// change all later values and break the match with the peer.
const Tables& Data()
{
    static const Tables t = [] {
        Tables d;
        std::uint64_t s = 20261214;
        auto draw = [&s] {
            // The state stays below 2^31, so the product stays below 2^62 and cannot overflow 64
            // bits. The value returned is at least 0 and less than 1.
            s = (1103515245ULL * s + 12345ULL) % 2147483648ULL;
            return static_cast<double>(s) / 2147483648.0;
        };
        for (int z = 0; z < kZones; ++z) {
            d.zx.push_back(draw() * 100000.0);
            d.zy.push_back(draw() * 100000.0);
            d.ids.push_back("Z" + std::to_string(z + 1));
        }
        const std::size_t n = static_cast<std::size_t>(kZones) * kZones;
        for (CTripLengths* side : {&d.observed, &d.predicted}) {
            side->lengths.reserve(n);
            side->trips.reserve(n);
        }
        d.observedLinks.reserve(n);
        d.predictedLinks.reserve(n);
        for (int i = 0; i < kZones; ++i)
            for (int j = 0; j < kZones; ++j) {
                // Lengths in miles of feet coordinates.
                const double length = std::hypot(d.zx[static_cast<std::size_t>(j)] - d.zx[static_cast<std::size_t>(i)],
                                                 d.zy[static_cast<std::size_t>(j)] - d.zy[static_cast<std::size_t>(i)]) /
                                      5280.0;
                // Whole trips from 0 to 9, so about a tenth of the observed links have none.
                const double o = std::floor(draw() * 10.0);
                // Rounded to five decimals, which fit the six of the dBase field: a draw of
                // 0.1234567 gives 1.23457.
                const double p = std::round(draw() * 1000000.0) / 100000.0;
                d.observed.lengths.push_back(length);
                d.observed.trips.push_back(o);
                d.observed.total += o;
                // Both sides get the same length, so the two distributions differ only through
                // their trips.
                d.predicted.lengths.push_back(length);
                d.predicted.trips.push_back(p);
                d.predicted.total += p;
                d.observedLinks.push_back({d.ids[static_cast<std::size_t>(i)], d.ids[static_cast<std::size_t>(j)], o});
                d.predictedLinks.push_back({d.ids[static_cast<std::size_t>(i)], d.ids[static_cast<std::size_t>(j)], p});
            }
        return d;
    }();
    return t;
}

// Takes both tables into account, so that one set of bins can serve both. Returns 0 when there are
// no lengths.
double Longest(const Tables& d)
{
    double longest = 0.0;
    for (double l : d.observed.lengths)
        longest = std::max(longest, l);
    for (double l : d.predicted.lengths)
        longest = std::max(longest, l);
    return longest;
}

void BM_ComparePasses(benchmark::State& state)
{
    const Tables& d = Data();
    // Static because the library may call this function several times while it settles the number
    // of iterations; the figures should still appear once.
    static bool printed = false;
    for (auto _ : state) {
        // The search for the longest trip is timed as part of the passes, since the bins depend on
        // it.
        const CTripBins bins = MakeTripBins(true, 25.0, 0.0, Longest(d));
        const CTripLengthComparison c = CompareTripLengths(d.observed, d.predicted, bins);
        double chi = 0.0;
        // chi is filled in by the call, through its last argument.
        const std::vector<CLinkComparison> links = CompareTopLinks(d.observedLinks, d.predictedLinks, kLinks, chi);
        if (!printed) {
            std::fprintf(stderr, "passes: D %.9f, coincidence %.9f, median %.9f, pseudo chi-square %.6f\n", c.ksD,
                         c.coincidence, c.observedMedian, chi);
            printed = true;
        }
        benchmark::DoNotOptimize(links.data());
        benchmark::ClobberMemory();
    }
    // Counts the records of both tables, 2,000,000 per iteration.
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<long long>(kZones) * kZones);
}
BENCHMARK(BM_ComparePasses)->Unit(benchmark::kMillisecond);

// The two tables as the observed-trips routine and the application write
// them, once, in the temporary folder.
std::string WriteTables()
{
    const Tables& d = Data();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zentrafel-bench-compare";
    std::filesystem::create_directories(folder);
    for (bool observed : {true, false}) {
        const std::string path = (folder / (observed ? "observed.dbf" : "predicted.dbf")).string();
        // A table from an earlier run is used as it stands, which saves writing a million records.
        // After a change to the fields or to Data, the folder has to be deleted for the change to
        // show.
        if (std::filesystem::exists(path))
            continue;
        CDbfFile t;
        if (!t.Create(path))
            return std::string();
        t.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0);
        t.AddField("DEST", CDbfFile::FIELD_TEXT, 16, 0);
        for (const char* f : {"ORIGINX", "ORIGINY", "DESTX", "DESTY"})
            t.AddField(f, CDbfFile::FIELD_DECIMAL, 15, 6);
        t.AddField(observed ? "FREQ" : "PREDTRIPS", CDbfFile::FIELD_DECIMAL, 15, 6);
        // r runs on across the origins, so it equals i * kZones + j, the index of the pair in
        // Data. Record 2005 is the trip from Z3 to Z6.
        int r = 0;
        for (int i = 0; i < kZones; ++i)
            for (int j = 0; j < kZones; ++j, ++r) {
                const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                t.WriteText(r, 0, d.ids[a]);
                t.WriteText(r, 1, d.ids[b]);
                t.WriteDouble(r, 2, d.zx[a]);
                t.WriteDouble(r, 3, d.zy[a]);
                t.WriteDouble(r, 4, d.zx[b]);
                t.WriteDouble(r, 5, d.zy[b]);
                // Both choices are const vectors, so the condition yields a reference and no
                // vector is copied per record.
                t.WriteDouble(r, 6, (observed ? d.observed.trips : d.predicted.trips)[static_cast<std::size_t>(r)]);
            }
        t.Close();
    }
    return folder.string();
}

void BM_CompareRoutine(benchmark::State& state)
{
    // Writing the tables, when needed, stays outside the timing.
    const std::string folder = WriteTables();
    if (folder.empty()) {
        state.SkipWithError("the tables cannot be written");
        return;
    }
    CCompareTripsSettings s;
    s.compare = true;
    s.observedFile = folder + "/observed.dbf";
    s.predictedFile = folder + "/predicted.dbf";
    const char* names[TRIPFIELD_COUNT] = {"", "ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY"};
    // The two tables share their column names except for the trips, so that field is set apart.
    // The names must match those WriteTables gives.
    for (int k = 0; k < TRIPFIELD_COUNT; ++k) {
        s.observedNames[k] = k == TRIPFIELD_TRIPS ? "FREQ" : names[k];
        s.predictedNames[k] = k == TRIPFIELD_TRIPS ? "PREDTRIPS" : names[k];
    }
    s.compareTopLinks = true;
    s.linkNumber = kLinks;
    CRunContext context;
    context.dataUnit = 1; // feet; lengths in miles
    static bool printed = false;
    // The inputs take a primary point set by reference, so a set of one point is made, in the
    // coordinate type and unit of the context.
    TestSource source({{0, 0, 1, 1, 0}}, context.coordinateType, DISTANCE_DIRECT, context.dataUnit, TIME_DAYS);
    const CPointSet primary(source);
    for (auto _ : state) {
        // Made anew per iteration, so the executor's start and end are part of the time.
        CExecutor executor;
        CProgress progress;
        const CCompareTripsResult r = CompareODTrips({primary, nullptr, context}, s, executor, progress);
        if (!printed) {
            // The error text leads the line, so a failed run can be told from its figures.
            std::fprintf(stderr, "routine: %s D %.9f, coincidence %.9f, pseudo chi-square %.6f, links read again: %d\n",
                         r.error.c_str(), r.lengths.ksD, r.lengths.coincidence, r.pseudoChiSquare, r.linksReread ? 1 : 0);
            printed = true;
        }
    }
}
// One iteration is enough, as it already reads two million records.
BENCHMARK(BM_CompareRoutine)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
