// The spatial normal and Poisson-lognormal regressions: their full
// conditionals at fixed states against tools/verify/spatial_variants_reference.py
// (numpy), runs of the routines as the run controller runs them on the 100
// records of fixtures/spatial_variants_100.csv against JAGS
// (tools/verify/spatial_variants_reference.R), reproducible chains under
// ZENTRAFEL_SEED, the report lines that differ from the Poisson-Gamma
// engine's (golden texts), and the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/statistics/Distributions.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/CalcRegressionMakePrediction.h"
#include "routines/regression/ComPoissonModel.h"
#include "routines/regression/LogitModel.h"
#include "routines/regression/McmcSummary.h"
#include "routines/regression/RecordEffectModel.h"
#include "routines/spatialregression/CalcSpatialRegressionCOMPoisson.h"
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"
#include "routines/spatialregression/SpatialModelChain.h"
#include "routines/spatialregression/SpatialWeights.h"
#include "tests/support/DbfTables.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/SpatialRegressionRun.h"
#include "tests/support/TestFolder.h"

namespace {

// --- the fixed states of the reference script ---------------------------------

const double kPoints[7][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 1}, {10, 10}, {2.5, 0.5}};
const std::vector<double> kPhi = {0.3, -0.2, 0.1, 0.4, -0.5, 0.25, -0.1};
const std::vector<double> kX1 = {0.5, -1.0, 0.2, 1.5, 0.3, -0.7, 2.0};
const std::vector<double> kBeta = {0.4, 0.8};

std::vector<double> Weights()
{
    std::vector<double> w(49);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            w[i * 7 + j] = std::hypot(kPoints[i][0] - kPoints[j][0], kPoints[i][1] - kPoints[j][1]);
    CWeightDecay decay;
    decay.alpha = -1.0;
    decay.zeroDistance = 0.005;
    DistancesToWeights(w, 7, decay, Cores());
    return w;
}

template <class Chain> struct FixedState {
    CRandomGenerator gamma;
    CSliceUniformStream uniform;
    Chain chain {gamma, uniform};
    std::vector<double> w = Weights();
    CSpatialBlock block;

    FixedState(int form, const std::vector<double>& y, const std::vector<double>& exposure, double dispersion)
    {
        block.n = 7;
        block.columns = {std::vector<double>(7, 1.0), kX1};
        block.y = y;
        block.exposure = exposure;
        block.w = w.data();
        block.s = RowSums(w, 7, Cores());
        block.mu = WeightSpectrum(w, block.s, 7).mu;
        CSpatialChainSettings settings;
        settings.form = form;
        settings.precisionForm = true;
        chain.Prepare(block, settings, kBeta);
        chain.SetState(kPhi, {}, dispersion, 2.0, 0.6);
    }
};

const std::vector<double> kNormalY = {2.1, -0.5, 1.3, 0.0, 3.2, 1.1, -1.4};
const std::vector<double> kCounts = {1, 0, 2, 3, 1, 0, 40};
const std::vector<double> kExposure = {1, 1, 2, 0.5, 1, 1, 1};
const std::vector<double> kTheta = {0.1, -0.5, 0.8, 1.2, 0.0, -1.0, 3.5};

// --- the routine on the fixture ---------------------------------------------------

struct Fixture {
    std::vector<TestRecord> points;
};

// Writes the 100 records of the fixture as a dBase table (ID, X, Y, VALUE,
// COUNT, X1, X2, HH: an exposure of 1 but for record 3, whose 0 the normal
// model must not refuse, HIT).
Fixture WriteFixture(const std::string& path)
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/spatial_variants_100.csv");
    EXPECT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    CDbfFile table;
    EXPECT_TRUE(CreateTable(table, path,
                            {{"ID", CDbfFile::FIELD_INTEGER, 8, 0},
                             {"X", CDbfFile::FIELD_DECIMAL, 12, 4},
                             {"Y", CDbfFile::FIELD_DECIMAL, 12, 4},
                             {"VALUE", CDbfFile::FIELD_DECIMAL, 15, 6},
                             {"COUNT", CDbfFile::FIELD_INTEGER, 8, 0},
                             {"X1", CDbfFile::FIELD_DECIMAL, 15, 6},
                             {"X2", CDbfFile::FIELD_DECIMAL, 15, 6},
                             {"HH", CDbfFile::FIELD_INTEGER, 6, 0},
                             {"HIT", CDbfFile::FIELD_INTEGER, 2, 0}}));
    Fixture fixture;
    int r = 0;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string cell;
        std::vector<double> v;
        while (std::getline(fields, cell, ','))
            v.push_back(std::atof(cell.c_str()));
        table.WriteInt(r, 0, static_cast<int>(v[0]));
        table.WriteDouble(r, 1, v[1]);
        table.WriteDouble(r, 2, v[2]);
        table.WriteDouble(r, 3, v[3]);
        table.WriteInt(r, 4, static_cast<int>(v[4]));
        table.WriteDouble(r, 5, v[5]);
        table.WriteDouble(r, 6, v[6]);
        table.WriteInt(r, 7, r == 3 ? 0 : 1);
        table.WriteInt(r, 8, static_cast<int>(v[7]));
        fixture.points.push_back(TestRecord{v[1], v[2], 1, 1, 0});
        ++r;
    }
    table.Close();
    EXPECT_EQ(r, 100);
    return fixture;
}

CRegressionSettings Settings(const std::string& path, SpatialTerm form, const std::string& dependent)
{
    CRegressionSettings s;
    SetSpatialChain(s, path, form, dependent, 6000, 1000, 60);
    s.dataFileIndex = 0;
    s.otherIndex = 2;
    return s;
}

using RunOutcome = SpatialRunOutcome;

using CSpatialRoutine = CRoutineAdapter<CRegressionSettings, CSpatialRegressionResult>;

// The routine made from its class record, as the run controller makes it
// (the COM-Poisson model, which no row starts, from its definition).
std::unique_ptr<CSpatialRoutine> Make(const std::string& className, const CRegressionSettings& s)
{
    if (className == "CCalcSpatialRegressionCOMPoisson")
        return std::make_unique<CSpatialRoutine>(kSpatialRegressionComPoissonRoutine, s, CRunContext());
    for (const auto& [model, c] : SpatialRegressionClasses())
        if (c.name == className) {
            std::unique_ptr<CCalcThread> made = c.create(&s, CRunContext());
            auto* routine = dynamic_cast<CSpatialRoutine*>(made.get());
            if (routine) {
                made.release();
                return std::unique_ptr<CSpatialRoutine>(routine);
            }
        }
    ADD_FAILURE() << className;
    return nullptr;
}

RunOutcome RunClass(const std::string& className, const CRegressionSettings& s, const std::vector<TestRecord>& points)
{
    std::unique_ptr<CSpatialRoutine> routine = Make(className, s);
    return routine ? RunSpatialRoutine(*routine, points) : RunOutcome {};
}

const char* const kLinear = "CCalcSpatialRegressionLinear";
const char* const kLognormal = "CCalcSpatialRegressionLognormal";
const char* const kLogit = "CCalcSpatialRegressionLogit";
const char* const kComPoisson = "CCalcSpatialRegressionCOMPoisson";

