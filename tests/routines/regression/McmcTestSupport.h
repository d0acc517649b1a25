#pragma once
// What the tests of the Markov chain Monte Carlo regressions share: dBase
// tables written from columns of text, the CSV fixtures of the reference
// scripts, the statistic alone or a routine run on the test's thread, report lines looked up or
// compared with a golden file, and the fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/McmcSampler.h"
#include "tests/routines/regression/RoutineSupport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"

namespace mcmctest {

// n records of an intercept and two covariates x1(i), x2(i), the dependent
// y(i, x1, x2).
template <class X1, class X2, class Y> CMcmcBlock ThreeColumnBlock(int n, const X1& x1Of, const X2& x2Of, const Y& yOf)
{
    CMcmcBlock block;
    block.n = n;
    block.columns.assign(3, std::vector<double>(static_cast<size_t>(n), 1.0));
    block.y.resize(static_cast<size_t>(n));
    block.exposure.assign(static_cast<size_t>(n), 1.0);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        block.columns[1][s] = x1Of(i);
        block.columns[2][s] = x2Of(i);
        block.y[s] = yOf(i, block.columns[1][s], block.columns[2][s]);
    }
    return block;
}

// Counts with a covariate over [0, 2] and one over [-30, 50].
inline CMcmcBlock CountBlock(int n)
{
    return ThreeColumnBlock(
        n, [](int i) { return 1.0 + std::sin(0.37 * i); }, [](int i) { return 10.0 + 40.0 * std::cos(0.11 * i); },
        [](int i, double x1, double x2) {
            return std::floor(std::exp(0.3 + 0.2 * x1 + 0.01 * x2) * (1.0 + 0.6 * std::sin(12.9898 * i)));
        });
}

struct Column {
    std::string name;
    int kind; // CDbfFile field kind
    std::vector<std::string> values;
};

// Text fields 60 characters wide, numbers 15 (decimals with 4 places).
inline void WriteTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const Column& c : columns)
        ASSERT_TRUE(table.AddField(c.name, c.kind, c.kind == CDbfFile::FIELD_TEXT ? 60 : 15,
                                   c.kind == CDbfFile::FIELD_DECIMAL ? 4 : 0));
    for (size_t r = 0; r < columns[0].values.size(); ++r)
        for (size_t f = 0; f < columns.size(); ++f)
            ASSERT_TRUE(table.WriteText(static_cast<int>(r), static_cast<int>(f), columns[f].values[r]));
    table.Close();
}

// A CSV fixture of a reference script (fixtures/<file>): the first column
// the dependent (integer), the others decimal, each named after its header
// in upper case ("y,x1,x2" gives Y, X1, X2); at most `limit` records.
inline std::vector<Column> FixtureColumns(const std::string& file, size_t limit = 100000)
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/" + file);
    std::string line;
    std::getline(in, line);
    std::vector<Column> columns;
    std::istringstream header(line);
    std::string name;
    while (std::getline(header, name, ',')) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        columns.push_back({name, columns.empty() ? CDbfFile::FIELD_INTEGER : CDbfFile::FIELD_DECIMAL, {}});
    }
    while (std::getline(in, line) && columns[0].values.size() < limit) {
        size_t start = 0;
        for (Column& c : columns) {
            const size_t comma = line.find(',', start);
            c.values.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            start = comma + 1;
        }
    }
    return columns;
}

// The statistic of the variant on the settings alone, its density sums on
// `workers` workers (the run's stream: the test thread's), keeping the last
// block's draws when asked.
template <class Variant = CMcmcVariant>
CMcmcRegressionResult Statistic(const CRegressionSettings& s, int workers = 1, bool keepDraws = false)
{
    const Variant variant;
    const CRunContext context;
    CExecutor executor(workers);
    CProgress progress;
    return RunMcmcRegression(CMcmcRun {variant, std::string(), false, false, keepDraws},
        RoutineInputsOf(NoPoints(), {.context = &context}), s, executor, progress);
}

// The report the variant's routine writes of a result (no start time).
template <class Variant = CMcmcVariant>
std::vector<std::string> ReportOf(const CRegressionSettings& s, const CMcmcRegressionResult& result)
{
    const auto routine = MakeRoutine(kMcmcRegressionRoutine, s);
    CReportWriter report(*routine);
    ReportMcmcRegression(report, Variant(), s, result, 0);
    return routine->GetOutputLines();
}

// A routine's whole run through the adapter on the test's thread: its report
// lines, its result (none when it was stopped) and whether it failed.
struct RoutineRun {
    std::vector<std::string> lines;
    CMcmcRegressionResult result;
    bool failed = false;
};

template <class Settings>
RoutineRun RunRoutine(const CRoutineDefinition<Settings, CMcmcRegressionResult>& definition, const Settings& s,
    CRunOwner* owner = nullptr)
{
    const auto routine = MakeRoutine(definition, s);
    InitOnNoPoints(*routine, owner);
    routine->Calculate();
    RoutineRun run;
    run.lines = routine->GetOutputLines();
    if (routine->GetResult())
        run.result = *routine->GetResult();
    run.failed = routine->HasFailed();
    return run;
}

inline std::vector<std::string>::const_iterator FindStart(const std::vector<std::string>& lines, const std::string& start)
{
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

inline bool HasStart(const std::vector<std::string>& lines, const std::string& start)
{
    return FindStart(lines, start) != lines.end();
}

// Report lines looked up and compared as every routine test does.
using ::ExpectGolden;
using ::Has;
using ::WithoutTimes;

// The documented fixed seed of the chains (for SeedScope).
inline constexpr const char* kChainSeed = "12345";

} // namespace mcmctest
