// Likelihood models, the estimation driver and its searches.
// Reference values: tools/verify/mle_models_reference.py (statsmodels, scipy)
// and tools/verify/mle_models_reference.R (glm, MASS::glm.nb, nlm).
#include <cmath>
#include <fstream>
#include <thread>

#include "DataSupport.h"
#include "TestSupport.h"
#include "mle/CountModels.h"
#include "mle/Distrib.h"
#include "mle/Driver.h"
#include "mle/Model.h"

using namespace MLE;
using namespace MLETest;

namespace {

// Runs f with standard output captured, discards the text and hands back f's result, so the trace
// of a search does not flood the test log. GoogleTest allows one stdout capture at a time, so
// Quiet must not be nested in itself or called between CaptureStdout and GetCapturedStdout.
template <class F>
auto Quiet(F f)
{
    testing::internal::CaptureStdout();
    try {
        // The result type is taken from an unevaluated f(), so f still runs once. The void case
        // needs its own branch because a void result cannot be stored in r while the capture is
        // closed.
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            testing::internal::GetCapturedStdout();
        } else {
            auto r = f();
            testing::internal::GetCapturedStdout();
            return r;
        }
    } catch (...) {
        // Closes the capture before the exception goes on. Without this, the next CaptureStdout in
        // the process would abort, and the error tests that wrap Quiet in ReportOf depend on
        // throwing from inside it.
        testing::internal::GetCapturedStdout();
        throw;
    }
}

// The fixture converted through the work-file path.
class MleModels : public ::testing::Test {
protected:
    // Imports the text data into a fresh folder for each test, then sets a buffer large enough to
    // hold the whole data set in one block. Models built afterwards pick up this size, so a test
    // that wants another one must change it before it constructs its model.
    void SetUp() override
    {
        MLE::ASCIItoRegFile(std::string(ZENTRAFEL_TEST_DATA) + "/data/models.txt", dir("m"),
                            "X1,X2,X3,YPOIS,YNB,YLOGIT,YPROBIT,YLOGIT2", -1, 500);
        SetBufferRows(10000);
    }
    // The buffer size outlives the test that set it. Tests outside the fixture, such as
    // AgainstNlm, set no size of their own, so it is put back to 500 here.
    void TearDown() override { SetBufferRows(500); }
    std::string Base() { return dir("m"); }
    TestFolder dir;
};

// Reference results of one fit. params and bse (the standard errors) are in the model's parameter
// order with the constant first, and llf is the log-likelihood itself, a negative number here, not
// the minimised function.
struct Expected {
    std::vector<double> params, bse;
    double llf;
};

// Compares a finished fit with its reference, so FindParms must have run. Estimates may differ by
// rel times their size plus 1e-7: for the Poisson constant 0.48764 and rel 1e-5 that is about
// 5e-6. Standard errors are the square roots of the covariance diagonal and always use 1e-4
// relative.
void CheckFit(Model& m, const Expected& e, const char* what, double rel = 1e-5)
{
    const Vector b = m.GetParms();
    const SMatrix cov = m.GetCovariance();
    // Guards the indexing below: b counts from 1, the reference vectors from 0. A failed ASSERT
    // leaves CheckFit but not the calling test, which goes on to its next fit.
    ASSERT_EQ(b.GetDim(), e.params.size()) << what;
    for (size_t i = 1; i <= b.GetDim(); ++i) {
        EXPECT_NEAR(b.at(i), e.params[i - 1], rel * std::fabs(e.params[i - 1]) + 1e-7) << what << " b" << i;
        EXPECT_NEAR(std::sqrt(cov.at(i, i)), e.bse[i - 1], 1e-4 * e.bse[i - 1]) << what << " se" << i;
    }
    // The driver minimises the negative log-likelihood, so fnew changes sign before it is
    // compared. A Poisson llf of -816.36 leaves a margin of about 8e-6.
    EXPECT_NEAR(-m.GetDriver().fnew, e.llf, 1e-8 * std::fabs(e.llf)) << what;
}

const Expected PoissonRef = {{0.48764479501096797, 0.28113583383656554, -0.3748543078336855, 0.26511250100560635},
                             {0.04566997614055819, 0.03313206100634769, 0.05639819466623935, 0.06391138394550837},
                             -816.3600197633626};
// The fifth value is the log of the dispersion, matching LNALPHA in the parameter names:
// exp(-0.77997) gives an alpha of about 0.458.
const Expected NegBinRef = {{0.469220226015357, 0.3155729898557787, -0.4397413434327027, 0.12876614709849524,
                             -0.7799699697818088},
                            {0.06153485052790393, 0.048175783134181784, 0.07978191280623723, 0.09245673090857093,
                             0.15234270375355363},
                            -880.8287371738418};
const Expected LogitRef = {{-0.25657057270656863, 0.7424928251560234, -0.7326069071771901, 0.4245861003669372},
                           {0.12679711667230303, 0.11301563921763734, 0.1689405267977456, 0.1958812752408222},
                           -309.7431063955223};
const Expected ProbitRef = {{-0.19812838723492027, 0.7212656104097616, -0.41485213804148324, 0.4817687441042899},
                            {0.08068747692388484, 0.07636796688959138, 0.10748128060088558, 0.12549546882282844},
                            -279.3545643988582};

TEST_F(MleModels, PoissonAgainstStatsmodels)
{
    // A start vector of one element asks the model to work out its own starting values. One with
    // an element per parameter is taken as given, and other lengths are rejected, as
    // ModelEdgeCases shows.
    PoissonModel m(Base(), "YPOIS", "X1,X2,X3", Vector(1));
    m.GetDriver().SearchMethod = 6;
    Quiet([&] { m.GetDriver().FindParms(); });
    CheckFit(m, PoissonRef, "Poisson");
    EXPECT_EQ(m.GetDriver().TermCode, 1);
    EXPECT_EQ(m.GetDriver().ParmNames, "CONSTANT,X1,X2,X3");
}

TEST_F(MleModels, NegBinAgainstStatsmodels)
{
    NegBinModel m(Base(), "YNB", "X1,X2,X3", Vector(1));
    m.GetDriver().SearchMethod = 0;
    m.GetDriver().CovMethod = 3;
    Quiet([&] { m.GetDriver().FindParms(); });
    CheckFit(m, NegBinRef, "NB2");
    EXPECT_EQ(m.GetDriver().ParmNames, "CONSTANT,X1,X2,X3,LNALPHA");
    // The covariance from the analytic Hessian: the same standard errors.
    NegBinModel analytic(Base(), "YNB", "X1,X2,X3", Vector(1));
    analytic.GetDriver().SearchMethod = 0;
    analytic.GetDriver().CovMethod = 2;
    Quiet([&] { analytic.GetDriver().FindParms(); });
    CheckFit(analytic, NegBinRef, "NB2, analytic Hessian");
}

TEST_F(MleModels, LogitAndProbitAgainstStatsmodels)
{
    // With the default gradient tolerance (a scaled relative gradient of
    // eps^(1/3)) this data set stops 3e-5 short of the optimum; with a tighter
    // one it reaches statsmodels' estimates.
    LogitModel logit(Base(), "YLOGIT", "X1,X2,X3", Vector(1));
    logit.GetDriver().SearchMethod = 6;
    Quiet([&] { logit.GetDriver().FindParms(); });
    CheckFit(logit, LogitRef, "Logit", 1e-4);
    LogitModel tight(Base(), "YLOGIT", "X1,X2,X3", Vector(1));
    tight.GetDriver().SearchMethod = 6;
    // Must be set before FindParms. The looser 1e-4 in the check of the first logit fit and the
    // default 1e-5 here show the effect of this one setting.
    tight.GetDriver().Tol.GradTol = 1e-10;
    Quiet([&] { tight.GetDriver().FindParms(); });
    CheckFit(tight, LogitRef, "Logit tight");
    ProbitModel probit(Base(), "YPROBIT", "X1,X2,X3", Vector(1));
    probit.GetDriver().SearchMethod = 6;
    Quiet([&] { probit.GetDriver().FindParms(); });
    CheckFit(probit, ProbitRef, "Probit");
    // A 0/2 outcome: the event indicator (y != 0) in the likelihood and its
    // derivatives, so the estimates are those of the 0/1 outcome.
    LogitModel two(Base(), "YLOGIT2", "X1,X2,X3", Vector(1));
    two.GetDriver().SearchMethod = 6;
    Quiet([&] { two.GetDriver().FindParms(); });
    CheckFit(two, LogitRef, "Logit 0/2");
}

} // namespace