// A routine run through the harness over the zones (in feet) until its
// report ends: the report's lines.
std::vector<std::string> RunOnZones(CSpatialRoutine& routine, const std::vector<TestRecord>& zones)
{
    std::vector<std::string> lines;
    TestSource feet(zones, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(feet);
    HeadlessRun run(3);
    WorkersEnd end {run};
    run.StartRows(routine, &set, nullptr);
    // The report is whole once the run has ended: its files are in place and
    // named after its end time.
    EXPECT_TRUE(WaitFor([&] { return routine.HasRunEnded() || routine.HasMessages(); }, 300000));
    EXPECT_TRUE(run.Close(routine, 120000));
    routine.Join();
    lines = routine.GetOutputLines();
    EXPECT_TRUE(HasPrefix(lines, " End time"));
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------
// Full conditionals at fixed states

TEST(SpatialNormalChain, ConditionalsMatchTheDenseFormulas)
{
    const double form[2] = {CSpatialChainSettings::CAR, CSpatialChainSettings::SAR};
    const std::vector<double> phi[2] = {
        {0.9686896414522224, -0.9567936651047688, 0.22204707797876466, -4.021600246350957, 2.995870374034279,
         1.5142787543199994, -5.488811513441153},
        {0.6598900284985305, -1.2584715533613071, -0.04263546359483428, -7.121585550048842, 3.264670461308487,
         1.5142846777993135, -5.519473503114284}};
    for (int f = 0; f < 2; ++f) {
        FixedState<CSpatialNormalChain> state(static_cast<int>(form[f]), kNormalY, std::vector<double>(7, 1.0), 0.7);
        CSpatialNormalChain& chain = state.chain;
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(chain.LogCondPhi(i, 0.7) - chain.LogCondPhi(i, -0.3), phi[f][static_cast<size_t>(i)], 1e-10)
                << f << " " << i;
        const double beta[2][2] = {{-4.7057592857142865, -2.61778285714286}, {6.654337857142858, -5.991828571428574}};
        for (int k = 0; k < 2; ++k) {
            const double base = chain.LogCondCoefficient(k, kBeta[static_cast<size_t>(k)]);
            EXPECT_NEAR(chain.LogCondCoefficient(k, -0.5) - base, beta[k][0], 1e-10) << k;
            EXPECT_NEAR(chain.LogCondCoefficient(k, 1.2) - base, beta[k][1], 1e-10) << k;
        }
        // The coefficients are left as they were.
        EXPECT_EQ(chain.Beta(), kBeta);
        EXPECT_NEAR(chain.LogCondDispersion(0.3) - chain.LogCondDispersion(1.5), -28.35269043983756, 1e-10);
        EXPECT_TRUE(std::isnan(chain.LogCondDispersion(0.0)));
        EXPECT_TRUE(std::isnan(chain.LogCondDispersion(-0.1)));
        // The block log-likelihood includes the spatial effects.
        EXPECT_NEAR(chain.LogLikelihoodAt(kBeta, 0.7, kPhi), -24.250850226086442, 1e-10);
    }
}

TEST(SpatialNormalChain, TheSpatialEffectsMoveInTheMainPhaseAndTheirKeptDrawsAreSummarised)
{
    FixedState<CSpatialNormalChain> state(CSpatialChainSettings::CAR, kNormalY, std::vector<double>(7, 1.0), 1.0);
    CSpatialChainSettings settings;
    settings.precisionForm = true;
    settings.iterations = 40;
    settings.burnIn = 10;
    settings.taupsi = 1.0;
    std::vector<double> beta = kBeta;
    CSpatialDraws draws;
    ASSERT_TRUE(state.chain.Run(state.block, settings, beta, draws, [](int) { return true; }));
    // 30 kept draws of the mean effect, each its own, and the per-record sums
    // over the same draws.
    const std::vector<double>& mean = draws.chains[SLOT_MEANPHI];
    ASSERT_EQ(mean.size(), 30u);
    int changes = 0;
    for (size_t k = 1; k < mean.size(); ++k)
        changes += mean[k] != mean[k - 1] ? 1 : 0;
    EXPECT_GE(changes, 25);
    double total = 0.0, sums = 0.0;
    for (double m : mean)
        total += m;
    for (double sum : draws.phiSums)
        sums += sum;
    EXPECT_NEAR(total, sums / 7.0, 1e-9);
    // The block log-likelihood of every kept draw (with its effects) for the DIC.
    EXPECT_NE(draws.logLikelihoodSum, 0.0);
}

TEST(SpatialLognormalChain, ConditionalsMatchTheDenseFormulas)
{
    const double form[2] = {CSpatialChainSettings::CAR, CSpatialChainSettings::SAR};
    const std::vector<double> phi[2] = {
        {-1.9527389299763342, -0.9782222365333411, -0.4893814934498124, -2.350171674922393, -1.635558197394289,
         -1.5600069599657047, 1.6040456294159924},
        {-2.2615385429300403, -1.2799001247898758, -0.7540640350234042, -5.450156978620285, -1.366758110120088,
         -1.5600010364863834, 1.5733836397428576}};
    const std::vector<double> theta = {0.1817181715409646,  -3.368281828459047, -1.1965636569180873,
                                       4.390859085770472,   -1.2582818284590473, -2.333281828459036,
                                       40.38171817154095};
    for (int f = 0; f < 2; ++f) {
        FixedState<CSpatialLognormalChain> state(static_cast<int>(form[f]), kCounts, kExposure, 1.5);
        CSpatialLognormalChain& chain = state.chain;
        CRecordEffectModel& effects = *chain.Effects();
        effects.SetEffects(kTheta);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(chain.LogCondPhi(i, 0.7) - chain.LogCondPhi(i, -0.3), phi[f][static_cast<size_t>(i)], 1e-10)
                << f << " " << i;
        // Records 1 and 5 have a count of 0.
        for (int i = 0; i < 7; ++i) {
            const double at1 = effects.LogCondDensityEffect(i, 1.0);
            const double at0 = effects.LogCondDensityEffect(i, 0.0);
            EXPECT_NEAR(at1 - at0, theta[static_cast<size_t>(i)], 1e-10) << i;
        }
        // An exponential that overflows lies outside every slice.
        EXPECT_EQ(effects.LogCondDensityEffect(0, 800.0), -HUGE_VAL);
        effects.SetEffects(kTheta);
        const double beta[2][2] = {{-2.646000000000001, -4.788000000000011}, {-14.482650000000007, 0.3149999999999977}};
        for (int k = 0; k < 2; ++k) {
            const double base = chain.LogCondCoefficient(k, kBeta[static_cast<size_t>(k)]);
            EXPECT_NEAR(chain.LogCondCoefficient(k, -0.5) - base, beta[k][0], 1e-10) << k;
            EXPECT_NEAR(chain.LogCondCoefficient(k, 1.2) - base, beta[k][1], 1e-10) << k;
        }
        EXPECT_NEAR(effects.EffectSquares() / 2.0 + 0.01, 2.7286500000000005, 1e-12);
        // The negative binomial log-likelihood with tau as its shape.
        EXPECT_NEAR(chain.LogLikelihoodAt(kBeta, 1.5, kPhi), -16.930873337469478, 1e-10);
    }
}

TEST(SpatialLognormalChain, TauIsOneGammaDrawOfTheRoutineStreamAlsoWhenEveryEffectSitsOnItsMean)
{
    const struct {
        bool onMean;
        double rate;
    } cases[] = {{false, 2.7286500000000005}, {true, 0.01}};
    for (const auto& c : cases) {
        FixedState<CSpatialLognormalChain> state(CSpatialChainSettings::CAR, kCounts, kExposure, 1.5);
        CRecordEffectModel& effects = *state.chain.Effects();
        std::vector<double> theta = kTheta;
        if (c.onMean)
            for (size_t i = 0; i < 7; ++i)
                theta[i] = kBeta[0] + kBeta[1] * kX1[i] + kPhi[i];
        effects.SetEffects(theta);
        state.gamma.Seed(99);
        effects.DrawPrecision();
        CRandomGenerator same;
        same.Seed(99);
        EXPECT_DOUBLE_EQ(effects.GetDispersion(), same.Gamma(3.51, c.rate)) << c.onMean;
    }
}

// ---------------------------------------------------------------------------
// The routines on the 100 records

// The Poisson-lognormal model against JAGS (spatial_variants_reference.R,
// 30,000 kept draws after 5,000): posterior means, standard deviations and
// Monte Carlo errors of b[1..3] and rho, compared within 3 combined Monte
// Carlo errors plus a quarter of JAGS's posterior standard deviation. JAGS
// mixes tau and tauphi too slowly for a comparison (effective sizes 11 to
// 362 of 30,000).
//
// The normal model's coefficients against the maximum-likelihood fit of
// spatialreg::spautolm (CAR and SAR families, the same weights), within two
// posterior standard deviations: JAGS's long chains of the normal model
// drift into the region where s2 is near 0 and the spatial effects take up
// the errors (its Gamma(0.01, 0.01) prior on s2 itself has a density that
// grows without bound at 0; effective size 13 of 30,000), which a
// comparison of means cannot use.
struct Reference {
    const char* dependent;
    SpatialTerm form;
    double mean[4];
    double sd[4];
    double mcError[4];
};

TEST(SpatialVariants, NormalAndLognormalAgreeWithTheirReferencesAndRepeatUnderTheSeed)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "variants.dbf";
    const Fixture fixture = WriteFixture(path);
    const Reference references[] = {
        // spautolm: coefficients only.
        {"VALUE", SpatialTerm::Car, {2.070126, 1.434286, -0.977580, 0.0}, {}, {}},
        {"VALUE", SpatialTerm::Sar, {2.064700, 1.435052, -0.972239, 0.0}, {}, {}},
        // JAGS.
        {"COUNT", SpatialTerm::Car, {0.468298, 0.595822, -0.249821, 0.482583}, {0.225000, 0.118161, 0.190710, 0.282656},
         {0.008496, 0.002713, 0.006452, 0.003995}},
        {"COUNT", SpatialTerm::Sar, {0.464222, 0.597775, -0.267136, 0.480985}, {0.287865, 0.119675, 0.189864, 0.286151},
         {0.016336, 0.002171, 0.005470, 0.005834}},
    };
    for (const Reference& ref : references) {
        const bool normal = std::string(ref.dependent) == "VALUE";
        CRegressionSettings s = Settings(path, ref.form, ref.dependent);
        const RunOutcome a = RunClass(normal ? kLinear : kLognormal, s, fixture.points);
        ASSERT_TRUE(a.computed) << ref.dependent;
        const std::string form = ref.form == SpatialTerm::Car ? "CAR" : "SAR";
        const std::string name = std::string(ref.dependent) + " " + form;
        EXPECT_TRUE(Has(a.lines, " Type of regression model:          " +
                                     std::string(normal ? "OLS - normal dispersion-" : "Poisson-Lognormal-") + form))
            << name;
        const int slots[4] = {SLOT_BETA, SLOT_BETA + 1, SLOT_BETA + 2, SLOT_RHO};
        for (int p = 0; p < (normal ? 3 : 4); ++p) {
            const double tolerance = normal ? 2.0 * a.result.slots[static_cast<size_t>(slots[p])][SUM_SD]
                                            : 3.0 * std::hypot(McError(a, slots[p]), ref.mcError[p]) + 0.25 * ref.sd[p];
            EXPECT_NEAR(Mean(a, slots[p]), ref.mean[p], tolerance) << name << " parameter " << p;
        }
        if (normal) {
            // The simulation's error variance is 0.25.
            EXPECT_GT(Mean(a, SLOT_TAUPSI), 0.1) << name;
            EXPECT_LT(Mean(a, SLOT_TAUPSI), 0.4) << name;
        }
        // The same run again: the same chains and report.
        const RunOutcome b = RunClass(normal ? kLinear : kLognormal, s, fixture.points);
        EXPECT_EQ(WithoutTimes(a.lines), WithoutTimes(b.lines)) << name;
    }
}

TEST(SpatialVariants, ReportsDifferFromTheEnginesWhereTheModelsDo)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "variants.dbf";
    const Fixture fixture = WriteFixture(path);
    const struct {
        const char* className;
        const char* dependent;
        SpatialTerm form;
        bool exposure;
        const char* golden; // CAR: the whole report
        const char* model;
    } cases[] = {
        {kLinear, "VALUE", SpatialTerm::Car, true, "spatial_normal_car_report.txt", "OLS - normal dispersion-CAR"},
        {kLinear, "VALUE", SpatialTerm::Sar, false, nullptr, "OLS - normal dispersion-SAR"},
        {kLognormal, "COUNT", SpatialTerm::Car, false, "spatial_lognormal_car_report.txt", "Poisson-Lognormal-CAR"},
        {kLognormal, "COUNT", SpatialTerm::Sar, false, nullptr, "Poisson-Lognormal-SAR"},
    };
    for (const auto& c : cases) {
        CRegressionSettings s = Settings(path, c.form, c.dependent);
        s.iterations = 1500;
        s.burnIn = 500;
        s.expandedOutput = true;
        s.exposure = c.exposure;
        s.exposureVariable = "HH";
        const RunOutcome o = RunClass(c.className, s, fixture.points);
        ASSERT_TRUE(o.computed) << c.model;
        const std::vector<std::string> lines = WithoutTimes(o.lines);
        EXPECT_TRUE(Has(lines, std::string(" Type of regression model:          ") + c.model)) << c.model;
        const bool normal = std::string(c.className) == kLinear;
        const auto average = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind(" Average block sample size:", 0) == 0;
        });
        ASSERT_NE(average, lines.end());
        EXPECT_EQ((average + 1)->rfind(" R square:                          ", 0) == 0, normal) << c.model;
        for (const char* prefix : {" Deviance:", " Pearson Chi-Square:", "      Dispersion tests", " Adjusted deviance:",
                                   " Dispersion multiplier:", " Inverse dispersion multiplier:",
                                   " Condition number of distance matrix:", " Condition number of matrix CD-1:"})
            EXPECT_EQ(HasPrefix(lines, prefix), !normal) << c.model << prefix;
        if (normal) {
            // After the squared errors' quartiles: one empty line, then the table's header.
            const auto mspe = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.rfind(" Mean squared predicted error:", 0) == 0;
            });
            ASSERT_NE(mspe, lines.end());
            EXPECT_EQ(*(mspe + 5), "");
            EXPECT_EQ((mspe + 6)->rfind("                                                 ", 0), 0u);
            EXPECT_GT(o.result.rSquare, 0.5);
            EXPECT_LT(o.result.rSquare, 1.0);
        } else {
            EXPECT_TRUE(Has(lines, Format(" Inverse dispersion multiplier:     %.6f", Mean(o, SLOT_TAUPSI))));
        }
        if (c.golden)
            ExpectGolden(lines, c.golden);
    }
}

