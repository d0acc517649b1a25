// Likelihood models, the estimation driver and its searches.
// Reference values: tools/verify/mle_models_reference.py (statsmodels, scipy)
// and tools/verify/mle_models_reference.R (glm, MASS::glm.nb, nlm).
#include <cmath>
#include <fstream>
#include <thread>

#include "DataSupport.h"
#include "TestSupport.h"
#include "mle/CountModels.h"
#include "mle/Driver.h"
#include "mle/Model.h"

using namespace MLE;
using namespace MLETest;

namespace {

template <class F>
auto Quiet(F f)
{
    testing::internal::CaptureStdout();
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            testing::internal::GetCapturedStdout();
        } else {
            auto r = f();
            testing::internal::GetCapturedStdout();
            return r;
        }
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
}

// The fixture converted through the work-file path.
class MleModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        MLE::ASCIItoRegFile(std::string(ZENTRAFEL_TEST_DATA) + "/data/models.txt", dir("m"),
                            "X1,X2,X3,YPOIS,YNB,YLOGIT,YPROBIT,YLOGIT2", -1, 500);
        SetBufferRows(10000);
    }
    void TearDown() override { SetBufferRows(500); }
    std::string Base() { return dir("m"); }
    TestFolder dir;
};

struct Expected {
    std::vector<double> params, bse;
    double llf;
};

void CheckFit(Model& m, const Expected& e, const char* what, double rel = 1e-5)
{
    const Vector b = m.GetParms();
    const SMatrix cov = m.GetCovariance();
    ASSERT_EQ(b.GetDim(), e.params.size()) << what;
    for (size_t i = 1; i <= b.GetDim(); ++i) {
        EXPECT_NEAR(b.at(i), e.params[i - 1], rel * std::fabs(e.params[i - 1]) + 1e-7) << what << " b" << i;
        EXPECT_NEAR(std::sqrt(cov.at(i, i)), e.bse[i - 1], 1e-4 * e.bse[i - 1]) << what << " se" << i;
    }
    EXPECT_NEAR(-m.GetDriver().fnew, e.llf, 1e-8 * std::fabs(e.llf)) << what;
}

const Expected PoissonRef = {{0.48764479501096797, 0.28113583383656554, -0.3748543078336855, 0.26511250100560635},
                             {0.04566997614055819, 0.03313206100634769, 0.05639819466623935, 0.06391138394550837},
                             -816.3600197633626};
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