namespace {

// A model of one smooth function of the parameters: a data set of `rows`
// observations of Z, each contributing -f(b) * z / rows... kept simple: the
// log-likelihood of an observation is -f(b) / rows, so Func is f.
class FunctionModel : public Model {
public:
    // The Z buffer takes its length from the data set's buffer rows, so SetBufferRows has to be
    // called before construction. G is left empty and is assigned afterwards by tests that want
    // analytic gradients.
    FunctionModel(const std::string& base, const Vector& start, std::function<double(const Vector&)> fn,
                  const std::string& weight = "")
        : Model(base, start, weight), F(std::move(fn)), Z(Reg->GetBufferRows())
    {
    }
    void ReadBuff(size_t rows) override { ReadVector(Z, "Z", rows); }
    // Each observation contributes -F(b) times its Z, and Func sums the negatives. With one row of
    // Z = 1, Func equals F, which the driver tests rely on; with 700 such rows and F = 2 it is
    // 1400. The index i counts within the block last loaded by ReadBuff.
    double ObsLogLike(const Vector& b, size_t i) override { return -F(b) * Z.at(i); }
    void ObsGradient(const Vector& b, Vector& g, size_t i) override
    {
        // With no G the base class differentiates ObsLogLike numerically, so the same model class
        // can exercise both the default and the analytic path.
        if (!G) {
            Model::ObsGradient(b, g, i);
            return;
        }
        g = G(b);
        // The sign follows ObsLogLike: this is the gradient of the log-likelihood, the opposite of
        // the gradient of the minimised F. Dropping the minus would send the searches uphill.
        g *= -Z.at(i);
    }
    std::function<double(const Vector&)> F;
    // The analytic gradient of F, when given.
    std::function<Vector(const Vector&)> G;
    Vector Z;
};

// A data set of n observations of Z, all equal to z.
std::string ZData(TestFolder& dir, const std::string& name, int n, double z = 1.0)
{
    // The returned path lies inside dir, so the folder has to outlive the models that read from
    // it.
    std::vector<std::vector<double>> rows(static_cast<size_t>(n), std::vector<double>{z});
    MakeDataSet(dir(name), "Z", rows);
    return dir(name);
}

// Smooth non-quadratic test function with its minimum, about 1.80942, near (1.79537, -0.40490). At
// (0, 0) it is 4 + 1 + 0 + 1 = 6. Those optimum values are written into several tests, so a change
// here invalidates them all.
double Smooth(const Vector& b)
{
    const double b1 = b.at(1), b2 = b.at(2);
    return (b1 - 2) * (b1 - 2) + (b2 + 1) * (b2 + 1) + 0.5 * (b1 * b2) * (b1 * b2) + std::exp(0.1 * (b1 + b2));
}

// Has to be kept in step with Smooth. The factor 0.1 from the exponent is already inside e; at (0,
// 0) the result is (-4 + 0.1, 2 + 0.1) = (-3.9, 2.1).
Vector SmoothGradient(const Vector& b)
{
    const double b1 = b.at(1), b2 = b.at(2), e = 0.1 * std::exp(0.1 * (b1 + b2));
    return Vec({2 * (b1 - 2) + b1 * b2 * b2 + e, 2 * (b2 + 1) + b1 * b1 * b2 + e});
}

// A quadratic with its optimum exactly at (1, -0.5) and Hessian (2, 1; 1, 4).
double Quadratic(const Vector& b)
{
    // The value is 3 at the optimum and, from u = -1 and v = 0.5, 1 + 0.5 - 0.5 + 3 = 4 at (0, 0).
    // The Hessian is the same everywhere, so a covariance can be checked against it wherever the
    // search stops.
    const double u = b.at(1) - 1, v = b.at(2) + 0.5;
    return u * u + 2 * v * v + u * v + 3;
}

// At (1, -0.5) both u and v are exactly zero in floating point, so the gradient is exactly zero
// there. EdgeCases needs that to make a search stop before its first iteration.
Vector QuadraticGradient(const Vector& b)
{
    const double u = b.at(1) - 1, v = b.at(2) + 0.5;
    return Vec({2 * u + v, 4 * v + u});
}

TEST_F(MleModels, AnalyticDerivativesAgainstScipy)
{
    PoissonModel m(Base(), "YPOIS", "X1,X2,X3", Vec({0.4, 0.2, -0.3, 0.1}));
    const Vector b0 = Vec({0.4, 0.2, -0.3, 0.1});
    Vector g(4), cd(4);
    SMatrix H(4);
    Quiet([&] {
        // Func returns the negative log-likelihood: 840.24 at this point against 816.36 at the
        // optimum, so b0 is well away from it and the gradient has sizeable elements to compare.
        EXPECT_NEAR(m.Func(b0), 840.2383232180791, 1e-9 * 840);
        m.Gradient(b0, g);
        m.Hessian(b0, H);
        m.CdGrad(b0, cd);
    });
    ExpectNear(g, {-170.12672173643392, -99.20965112256751, 51.897065985357735, -112.89770781916603}, 1e-5,
               "gradient vs approx_fprime");
    // The 4 by 4 reference is written out flat, as is the packed H once converted to a full
    // Matrix. The 0.2 margin is needed: the last element here differs from the closer reference
    // below by about 0.15.
    const std::vector<double> hess = {812.8260733265378,   121.38037340733385,  -130.70738805187355,
                                      349.02670590882775,  121.38037340733385,  772.114041952207,
                                      -25.009834282311445, 50.071341775949975,  -130.70738805187355,
                                      -25.009834282311445, 286.32126396340436,  -56.73718603714456,
                                      349.02670590882775,  50.071341775949975,  -56.73718603714456,
                                      348.94919609183717};
    // approx_hess2's own error is about 1e-4 relative; approx_hess3 is closer.
    for (size_t k = 0; k < 16; ++k)
        EXPECT_NEAR(Matrix(H).Data()[k], hess[k], 0.2) << "approx_hess2 " << k;
    const std::vector<double> hess3 = {
        812.8732562065123,  121.43497467041013, -130.67180315653485, 349.1022586822509,
        121.43497467041013, 772.1396446228026,  -24.980608622233074, 50.13713836669921,
        -130.67180315653485, -24.980608622233074, 286.3537894354926, -56.6433588663737,
        349.1022586822509,  50.13713836669921,  -56.6433588663737,   349.1024017333984};
    for (size_t k = 0; k < 16; ++k)
        EXPECT_NEAR(Matrix(H).Data()[k], hess3[k], 2e-4) << "approx_hess3 " << k;
    ExpectNear(cd, std::vector<double>(g.Data(), g.Data() + 4), 1e-7, "CdGrad");
    // The same model's finite differences agree with its analytic forms.
    Vector g2(4);
    // GradHessCdFd and GradientHessian also return a gradient in g2, which is not compared. Their
    // Hessians must match Hessian almost to rounding, while FdHessian, built from differences,
    // gets a wider margin.
    SMatrix Hcd(4), Hgh(4);
    Matrix Hfd(4, 4);
    Quiet([&] {
        m.GradHessCdFd(b0, g2, Hcd);
        m.GradientHessian(b0, g2, Hgh);
        m.FdHessian(b0, Hfd);
    });
    const Matrix Hm(H);
    const std::vector<double> exact(Hm.Data(), Hm.Data() + 16);
    ExpectNear(Matrix(Hgh), exact, 1e-12, "GradientHessian");
    ExpectNear(Matrix(Hcd), exact, 1e-12, "GradHessCdFd (analytic observation Hessian)");
    // FdHessian fills a full Matrix whose two triangles come from separate differences and need
    // not agree to the last digit. Taking the upper triangle gives a symmetric matrix to compare
    // with the analytic one.
    SMatrix fromUpper(4);
    fromUpper.CopyUpperTri(Hfd);
    ExpectNear(Matrix(fromUpper), exact, 1e-6, "FdHessian");
    // The default (numerical) per-observation derivatives of the base.
    NegBinModel nb(Base(), "YNB", "X1,X2,X3", Vec({0.4, 0.3, -0.4, 0.1, -0.7}));
    Vector ga(5), gn(5);
    Quiet([&] {
        // After construction the driver's x already holds the start vector, so the model's
        // functions can be evaluated there without running a search.
        nb.Func(nb.GetDriver().x);
        nb.Gradient(nb.GetDriver().x, ga);
        nb.FuncCdGrad(nb.GetDriver().x, gn);
    });
    ExpectNear(ga, std::vector<double>(gn.Data(), gn.Data() + 5), 1e-6, "NB analytic gradient");
    // The analytic Hessian against the differences of the analytic gradient,
    // at three alphas.
    for (double lnAlpha : {-0.7, 2.0, -4.0}) {
        // The three values give alphas of about 0.50, 7.4 and 0.018, covering moderate, strong and
        // weak overdispersion, where different terms of the Hessian dominate.
        NegBinModel at(Base(), "YNB", "X1,X2,X3", Vec({0.4, 0.3, -0.4, 0.1, lnAlpha}));
        SMatrix hn(5);
        Matrix jn(5, 5);
        Quiet([&] {
            at.Hessian(at.GetDriver().x, hn);
            at.FdHessian(at.GetDriver().x, jn);
        });
        const Matrix analytic(hn);
        // Both triangles are checked. The margin is relative for large elements and absolute below
        // 1: an element of 800 may differ by 0.008, one of 0.01 by 1e-5.
        for (size_t r = 1; r <= 5; ++r)
            for (size_t c = 1; c <= 5; ++c)
                EXPECT_NEAR(analytic.at(r, c), jn.at(r, c), 1e-5 * std::max(1.0, std::fabs(jn.at(r, c))))
                    << "ln alpha " << lnAlpha << " (" << r << ", " << c << ")";
    }
}

TEST(MleModelBase, DefaultDerivativesAndWeights)
{
    TestFolder dir;
    SetBufferRows(500);
    // ObsLogLike = -(x1 - 1)^2 on 10 observations: gradient -20 and Hessian 20 at 0.
    const std::string base = ZData(dir, "z", 10);
    // No G is set, so the base class's numerical derivatives are tested. Func is 10 (b - 1)^2,
    // with slope 10 * 2 * (0 - 1) = -20 at 0. The Hessian gets a wider margin than the gradient
    // because differencing twice loses more digits.
    FunctionModel m(base, Vec({0.0}), [](const Vector& b) { return (b.at(1) - 1) * (b.at(1) - 1); });
    Vector g(1);
    SMatrix H(1);
    Quiet([&] {
        m.Gradient(Vec({0.0}), g);
        m.Hessian(Vec({0.0}), H);
    });
    EXPECT_NEAR(g.at(1), -20.0, 1e-6);
    EXPECT_NEAR(H.at(1, 1), 20.0, 1e-3);
    // Weights of 2 double Func, the gradient and the Hessian.
    MakeDataSet(dir("w"), "Z,W", std::vector<std::vector<double>>(10, std::vector<double>{1.0, 2.0}));
    // Two models on the same file, one naming W as its weight and one ignoring it. Any derivative
    // path that applied the weight twice, or not at all, would give a ratio of 4 or 1 instead of
    // 2.
    FunctionModel w(dir("w"), Vec({0.0, 0.0}), Smooth, "W");
    FunctionModel u(dir("w"), Vec({0.0, 0.0}), Smooth);
    const Vector b = Vec({0.3, -0.7});
    Vector gw(2), gu(2);
    SMatrix hw(2), hu(2);
    Matrix jw(2, 2), ju(2, 2);
    Quiet([&] {
        EXPECT_NEAR(w.Func(b), 2 * u.Func(b), 1e-12);
        w.Gradient(b, gw);
        u.Gradient(b, gu);
        w.Hessian(b, hw);
        u.Hessian(b, hu);
        w.FdHessian(b, jw);
        u.FdHessian(b, ju);
    });
    ExpectNear(gw, {2 * gu.at(1), 2 * gu.at(2)}, 1e-12, "weighted gradient");
    ExpectNear(Matrix(hw), {2 * hu.at(1, 1), 2 * hu.at(1, 2), 2 * hu.at(2, 1), 2 * hu.at(2, 2)}, 1e-9, "weighted H");
    ExpectNear(jw, {2 * ju.at(1, 1), 2 * ju.at(1, 2), 2 * ju.at(2, 1), 2 * ju.at(2, 2)}, 1e-9, "weighted J");
    // Work storage of the wrong shape: the model has two parameters, so a 3 by 3 and a 3 by 2
    // store must be refused before anything is accumulated in them.
    SMatrix wrong(3);
    Matrix wrongJ(3, 2);
    EXPECT_EQ(ReportOf<ModelError>([&] { w.HessWeighted(b, hw, wrong, 1); }),
              "\nModelError: HessWeighted: Store must have dimension of H\n");
    EXPECT_EQ(ReportOf<ModelError>([&] { w.FdJacWeighted(b, jw, gw, wrongJ, 1); }),
              "\nModelError: FdJacWeighted: Store must have dimensions of JT\n");
}

// Checks when the data stay in memory between passes. 700 rows in buffers of 500 take two blocks,
// read again on each pass. In a buffer of 1000 they take one, and the second pass reads nothing.
// 500 rows fill a buffer of 500 exactly: a second, empty read is counted and the data are not
// resident.
TEST(MleModelBase, ResidentData)
{
    TestFolder dir;
    struct Case {
        int rows, bufferRows;
        bool resident;
        long blocksFirstPass;
    };
    for (const Case& c : std::vector<Case>{{700, 500, false, 2}, {700, 1000, true, 1}, {500, 500, false, 2}}) {
        // The name carries both numbers because two of the cases have 700 rows and would otherwise
        // share a data set.
        const std::string base = ZData(dir, "r" + std::to_string(c.rows) + "_" + std::to_string(c.bufferRows), c.rows);
        SetBufferRows(c.bufferRows);
        FunctionModel m(base, Vec({0.0}), [](const Vector& b) { return b.at(1) * b.at(1) + 1; });
        double f1 = 0, f2 = 0;
        Quiet([&] {
            f1 = m.Func(Vec({1.0}));
            EXPECT_EQ(m.BlocksRead(), c.blocksFirstPass);
            f2 = m.Func(Vec({1.0}));
        });
        EXPECT_EQ(m.GetDriver().Resident, c.resident) << c.rows << "/" << c.bufferRows;
        EXPECT_EQ(m.BlocksRead(), c.resident ? c.blocksFirstPass : 2 * c.blocksFirstPass);
        // F(1) = 2 and Z = 1, so the sum is twice the row count, 1400 for 700 rows. Adding twos is
        // exact in double, hence the exact comparison, which would also expose a row lost or
        // repeated at a block boundary.
        EXPECT_EQ(f1, -(-2.0 * c.rows));
        EXPECT_EQ(f1, f2);
        // The observation count belongs to one pass: after two calls of Func it is still 700, not
        // 1400.
        EXPECT_EQ(m.GetDriver().ValidObs, c.rows);
    }
    SetBufferRows(500);
}

TEST(MleDriver, AgainstNlm)
{
    TestFolder dir;
    const std::string base = ZData(dir, "z", 1);
    // (BHHH, method 5, needs many observations: see the models.)
    for (int method : {0, 1, 2, 3, 6}) {
        FunctionModel m(base, Vec({0.0, 0.0}), Smooth);
        // The analytic gradient is supplied so that differences between the methods come from the
        // searches and not from gradient error.
        m.G = SmoothGradient;
        m.GetDriver().SearchMethod = method;
        // The covariance code has to suit the search method: not every pair is accepted, as the
        // error table in EdgeCases shows.
        m.GetDriver().CovMethod = method <= 1 ? 2 : 7;
        Quiet([&] { m.GetDriver().FindParms(); });
        const Vector b = m.GetParms();
        EXPECT_NEAR(b.at(1), 1.79537240525422859, 2e-5) << method;
        EXPECT_NEAR(b.at(2), -0.40489640237118057, 2e-5) << method;
        EXPECT_NEAR(m.GetDriver().fnew, 1.809420301009927, 1e-9) << method;
        // The covariance is the inverse of nlm's Hessian at the optimum.
        SMatrix hess = m.GetCovariance().InvChol();
        ExpectNear(Matrix(hess), {2.1754330997139757, -1.4422808299918957, -1.4422808299918957, 5.2348540169345084},
                   2e-4, ("Hessian of method " + std::to_string(method)).c_str());
    }
}

TEST(MleDriver, EdgeCases)
{
    TestFolder dir;
    const std::string base = ZData(dir, "z", 1);
    const Vector opt = Vec({1.0, -0.5});
    // Builds a fresh model for every case, since a search leaves its results, iteration count and
    // codes in the driver. With G set, a start at opt has a gradient of exactly zero.
    auto make = [&](const Vector& start) {
        auto m = std::make_unique<FunctionModel>(base, start, Quadratic);
        m->G = QuadraticGradient;
        return m;
    };
    // At the optimum, methods 1 and 3 stop before any iteration.
    for (int method : {1, 3})
        for (int cov : {2, 3, 4, 5, 6, 7}) {
            // Code 4 is left out for method 3; the table below shows it refused after method 6.
            if (method == 3 && cov == 4)
                continue;
            auto m = make(opt);
            m->GetDriver().SearchMethod = method;
            m->GetDriver().CovMethod = cov;
            Quiet([&] { m->GetDriver().FindParms(); });
            EXPECT_EQ(m->GetDriver().TermCode, 1) << method << "/" << cov;
            EXPECT_EQ(m->GetDriver().Iterations, 0);
            const SMatrix hess = m->GetCovariance().InvChol();
            // Code 7 depends on the search method: after method 1 it gives the BHHH matrix, after
            // method 3 the true Hessian (2, 1; 1, 4). BHHH sums outer products of observation
            // gradients, which are all zero at this point.
            if (cov == 5 || (cov == 7 && method == 1)) {
                // BHHH of a zero gradient: the zero matrix, made the identity by ModelHess.
                ExpectNear(Matrix(hess), {1, 0, 0, 1}, 1e-12, "BHHH at the optimum");
            } else {
                ExpectNear(Matrix(hess), {2, 1, 1, 4}, 1e-5, "Hessian at the optimum");
            }
        }
    // Each row holds a label, a call that returns the text of the ModelError it raised, and the
    // text expected. Quiet sits inside ReportOf, so the capture is already closed when the error
    // is turned into text.
    CheckErrorTable({
        {"cov 0 after method 1 at optimum", [&] { return ReportOf<ModelError>([&] {
             auto m = make(opt);
             m->GetDriver().SearchMethod = 1;
             m->GetDriver().CovMethod = 0;
             Quiet([&] { m->GetDriver().FindParms(); });
         }); },
         "\nModelError: Driver::Covariance1: no iterations -- BFGS is unsuitable.\n"},
        {"cov 1 after method 1 at optimum", [&] { return ReportOf<ModelError>([&] {
             auto m = make(opt);
             m->GetDriver().SearchMethod = 1;
             m->GetDriver().CovMethod = 1;
             Quiet([&] { m->GetDriver().FindParms(); });
         }); },
         "\nModelError: Driver::Covariance1: no iterations -- BFGS is unsuitable.\n"},
        {"cov 1 after method 0", [&] { return ReportOf<ModelError>([&] {
             // SearchMethod keeps its default here, method 0 by the row's label. The search runs
             // from (0, 0), and the unsuitable covariance code is refused by the covariance step
             // that comes after it.
             auto m = make(Vec({0, 0}));
             m->GetDriver().CovMethod = 1;
             Quiet([&] { m->GetDriver().FindParms(); });
         }); },
         "\nModelError: Driver::Covariance1: use BFGS only if used for Hessian.\n"},
        {"cov 8 after method 0", [&] { return ReportOf<ModelError>([&] {
             auto m = make(Vec({0, 0}));
             m->GetDriver().CovMethod = 8;
             Quiet([&] { m->GetDriver().FindParms(); });
         }); },
         "\nModelError: Driver::Covariance1: faulty algorithm name\n"},
        {"cov 0 after method 6", [&] { return ReportOf<ModelError>([&] {
             auto m = make(Vec({0, 0}));
             m->GetDriver().SearchMethod = 6;
             m->GetDriver().CovMethod = 0;
             Quiet([&] { m->GetDriver().FindParms(); });
         }); },
         "\nModelError: Driver::Covariance2: BFGS is unsuitable -- other available\n"},
        {"cov 4 after method 6", [&] { return ReportOf<ModelError>([&] {
             auto m = make(Vec({0, 0}));
             m->GetDriver().SearchMethod = 6;
             m->GetDriver().CovMethod = 4;
             Quiet([&] { m->GetDriver().FindParms(); });
         }); },
         "\nModelError: Driver::Covariance2: faulty algorithm name\n"},
        {"method 4", [&] { return ReportOf<ModelError>([&] {
             auto m = make(Vec({0, 0}));
             m->GetDriver().SearchMethod = 4;
             m->GetDriver().FindParms();
         }); },
         "\nModelError: Driver::FindParms: faulty algorithm name\n"},
        {"method 3 with central gradients", [&] { return ReportOf<ModelError>([&] {
             auto m = make(Vec({0, 0}));
             m->GetDriver().SearchMethod = 3;
             m->GetDriver().DerivMethod = 1;
             m->GetDriver().FindParms();
         }); },
         "\nModelError: FindParms: Use FD_WITH_GRAD with cheap Grads.\n"},
    });
    // Method 0 does not test the start point: it iterates at the optimum.
    auto m0 = make(opt);
    // m0 also keeps the default search method. The check asks for at least one iteration and not
    // an exact number, because how many are needed is not the point.
    m0->GetDriver().CovMethod = 2;
    Quiet([&] { m0->GetDriver().FindParms(); });
    EXPECT_GE(m0->GetDriver().Iterations, 1);
    // IterLimit 1: the first iteration ends the search.
    auto m1 = make(Vec({0, 0}));
    m1->GetDriver().SearchMethod = 6;
    m1->GetDriver().Tol.IterLimit = 1;
    Quiet([&] { m1->GetDriver().FindParms(); });
    EXPECT_EQ(m1->GetDriver().TermCode, 4);
    // Codes without a message of their own, here 0 and 9, fall back to the abnormal termination
    // text.
    EXPECT_STREQ(Driver::TermMessage(4), "TOO MANY ITERATIONS");
    EXPECT_STREQ(Driver::TermMessage(0), "ABNORMAL TERMINATION");
    EXPECT_STREQ(Driver::TermMessage(9), "ABNORMAL TERMINATION");
}

TEST(MleDriver, ConsecutiveMaximumSteps)
{
    TestFolder dir;
    const std::string base = ZData(dir, "z", 1);
    // A steep valley at c: far from it the gradient is about -100, so every
    // step of the identity-scaled BFGS search is cut to MaxStep (10).
    auto run = [&](double c) {
        FunctionModel m(base, Vec({0.0}), [c](const Vector& b) { return 100.0 * std::sqrt(1 + (b.at(1) - c) * (b.at(1) - c)); });
        // The analytic slope of the valley: close to 100 in size while b is far from c, and
        // falling to zero at c.
        m.G = [c](const Vector& b) { return Vec({100.0 * (b.at(1) - c) / std::sqrt(1 + (b.at(1) - c) * (b.at(1) - c))}); };
        m.GetDriver().CovMethod = 2;
        const std::string out = Quiet([&] { m.GetDriver().FindParms(); return std::string(); });
        (void)out;
        return std::make_pair(m.GetDriver().TermCode, m.GetDriver().Iterations);
    };
    // Fifteen steps of 10 bring the search from 0 to 150, still 850 short of the minimum, and it
    // stops with code 5 at that iteration.
    const auto far = run(1000.0);
    EXPECT_EQ(far.first, 5);
    EXPECT_EQ(far.second, 15);
    // Fourteen maximum steps reach 140, then a shorter one: no code 5.
    const auto near = run(145.0);
    EXPECT_NE(near.first, 5);
    EXPECT_GT(near.second, 14);
}

TEST(MleDriver, ReportLabelsAndGoldenText)
{
    TestFolder dir;
    const std::string base = ZData(dir, "z", 1);
    const size_t n = 12;
    // The minimum lies at b(i) = 0.1 i, so the twelve estimates run from 0.1 to 1.2. No parameter
    // names are given, and the report has to make up labels that reach two digits.
    FunctionModel m(base, Vector(n, 0.5), [](const Vector& b) {
        double s = 0;
        for (size_t i = 1; i <= b.GetDim(); ++i)
            s += i * (b.at(i) - 0.1 * i) * (b.at(i) - 0.1 * i);
        return s;
    });
    m.GetDriver().SearchMethod = 6;
    Quiet([&] { m.GetDriver().FindParms(); });
    std::ostringstream os;
    m.GetDriver().Report(os, false);
    const std::string text = os.str();
    for (size_t j = 1; j <= n; ++j) {
        std::string label = "X" + std::to_string(j);
        // Padding to the full column width keeps X1 from matching the start of X10, X11 or X12,
        // and checks that one- and two-digit labels leave the numbers aligned.
        label.resize(17, ' ');
        EXPECT_NE(text.find("\n" + label), std::string::npos) << label;
    }
    // The whole report of a Poisson estimation as a golden file.
    const std::string golden = std::string(ZENTRAFEL_TEST_DATA) + "/data/poisson_report.txt";
    MLE::ASCIItoRegFile(std::string(ZENTRAFEL_TEST_DATA) + "/data/models.txt", dir("m"),
                        "X1,X2,X3,YPOIS,YNB,YLOGIT,YPROBIT,YLOGIT2", -1, 500);
    SetBufferRows(10000);
    // The capture is opened by hand because its text is examined below. The constructor belongs
    // inside it, since the starting values are calculated there.
    testing::internal::CaptureStdout();
    PoissonModel p(dir("m"), "YPOIS", "X1,X2,X3", Vector(1));
    p.GetDriver().SearchMethod = 6;
    p.GetDriver().FindParms();
    const std::string out = testing::internal::GetCapturedStdout();
    SetBufferRows(500);
    std::ostringstream rep;
    p.GetDriver().Report(rep, false);
    // With this variable set, the golden file is rewritten from the present output and the
    // comparison below reads back what was just written, so such a run says nothing about whether
    // the report changed. Inspect the new file before keeping it.
    if (std::getenv("ZENTRAFEL_UPDATE_GOLDEN"))
        WriteText(golden, rep.str());
    EXPECT_EQ(rep.str(), ReadBytes(golden));
    // The standard output holds the progress, the trace and the report.
    EXPECT_NE(out.find("Calculating OLS Parameters"), std::string::npos);
    EXPECT_NE(out.find("Calculating Likelihood"), std::string::npos);
    EXPECT_NE(out.find("----------------------------- Iteration number 1 -----------------------------"),
              std::string::npos);
    // FindParms prints its own report, which must be identical, character for character, to the
    // one written by a separate call of Report afterwards.
    EXPECT_NE(out.find(rep.str()), std::string::npos);
}

TEST(MleLineSearch, AgainstScipy)
{
    TestFolder dir;
    const std::string base = ZData(dir, "z", 1);
    auto g1 = [](const Vector& b) { return (b.at(1) - 2) * (b.at(1) - 2) + 0.1 * std::pow(b.at(1), 4); };
    FunctionModel m(base, Vec({0.0}), g1);
    Driver& D = m.GetDriver();
    // A line search works from the driver's state, which FindParms would normally prepare. Here it
    // is set by hand: the point x, the direction p and, before the call, the value f at x. With x
    // = 0 and p = 1 the step length is also the new parameter value.
    D.x = Vec({0.0});
    D.p = Vec({1.0});
    Vector lambda(3), fvals(3);
    Quiet([&] {
        D.f = m.Func(D.x);
        EXPECT_EQ(MinBracket(D, D.Tol, lambda, fvals), 0);
    });
    // scipy.optimize.bracket(grow_limit=100)
    // (scipy's golden ratio is rounded to 1.618034.)
    ExpectNear(lambda, {0.0, 1.0, 2.6180339999999998}, 1e-7, "bracket");
    // The middle value lies below both ends, which is what makes the three points a bracket: f(0)
    // = 4, f(1) = 1 + 0.1 = 1.1 and f(2.618) = 0.382 + 4.698 = 5.08. The third point is 1 +
    // 1.618034 * (1 - 0).
    ExpectNear(fvals, {4.0, 1.1, 5.079837482280756}, 1e-7, "bracket values");
    // Golden and then Brent minimise along the same line from the same x and p, so both must
    // arrive at the root of 2 (b - 2) + 0.4 b^3 = 0, near 1.42332.
    Quiet([&] { EXPECT_EQ(Golden(D, D.Tol), 0); });
    EXPECT_NEAR(D.xnew.at(1), 1.4233183454630745, 1e-7);
    Quiet([&] { EXPECT_EQ(Brent(D, D.Tol), 0); });
    EXPECT_NEAR(D.xnew.at(1), 1.4233183406456555, 1e-7);
    Vector two(2);
    EXPECT_EQ(ReportOf<ModelError>([&] { MinBracket(D, D.Tol, two, fvals); }),
              "\nModelError: MinBracket: the Vector Lambda must have dimension 3\n");
    EXPECT_EQ(ReportOf<ModelError>([&] { MinBracket(D, D.Tol, lambda, two); }),
              "\nModelError: MinBracket: the Vector FVals must have dimension 3\n");
    // A zero or tiny denominator is replaced by a smallest allowed size that keeps its sign, with
    // zero counted as positive. Ordinary values such as -2 pass through unchanged.
    EXPECT_EQ(SafeDenominator(0.0), 6.675221575521604e-308);
    EXPECT_EQ(SafeDenominator(-1e-310), -6.675221575521604e-308);
    EXPECT_EQ(SafeDenominator(-2.0), -2.0);
    // Backtracking: a step of 2 MaxStep is halved before the first trial; an
    // accepted full step above 0.99 MaxStep sets the maximum-step flag.
    FunctionModel lin(base, Vec({0.0}), [](const Vector& b) { return -b.at(1); });
    Driver& B = lin.GetDriver();
    B.x = Vec({0.0});
    // Backtracking also needs the gradient, which gives the slope along p: -1 * 20 = -20,
    // downhill.
    B.g = Vec({-1.0});
    B.p = Vec({20.0});
    Quiet([&] {
        B.f = lin.Func(B.x);
        EXPECT_EQ(BacktrackLineSearch(B, B.Tol), 0);
    });
    EXPECT_EQ(B.xnew.at(1), 10.0);
    EXPECT_TRUE(B.MaxStepTaken);
    // Every trial worse: returns 1 with xnew = x and fnew = f.
    FunctionModel up(base, Vec({0.0}), [](const Vector& b) { return b.at(1) * b.at(1) + b.at(1); });
    Driver& U = up.GetDriver();
    U.x = Vec({0.0});
    U.g = Vec({-1.0}); // a wrong gradient: the step goes uphill
    U.p = Vec({1.0});
    Quiet([&] {
        U.f = up.Func(U.x);
        EXPECT_EQ(BacktrackLineSearch(U, U.Tol), 1);
    });
    EXPECT_EQ(U.xnew.at(1), 0.0);
    EXPECT_EQ(U.fnew, U.f);
    // Golden and Brent as the driver's line search (StepMode 1 and 2).
    for (int mode : {1, 2}) {
        // No G is given, so the driver works with numerical gradients here, and the margin is
        // wider than in AgainstNlm.
        FunctionModel s(base, Vec({0.0, 0.0}), Smooth);
        s.GetDriver().StepMode = mode;
        s.GetDriver().CovMethod = 2;
        Quiet([&] { s.GetDriver().FindParms(); });
        EXPECT_NEAR(s.GetParms().at(1), 1.79537240525422859, 1e-4) << mode;
        EXPECT_NEAR(s.GetParms().at(2), -0.40489640237118057, 1e-4) << mode;
    }
}

TEST(MleDirect, PowellAndDifferentialEvolution)
{
    TestFolder dir;
    const std::string base = ZData(dir, "z", 1);
    FunctionModel pw(base, Vec({0.0, 0.0}), Smooth);
    // The default StepMode is backtracking, which Powell's method cannot use because it has no
    // gradient to judge a step by. The refusal leaves the model usable: the same object is
    // searched after StepMode is changed.
    EXPECT_EQ(ReportOf<ModelError>([&] { pw.GetDriver().FindParmsPowell(0); }),
              "\nModelError: FindParmsPowell: line minimization is required -- not backtracking\n");
    pw.GetDriver().StepMode = 2;
    Quiet([&] { pw.GetDriver().FindParmsPowell(0); });
    EXPECT_EQ(pw.GetDriver().TermCode, 7);
    // scipy.optimize.minimize(method="Powell")
    EXPECT_NEAR(pw.GetParms().at(1), 1.795373933622747, 1e-5);
    EXPECT_NEAR(pw.GetParms().at(2), -0.404895478839941, 1e-5);
    EXPECT_NEAR(pw.GetDriver().fnew, 1.8094203010071943, 1e-10);
    FunctionModel de(base, Vec({0.0, 0.0}), Smooth);
    de.GetDriver().Tol.FuncTol = 1e-10;
    // The arguments are the seed, one bound per parameter, the population size, the crossover, the
    // scale and a last value that is 0 when no polishing by FindParms is wanted.
    Quiet([&] { de.GetDriver().FindParmsDE(7, Vec({10, 10}), 20, 0.9, 0.8, 0); });
    EXPECT_EQ(de.GetDriver().TermCode, 6);
    // scipy.optimize.differential_evolution(strategy="rand1bin")
    EXPECT_NEAR(de.GetParms().at(1), 1.7953737985607232, 1e-3);
    EXPECT_NEAR(de.GetParms().at(2), -0.40489553061616834, 1e-3);
    EXPECT_NEAR(de.GetDriver().fnew, 1.8094203010072105, 1e-8);
    // The covariance is the BHHH one at the member reported (xnew).
    {
        // Repeats the driver's covariance step by step: BHHH matrix, factor L, its inverse Li,
        // then the product of Li with its transpose. With one observation the BHHH matrix is a
        // single outer product, singular for two parameters, so ModelHess has to adjust it before
        // it can be factored. The same operations give the same bits, hence the tolerance of 0.
        SMatrix H(2), L(2);
        Quiet([&] { de.HessBHHH(de.GetParms(), H); });
        H.ModelHess(L);
        SMatrix Li(2), cov(2);
        L.InvertFac(Li);
        Li.SqareL(cov);
        const Matrix expected(cov);
        ExpectNear(Matrix(de.GetCovariance()), std::vector<double>(expected.Data(), expected.Data() + 4), 0,
                   "DE covariance at xnew");
    }
    // The same seed gives the same search.
    FunctionModel de2(base, Vec({0.0, 0.0}), Smooth);
    de2.GetDriver().Tol.FuncTol = 1e-10;
    Quiet([&] { de2.GetDriver().FindParmsDE(7, Vec({10, 10}), 20, 0.9, 0.8, 0); });
    EXPECT_EQ(de2.GetParms().at(1), de.GetParms().at(1));
    // Polishing hands over to FindParms.
    FunctionModel dp(base, Vec({0.0, 0.0}), Smooth);
    // Applies to the FindParms run that follows the evolution, which then calculates the
    // covariance from this code.
    dp.GetDriver().CovMethod = 2;
    Quiet([&] { dp.GetDriver().FindParmsDE(3, Vec({10, 10}), 10, 0.5, 0.5, 5); });
    EXPECT_NEAR(dp.GetParms().at(1), 1.79537240525422859, 1e-4);
    // Takes the population size, crossover and scale first and the bounds last, unlike FindParmsDE
    // itself. A new model is built for each call.
    auto deError = [&](int np, double cr, double f, const Vector& bounds) {
        return ReportOf<ModelError>([&] {
            FunctionModel x(base, Vec({0.0, 0.0}), Smooth);
            Quiet([&] { x.GetDriver().FindParmsDE(1, bounds, np, cr, f, 0); });
        });
    };
    EXPECT_EQ(deError(10, 0.5, 0.5, Vec({1})), "\nModelError: FindParmsDE: bounds vector wrong dimension\n");
    // Population sizes 0 and 3 fail with different messages: the size must be positive and also at
    // least 4. For the scale, 0 is excluded while 1.2 is allowed, so the test uses 0.0 and 1.21.
    EXPECT_EQ(deError(0, 0.5, 0.5, Vec({1, 1})), "\nModelError: FindParmsDE: population size must be positive\n");
    EXPECT_EQ(deError(10, 1.5, 0.5, Vec({1, 1})), "\nModelError: FindParmsDE: crossover argument must be in [0 1]\n");
    EXPECT_EQ(deError(10, 0.5, 1.21, Vec({1, 1})), "\nModelError: FindParmsDE: Scale argument must be in (0 1.2]\n");
    EXPECT_EQ(deError(10, 0.5, 0.0, Vec({1, 1})), "\nModelError: FindParmsDE: Scale argument must be in (0 1.2]\n");
    EXPECT_EQ(deError(3, 0.5, 0.5, Vec({1, 1})), "\nModelError: FindParmsDE: population size must be at least 4\n");
    // Scale 1.2 and crossover 0 are accepted.
    FunctionModel ok(base, Vec({0.0, 0.0}), Smooth);
    // Too few iterations to converge, which is intended: reaching the iteration error proves that
    // crossover 0 and scale 1.2 passed the argument checks. Unlike FindParms, which ends with code
    // 4, this search raises an error at the limit.
    ok.GetDriver().Tol.IterLimit = 3;
    EXPECT_EQ(ReportOf<ModelError>([&] { Quiet([&] { ok.GetDriver().FindParmsDE(1, Vec({1, 1}), 6, 0.0, 1.2, 0); }); }),
              "\nModelError: FindParmsDE: too many iterations\n");
}

TEST_F(MleModels, ModelEdgeCases)
{
    // Start values: four times the linear-probability coefficients, constant lowered by 2.
    LogitModel logit(Base(), "YLOGIT", "X1,X2,X3", Vector(1));
    ExpectNear(logit.GetDriver().x,
               {-0.21444396412288236, 0.6279214037387748, -0.6308446091688334, 0.3582111699014713}, 1e-9, "logit start");
    ProbitModel probit(Base(), "YPROBIT", "X1,X2,X3", Vector(1));
    // The probit start is 2.5 times the linear-probability coefficients with 1.25 taken off the
    // constant. Like the logit rule of 4 and 2, it sends a fitted probability of 0.5 to an index
    // of 0: 2.5 * 0.5 - 1.25 = 0.
    OlsFit fit(Base());
    Vector ols(1);
    Quiet([&] { ols = fit.Estimate("YPROBIT", "X1,X2,X3"); });
    ExpectNear(probit.GetDriver().x,
               {2.5 * ols.at(1) - 1.25, 2.5 * ols.at(2), 2.5 * ols.at(3), 2.5 * ols.at(4)}, 1e-12, "probit start");
    // The model has four parameters, so three start values are neither a full vector nor the
    // single element that asks for calculated ones.
    EXPECT_EQ(ReportOf<ModelError>([&] { LogitModel bad(Base(), "YLOGIT", "X1,X2,X3", Vector(3)); }),
              "\nModelError: The start vector does not have one value per parameter\n");
    // A dependent of zeros: the Poisson constant starts at ln 0.1, the slopes at 0.
    TestFolder d2;
    // Twenty rows with a varying X and Y always 0. The log of a zero mean does not exist, so the
    // start has to be floored, here at ln 0.1 = -2.3026.
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back({0.1 * i, 0.0});
    MakeDataSet(d2("zero"), "X,Y", rows);
    PoissonModel zero(d2("zero"), "Y", "X", Vector(1));
    ExpectNear(zero.GetDriver().x, {std::log(0.1), 0.0}, 1e-6, "Poisson start on zeros");
    // ln alpha = 400: alpha is capped at exp(354.598...), theta about 1e-154.
    NegBinModel nb(Base(), "YNB", "X1,X2,X3", Vec({0.4, 0.3, -0.4, 0.1, 400.0}));
    Quiet([&] {
        const double f = nb.Func(nb.GetDriver().x);
        EXPECT_TRUE(std::isfinite(f));
    });
    // A negative count (here the missing code read without missing checks)
    // reaches LnFact's error.
    MakeDataSet(d2("neg"), "X,Y", {{1.0, -7.7777e34}, {2.0, 1.0}});
    PoissonModel neg(d2("neg"), "Y", "X", Vec({0.0, 0.1}));
    EXPECT_EQ(ReportOf<DistribError>([&] { Quiet([&] { neg.Func(neg.GetDriver().x); }); }),
              "\nDistribError: LnFact: argument must not be negative\n");
    // Probit with y = 0 uses the upper tail directly: finite far in the tail.
    MakeDataSet(d2("tail"), "X,Y", {{10.0, 0.0}, {-10.0, 1.0}});
    ProbitModel tail(d2("tail"), "Y", "X", Vec({0.0, 1.0}));
    double f = 0;
    Quiet([&] { f = tail.Func(tail.GetDriver().x); });
    EXPECT_TRUE(std::isfinite(f));
    // The indexes are 10 with y = 0 and -10 with y = 1, and by symmetry both outcomes have the
    // upper-tail probability at 10. Func is therefore twice its negative log, about 106.5.
    // Calculated as 1 minus the lower tail, the first probability would round to 0 and its log
    // would be infinite.
    EXPECT_NEAR(f, -2 * std::log(CdfNorU(10.0)), 1e-9);
}

TEST_F(MleModels, CountStatWritesFittedMeans)
{
    // A buffer of 100 makes CalcStat work through the data in several blocks, so the rows checked
    // below come from more than the first one.
    SetBufferRows(100);
    {
        // The inner braces end the lifetime of both writers before their output files are opened
        // for reading. The outputs differ in the number of new columns, one for MU and two with
        // AUX.
        CountStat one(Base(), "YPOIS,X1", "MU", Vec({0.5, 0.3}), dir("c1"));
        Quiet([&] { one.CalcStat(); });
        CountStat two(Base(), "YPOIS,X1", "MU,AUX", Vec({0.5, 0.3}), dir("c2"));
        Quiet([&] { two.CalcStat(); });
    }
    // Opened with 600 rows so that a single ReadBlock brings in every row checked below.
    RegFile c1(dir("c1"), 600), c2(dir("c2"), 600);
    EXPECT_EQ(c1.GetNames(), "YPOIS,X1,MU");
    EXPECT_EQ(c2.GetNames(), "YPOIS,X1,MU,AUX");
    c1.ReadBlock();
    c2.ReadBlock();
    // Samples rows 1, 38, 75 up to 482. Column 3 is the fitted mean and column 4 of the second
    // file is (y - mu)^2 / mu - 1: for x = 0 and y = 3, mu is 1.6487 and the value is 1.826 /
    // 1.6487 - 1 = 0.1075.
    for (size_t i = 1; i <= 500; i += 37) {
        const double y = c1.GetBuffer().val(i, 1), x = c1.GetBuffer().val(i, 2);
        const double mu = std::exp(0.5 + 0.3 * x);
        EXPECT_NEAR(c1.GetBuffer().val(i, 3), mu, 1e-6 * mu);
        EXPECT_NEAR(c2.GetBuffer().val(i, 4), (y - mu) * (y - mu) / mu - 1, 1e-5);
    }
}

// A Poisson and a logit estimation on two threads give their serial results.
TEST(MleModelThreads, TwoEstimationsOnTwoThreads)
{
    TestFolder dir;
    auto run = [&](const std::string& base, bool logit, int bufferRows) {
        // Every run imports the data to a path of its own, so the two threads share no work file.
        MLE::ASCIItoRegFile(std::string(ZENTRAFEL_TEST_DATA) + "/data/models.txt", base,
                            "X1,X2,X3,YPOIS,YNB,YLOGIT,YPROBIT,YLOGIT2", -1, 500);
        // Set inside run, and so on the thread that does the estimation. The runs use different
        // sizes: 10000 takes the data in one block, 200 in several.
        SetBufferRows(bufferRows);
        std::unique_ptr<Model> m;
        if (logit)
            m = std::make_unique<LogitModel>(base, "YLOGIT", "X1,X2,X3", Vector(1));
        else
            m = std::make_unique<PoissonModel>(base, "YPOIS", "X1,X2,X3", Vector(1));
        m->GetDriver().SearchMethod = 6;
        m->GetDriver().FindParms();
        const Vector b = m->GetParms();
        const SMatrix c = m->GetCovariance();
        // Estimates followed by variances in one plain vector, so that a threaded run can be
        // compared with its serial twin in a single exact check.
        std::vector<double> r(b.Data(), b.Data() + b.GetDim());
        for (size_t i = 1; i <= b.GetDim(); ++i)
            r.push_back(c.at(i, i));
        return r;
    };
    // One capture spans the serial and the threaded runs. Quiet cannot be used inside run, because
    // two threads would then open a capture at the same time.
    testing::internal::CaptureStdout();
    const auto sp = run(dir("sp"), false, 10000);
    const auto sl = run(dir("sl"), true, 200);
    std::vector<double> pp, pl;
    // Each thread writes to its own result vector, and both are read after the joins. An exception
    // leaving run here would end the whole process instead of failing the test.
    std::thread a([&] { pp = run(dir("pp"), false, 10000); });
    std::thread b([&] { pl = run(dir("pl"), true, 200); });
    a.join();
    b.join();
    testing::internal::GetCapturedStdout();
    SetBufferRows(500);
    // Exact equality is intended: any state shared between the two estimations would show up as a
    // difference, however small.
    EXPECT_EQ(pp, sp);
    EXPECT_EQ(pl, sl);
}

} // namespace