TEST(SpatialVariants, TheNormalModelTakesTheDependentAsReadAndNoPartOfTheExposure)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "variants.dbf";
    const Fixture fixture = WriteFixture(path);
    CRegressionSettings s = Settings(path, SpatialTerm::Sar, "VALUE");
    s.iterations = 400;
    s.burnIn = 100;
    s.exposureVariable = "HH";
    const RunOutcome off = RunClass(kLinear, s, fixture.points);
    s.exposure = true; // HH holds a 0: no refusal, no part in the model
    const RunOutcome on = RunClass(kLinear, s, fixture.points);
    ASSERT_TRUE(off.computed);
    ASSERT_TRUE(on.computed);
    for (size_t slot = 0; slot < off.result.slots.size(); ++slot)
        EXPECT_EQ(off.result.slots[slot], on.result.slots[slot]) << slot;
    EXPECT_TRUE(Has(on.lines, "  Exposure/offset variable:"));
    // The first record's VALUE, 0.432106, is not cut to a whole number;
    // PREDICTED is x . b-bar alone.
    EXPECT_NEAR(off.result.predicted[0] + off.result.residuals[0], 0.432106, 1e-12);
    const double b0 = Mean(off, SLOT_BETA), b1 = Mean(off, SLOT_BETA + 1), b2 = Mean(off, SLOT_BETA + 2);
    EXPECT_NEAR(off.result.predicted[0], b0 + b1 * -0.377067 + b2 * 1.377317, 1e-12);
    // The lognormal model checks its exposure as the engine does.
    CRegressionSettings counts = Settings(path, SpatialTerm::Car, "COUNT");
    counts.exposure = true;
    counts.exposureVariable = "HH";
    const RunOutcome refused = RunClass(kLognormal, counts, fixture.points);
    EXPECT_FALSE(refused.computed);
    EXPECT_TRUE(Has(refused.lines, "    Error! The offset/exposure variable has a 0 for one or more records. The "
                                   "offset/exposure variable cannot have the value 0."));
}

