// The conditional and multinomial logit models.
// Reference values: tools/verify/choice_reference.py (statsmodels
// ConditionalLogit and MNLogit, Newton to 1e-14) and
// tools/verify/choice_reference.R (survival::clogit, nnet::multinom) on the
// fixtures data/choice_cl.txt (300 cases of 3 alternatives: x1 x2 chosen case)
// and data/choice_mnl.txt (300 cases: x1 x2 code, 0 the reference).
#include <cmath>
#include <sstream>

#include "DataSupport.h"
#include "TestSupport.h"
#include "mle/ChoiceModels.h"
#include "mle/CountModels.h"
#include "mle/Driver.h"

using namespace MLE;
using namespace MLETest;

namespace {

template <class F>
void Quiet(F f)
{
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}

class ChoiceModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string data = std::string(ZENTRAFEL_TEST_DATA) + "/data/";
        ASCIItoRegFile(data + "choice_cl.txt", dir("cl"), "X1,X2,CHOSEN,CASEID", -1, 500);
        ASCIItoRegFile(data + "choice_mnl.txt", dir("mnl"), "X1,X2,CODE", -1, 500);
        SetBufferRows(20000);
    }
    void TearDown() override { SetBufferRows(500); }
    // A small data set from its text.
    std::string Small(const std::string& name, const std::string& text, const std::string& names)
    {
        WriteText(dir(name + ".txt"), text);
        ASCIItoRegFile(dir(name + ".txt"), dir(name), names, -1, 500);
        return dir(name);
    }
    TestFolder dir;
};

struct Reference {
    const char* tool;
    std::vector<double> b, se;
    double llf;
};

void Check(Model& m, const Reference& r)
{
    const Vector b = m.GetParms();
    const SMatrix cov = m.GetCovariance();
    ASSERT_EQ(b.GetDim(), r.b.size()) << r.tool;
    for (size_t i = 1; i <= b.GetDim(); ++i) {
        EXPECT_NEAR(b.at(i), r.b[i - 1], 1e-5 * std::fabs(r.b[i - 1])) << r.tool << " b" << i;
        EXPECT_NEAR(std::sqrt(cov.at(i, i)), r.se[i - 1], 1e-4 * r.se[i - 1]) << r.tool << " se" << i;
    }
    EXPECT_NEAR(-m.GetDriver().fnew, r.llf, 1e-8 * std::fabs(r.llf)) << r.tool;
}

const Reference ConditionalRefs[] = {
    {"statsmodels ConditionalLogit", {0.817176254218784, -0.47708897751030166},
     {0.09353808937771321, 0.0882714543546931}, -263.381640345968},
    {"survival::clogit", {0.81717625421878393, -0.47708897751030155}, {0.093538089148896247, 0.088271454096255794},
     -263.38164034596781},
};

// Blocks of (constant, x1, x2) for the codes 1 and 2.
const Reference MultinomialRefs[] = {
    {"statsmodels MNLogit",
     {0.46192327030375435, 0.6736255585436078, -0.02387032874416019, 0.08388628709201322, -0.6992986414427895,
      1.08058476401939},
     {0.168775434224473, 0.16574685653491564, 0.17542632044692383, 0.1866512604360038, 0.18883503294651666,
      0.20125609183006818},
     -263.1172817999901},
    {"nnet::multinom",
     {0.461923260883616460, 0.673625617050213399, -0.023870322349399845, 0.083886217896635570,
      -0.699298634265580143, 1.080584842316453686},
     {0.16877543444879678, 0.16574685781702894, 0.17542632142294293, 0.18665126420497954, 0.18883503581813771,
      0.20125609677763304},
     -263.11728179999034},
};

} // namespace

TEST_F(ChoiceModels, ConditionalAgainstStatsmodelsAndR)
{
    ConditionalLogitModel m(dir("cl"), "CHOSEN", "X1,X2", 3, Vector(1));
    EXPECT_EQ(m.GetDriver().ParmNames, "X1,X2");
    m.GetDriver().SearchMethod = 6;
    Quiet([&] { m.GetDriver().FindParms(); });
    for (const Reference& r : ConditionalRefs)
        Check(m, r);
}