namespace {

TEST_F(MleModels, AgainstR)
{
    // tools/verify/mle_models_reference.R: glm(family=poisson), MASS::glm.nb,
    // glm(binomial("logit")), glm(binomial("probit")).
    PoissonModel p(Base(), "YPOIS", "X1,X2,X3", Vector(1));
    p.GetDriver().SearchMethod = 6;
    Quiet([&] { p.GetDriver().FindParms(); });
    CheckFit(p, {{0.48764479500419083, 0.28113583386217678, -0.37485430779128648, 0.26511250101235412},
                 {0.045669976140864689, 0.033132061006859594, 0.056398194667436320, 0.063911383945530351},
                 -816.36001975733393},
             "glm poisson");
    LogitModel l(Base(), "YLOGIT", "X1,X2,X3", Vector(1));
    l.GetDriver().SearchMethod = 6;
    // Needed to match R to 1e-5, as with the tight logit fit against statsmodels.
    l.GetDriver().Tol.GradTol = 1e-10;
    Quiet([&] { l.GetDriver().FindParms(); });
    CheckFit(l, {{-0.25657057272245626, 0.74249282537004646, -0.73260690708385079, 0.42458610040343991},
                 {0.12679711553707768, 0.11301563695973239, 0.16894052497149248, 0.19588127375234912},
                 -309.74310637872372},
             "glm logit");
    // glm.nb's coefficient standard errors hold theta fixed and glm's probit
    // ones use the expected information: the estimates are compared.
    NegBinModel nb(Base(), "YNB", "X1,X2,X3", Vector(1));
    nb.GetDriver().CovMethod = 3;
    Quiet([&] { nb.GetDriver().FindParms(); });
    // The fifth value is the negative log of glm.nb's theta, since alpha = 1 / theta: -0.77997
    // corresponds to a theta of about 2.18. A standard error keeps its size under that change of
    // sign.
    const std::vector<double> nbR = {0.46922022597862589, 0.31557298998215866, -0.43974134335263293,
                                     0.12876614711390827, -0.77996997001300783};
    for (size_t i = 1; i <= 5; ++i)
        EXPECT_NEAR(nb.GetParms().at(i), nbR[i - 1], 1e-5 * std::fabs(nbR[i - 1])) << "glm.nb " << i;
    // SE(ln alpha) = SE(theta) / theta.
    EXPECT_NEAR(std::sqrt(nb.GetCovariance().at(5, 5)), 0.152255125535527003, 1e-3);
    ProbitModel pr(Base(), "YPROBIT", "X1,X2,X3", Vector(1));
    pr.GetDriver().SearchMethod = 6;
    Quiet([&] { pr.GetDriver().FindParms(); });
    const std::vector<double> prR = {-0.19812838738176056, 0.72126561006268808, -0.41485213783835700,
                                     0.48176874438486628};
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_NEAR(pr.GetParms().at(i), prR[i - 1], 1e-5 * std::fabs(prR[i - 1])) << "glm probit " << i;
}

TEST(MleDriver, FilesRestartAndDerivativeChecks)
{
    TestFolder dir;
    const std::string base = ZData(dir, "z", 1);
    FunctionModel m(base, Vec({0.0, 0.0}), Quadratic);
    m.G = QuadraticGradient;
    Driver& D = m.GetDriver();
    D.SearchMethod = 1;
    D.CovMethod = 2;
    // File names, parameter names and print switches have to be set before FindParms, which writes
    // the files and the report as it runs.
    D.ParmFile = dir("parms.rec");
    D.FactorFile = dir("factor.rec");
    D.HessFile = dir("hess.rec");
    D.CovFile = dir("cov.rec");
    D.ParmNames = "A,B";
    D.PrintGradient = true;
    D.PrintCovariance = true;
    D.OpenReport(dir("report.txt"));
    const std::string out = Quiet([&] {
        D.FindParms();
        return std::string();
    });
    (void)out;
    Vector saved(1);
    saved.Load(dir("parms.rec"));
    ExpectNear(saved, {1.0, -0.5}, 1e-4, "parameter file");
    // Tolerance 0: the file must bring back the estimates to the last bit, since a restart
    // continues from them.
    ExpectNear(saved, std::vector<double>(D.xnew.Data(), D.xnew.Data() + 2), 0, "parameter file holds xnew");
    Matrix cov(1, 1);
    cov.Load(dir("cov.rec"));
    // After the search the driver's L holds the covariance matrix, not a Hessian factor: it equals
    // the saved covariance file exactly, and inverting that file gives the Hessian (2, 1; 1, 4).
    const Matrix Lfull(D.L);
    ExpectNear(cov, std::vector<double>(Lfull.Data(), Lfull.Data() + 4), 0, "covariance file");
    ExpectNear(Matrix(SMatrix(cov).InvChol()), {2, 1, 1, 4}, 1e-4, "covariance is the inverse Hessian");
    // The driver is still alive when its report file is read, so the text must have reached the
    // disk by the time FindParms returns.
    const std::string report = ReadBytes(dir("report.txt"));
    EXPECT_NE(report.find("Iteration number 1"), std::string::npos);
    EXPECT_NE(report.find("A                "), std::string::npos);
    EXPECT_NE(report.find("final scaled relative gradient vector: "), std::string::npos);
    EXPECT_NE(report.find("variance-covariance matrix: \nSMatrix (2 by 2) :"), std::string::npos);
    EXPECT_NE(report.find("Termination Message: SCALED RELATIVE GRADIENT ALMOST ZERO"), std::string::npos);
    // Restart from the files: the factor is the user's.
    FunctionModel r(base, Vec({0.0, 0.0}), Quadratic);
    // Restarting loads the parameters into x, marks the factor as supplied by the user and sets
    // the iteration count to 7. No search is run here.
    r.GetDriver().RestartFromFiles(dir("parms.rec"), dir("factor.rec"), 7);
    ExpectNear(r.GetDriver().x, {1.0, -0.5}, 1e-4, "restart parameters");
    EXPECT_TRUE(r.GetDriver().UserFactor);
    EXPECT_EQ(r.GetDriver().Iterations, 7);
    EXPECT_EQ(ReportOf<ModelError>([&] {
                  // Three parameters in the model against the two in the file, which must be
                  // refused before x is replaced.
                  FunctionModel q(base, Vec({0.0, 0.0, 0.0}), Quadratic);
                  q.GetDriver().RestartFromFiles(dir("parms.rec"), "", 0);
              }),
              "\nModelError: Driver::RestartFromFiles: the parameter file does not fit the model\n");
    // The derivative checks print the analytic and the numerical forms; the
    // second check says so.
    FunctionModel t(base, Vec({0.3, 0.2}), Quadratic);
    t.G = QuadraticGradient;
    // Captured directly and not through Quiet because the printed text is what is tested. The
    // point (0.3, 0.2) is away from the optimum, with gradient (-0.7, 2.1), so the compared forms
    // are not just zeros.
    testing::internal::CaptureStdout();
    t.GetDriver().TestGradient();
    t.GetDriver().TestGradientFunc();
    t.GetDriver().TestHessian();
    t.GetDriver().TestGradientHessian();
    const std::string checks = testing::internal::GetCapturedStdout();
    EXPECT_NE(checks.find("\t\tTESTING THE ANALYTIC GRADIENT FORMULAS\n\nAnalytic gradient AGrad: \n"),
              std::string::npos);
    EXPECT_NE(checks.find("Central difference estimate of the gradient NGrad: "), std::string::npos);
    EXPECT_NE(checks.find("\nSecond Time\n"), std::string::npos);
    EXPECT_NE(checks.find("\t\t TESTING THE ANALYTIC HESSIAN FORMULAS\n\nAnalytic Hessian AHess: \n"),
              std::string::npos);
    EXPECT_NE(checks.find("Forward diff estimate (via grad's Jacobian) of the Hessian NHess: "), std::string::npos);
}

} // namespace