TEST(SpatialVariants, TablesCarryTheFlagAndTheLognormalPhiTableReproducesThePredictions)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "variants.dbf";
    const Fixture fixture = WriteFixture(path);
    for (const char* className : {kLinear, kLognormal})
        for (bool phi : {false, true}) {
            const bool normal = std::string(className) == kLinear;
            CRegressionSettings s = Settings(path, SpatialTerm::Car, normal ? "VALUE" : "COUNT");
            s.iterations = 400;
            s.burnIn = 100;
            s.outputPhi = phi;
            s.idVariable = "ID";
            const std::string out = folder / (std::string(normal ? "n" : "l") + (phi ? "1" : "0") + ".dbf");
            s.resultOutput = COutputSelection(OUTPUT_DBF, out);
            s.coefficientOutput = COutputSelection(OUTPUT_DBF, out);
            s.phiOutput = COutputSelection(OUTPUT_DBF, out);
            const RunOutcome o = RunClass(className, s, fixture.points);
            ASSERT_TRUE(o.computed) << className;
            const std::string name = std::filesystem::path(out).filename().string();
            CDbfFile coeff;
            ASSERT_TRUE(coeff.Open(folder / ("RegCoeff" + name), true));
            EXPECT_EQ(coeff.ReadValue(0, coeff.FindField("Flag")), phi ? 2 : 1) << className;
            EXPECT_EQ(coeff.FindField("Phi") >= 0, !phi) << className;
            double b[3];
            const char* fields[3] = {"Intercept", "X1", "X2"};
            for (int j = 0; j < 3; ++j)
                b[j] = coeff.ReadDouble(0, coeff.FindField(fields[j]));
            CDbfFile regOut;
            ASSERT_TRUE(regOut.Open(folder / ("RegOut" + name), true));
            ASSERT_EQ(regOut.GetRecordCount(), 100);
            CDbfFile phiTable;
            if (phi) {
                ASSERT_TRUE(phiTable.Open(folder / ("Phi" + name), true));
                ASSERT_EQ(phiTable.GetRecordCount(), 100);
            }
            for (int r : {0, 37, 99}) {
                const double x1 = regOut.ReadDouble(r, regOut.FindField("X1"));
                const double x2 = regOut.ReadDouble(r, regOut.FindField("X2"));
                const double predicted = regOut.ReadDouble(r, regOut.FindField("PREDICTED"));
                double expected = b[0] + b[1] * x1 + b[2] * x2;
                if (!normal) {
                    const double effect = phi ? phiTable.ReadDouble(r, 1) : coeff.ReadDouble(0, coeff.FindField("Phi"));
                    expected = std::exp(expected + effect);
                }
                EXPECT_NEAR(predicted, expected, 2e-6 * std::max(1.0, std::fabs(expected))) << className << " " << r;
                if (phi) {
                    EXPECT_EQ(phiTable.ReadValue(r, 0), r + 1);
                }
            }
            if (normal || !phi)
                continue;
            // The Regression II prediction applies the Flag 2 RegCoeff with
            // its Phi table as "Poisson" and gives the routine's own predictions.
            CRegression2Settings apply;
            apply.makePrediction = true;
            apply.dataFileName = path;
            apply.independentVariables = {"X1", "X2"};
            apply.parameters = {"X1", "X2"};
            apply.paramFileName = folder / ("RegCoeff" + name);
            apply.modelType = PredictionLink::Poisson;
            apply.usePhi = true;
            apply.phiFile = folder / ("Phi" + name);
            TestSource noRecords(std::vector<TestRecord> {});
            const CPointSet none(noRecords);
            const CRegressionPredictionRun prediction
                = CallStatistic(RegressionMakePrediction, none, apply, {.workers = 1});
            ASSERT_EQ(prediction.refusal, "");
            const std::vector<double>& p = prediction.records.predicted;
            ASSERT_EQ(p.size(), 100u);
            for (int r = 0; r < 100; ++r) {
                const double expected = regOut.ReadDouble(r, regOut.FindField("PREDICTED"));
                EXPECT_NEAR(p[static_cast<std::size_t>(r)], expected, 2e-5 * std::max(1.0, std::fabs(expected))) << r;
            }
        }
}

// The example zones of examples/regression_spatial_variants.script and
// examples/regression_spatial_logit.script (one block): the reports that the
// sessions' check (tools/verify/spatial_variants_session_check.py) compares
// with the saved ones.
TEST(SpatialVariants, TheExampleZonesGiveTheGoldenReports)
{
    const std::string examples = std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/";
    const struct {
        const char* className;
        const char* table;
        const char* dependent;
        std::vector<std::string> independents;
        SpatialTerm form;
        const char* golden;
    } cases[] = {
        {kLinear, "counts.dbf", "INCOME", {"POPDEN", "VACANT"}, SpatialTerm::Car, "spatial_example_normal_car.txt"},
        {kLinear, "counts.dbf", "INCOME", {"POPDEN", "VACANT"}, SpatialTerm::Sar, "spatial_example_normal_sar.txt"},
        {kLognormal, "counts.dbf", "CRIMES", {"POPDEN", "INCOME", "VACANT"}, SpatialTerm::Car,
         "spatial_example_lognormal_car.txt"},
        {kLognormal, "counts.dbf", "CRIMES", {"POPDEN", "INCOME", "VACANT"}, SpatialTerm::Sar,
         "spatial_example_lognormal_sar.txt"},
        {kLogit, "binary.dbf", "HIT", {"POPDEN", "INCOME", "VACANT"}, SpatialTerm::Car, "spatial_example_logit_car.txt"},
        {kLogit, "binary.dbf", "HIT", {"POPDEN", "INCOME", "VACANT"}, SpatialTerm::Sar, "spatial_example_logit_sar.txt"},
    };
    TestFolder folder;
    for (const auto& c : cases) {
        const std::string path = examples + c.table;
        std::vector<TestRecord> zones;
        {
            CDbfFile table;
            ASSERT_TRUE(table.Open(path, true));
            for (int r = 0; r < table.GetRecordCount(); ++r)
                zones.push_back(TestRecord{table.ReadDouble(r, table.FindField("X")),
                                           table.ReadDouble(r, table.FindField("Y")), 1, 1, 0});
        }
        ASSERT_EQ(zones.size(), 400u);
        CRegressionSettings s = Settings(path, c.form, c.dependent);
        s.independentVariables = c.independents;
        s.iterations = 3000;
        s.burnIn = 1000;
        s.blockSize = 200;
        s.expandedOutput = true;
        // The CAR runs output each zone's Phi.
        s.outputPhi = c.form == SpatialTerm::Car;
        s.idVariable = "ID";
        s.phiOutput = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
        std::unique_ptr<CSpatialRoutine> routine = Make(c.className, s);
        ASSERT_TRUE(routine);
        std::vector<std::string> lines = RunOnZones(*routine, zones);
        ASSERT_TRUE(routine->GetResult() && routine->GetResult()->computed) << c.golden;
        lines = WithFolderNamed(WithoutTimes(lines), folder.Path());
        while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
            lines.pop_back();
        ExpectGolden(lines, c.golden);
    }
}