TEST_F(ChoiceModels, MultinomialAgainstStatsmodelsAndR)
{
    MultinomialLogitModel m(dir("mnl"), "CODE", "X1,X2", 3, Vector(1));
    EXPECT_EQ(m.GetDriver().ParmNames, "CONSTANT,X1,X2,CONSTANT,X1,X2");
    m.GetDriver().SearchMethod = 6;
    Quiet([&] { m.GetDriver().FindParms(); });
    // The default gradient tolerance (a scaled relative gradient of
    // eps^(1/3)) stops 3e-5 short of the optimum; a tighter one reaches it.
    for (const Reference& r : MultinomialRefs)
        for (size_t i = 1; i <= 6; ++i)
            EXPECT_NEAR(m.GetParms().at(i), r.b[i - 1], 1e-4) << r.tool << " b" << i;
    MultinomialLogitModel tight(dir("mnl"), "CODE", "X1,X2", 3, Vector(1));
    tight.GetDriver().SearchMethod = 6;
    tight.GetDriver().Tol.GradTol = 1e-10;
    Quiet([&] { tight.GetDriver().FindParms(); });
    for (const Reference& r : MultinomialRefs)
        Check(tight, r);
}

// Small buffers split the cases across blocks; the estimates do not move.
TEST_F(ChoiceModels, CasesAcrossBlocks)
{
    SetBufferRows(7);
    ConditionalLogitModel m(dir("cl"), "CHOSEN", "X1,X2", 3, Vector(1));
    m.GetDriver().SearchMethod = 6;
    Quiet([&] { m.GetDriver().FindParms(); });
    Check(m, ConditionalRefs[0]);
    EXPECT_GT(m.BlocksRead(), 100);
}

// The analytic gradient and Hessian against central differences of the
// function and of the gradient (whole passes: the per-observation difference
// forms of the base repeat an observation, which the case positions forbid).
TEST_F(ChoiceModels, AnalyticDerivativesAgreeWithDifferences)
{
    ConditionalLogitModel cl(dir("cl"), "CHOSEN", "X1,X2", 3, Vector(1));
    MultinomialLogitModel mn(dir("mnl"), "CODE", "X1,X2", 3, Vector(1));
    Model* models[] = {&cl, &mn};
    const double h = 1e-5;
    for (Model* m : models) {
        const size_t n = m->NParms();
        Vector b(n);
        for (size_t i = 1; i <= n; ++i)
            b.at(i) = 0.3 * std::sin(static_cast<double>(i));
        Vector g(n), g2(n), gp(n), gm(n);
        SMatrix H(n), H2(n);
        Quiet([&] {
            m->Gradient(b, g);
            m->Hessian(b, H);
            m->GradientHessian(b, g2, H2);
        });
        for (size_t i = 1; i <= n; ++i) {
            Vector bp = b, bm = b;
            bp.at(i) += h;
            bm.at(i) -= h;
            double fp = 0.0, fm = 0.0;
            Quiet([&] {
                fp = m->Func(bp);
                fm = m->Func(bm);
                m->Gradient(bp, gp);
                m->Gradient(bm, gm);
            });
            EXPECT_NEAR(g.at(i), (fp - fm) / (2 * h), 1e-5 * (1.0 + std::fabs(g.at(i)))) << i;
            EXPECT_DOUBLE_EQ(g.at(i), g2.at(i)) << i;
            for (size_t j = 1; j <= n; ++j) {
                EXPECT_NEAR(H.at(i, j), (gp.at(j) - gm.at(j)) / (2 * h), 1e-5 * (1.0 + std::fabs(H.at(i, j))))
                    << i << "," << j;
                EXPECT_DOUBLE_EQ(H.at(i, j), H2.at(i, j)) << i << "," << j;
            }
        }
    }
}