namespace {

// Every search method and derivative code reaches the Poisson estimates.
TEST_F(MleModels, EverySearchMethodReachesTheEstimates)
{
    // One combination of driver settings. rel is the relative margin for the estimates: 1e-5 for
    // methods 2, 3 and 6, and wider for 0, 1 and 5, which stop less close to the optimum under the
    // default tolerances.
    struct Case {
        int search, deriv, cov, step, phase;
        double rel;
    };
    // The columns follow the order of the fields in Case. The two rows with method 6 and steps 1
    // and 2 cover the line minimisers, and the last row switches on PhaseIterations. Search method
    // 4 is absent because FindParms refuses it.
    const std::vector<Case> cases = {
        {0, 0, 3, 0, 0, 2e-4}, {0, 1, 3, 0, 0, 2e-4}, {0, 2, 3, 0, 0, 2e-4}, {0, 4, 3, 0, 0, 2e-4},
        {1, 0, 6, 0, 0, 2e-4}, {1, 1, 6, 0, 0, 2e-4}, {2, 0, 7, 0, 0, 1e-5}, {2, 1, 7, 0, 0, 1e-5},
        {3, 0, 7, 0, 0, 1e-5}, {5, 0, 6, 0, 0, 1e-4}, {5, 1, 6, 0, 0, 1e-4}, {6, 0, 7, 1, 0, 1e-5},
        {6, 0, 7, 2, 0, 1e-5}, {0, 0, 3, 0, 3, 2e-4},
    };
    for (const Case& c : cases) {
        PoissonModel m(Base(), "YPOIS", "X1,X2,X3", Vector(1));
        Driver& D = m.GetDriver();
        D.SearchMethod = c.search;
        D.DerivMethod = c.deriv;
        D.CovMethod = c.cov;
        D.StepMode = c.step;
        D.PhaseIterations = c.phase;
        Quiet([&] { D.FindParms(); });
        const std::string what = "method " + std::to_string(c.search) + " deriv " + std::to_string(c.deriv) +
                                 " step " + std::to_string(c.step) + " phase " + std::to_string(c.phase);
        // Adds the settings to every failure message in this pass of the loop; without it a failed
        // comparison would not tell which row it came from.
        SCOPED_TRACE(what);
        for (size_t i = 1; i <= 4; ++i)
            EXPECT_NEAR(m.GetParms().at(i), PoissonRef.params[i - 1], c.rel * std::fabs(PoissonRef.params[i - 1]));
        // The covariance of the Hessian codes is the statsmodels one.
        if (c.cov != 5 && !(c.search == 5 && c.cov == 7)) {
            // BHHH standard errors differ from Hessian ones in a finite sample, so a row using
            // them would fail here and is left out. The margin is ten times that of CheckFit
            // because some of these searches stop further from the optimum.
            for (size_t i = 1; i <= 4; ++i)
                EXPECT_NEAR(std::sqrt(m.GetCovariance().at(i, i)), PoissonRef.bse[i - 1], 1e-3 * PoissonRef.bse[i - 1]);
        }
    }
}

} // namespace