// The example zones through the Poisson-Gamma model (CAR, one block, the
// effects output; SAR, two blocks drawn under the seed) and the
// Conway-Maxwell Poisson model: the reports that the engine gives.
TEST(SpatialVariants, TheGammaAndComPoissonExamplesGiveTheGoldenReports)
{
    SeedScope seed;
    const std::string path = std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/counts.dbf";
    const struct {
        const char* className;
        SpatialTerm form;
        int blockThreshold;
        const char* golden;
    } cases[] = {
        {"CCalcSpatialRegression", SpatialTerm::Car, 6000, "spatial_example_gamma_car.txt"},
        {"CCalcSpatialRegression", SpatialTerm::Sar, 300, "spatial_example_gamma_sar_blocks.txt"},
        {kComPoisson, SpatialTerm::Car, 6000, "spatial_example_compoisson_car.txt"},
    };
    TestFolder folder;
    std::vector<TestRecord> zones;
    {
        CDbfFile table;
        ASSERT_TRUE(table.Open(path, true));
        for (int r = 0; r < table.GetRecordCount(); ++r)
            zones.push_back(TestRecord {
                table.ReadDouble(r, table.FindField("X")), table.ReadDouble(r, table.FindField("Y")), 1, 1, 0});
    }
    for (const auto& c : cases) {
        CRegressionSettings s = Settings(path, c.form, "CRIMES");
        s.independentVariables = {"POPDEN", "INCOME", "VACANT"};
        s.iterations = 1500;
        s.burnIn = 500;
        s.blockSize = 150;
        s.blockThreshold = c.blockThreshold;
        s.expandedOutput = true;
        s.dependentType = DependentType::Poisson;
        s.dispersion = std::string(c.className) == kComPoisson ? Dispersion::Last : Dispersion::Gamma;
        s.outputPhi = c.form == SpatialTerm::Car;
        s.idVariable = "ID";
        s.phiOutput = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
        s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "zones.dbf");
        auto routine = Make(c.className, s);
        ASSERT_TRUE(routine);
        std::vector<std::string> lines = RunOnZones(*routine, zones);
        ASSERT_TRUE(routine->GetResult() && routine->GetResult()->computed) << c.golden;
        ExpectGolden(WithFolderNamed(WithoutTimes(lines), folder.Path()), c.golden);
    }
}

// ---------------------------------------------------------------------------
// The spatial binomial logit and Conway-Maxwell Poisson regressions

namespace {

const std::vector<double> kOutcomes = {1, 0, 2, 1, 0, 1, 0};
const std::vector<double> kEpsilon = {0.2, -0.4, 0.1, 0.0, 0.5, -0.3, 0.6};
const std::vector<double> kComCounts = {1, 0, 2, 3, 1, 0, 6};

} // namespace

TEST(SpatialLogitChain, ConditionalsMatchTheDenseFormulasAtAnyLinearPredictor)
{
    const double form[2] = {CSpatialChainSettings::CAR, CSpatialChainSettings::SAR};
    const std::vector<double> phi[2] = {
        {-0.3673389104771534, -0.8852835714914828, 0.7514209295740137, -1.3047086856873555, -1.1640883225965366,
         0.5633367482223539, -1.28662816485671},
        {-0.676138523430847, -1.1869614597480176, 0.486738388000413, -4.40469398938524, -0.8952882353223321,
         0.5633426717016654, -1.317290154529843}};
    // y = 1, 0, 2, 1, 0, 1, 0.
    const std::vector<double> epsilon = {-0.5781841980643243, -1.2255273019140667, 0.4925666055829456,
                                         -0.6716593405307698, -1.4018994401768037, -0.3906827691484551,
                                         -1.664176017935005};
    for (int f = 0; f < 2; ++f) {
        FixedState<CSpatialLogitChain> state(static_cast<int>(form[f]), kOutcomes, std::vector<double>(7, 1.0), 1.5);
        CSpatialLogitChain& chain = state.chain;
        CRecordEffectModel& effects = *chain.Effects();
        effects.SetEffects(kEpsilon);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(chain.LogCondPhi(i, 0.7) - chain.LogCondPhi(i, -0.3), phi[f][static_cast<size_t>(i)], 1e-10)
                << f << " " << i;
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(effects.LogCondDensityEffect(i, 1.0) - effects.LogCondDensityEffect(i, 0.0),
                        epsilon[static_cast<size_t>(i)], 1e-10)
                << i;
        effects.SetEffects(kEpsilon);
        const double beta[2][2] = {{-0.84474637174538, -0.08240916279255384}, {0.960438311543041, -0.7091947110750629}};
        for (int k = 0; k < 2; ++k) {
            const double base = chain.LogCondCoefficient(k, kBeta[static_cast<size_t>(k)]);
            EXPECT_NEAR(chain.LogCondCoefficient(k, -0.5) - base, beta[k][0], 1e-10) << k;
            EXPECT_NEAR(chain.LogCondCoefficient(k, 1.2) - base, beta[k][1], 1e-10) << k;
        }
        EXPECT_NEAR(effects.EffectSquares() / 2.0 + 0.01, 0.465, 1e-12);
        EXPECT_FALSE(chain.LogLikelihoodInChain());
    }
    // A linear predictor of 800: ln(1 + e^x) stays finite in every conditional.
    FixedState<CSpatialLogitChain> big(CSpatialChainSettings::CAR, kOutcomes, std::vector<double>(7, 1.0), 1.5);
    big.chain.Prepare(big.block, CSpatialChainSettings{}, {800.0 - 0.8 * kX1[0] - kPhi[0], 0.8});
    big.chain.SetState(kPhi, {}, 1.5, 2.0, 0.6);
    CRecordEffectModel& effects = *big.chain.Effects();
    effects.SetEffects(kEpsilon);
    EXPECT_NEAR(effects.LogCondDensityEffect(0, 1.0) - effects.LogCondDensityEffect(0, 0.0), -0.75, 1e-9);
    EXPECT_TRUE(std::isfinite(big.chain.LogCondPhi(0, 0.7)));
    EXPECT_TRUE(std::isfinite(big.chain.LogCondCoefficient(0, 801.0)));
}

TEST(SpatialLogitChain, TauIsTheGibbsDrawPlusOneHundredthAlsoWhenEveryEffectIsZero)
{
    for (bool zero : {false, true}) {
        CRandomGenerator gamma;
        CSliceUniformStream uniform;
        CSpatialLogitChain chain(gamma, uniform);
        std::vector<double> w = Weights();
        CSpatialBlock block;
        block.n = 7;
        block.columns = {std::vector<double>(7, 1.0), kX1};
        block.y = kOutcomes;
        block.exposure = std::vector<double>(7, 1.0);
        block.w = w.data();
        block.s = RowSums(w, 7, Cores());
        block.mu = WeightSpectrum(w, block.s, 7).mu;
        CSpatialChainSettings settings;
        settings.precisionForm = true;
        chain.Prepare(block, settings, kBeta);
        chain.SetState(kPhi, {}, 1.5, 2.0, 0.6);
        chain.Effects()->SetEffects(zero ? std::vector<double>(7, 0.0) : kEpsilon);
        gamma.Seed(7);
        chain.Effects()->DrawPrecision();
        CRandomGenerator same;
        same.Seed(7);
        EXPECT_DOUBLE_EQ(chain.Effects()->GetDispersion(), same.Gamma(3.51, zero ? 0.01 : 0.465)) << zero;
    }
}