TEST_F(ChoiceModels, ConditionalCases)
{
    // b = (1, -1): the linear predictors of a case's alternatives are x1 - x2.
    const Vector b(2, "1 -1");
    struct Case {
        const char* what;
        std::string text;
        int alternatives;
        double loglike;
        std::vector<double> gradient; // of the log-likelihood
    };
    const double e1 = std::exp(1.0), e0 = 1.0, e2 = std::exp(2.0);
    const double s = e1 + e0 + e2;
    const double q1 = e1 / s, q2 = e0 / s, q3 = e2 / s;
    // Rows: (1,0), (0,0), (2,0); the regressor x1 alone carries the gradient.
    const std::vector<Case> cases = {
        {"one chosen", "1 0 0\n0 0 1\n2 0 0\n", 3, std::log(q2), {0 - (q1 * 1 + q3 * 2), 0.0}},
        {"none chosen", "1 0 0\n0 0 0\n2 0 0\n", 3, 0.0, {-(q1 * 1 + q3 * 2), 0.0}},
        // The log-probability of the later of two, the gradient of both.
        {"two chosen", "1 0 1\n0 0 0\n2 0 1\n", 3, std::log(q3), {(1 - q1) * 1 + (1 - q3) * 2, 0.0}},
        {"single alternatives", "1 0 1\n0 5 1\n2 3 1\n", 1, 0.0, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const std::string base = Small("c", c.text, "X1,X2,CH");
        ConditionalLogitModel m(base, "CH", "X1,X2", c.alternatives, Vector(2, 0.0));
        Vector g(2);
        double f = 0.0;
        Quiet([&] {
            f = m.Func(b);
            m.Gradient(b, g);
        });
        EXPECT_NEAR(-f, c.loglike, 1e-12) << c.what;
        // The base sums minus the gradient of the log-likelihood.
        EXPECT_NEAR(-g.at(1), c.gradient[0], 1e-12) << c.what;
        EXPECT_NEAR(-g.at(2), c.gradient[1], 1e-12) << c.what;
        // A second pass of the same model and a fresh model agree.
        ConditionalLogitModel again(base, "CH", "X1,X2", c.alternatives, Vector(2, 0.0));
        double f2 = 0.0, f3 = 0.0;
        Quiet([&] {
            f2 = m.Func(b);
            f3 = again.Func(b);
        });
        EXPECT_EQ(f, f2) << c.what;
        EXPECT_EQ(f, f3) << c.what;
    }
}

TEST_F(ChoiceModels, ConditionalRefusesPartialCases)
{
    // 299 observations are not whole cases of 3: refused before any pass,
    // so no estimation is left grouping observations into wrong cases.
    std::ostringstream text;
    for (int i = 0; i < 299; ++i)
        text << (i % 7) * 0.1 << " " << (i % 3 == 0 ? 1 : 0) << "\n";
    const std::string base = Small("p", text.str(), "X1,CH");
    EXPECT_NE(ReportOf<ModelError>([&] { ConditionalLogitModel m(base, "CH", "X1", 3, Vector(1, 0.0)); })
                  .find("not a multiple of the alternatives"),
              std::string::npos);
    ConditionalLogitModel m(base, "CH", "X1", 1, Vector(1, 0.0));
    EXPECT_EQ(m.Alternatives(), 1u);
    // Per-observation differences would repeat an observation: refused.
    Vector g(1);
    Matrix J(1, 1);
    EXPECT_NE(ReportOf<ModelError>([&] { Quiet([&] { m.CdGrad(Vector(1, 0.5), g); }); }).find("analytic derivatives"),
              std::string::npos);
    ConditionalLogitModel fresh(base, "CH", "X1", 1, Vector(1, 0.0));
    const std::string jacobian = ReportOf<ModelError>([&] { Quiet([&] { fresh.FdJacGrad(Vector(1, 0.5), J, g); }); });
    EXPECT_NE(jacobian.find("analytic"), std::string::npos) << jacobian;
    EXPECT_NE(ReportOf<ModelError>([&] { ConditionalLogitModel z(base, "CH", "X1", 0, Vector(1, 0.0)); }).size(), 0u);
}

// Two categories: the likelihood of a two-outcome logit with the reference as failure.
TEST_F(ChoiceModels, MultinomialOfTwoIsTheLogit)
{
    const std::string data = std::string(ZENTRAFEL_TEST_DATA) + "/data/";
    ASCIItoRegFile(data + "models.txt", dir("m"), "X1,X2,X3,YPOIS,YNB,YLOGIT,YPROBIT,YLOGIT2", -1, 500);
    MultinomialLogitModel mn(dir("m"), "YLOGIT", "X1,X2,X3", 2, Vector(1));
    LogitModel lo(dir("m"), "YLOGIT", "X1,X2,X3", Vector(1));
    for (Model* m : {static_cast<Model*>(&mn), static_cast<Model*>(&lo)}) {
        m->GetDriver().SearchMethod = 6;
        m->GetDriver().Tol.GradTol = 1e-10;
        Quiet([&] { m->GetDriver().FindParms(); });
    }
    ASSERT_EQ(mn.NParms(), 4u);
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_NEAR(mn.GetParms().at(i), lo.GetParms().at(i), 1e-8) << i;
    EXPECT_NEAR(mn.GetDriver().fnew, lo.GetDriver().fnew, 1e-9);
}

// A dependent value of 2.5 counts as category 2 in the likelihood and in its
// derivatives alike; a code beyond the categories is refused.
TEST_F(ChoiceModels, MultinomialTakesTheIntegerPart)
{
    const std::string whole = Small("w", "0.5 0\n-1 1\n0.2 2\n1.5 2\n", "X1,Y");
    const std::string half = Small("h", "0.5 0\n-1 1\n0.2 2.5\n1.5 2\n", "X1,Y");
    const Vector b(4, "0.1 0.4 -0.3 0.8");
    MultinomialLogitModel a(whole, "Y", "X1", 3, b), c(half, "Y", "X1", 3, b);
    Vector ga(4), gc(4);
    SMatrix ha(4), hc(4);
    double fa = 0.0, fc = 0.0;
    Quiet([&] {
        fa = a.Func(b);
        fc = c.Func(b);
        a.Gradient(b, ga);
        c.Gradient(b, gc);
        a.Hessian(b, ha);
        c.Hessian(b, hc);
    });
    EXPECT_EQ(fa, fc);
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(ga.at(i), gc.at(i)) << i;
        EXPECT_NE(ga.at(i), 0.0) << i;
    }
    const std::string beyond = Small("b", "0.5 0\n-1 3\n", "X1,Y");
    MultinomialLogitModel d(beyond, "Y", "X1", 3, b);
    EXPECT_NE(ReportOf<ModelError>([&] { Quiet([&] { d.Func(b); }); }).find("outside the categories"),
              std::string::npos);
    EXPECT_NE(
        ReportOf<ModelError>([&] { MultinomialLogitModel one(whole, "Y", "X1", 1, Vector(1)); }).find("two categories"),
        std::string::npos);
}

// Linear predictors far beyond the range of exp still give finite values.
TEST_F(ChoiceModels, LargePredictorsStayFinite)
{
    const std::string cl = Small("l", "900 1\n0 0\n-900 1\n0 0\n", "X1,CH");
    ConditionalLogitModel m(cl, "CH", "X1", 2, Vector(1, 0.0));
    double f = 0.0;
    Quiet([&] { f = m.Func(Vector(1, 2.0)); });
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_NEAR(f, 1800.0, 1e-9); // the second case chose the far less likely one
    const std::string mn = Small("n", "900 1\n-900 0\n", "X1,Y");
    MultinomialLogitModel n(mn, "Y", "X1", 2, Vector(2, 0.0));
    Quiet([&] { f = n.Func(Vector(2, "0 1")); });
    EXPECT_NEAR(f, 0.0, 1e-12);
}
