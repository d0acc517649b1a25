// Discrete choice: the conditional logit on 5,000 cases x 50 alternatives
// with 10 variables and the multinomial logit on 100,000 cases with 5
// variables and 4 categories, each fitted from a converted work data set
// (buffer rows 20000, Newton search 6, as the calibration runs them; the
// work file's writing and conversion measured apart), and the
// case-by-alternative data set of 10,000 cases x 200 alternatives written by
// the routine beside the same cells written straight through the dBase
// writer. Peer: tools/bench/choice_reference.py (statsmodels ConditionalLogit
// and MNLogit) on the text files this program writes to $TMPDIR
// (zentrafel_bench_cl.txt, zentrafel_bench_mnl.txt).
#include <benchmark/benchmark.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <vector>

#include "bench/BenchRoutines.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "mle/ChoiceModels.h"
#include "mle/Driver.h"
#include "platform/Executor.h"
#include "routines/regression/CalcDiscreteChoice.h"
#include "routines/regression/DiscreteChoiceSettings.h"
#include "routines/regression/RegressionWorkFiles.h"

namespace {

// One row per alternative (conditional) or per case (multinomial). The variables of row i are x[i
// * k] to x[i * k + k - 1], and y has one value per row. group is filled for the conditional set
// alone; left empty, it tells WritePeerText to leave out that column.
struct DataSet {
    int rows = 0, k = 0;
    std::vector<double> x;  // rows x k
    std::vector<double> y;
    std::vector<int> group;
    std::vector<std::string> names;
};

// Simulates 5,000 choices among 50 alternatives: an alternative's utility is a linear term plus
// Gumbel noise, and the greatest utility wins, which is the process a conditional logit describes.
// The fixed seed repeats the same draws from run to run with the same standard library.
DataSet MakeConditional()
{
    DataSet d;
    const int cases = 5000, alternatives = 50;
    d.k = 10;
    d.rows = cases * alternatives;
    std::mt19937_64 rng(20261214);
    std::normal_distribution<double> nrm;
    std::extreme_value_distribution<double> gumbel;
    for (int c = 0; c < cases; ++c) {
        int best = 0;
        double top = -1e300;
        for (int a = 0; a < alternatives; ++a) {
            double v = 0.0;
            for (int j = 0; j < d.k; ++j) {
                const double x = nrm(rng);
                d.x.push_back(x);
                // The true coefficients grow with j and alternate in sign: 0.01 for j = 0, -0.02
                // for j = 1, up to -0.10 for j = 9. A fit should land near them.
                v += (0.1 * (j + 1) / d.k) * (j % 2 ? -1 : 1) * x;
            }
            v += gumbel(rng);
            // The start value of -1e300 lets the first alternative in, and on a tie the earlier
            // one stays.
            if (v > top) {
                top = v;
                best = a;
            }
            d.group.push_back(c + 1);
        }
        // The winner is known only after all 50 utilities are drawn, so y is filled in a second
        // pass. It stays aligned with x because a case's rows are contiguous, and exactly one of
        // the 50 gets 1.
        for (int a = 0; a < alternatives; ++a)
            d.y.push_back(a == best ? 1.0 : 0.0);
    }
    for (int j = 1; j <= d.k; ++j)
        d.names.push_back("x" + std::to_string(j));
    return d;
}

// Simulates one choice among four categories per case. Category 0 is the reference: its utility is
// noise alone, without intercept or coefficients. y holds the category number, 0 to 3.
DataSet MakeMultinomial()
{
    DataSet d;
    d.rows = 100000;
    d.k = 5;
    std::mt19937_64 rng(20261215);
    std::normal_distribution<double> nrm;
    std::extreme_value_distribution<double> gumbel;
    for (int i = 0; i < d.rows; ++i) {
        // Category 0 gets its Gumbel draw here; the others start from their intercepts and get
        // theirs at the end of the category loop, so each utility has one draw.
        double u[4] = {gumbel(rng), 0.2, -0.3, 0.1};
        double xs[5];
        // The same five values enter the utilities of categories 1 to 3, so they are drawn once,
        // before that loop.
        for (int j = 0; j < d.k; ++j) {
            xs[j] = nrm(rng);
            d.x.push_back(xs[j]);
        }
        for (int c = 1; c < 4; ++c) {
            // The coefficient is -0.1, 0 or 0.1, by the remainder of c + j. For category 1 the
            // five are 0, 0.1, -0.1, 0, 0.1.
            for (int j = 0; j < d.k; ++j)
                u[c] += 0.1 * ((c + j) % 3 - 1) * xs[j];
            u[c] += gumbel(rng);
        }
        int best = 0;
        for (int c = 1; c < 4; ++c)
            if (u[c] > u[best])
                best = c;
        d.y.push_back(best);
    }
    for (int j = 1; j <= d.k; ++j)
        d.names.push_back("x" + std::to_string(j));
    return d;
}

// Writes a line per row, without a header: the k variables, y and, if there is one, the group
// number, parted by blanks. Nine significant digits are kept, so the peer reads values rounded
// slightly from the doubles fitted here.
void WritePeerText(const DataSet& d, const char* name)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int i = 0; i < d.rows; ++i) {
        for (int j = 0; j < d.k; ++j)
            std::fprintf(f, "%.9g ", d.x[static_cast<size_t>(i) * d.k + j]);
        std::fprintf(f, "%.9g", d.y[static_cast<size_t>(i)]);
        if (!d.group.empty())
            std::fprintf(f, " %d", d.group[static_cast<size_t>(i)]);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

// The executor of the work files (they keep it), for the program.
CExecutor& WorkExecutor()
{
    // A local static outlives the work files held inside the benchmark functions, and they all
    // share it.
    static CExecutor executor;
    return executor;
}

// Adds the rows in order and then converts them. The group numbers are not passed on, so the
// conditional model depends on the row order and on the number of alternatives it is given.
std::unique_ptr<CRegressionWorkFiles> Convert(const DataSet& d)
{
    auto work = std::make_unique<CRegressionWorkFiles>(d.names, "y", WorkExecutor());
    for (int i = 0; i < d.rows; ++i)
        work->AddRecord(&d.x[static_cast<size_t>(i) * d.k], d.y[static_cast<size_t>(i)]);
    work->Convert(20000);
    return work;
}

// Joins the names with commas, as in "x1,x2,x3". They are the names given to the work files, so
// the model's variable list matches its columns.
std::string List(const DataSet& d)
{
    std::string s;
    for (const auto& n : d.names)
        s += (s.empty() ? "" : ",") + n;
    return s;
}

// Progress texts are not part of the figure.
struct Silence {
    // With no buffer the stream goes into an error state and drops what is written to it.
    Silence() : old(std::cout.rdbuf(nullptr)) {}
    // Putting the buffer back also clears the error state. This must happen before the benchmark
    // function returns, because the benchmark's own report goes to the same stream by default.
    ~Silence() { std::cout.rdbuf(old); }
    std::streambuf* old;
};

// Built on first use and then shared by the work-file and the fit benchmark. The peer's text file
// is a side effect of that first use, so a run filtered to other benchmarks does not write it.
const DataSet& Conditional()
{
    static const DataSet d = [] {
        DataSet s = MakeConditional();
        WritePeerText(s, "zentrafel_bench_cl.txt");
        return s;
    }();
    return d;
}

const DataSet& Multinomial()
{
    static const DataSet d = [] {
        DataSet s = MakeMultinomial();
        WritePeerText(s, "zentrafel_bench_mnl.txt");
        return s;
    }();
    return d;
}

// The data set is fetched before the loop, so its simulation and text file are not timed. The
// temporary result is destroyed within the iteration, so that cost is.
void BM_ConditionalWorkFile(benchmark::State& state)
{
    const DataSet& d = Conditional();
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(d));
}
BENCHMARK(BM_ConditionalWorkFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConditionalFit(benchmark::State& state)
{
    const DataSet& d = Conditional();
    // Converted once, outside the timing, and held until the function returns because the models
    // are given its base name.
    auto work = Convert(d);
    Silence quiet;
    int iterations = 0;
    double loglike = 0;
    for (auto _ : state) {
        // A new model per iteration keeps one fit from starting at the previous one's result; its
        // construction is part of the time. The 50 must equal the alternatives per case in
        // MakeConditional.
        MLE::ConditionalLogitModel m(work->BaseName(), "y", List(d), 50, MLE::Vector(1));
        m.GetDriver().SearchMethod = 6;
        m.GetDriver().FindParms();
        iterations = m.GetDriver().Iterations;
        // The driver's value is negated to report a log-likelihood. The counters show the last
        // iteration's fit.
        loglike = -m.GetDriver().fnew;
        benchmark::DoNotOptimize(m.GetParms());
    }
    state.counters["newton_iterations"] = iterations;
    state.counters["loglike"] = loglike;
}
BENCHMARK(BM_ConditionalFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultinomialWorkFile(benchmark::State& state)
{
    const DataSet& d = Multinomial();
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(d));
}
BENCHMARK(BM_MultinomialWorkFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultinomialFit(benchmark::State& state)
{
    const DataSet& d = Multinomial();
    auto work = Convert(d);
    Silence quiet;
    int iterations = 0;
    double loglike = 0;
    for (auto _ : state) {
        // The 4 must equal the number of categories MakeMultinomial simulates.
        MLE::MultinomialLogitModel m(work->BaseName(), "y", List(d), 4, MLE::Vector(1));
        m.GetDriver().SearchMethod = 6;
        m.GetDriver().FindParms();
        iterations = m.GetDriver().Iterations;
        loglike = -m.GetDriver().fnew;
        benchmark::DoNotOptimize(m.GetParms());
    }
    state.counters["newton_iterations"] = iterations;
    state.counters["loglike"] = loglike;
}
BENCHMARK(BM_MultinomialFit)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the data set ------------------------------------------------------------

struct DataSetFiles {
    std::filesystem::path folder;
    std::string cases, alternatives;
    // Writes the two input tables of the join: 10,000 cases and 200 alternatives.
    DataSetFiles()
    {
        folder = std::filesystem::temp_directory_path() / "zentrafel_bench_choice";
        std::filesystem::create_directories(folder);
        cases = (folder / "cases.dbf").string();
        alternatives = (folder / "alternatives.dbf").string();
        CDbfFile c;
        c.Create(cases);
        c.AddField("ID", CDbfFile::FIELD_INTEGER, 8, 0);
        c.AddField("MODE", CDbfFile::FIELD_TEXT, 12, 0);
        c.AddField("INCOME", CDbfFile::FIELD_DECIMAL, 10, 2);
        for (int i = 0; i < 10000; ++i) {
            c.WriteInt(i, 0, i + 1);
            // As 37 and 200 have no common factor, the choices spread evenly, 50 cases to an
            // alternative: case 2 (i = 1) chooses alt37. The names are lower case here and upper
            // case in the alternatives table, so a match has to ignore case.
            c.WriteText(i, 1, "alt" + std::to_string((i * 37) % 200));
            c.WriteDouble(i, 2, 20.0 + (i % 97) * 0.5);
        }
        c.Close();
        CDbfFile a;
        a.Create(alternatives);
        a.AddField("KEY", CDbfFile::FIELD_TEXT, 12, 0);
        a.AddField("COST", CDbfFile::FIELD_DECIMAL, 10, 2);
        for (int j = 0; j < 200; ++j) {
            a.WriteText(j, 0, "ALT" + std::to_string(j));
            a.WriteDouble(j, 1, 1.0 + j * 0.05);
        }
        a.Close();
    }
};

const DataSetFiles& Files()
{
    static const DataSetFiles f;
    return f;
}

void BM_DataSetRoutine(benchmark::State& state)
{
    const DataSetFiles& f = Files();
    CDiscreteChoice1Settings s;
    s.createDataset = true;
    s.caseFileName = f.cases;
    s.choiceFileName = f.alternatives;
    s.caseIdVariable = "ID";
    s.caseChoiceVariable = "MODE";
    s.alternativeIdVariable = "KEY";
    s.datasetOutput = COutputSelection(OUTPUT_DBF, (f.folder / "joined.dbf").string());
    // The routine reads its own tables: the run's data set has no points.
    static const std::unique_ptr<CPointSet> none = bench::Clustered(0);
    for (auto _ : state) {
        CCalcDiscreteChoice routine(s);
        routine.Init(none.get(), nullptr, nullptr);
        routine.Calculate();
        // Success is read from the last output line, so a change to that text in the routine must
        // be made here too.
        if (routine.GetOutputLines().back() != "File saved!")
            state.SkipWithError("the data set was not written");
    }
    // A fixed figure, 10,000 cases x 200 alternatives, not a count of the rows written.
    state.counters["rows"] = 2e6;
}
BENCHMARK(BM_DataSetRoutine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same 2,000,000 rows of 6 cells written straight through the writer.
void BM_DataSetWriterOnly(benchmark::State& state)
{
    const DataSetFiles& f = Files();
    const std::string path = (f.folder / "direct.dbf").string();
    for (auto _ : state) {
        CDbfFile t;
        t.Create(path);
        t.AddField("ID", CDbfFile::FIELD_INTEGER, 12, 0);
        t.AddField("MODE", CDbfFile::FIELD_TEXT, 32, 0);
        t.AddField("INCOME", CDbfFile::FIELD_DECIMAL, 15, 6);
        t.AddField("KEY", CDbfFile::FIELD_TEXT, 32, 0);
        t.AddField("COST", CDbfFile::FIELD_DECIMAL, 15, 6);
        t.AddField("CHOSEN", CDbfFile::FIELD_INTEGER, 12, 0);
        const std::string mode = "alt5", key = "ALT5";
        // Row r belongs to case r / 200 + 1 and alternative r % 200. Row 205 is case 2,
        // alternative 5, and so has CHOSEN 1, as one row in each 200 does.
        for (int r = 0; r < 2000000; ++r) {
            t.WriteInt(r, 0, r / 200 + 1);
            t.WriteText(r, 1, mode);
            t.WriteDouble(r, 2, 20.5);
            t.WriteText(r, 3, key);
            t.WriteDouble(r, 4, 1.25);
            t.WriteInt(r, 5, r % 200 == 5);
        }
        t.Close();
    }
}
BENCHMARK(BM_DataSetWriterOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference list of the Discrete Choice pages on a 1,000,000-record
// table: 2,000 distinct values (written in three cases, some padded) in a
// text column among others. Peer: tools/bench/choice_pages_reference.R on
// the same file ($TMPDIR/zentrafel_bench_choice_ref.dbf).
const std::string& ReferenceTable()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/zentrafel_bench_choice_ref.dbf";
        CDbfFile t;
        t.Create(file);
        t.AddField("ID", CDbfFile::FIELD_INTEGER, 10, 0);
        t.AddField("MODE", CDbfFile::FIELD_TEXT, 16, 0);
        t.AddField("COST", CDbfFile::FIELD_DECIMAL, 12, 4);
        std::mt19937_64 rng(20261215);
        std::uniform_int_distribution<int> value(0, 1999), form(0, 5);
        for (int r = 0; r < 1000000; ++r) {
            const int v = value(rng);
            std::string text = "Mode" + std::to_string(v);
            // Forms 0, 4 and 5 leave the text alone, so about half the rows keep the plain
            // spelling. Value 17 can appear as Mode17, MODE17, mode17 or Mode17 after two blanks.
            switch (form(rng)) {
            case 1: for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); break;
            case 2: for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c))); break;
            case 3: text = "  " + text; break;
            default: break;
            }
            t.WriteInt(r, 0, r + 1);
            t.WriteText(r, 1, text);
            t.WriteDouble(r, 2, 0.25 * v);
        }
        t.Close();
        return file;
    }();
    return path;
}

void BM_ReferenceList(benchmark::State& state)
{
    const std::string& path = ReferenceTable();
    size_t entries = 0;
    for (auto _ : state) {
        const std::vector<std::string> list = ReferenceAlternativeList(path, "MODE");
        entries = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    // 2,000 entries mean that the spellings of a value were folded into one; counted apart they
    // would come to about 8,000.
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ReferenceList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