TEST(SpatialLogitStatistics, DevianceAndPearsonCases)
{
    // y 0, 1, 2, 0, 1: a 2 adds nothing, an h of -800 stays finite.
    EXPECT_NEAR(LogitDeviance({0, 1, 2, 0, 1}, {0.3, -1.2, 0.5, -800.0, 2.0}), 4.8891314456990616, 1e-12);
    // A probability of 0 adds nothing.
    EXPECT_NEAR(LogitPearson({0, 1, 2, 0, 1}, {0.4, 0.7, 0.5, 0.0, 0.9}), 10.206349206349206, 1e-12);
}

TEST(SpatialComPoissonChain, ConditionalsMatchDirectSumsOfTheTerms)
{
    const double form[2] = {CSpatialChainSettings::CAR, CSpatialChainSettings::SAR};
    const std::vector<double> phi[2] = {
        {-2.18069771637429, -1.3186746715640023, -0.8453708698123226, -4.198906591651054, -1.6195766315477975,
         -0.9790771044143973, -3.173359304351937},
        {-2.489497329327982, -1.6203525598205353, -1.1100534113859215, -7.298891895348941, -1.350776544273593,
         -0.9790711809350867, -3.20402129402507}};
    for (int f = 0; f < 2; ++f) {
        FixedState<CSpatialComPoissonChain> state(static_cast<int>(form[f]), kComCounts, std::vector<double>(7, 1.0),
                                                  0.8);
        CSpatialComPoissonChain& chain = state.chain;
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(chain.LogCondPhi(i, 0.7) - chain.LogCondPhi(i, -0.3), phi[f][static_cast<size_t>(i)], 1e-9)
                << f << " " << i;
        const double beta[2][2] = {{1.6578054153318078, -13.667892780529161}, {-8.658167631156125, -6.289815411698903}};
        for (int k = 0; k < 2; ++k) {
            const double base = chain.LogCondCoefficient(k, kBeta[static_cast<size_t>(k)]);
            EXPECT_NEAR(chain.LogCondCoefficient(k, -0.5) - base, beta[k][0], 1e-9) << k;
            EXPECT_NEAR(chain.LogCondCoefficient(k, 1.2) - base, beta[k][1], 1e-9) << k;
        }
        EXPECT_NEAR(chain.LogCondDispersion(0.5) - chain.LogCondDispersion(2.0), -0.04671951529650009, 1e-9);
        EXPECT_TRUE(std::isnan(chain.LogCondDispersion(-0.5)));
    }
    // At nu = 1 the model's log-likelihood with the spatial effects is the
    // Poisson one with the rates exp(x . b + phi).
    FixedState<CSpatialComPoissonChain> poisson(CSpatialChainSettings::CAR, kComCounts, std::vector<double>(7, 1.0),
                                                1.0);
    EXPECT_NEAR(poisson.chain.Model().LogLikelihood(), -10.911326480012951, 1e-9);
    // ln S and the means against scipy's logsumexp over the terms.
    const struct {
        double nu, eta, logS, mean;
    } moments[] = {
        {0.5, -1.0, 0.6907776258049657, 0.7833969210381203}, {0.5, 2.0, 4.989888501625568, 7.916883028633825},
        {1.0, 0.5, 1.648721270700128, 1.6487212707001284},   {2.0, -1.0, 0.13101390506735497, 0.12693341083324844},
        {2.0, 2.0, 12.521367376033595, 7.134505222249857},
    };
    CComPoissonNormaliser normaliser;
    for (const auto& m : moments) {
        normaliser.SetNu(m.nu);
        const CComPoissonMoments got = normaliser.Moments(m.eta);
        EXPECT_NEAR(got.logS, m.logS, 1e-10) << m.nu << " " << m.eta;
        EXPECT_NEAR(got.mean, m.mean, 1e-10) << m.nu << " " << m.eta;
    }
}

TEST(SpatialReport, TheLogitTableCarriesTheOddsRatioAndItsRules)
{
    CSpatialReportInput in;
    in.modelName = "Binomial logit-CAR";
    in.decayName = "Negative exponential";
    in.logit = true;
    in.fit.n = 10;
    in.fit.df = 5;
    in.coefficientDf = 6;
    CCoefficientRow half;
    half.name = "Intercept";
    half.mean = 0.5;
    half.sd = 0.1;
    CCoefficientRow tiny;
    tiny.name = "X1";
    tiny.mean = 0.000004;
    tiny.sd = 0.1;
    in.coefficients = {half, tiny};
    in.coefficientPercentiles.resize(2);
    in.meanPhi = in.rho = in.tauphi = half;
    for (int blocks : {1, 2}) {
        in.blocks = blocks;
        const std::vector<std::string> lines = SpatialReportLines(in);
        EXPECT_FALSE(HasPrefix(lines, " DIC:"));
        EXPECT_FALSE(HasPrefix(lines, " (based on average"));
        EXPECT_FALSE(HasPrefix(lines, " Dispersion multiplier:"));
        EXPECT_FALSE(HasPrefix(lines, " Inverse dispersion multiplier:"));
        EXPECT_TRUE(HasPrefix(lines, " Adjusted deviance:"));
        EXPECT_TRUE(HasPrefix(lines, " Adjusted Pearson Chi-Square:"));
        const std::string header =
            blocks == 1 ? "                       Mean         Std        t-value      p-value     MC error     std  "
                          "        G-R stat   Odds Ratio"
                        : "                       Mean         Std        t-value      p-value     Adj_Std      t-value "
                          "     p-value      MC error     std          G-R stat   Odds Ratio";
        const auto at = std::find(lines.begin(), lines.end(), header);
        ASSERT_NE(at, lines.end()) << blocks;
        EXPECT_EQ(*(at + 1), std::string(blocks == 1 ? 122 : 160, '-'));
        EXPECT_TRUE(Has(lines, " " + std::string(blocks == 1 ? 120 : 156, '-')));
        const auto intercept = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("     Intercept:", 0) == 0;
        });
        ASSERT_NE(intercept, lines.end());
        EXPECT_EQ(intercept->substr(intercept->size() - 13), "    1.648721 ");
        const auto x1 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("            X1:", 0) == 0;
        });
        ASSERT_NE(x1, lines.end());
        EXPECT_EQ(x1->substr(x1->size() - 13), "  1.0000e+00 ");
        for (const char* row : {"  (Phi):", "  (Rho):", "  (Tauphi):"}) {
            const auto r = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.rfind(row, 0) == 0; });
            ASSERT_NE(r, lines.end()) << row;
            EXPECT_EQ(r->substr(r->size() - 13), "    1.648721 ") << row;
        }
    }
}

