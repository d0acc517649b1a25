/*
 * Turns the log likelihood of single observations into the objective and its derivatives over the
 * whole data, weighted and with the sign reversed, so that a maximum of the likelihood becomes a
 * minimum. The summing methods hand a small function to Pass, which walks through the observations
 * and leaves out missing ones. Derivatives come from finite differences, either inside each
 * observation or, in the methods built on Func, of the whole sum. The scratch vectors such as
 * Work, Work2, FI and JacPoint are shared members, so a routine must not call another that
 * overwrites one it still needs.
 */
#include "mle/Model.h"

#include <cmath>
#include <iostream>

#include "mle/Driver.h"

namespace MLE {

namespace {
// SqrtEps suits forward differences, whose error grows with the step h, and CbrtEps suits central
// and second differences. A smaller step would let rounding dominate the quotient, a larger one
// the curvature.
constexpr double SqrtEps = 1.4901161193847656e-08;
constexpr double CbrtEps = 6.055454452393343e-06;

// Zero counts as negative, so the result is never 0 and a step built from it cannot vanish.
double Sign(double x)
{
    return x > 0.0 ? 1.0 : -1.0;
}

// The difference step of x(i) (base sqrt(eps) or eps^(1/3)).
double StepOf(double xi, double base)
{
    // The size follows |xi| but does not fall below base, and the sign points away from zero. With
    // SqrtEps, 200 gives about 2.98e-6, while -0.5 and 0 both give about -1.49e-8.
    return base * std::max(std::fabs(xi), 1.0) * Sign(xi);
}

// x(i) += h; returns the step actually represented.
double Move(Vector& x, size_t i, double h)
{
    // old + h is rounded when stored. Dividing by the difference that results, rather than by h,
    // keeps this rounding out of the quotient.
    const double old = x.at(i);
    x.at(i) = old + h;
    return x.at(i) - old;
}
} // namespace

// Driver receives *this while the Model is still being constructed, so its constructor cannot rely
// on overrides in a derived class.
Model::Model(const std::string& baseName, const Vector& start, const std::string& weightName)
    : Ols(baseName, weightName), D(std::make_unique<Driver>(*this, start)), Work(start.GetDim()),
      Work2(start.GetDim()), GPlus(start.GetDim()), GMinus(start.GetDim()), FI(start.GetDim()),
      JacPoint(start.GetDim()), HessF(start.GetDim()), HessSteps(start.GetDim())
{
    D->FirstPass = true;
}

Model::~Model()
{
    // Releases the driver before the other members and the base go, while the model it was built
    // with is still whole.
    D.reset();
}

size_t Model::NParms() const
{
    return D->n;
}

Vector Model::GetParms() const
{
    return D->xnew;
}

SMatrix Model::GetCovariance() const
{
    // Returned as it stands in the driver; nothing is computed here.
    return D->L;
}

// Runs obs(j, weight) for the observations that are not missing, with j counted from 1 within the
// current block. prepare asks for PrepareObs at b before each call. The first completed pass also
// counts valid and missing observations and decides whether later passes need to read at all.
template <class F>
void Model::Pass(const char* title, const char* missMessage, const Vector& b, bool prepare, F obs)
{
    ShowStep(title);
    BeginPass();
    auto handle = [&](size_t j) {
        if (MissCheck)
            CurrMiss = Reg->IsMissing(j);
        if (CurrMiss)
            return;
        // Comes after the test for missing values, so a missing observation is neither prepared
        // nor evaluated.
        if (prepare)
            PrepareObs(b, j);
        obs(j, Weight(j));
    };
    const bool first = D->FirstPass;
    // The only block is still in memory from the first pass, so nothing is read or rewound. This
    // holds only while the buffers keep that block's contents.
    if (D->Resident) {
        for (size_t j = 1; j <= D->ResidentCount; ++j)
            handle(j);
        return;
    }
    int block = 0;
    size_t lastRows = 0;
    int valid = 0, missing = 0;
    const size_t vars = static_cast<size_t>(Reg->GetVars());
    while (!Reg->DataAtEnd()) {
        const size_t floats = Reg->ReadBlock();
        ++Blocks;
        ShowBlock(++block);
        // ReadBlock counts single values: 600 values of 4 variables make 150 rows. Without
        // variables the count is 0, which avoids dividing by zero.
        const size_t rows = vars ? floats / vars : 0;
        // The missing-value block is read in step with the data block; differing row counts would
        // attach its flags to the wrong observations.
        if (MissCheck && Reg->ReadMissBlock() != rows)
            throw ModelError(missMessage);
        ReadBuff(rows);
        if (IsWeighted())
            ReadWeights(rows);
        for (size_t j = 1; j <= rows; ++j) {
            if (first) {
                const bool miss = MissCheck && Reg->IsMissing(j);
                (miss ? missing : valid)++;
            }
            handle(j);
        }
        lastRows = rows;
    }
    // Both sources go back to the start for the next pass. An exception in the loop skips this.
    Reg->RewindData();
    Reg->RewindMiss();
    if (first) {
        D->ValidObs = valid;
        D->MissingObs = missing;
        D->FirstPass = false;
        // One block or none means that all rows fit at once, and lastRows is then the total number
        // of rows.
        if (block < 2) {
            D->Resident = true;
            D->ResidentCount = lastRows;
        }
    }
}

// ---- the objective and the analytic sums ----------------------------------

double Model::Func(const Vector& b)
{
    // f gathers minus the weighted log likelihood; the derivative sums below carry the same sign.
    double f = 0.0;
    Pass("Calculating Likelihood", "Func: MissObs not allocated", b, true,
         [&](size_t j, double w) { f -= w * ObsLogLike(b, j); });
    return f;
}

void Model::Gradient(const Vector& b, Vector& g)
{
    g = 0.0;
    Pass("Calculating Gradient", "Gradient: MissObs not allocated", b, true, [&](size_t j, double w) {
        ObsGradient(b, Work2, j);
        for (size_t i = 1; i <= g.GetDim(); ++i)
            g.at(i) -= w * Work2.at(i);
    });
}

void Model::CdGrad(const Vector& b, Vector& g)
{
    g = 0.0;
    // No preparation at b is asked for, because ObsCdGradient evaluates only shifted points and
    // prepares each itself. ObsGradient, by contrast, starts by evaluating at b.
    Pass("Calculating CdGrad", "CdGrad: MissObs not allocated", b, false, [&](size_t j, double w) {
        ObsCdGradient(b, Work2, j);
        for (size_t i = 1; i <= g.GetDim(); ++i)
            g.at(i) -= w * Work2.at(i);
    });
}

void Model::HessBHHH(const Vector& b, SMatrix& H)
{
    H = 0.0;
    // The result is not negated: the summed outer products of the gradients already estimate minus
    // the Hessian of the log likelihood.
    Pass("BHHH Estimate of Hessian", "GradHessFdBHHH: MissObs not allocated", b, true, [&](size_t j, double w) {
        ObsGradient(b, Work2, j);
        AddOuterProduct(Work2, H, w);
    });
}

void Model::Hessian(const Vector& b, SMatrix& H)
{
    H = 0.0;
    SMatrix store(H.GetDim());
    Pass("Calculating Hessian", "Hessian: MissObs not allocated", b, true, [&](size_t j, double w) {
        if (IsWeighted())
            HessWeighted(b, H, store, j);
        else
            ObsHessian(b, H, j);
        (void)w;
    });
    // The observations were added with the sign of the log likelihood, so one change of sign at
    // the end matches H to Func.
    H.Negate();
}

void Model::FdJacGrad(const Vector& b, Matrix& J, Vector& g)
{
    J = 0.0;
    g = 0.0;
    Matrix store(J.GetRows(), J.GetCols());
    Pass("Calculating Forward Diff Jacobian of Gradient", "Hessian: MissObs not allocated", b, true,
         [&](size_t j, double w) {
             // g0 must survive ObsFdJacobian, which overwrites Work, GPlus and JacPoint, so it is
             // kept in FI.
             Vector& g0 = FI;
             ObsGradient(b, g0, j);
             if (IsWeighted())
                 FdJacWeighted(b, J, g0, store, j);
             else
                 ObsFdJacobian(b, J, g0, j);
             for (size_t i = 1; i <= g.GetDim(); ++i)
                 g.at(i) -= w * g0.at(i);
         });
}

// Shared by the forward and central gradient variants, chosen through obsGradient. The gradient
// takes its minus sign inside the loop and the Hessian through Negate afterwards.
void Model::GradHessObs(
    const char* title, const char* missMessage, ObsGradientFn obsGradient, const Vector& b, Vector& g, SMatrix& H)
{
    g = 0.0;
    H = 0.0;
    SMatrix store(H.GetDim());
    Pass(title, missMessage, b, true, [&](size_t j, double w) {
        (this->*obsGradient)(b, Work2, j);
        for (size_t i = 1; i <= g.GetDim(); ++i)
            g.at(i) -= w * Work2.at(i);
        if (IsWeighted())
            HessWeighted(b, H, store, j);
        else
            ObsHessian(b, H, j);
    });
    H.Negate();
}

void Model::GradientHessian(const Vector& b, Vector& g, SMatrix& H)
{
    GradHessObs("Gradient and Hessian at each observation", "GradientHessian: MissObs not allocated",
        &Model::ObsGradient, b, g, H);
}

void Model::GradHessBHHH(const char* title, const char* missMessage, ObsGradientFn obsGradient, const Vector& b,
                         Vector& g, SMatrix& H)
{
    g = 0.0;
    H = 0.0;
    Pass(title, missMessage, b, true, [&](size_t j, double w) {
        (this->*obsGradient)(b, Work2, j);
        for (size_t i = 1; i <= g.GetDim(); ++i)
            g.at(i) -= w * Work2.at(i);
        AddOuterProduct(Work2, H, w);
    });
}

void Model::GradHessFdBHHH(const Vector& b, Vector& g, SMatrix& H)
{
    GradHessBHHH("Gradient and BHHH Hessian Estimate", "GradHessFdBHHH: MissObs not allocated", &Model::ObsGradient,
                 b, g, H);
}

void Model::GradHessCdBHHH(const Vector& b, Vector& g, SMatrix& H)
{
    GradHessBHHH("Central Diff Grad and BHHH Hessian Estimate", "GradHessCdBHHH: MissObs not allocated",
                 &Model::ObsCdGradient, b, g, H);
}

void Model::GradHessCdFd(const Vector& b, Vector& g, SMatrix& H)
{
    GradHessObs("Central Diff Grad and Forward Diff Hessian", "GradHessCdFd: MissObs not allocated",
        &Model::ObsCdGradient, b, g, H);
}

void Model::AddOuterProduct(const Vector& g, SMatrix& H, double w)
{
    H.OProdUpdate(g, w);
}

// ---- finite differences ---------------------------------------------------

void Model::ObsGradient(const Vector& b, Vector& g, size_t obs)
{
    // Expects the observation to be prepared at b already, as Pass does when prepare is set.
    const double l0 = ObsLogLike(b, obs);
    Work = b;
    for (size_t i = 1; i <= b.GetDim(); ++i) {
        const double h = Move(Work, i, StepOf(b.at(i), SqrtEps));
        PrepareObs(Work, obs);
        g.at(i) = (ObsLogLike(Work, obs) - l0) / h;
        Work.at(i) = b.at(i);
    }
    // The last preparation was at a shifted point; this brings the observation back to b for
    // whatever is evaluated next.
    PrepareObs(b, obs);
}

void Model::ObsCdGradient(const Vector& b, Vector& g, size_t obs)
{
    Work = b;
    for (size_t i = 1; i <= b.GetDim(); ++i) {
        const double h = Move(Work, i, StepOf(b.at(i), CbrtEps));
        PrepareObs(Work, obs);
        const double lp = ObsLogLike(Work, obs);
        // Steps back by the h actually realised above, so that the two points lie 2h apart up to
        // rounding.
        Work.at(i) = b.at(i) - h;
        PrepareObs(Work, obs);
        const double lm = ObsLogLike(Work, obs);
        g.at(i) = (lp - lm) / (2.0 * h);
        Work.at(i) = b.at(i);
    }
    PrepareObs(b, obs);
}

void Model::FdGrad(const Vector& b, Vector& g)
{
    // Costs a full pass over the data here and one more for each parameter.
    const double f0 = Func(b);
    Vector xw(b);
    for (size_t i = 1; i <= b.GetDim(); ++i) {
        const double h = Move(xw, i, StepOf(b.at(i), SqrtEps));
        g.at(i) = (Func(xw) - f0) / h;
        xw.at(i) = b.at(i);
    }
}

void Model::FuncCdGrad(const Vector& b, Vector& g)
{
    // Costs two full passes for each parameter.
    Vector xw(b);
    for (size_t i = 1; i <= b.GetDim(); ++i) {
        const double h = Move(xw, i, StepOf(b.at(i), CbrtEps));
        const double fp = Func(xw);
        xw.at(i) = b.at(i) - h;
        const double fm = Func(xw);
        g.at(i) = (fp - fm) / (2.0 * h);
        xw.at(i) = b.at(i);
    }
}

namespace {
// Second differences of a function of the parameters into H (added when add is set).
template <class F>
void SecondDifferences(const Vector& b, SMatrix& H, bool add, Vector& work, Vector& fi, Vector& steps, F fn)
{
    // Calls fn 1 + 2n + n(n - 1)/2 times, ten times for n = 3. The single-step values in fi are
    // kept because the diagonal and the cross terms both use them.
    const size_t n = b.GetDim();
    const double l0 = fn(b);
    work = b;
    for (size_t i = 1; i <= n; ++i) {
        steps.at(i) = Move(work, i, StepOf(b.at(i), CbrtEps));
        fi.at(i) = fn(work);
        work.at(i) = b.at(i);
    }
    for (size_t i = 1; i <= n; ++i) {
        const double hi = steps.at(i);
        work.at(i) = b.at(i) + 2.0 * hi;
        // Subtracts neighbouring values before adding, which limits cancellation. For the square
        // of x at 1 with step 0.1, (1 - 1.21) + (1.44 - 1.21) = 0.02, and dividing by 0.01 gives
        // 2.
        const double dii = ((l0 - fi.at(i)) + (fn(work) - fi.at(i))) / (hi * hi);
        if (add)
            H.at(i, i) += dii;
        else
            H.at(i, i) = dii;
        // Parameter i stays one step off while j runs, so fn(work) sees both shifts; only elements
        // with j below i are formed.
        work.at(i) = b.at(i) + hi;
        for (size_t j = 1; j < i; ++j) {
            const double hj = steps.at(j);
            work.at(j) = b.at(j) + hj;
            const double dij = ((l0 - fi.at(i)) + (fn(work) - fi.at(j))) / (hi * hj);
            if (add)
                H.at(i, j) += dij;
            else
                H.at(i, j) = dij;
            work.at(j) = b.at(j);
        }
        work.at(i) = b.at(i);
    }
}
} // namespace

void Model::ObsHessian(const Vector& b, SMatrix& H, size_t obs)
{
    // Adds into H rather than replacing it, since H carries the sum over earlier observations.
    SecondDifferences(b, H, true, Work, HessF, HessSteps, [&](const Vector& at) {
        PrepareObs(at, obs);
        return ObsLogLike(at, obs);
    });
    PrepareObs(b, obs);
}

void Model::FdHessFunc(const Vector& b, SMatrix& H)
{
    Vector work(b.GetDim()), fi(b.GetDim()), steps(b.GetDim());
    // Each evaluation is a full pass over the data. Func already has its sign reversed, so H needs
    // no Negate.
    SecondDifferences(b, H, false, work, fi, steps, [&](const Vector& at) { return Func(at); });
}

void Model::ObsFdJacobian(const Vector& b, Matrix& J, const Vector& g0, size_t obs)
{
    // The shifted point needs its own vector: ObsGradient uses Work for its own shifts and would
    // disturb a point passed to it there.
    JacPoint = b;
    const size_t n = b.GetDim();
    for (size_t i = 1; i <= n; ++i) {
        const double h = Move(JacPoint, i, StepOf(b.at(i), SqrtEps));
        // ObsGradient first evaluates at the point it is given, so the observation must be
        // prepared there beforehand.
        PrepareObs(JacPoint, obs);
        ObsGradient(JacPoint, GPlus, obs);
        JacPoint.at(i) = b.at(i);
        for (size_t j = 1; j <= n; ++j)
            J.at(i, j) -= (GPlus.at(j) - g0.at(j)) / h;
    }
    PrepareObs(b, obs);
}

namespace {
void Symmetrise(Matrix& H)
{
    const size_t n = H.GetRows();
    for (size_t i = 1; i <= n; ++i)
        for (size_t b = 1; b < i; ++b)
            H.at(b, i) = 0.5 * (H.at(b, i) + H.at(i, b));
}
} // namespace

void Model::FdHessian(const Vector& b, Matrix& H)
{
    // The gradient is formed along the way and dropped; FdGradHessian does the same work and
    // returns it.
    Vector g(b.GetDim());
    FdJacGrad(b, H, g);
    Symmetrise(H);
}

void Model::FdGradHessian(const Vector& b, Vector& g, Matrix& H)
{
    FdJacGrad(b, H, g);
    Symmetrise(H);
}

void Model::HessWeighted(const Vector& b, SMatrix& H, SMatrix& store, size_t obs)
{
    if (store.GetDim() != H.GetDim())
        throw ModelError("HessWeighted: Store must have dimension of H");
    // ObsHessian can only add, so it adds to a copy and the increase is weighted afterwards. If an
    // element of H is 10, the observation contributes 4 and the weight is 0.5, store holds 14 and
    // H becomes 10 + 4 * 0.5 = 12.
    store = H;
    ObsHessian(b, store, obs);
    const double w = Weight(obs);
    // The number of elements in the packed triangle, 6 for dimension 3.
    const size_t m = H.GetDim() * (H.GetDim() + 1) / 2;
    for (size_t k = 0; k < m; ++k)
        H.Data()[k] += (store.Data()[k] - H.Data()[k]) * w;
}

void Model::FdJacWeighted(const Vector& b, Matrix& J, const Vector& g0, Matrix& store, size_t obs)
{
    if (store.GetRows() != J.GetRows() || store.GetCols() != J.GetCols())
        throw ModelError("FdJacWeighted: Store must have dimensions of JT");
    // Uses the same copy and weighted difference as HessWeighted, here over the full rectangle of
    // J.
    store = J;
    ObsFdJacobian(b, store, g0, obs);
    const double w = Weight(obs);
    const size_t m = J.GetRows() * J.GetCols();
    for (size_t k = 0; k < m; ++k)
        J.Data()[k] += (store.Data()[k] - J.Data()[k]) * w;
}

} // namespace MLE
