// Writing and reading 1,000,000 points with five numeric attributes as a
// point shapefile (".shp", ".shx", ".dbf"), and the dBase table alone. Run
// beside tools/bench/ogr2ogr_points.sh, which converts the same kind of points
// from a CSV file to a shapefile with ogr2ogr.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/System.h"

namespace {
constexpr int kPoints = 1000000;
constexpr int kAttributes = 5;

// Both arrays are flat: point i has its x and y at xy[2 * i] and xy[2 * i + 1], and its attribute
// a at values[i * kAttributes + a], so attribute 2 of point 3 is values[17].
struct Points {
    std::vector<double> xy;
    std::vector<double> values; // kAttributes per point
    Points()
    {
        // The fixed seed gives the same data on each run. One generator serves both arrays,
        // coordinates first, so a change of kPoints changes the attribute values too.
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> coord(0.0, 100000.0);
        std::uniform_real_distribution<double> value(-1000.0, 1000.0);
        xy.resize(2 * static_cast<std::size_t>(kPoints));
        values.resize(static_cast<std::size_t>(kPoints) * kAttributes);
        for (double& v : xy)
            v = coord(rng);
        for (double& v : values)
            v = value(rng);
    }
};

const Points& Data()
{
    // Built on the first call and then shared; the benchmarks call this before their loops so that
    // drawing 7,000,000 numbers stays out of the timings.
    static Points p;
    return p;
}

std::string Folder()
{
    static std::string folder = [] {
        std::string f = GetTemporaryFolder() + "/zentrafel-bench-shp";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

std::vector<CShapeField> Fields()
{
    std::vector<CShapeField> fields;
    for (int a = 0; a < kAttributes; ++a)
        fields.push_back({"V" + std::to_string(a + 1), CDbfFile::FIELD_DECIMAL, 15, 6});
    return fields;
}

// Throws if the layer cannot be created. The attributes go to the record number that WriteGeometry
// returns, so each point's geometry is written before its values.
void WriteLayer(const std::string& path)
{
    const Points& p = Data();
    CShapeFile shp;
    if (!shp.CreateWithFields(path, SHAPE_POINT, Fields()))
        throw std::runtime_error("cannot create " + path);
    CDbfFile& table = shp.GetTable();
    for (int i = 0; i < kPoints; ++i) {
        // One vertex and no parts; the pointer leads to the point's x, with its y right behind.
        int r = shp.WriteGeometry(1, 0, nullptr, &p.xy[2 * static_cast<std::size_t>(i)]);
        const double* v = &p.values[static_cast<std::size_t>(i) * kAttributes];
        for (int a = 0; a < kAttributes; ++a)
            table.WriteDouble(r, a, v[a]);
    }
    // Closing is part of the timed work, and it comes before BM_WritePointShapefile asks for the
    // file sizes.
    shp.Close();
}

void BM_WritePointShapefile(benchmark::State& state)
{
    Data();
    const std::string path = Folder() + "/points";
    for (auto _ : state)
        WriteLayer(path);
    // An item is a point with all its attributes, not a single value.
    state.SetItemsProcessed(state.iterations() * kPoints);
    // Sizes of the files left by the last pass, in units of 1,000,000 bytes.
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path + ".shp") +
                                               std::filesystem::file_size(path + ".shx") +
                                               std::filesystem::file_size(path + ".dbf")) / 1e6;
}

void BM_ReadPointShapefile(benchmark::State& state)
{
    // A base name of its own, written before the loop, lets this benchmark run alone under a
    // filter and keeps the writing untimed.
    const std::string path = Folder() + "/points-read";
    WriteLayer(path);
    for (auto _ : state) {
        CShapeFile shp;
        if (!shp.Open(path, true))
            throw std::runtime_error(shp.GetErrorText());
        // The sum takes in both coordinates and all attributes, and DoNotOptimize below keeps the
        // compiler from dropping it.
        double sum = 0;
        for (int i = 0; i < shp.GetRecordCount(); ++i) {
            int n, parts;
            std::unique_ptr<int[]> starts;
            auto pts = shp.ReadShape(i, n, parts, starts);
            sum += pts[0] + pts[1];
            for (int a = 0; a < kAttributes; ++a)
                sum += shp.ReadAttributeDouble(i, a);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_WriteDbfTable(benchmark::State& state)
{
    const Points& p = Data();
    const std::string path = Folder() + "/table";
    for (auto _ : state) {
        CDbfFile dbf;
        dbf.Create(path);
        for (int a = 0; a < kAttributes; ++a)
            dbf.AddField("V" + std::to_string(a + 1), CDbfFile::FIELD_DECIMAL, 15, 6);
        // Rows are numbered by the loop itself, as no geometry is written to supply a record
        // number.
        for (int i = 0; i < kPoints; ++i)
            for (int a = 0; a < kAttributes; ++a)
                dbf.WriteDouble(i, a, p.values[static_cast<std::size_t>(i) * kAttributes + a]);
        dbf.Close();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_WritePlainLayer(benchmark::State& state)
{
    // The layer writers' own table: names in ID_ and FEATURE, a value and a frequency.
    const Points& p = Data();
    const std::string path = Folder() + "/plain";
    for (auto _ : state) {
        CShapeFile shp;
        shp.Create(path, SHAPE_POINT, true, nullptr, true);
        char name[32];
        for (int i = 0; i < kPoints; ++i) {
            std::snprintf(name, sizeof name, "P%d", i);
            // Only the first of the five attributes is used: point 250 gets the name P250,
            // values[1250] and the frequency 50.
            shp.WriteShapeWithValues(1, 0, nullptr, &p.xy[2 * static_cast<std::size_t>(i)], name,
                                     p.values[static_cast<std::size_t>(i) * kAttributes], i % 100);
        }
        shp.Close();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
} // namespace

// A fixed count of three passes replaces the library's own choice of iterations, which bounds the
// run time.
BENCHMARK(BM_WritePointShapefile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPointShapefile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteDbfTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WritePlainLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