TEST(SpatialVariants, TheLogitRunsOnBothFormsWithItsOwnStatisticsAndRepeatsUnderTheSeed)
{
    SeedScope seed;
    TestFolder folder;
    const std::string path = folder / "variants.dbf";
    const Fixture fixture = WriteFixture(path);
    for (SpatialTerm form : {SpatialTerm::Car, SpatialTerm::Sar}) {
        CRegressionSettings s = Settings(path, form, "HIT");
        s.iterations = 1500;
        s.burnIn = 500;
        s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "hit.dbf");
        s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "hit.dbf");
        const RunOutcome a = RunClass(kLogit, s, fixture.points);
        ASSERT_TRUE(a.computed);
        const std::string name = form == SpatialTerm::Car ? "CAR" : "SAR";
        EXPECT_TRUE(Has(a.lines, " Type of regression model:          Binomial logit-" + name));
        EXPECT_FALSE(HasPrefix(a.lines, " DIC:"));
        EXPECT_FALSE(HasPrefix(a.lines, " Dispersion multiplier:"));
        EXPECT_TRUE(HasPrefix(a.lines, " Condition number of matrix CD-1:"));
        // tau and tauphi never below 0.01 (their lowest percentile).
        EXPECT_GE(a.result.slots[SLOT_TAUPSI][SUM_PERCENTILES], 0.01) << name;
        EXPECT_GE(a.result.slots[SLOT_TAUPHI][SUM_PERCENTILES], 0.01) << name;
        // Probabilities, from the posterior means with the mean effect.
        const double b0 = Mean(a, SLOT_BETA), b1 = Mean(a, SLOT_BETA + 1), b2 = Mean(a, SLOT_BETA + 2);
        const double odds = std::exp(b0 + b1 * -0.377067 + b2 * 1.377317 + Mean(a, SLOT_MEANPHI));
        EXPECT_NEAR(a.result.predicted[0], odds / (1.0 + odds), 1e-9);
        for (double p : a.result.predicted) {
            EXPECT_GT(p, 0.0);
            EXPECT_LT(p, 1.0);
        }
        // The simulation's coefficients (spatial_variants_reference.py data):
        // -0.3, 1.0 and -0.5, within three posterior standard deviations.
        const double truth[3] = {-0.3, 1.0, -0.5};
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(Mean(a, SLOT_BETA + j), truth[j], 3.0 * a.result.slots[SLOT_BETA + j][SUM_SD]) << name << j;
        EXPECT_GT(a.result.fit.deviance, 0.0);
        EXPECT_NEAR(a.result.fit.aic, 2.0 * 5 - 2.0 * a.result.fit.logLikelihood, 1e-9);
        {
            CDbfFile coeff;
            ASSERT_TRUE(coeff.Open(folder / "RegCoeffhit.dbf", true));
            EXPECT_EQ(coeff.ReadValue(0, coeff.FindField("Flag")), 1);
        }
        const RunOutcome b = RunClass(kLogit, s, fixture.points);
        const std::vector<std::string> first = WithoutTimes(a.lines), second = WithoutTimes(b.lines);
        ASSERT_EQ(first.size(), second.size()) << name;
        for (size_t l = 0; l < first.size(); ++l)
            EXPECT_EQ(first[l], second[l]) << name << " line " << l + 1;
    }
}

TEST(SpatialVariants, TheComPoissonRunsOnlyForItsSettingsWithItsShortReport)
{
    SeedScope seed;
    const std::string counts = std::string(ZENTRAFEL_TEST_DATA) + "/../../../examples/counts.dbf";
    std::vector<TestRecord> zones;
    {
        CDbfFile table;
        ASSERT_TRUE(table.Open(counts, true));
        for (int r = 0; r < table.GetRecordCount(); ++r)
            zones.push_back(TestRecord{table.ReadDouble(r, table.FindField("X")) / 5280.0,
                                       table.ReadDouble(r, table.FindField("Y")) / 5280.0, 1, 1, 0});
    }
    TestFolder folder;
    CRegressionSettings s = Settings(counts, SpatialTerm::Car, "CRIMES");
    s.independentVariables = {"POPDEN", "INCOME", "VACANT"};
    s.iterations = 800;
    s.burnIn = 300;
    s.exposure = true;
    s.exposureVariable = "HH";
    s.resultOutput = COutputSelection(OUTPUT_DBF, folder / "com.dbf");
    s.coefficientOutput = COutputSelection(OUTPUT_DBF, folder / "com.dbf");
    // The page's settings never select it: refused.
    const RunOutcome refused = RunClass(kComPoisson, s, zones);
    EXPECT_FALSE(refused.computed);
    EXPECT_TRUE(Has(refused.lines, "    Error!  No such regression model."));
    s.dependentType = DependentType::Poisson;
    s.dispersion = Dispersion::Last;
    for (SpatialTerm form : {SpatialTerm::Car, SpatialTerm::Sar}) {
        s.spatialModel = form;
        const RunOutcome o = RunClass(kComPoisson, s, zones);
        ASSERT_TRUE(o.computed);
        const std::vector<std::string> lines = WithoutTimes(o.lines);
        const auto blank = std::find(lines.begin(), lines.end(), " ");
        ASSERT_NE(blank, lines.end());
        EXPECT_EQ(*(blank + 1), " Df:                                394");
        EXPECT_EQ(*(blank + 2), " Number of iterations:              800");
        EXPECT_EQ(*(blank + 7), std::string(" Type of regression model:          Poisson-Conway Maxwell-") +
                                    (form == SpatialTerm::Car ? "CAR" : "SAR"));
        EXPECT_EQ(*(blank + 8), " Method of estimation:              MCMC");
        EXPECT_EQ(*(blank + 10), "");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" Df:", 0) == 0; }),
                  1);
        for (const char* prefix : {" Log-likelihood:", " DIC:", "      Model error estimates", "      Dispersion tests",
                                   " Condition number"})
            EXPECT_FALSE(HasPrefix(lines, prefix)) << prefix;
        EXPECT_TRUE(Has(lines, "  Exposure/offset variable:"));
        // nu: positive; the zones were drawn over-dispersed.
        const double nu = Mean(o, SLOT_TAUPSI);
        EXPECT_GT(nu, 0.0);
        EXPECT_LT(nu, 1.0);
        // PREDICTED: the Conway-Maxwell Poisson mean at the posterior means, times HH.
        CDbfFile regOut;
        ASSERT_TRUE(regOut.Open(folder / "RegOutcom.dbf", true));
        ASSERT_EQ(regOut.GetRecordCount(), 400);
        CComPoissonNormaliser normaliser;
        normaliser.SetNu(nu);
        for (int r : {0, 123, 399}) {
            double eta = Mean(o, SLOT_BETA) + Mean(o, SLOT_MEANPHI);
            const char* names[3] = {"POPDEN", "INCOME", "VACANT"};
            for (int j = 0; j < 3; ++j)
                eta += Mean(o, SLOT_BETA + 1 + j) * regOut.ReadDouble(r, regOut.FindField(names[j]));
            const double expected = normaliser.Moments(eta).mean * regOut.ReadDouble(r, regOut.FindField("HH"));
            EXPECT_NEAR(regOut.ReadDouble(r, regOut.FindField("PREDICTED")), expected, 1e-5 * std::max(1.0, expected))
                << r;
        }
        CDbfFile coeff;
        ASSERT_TRUE(coeff.Open(folder / "RegCoeffcom.dbf", true));
        EXPECT_EQ(coeff.ReadValue(0, coeff.FindField("Flag")), 1);
    }
}


// ---------------------------------------------------------------------------
// The binomial logit and Conway-Maxwell Poisson chains against JAGS
// (tools/verify/spatial_logit_compois_jags.R, "held" runs)
//
// Both models' posteriors, with the priors the routines use, have no means
// to compare:
// - logit: with flat coefficients the record effects' precision tau piles
//   up against its floor of 0.01 (a smaller tau widens the coefficients'
//   scale, and the flat prior gives that room the more weight); JAGS's
//   chains go there within a few thousand iterations, with coefficients of
//   about 5 to 9. tau = 0.01 + Gamma(n/2 + 0.01, S/2 + 0.01) is, besides,
//   the conditional of no prior: the nearest JAGS says is Gamma(0.01, 0.01)
//   cut at 0.01. The routine's own chain stays near tau 20 (coefficients
//   near the simulation's) over 20,000 iterations: its means are those of
//   a chain that has not reached the posterior's mass, not posterior means.
// - Conway-Maxwell Poisson: with flat coefficients and nu Gamma(0.01, 0.01)
//   the posterior is improper: as nu goes to 0 with nu b fixed the model
//   tends to the geometric one, whose likelihood stays finite, and the
//   coefficients' flat prior gives the ridge a weight of nu^-k. JAGS and
//   the routine both run off along it (nu near 0.001, coefficients in the
//   hundreds), at speeds of their own.
// So the chains are compared with the dispersion held at one value (tau 4,
// nu 1.5: JAGS gets it as data), which leaves every step of the chains but
// the dispersion's (whose density is checked at fixed states above): the
// coefficients' posterior means, and rho's where JAGS's chain of it reached
// an effective size of 200, each within 3 combined Monte Carlo errors plus
// a quarter of JAGS's posterior standard deviation (as the lognormal model
// above). tauphi is not compared: JAGS's chains of it have effective sizes
// of 2 to 7 (of 6,000 and 20,000 draws; means 119 to 129 for the logit, 28
// for the Conway-Maxwell Poisson, against the chains' 27 and 14), no mean
// to hold ours to, and the intercept, which moves with the effects' scale,
// differs by up to a quarter of its standard deviation for it; the logit's
// tauphi is, besides, 0.01 plus the Gamma draw, which JAGS only approaches
// by the Gamma prior cut at 0.01. The logit's rho is not compared: JAGS's
// chains of it have effective sizes of 42 and 50 (CAR 0.458, our chain's
// 0.496; SAR 0.653 with a standard deviation of 0.174, our chain's 0.503
// and 0.296, near the uniform prior as with JAGS's CAR chain).

namespace {

template <class Chain> class HeldDispersion : public Chain {
public:
    HeldDispersion(CRandomGenerator& gamma, CSliceUniformStream& uniform, double value)
        : Chain(gamma, uniform), m_value(value)
    {
    }

protected:
    void DispersionStep(bool, int) override { this->KeepDispersion(m_value); }

private:
    double m_value;
};

// Columns X, Y, dependent, X1, X2 of a fixture (by header name).
struct ChainFixture {
    std::vector<double> x, y, dependent, x1, x2;
};

ChainFixture ReadChainFixture(const std::string& file, const std::string& dependent)
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    {
        std::stringstream header(line);
        std::string cell;
        while (std::getline(header, cell, ','))
            names.push_back(cell);
    }
    auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    ChainFixture f;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string cell;
        std::vector<double> v;
        while (std::getline(fields, cell, ','))
            v.push_back(std::atof(cell.c_str()));
        f.x.push_back(v[column("X")]);
        f.y.push_back(v[column("Y")]);
        f.dependent.push_back(v[column(dependent)]);
        f.x1.push_back(v[column("X1")]);
        f.x2.push_back(v[column("X2")]);
    }
    return f;
}

struct ChainReference {
    double mean, sd, mcError;
};

template <class Chain>
void ExpectChainAgreesWithJags(const ChainFixture& f, int form, double dispersion, const ChainReference (&jags)[4],
                               bool compareRho, const std::string& name)
{
    const int n = static_cast<int>(f.x.size());
    std::vector<double> w(static_cast<size_t>(n) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            w[static_cast<size_t>(i * n + j)] = std::hypot(f.x[static_cast<size_t>(i)] - f.x[static_cast<size_t>(j)],
                                                           f.y[static_cast<size_t>(i)] - f.y[static_cast<size_t>(j)]);
    CWeightDecay decay;
    decay.alpha = -1.0;
    decay.zeroDistance = 0.005;
    DistancesToWeights(w, n, decay, Cores());
    CSpatialBlock block;
    block.n = n;
    block.columns = {std::vector<double>(static_cast<size_t>(n), 1.0), f.x1, f.x2};
    block.y = f.dependent;
    block.exposure.assign(static_cast<size_t>(n), 1.0);
    block.w = w.data();
    block.s = RowSums(w, n, Cores());
    block.mu = WeightSpectrum(w, block.s, n).mu;
    CSpatialChainSettings settings;
    settings.form = form;
    settings.precisionForm = true;
    settings.iterations = 22000;
    settings.burnIn = 2000;
    settings.taupsi = dispersion;
    CRandomGenerator gamma;
    gamma.Seed(kMcmcRateSeed);
    CSliceUniformStream uniform;
    HeldDispersion<Chain> chain(gamma, uniform, dispersion);
    std::vector<double> beta(3, 0.0);
    CSpatialDraws draws;
    ASSERT_TRUE(chain.Run(block, settings, beta, draws, [](int) { return true; }));
    ASSERT_EQ(draws.kept, 20000);
    for (double held : draws.chains[SLOT_TAUPSI])
        ASSERT_EQ(held, dispersion);
    const int slots[4] = {SLOT_BETA, SLOT_BETA + 1, SLOT_BETA + 2, SLOT_RHO};
    const char* labels[4] = {"b[1]", "b[2]", "b[3]", "rho"};
    for (int p = 0; p < (compareRho ? 4 : 3); ++p) {
        const CSummaryRow ours = SummarizeChain(draws.chains[static_cast<size_t>(slots[p])].data(), draws.kept);
        const ChainReference& j = jags[p];
        EXPECT_NEAR(ours[SUM_MEAN], j.mean, 3.0 * std::hypot(ours[SUM_MC_ERROR], j.mcError) + 0.25 * j.sd)
            << name << " " << labels[p] << ": sd " << ours[SUM_SD] << " (JAGS " << j.sd << "), Monte Carlo error "
            << ours[SUM_MC_ERROR];
    }
}

} // namespace

TEST(SpatialLogitChain, WithTauHeldAgreesWithJags)
{
    SeedScope seed;
    const ChainFixture f = ReadChainFixture("spatial_variants_100.csv", "HIT");
    ASSERT_EQ(f.x.size(), 100u);
    // JAGS: mean, sd, Monte Carlo error of b[1..3] and rho (6,000 kept draws
    // after 5,000; effective sizes 431 to 3,024 for b, 42 and 50 for rho).
    const ChainReference car[4] = {{-1.363946, 0.502975, 0.024229},
                                   {0.883058, 0.280179, 0.005207},
                                   {0.562979, 0.425874, 0.020435},
                                   {0.458367, 0.278835, 0.039384}};
    const ChainReference sar[4] = {{-1.349467, 0.504132, 0.023479},
                                   {0.878613, 0.284709, 0.005177},
                                   {0.551149, 0.427436, 0.019399},
                                   {0.653046, 0.174459, 0.026836}};
    ExpectChainAgreesWithJags<CSpatialLogitChain>(f, CSpatialChainSettings::CAR, 4.0, car, false, "logit CAR");
    ExpectChainAgreesWithJags<CSpatialLogitChain>(f, CSpatialChainSettings::SAR, 4.0, sar, false, "logit SAR");
}

TEST(SpatialComPoissonChain, WithNuHeldAgreesWithJags)
{
    SeedScope seed;
    const ChainFixture f = ReadChainFixture("spatial_compois_60.csv", "COUNT");
    ASSERT_EQ(f.x.size(), 60u);
    // JAGS (the zeros trick, S summed over m = 0 .. 100): mean, sd, Monte
    // Carlo error of b[1..3] and rho (20,000 kept draws after 5,000;
    // effective sizes 905 to 1,731 for b, 259 for rho).
    const ChainReference car[4] = {{0.289143, 0.197854, 0.004756},
                                   {0.686157, 0.115840, 0.003851},
                                   {-0.345381, 0.191959, 0.005709},
                                   {0.469015, 0.276189, 0.017174}};
    ExpectChainAgreesWithJags<CSpatialComPoissonChain>(f, CSpatialChainSettings::CAR, 1.5, car, true,
                                                       "COM-Poisson CAR");
}
