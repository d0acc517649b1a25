/*
 * Minimises the owner model's function, the negative log-likelihood, and reports estimates with
 * standard errors. FindParms turns the method codes into derivative operations, then repeats:
 * factor the Hessian into L, solve for a direction, search along it, take derivatives at xnew and
 * test the stopping rules. x, f and g describe the accepted point and xnew, fnew and gnew the
 * candidate; Accept copies one to the other. L is a factor during the search but becomes the
 * covariance matrix in EndSearch, so nothing may use it as a factor after that. The derivative
 * checks run apart from the search, at x.
 */
#include "mle/Driver.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "mle/Model.h"
#include "mle/Random.h"
#include "mle/Text.h"

namespace MLE {

namespace {
// Counted per thread across all drivers, so any check after a thread's first is headed "Second
// Time".
thread_local int GradientChecks = 0;
thread_local int HessianChecks = 0;

const std::string EqualRule(79, '=');
} // namespace

Driver::Driver(Model& owner, const Vector& start)
    : n(start.GetDim()), Owner(owner), x(start), xnew(start), g(start.GetDim()), gnew(start.GetDim()),
      p(start.GetDim()), L(start.GetDim()), H(start.GetDim()), M(start.GetDim(), start.GetDim())
{
}

// Replaces any report already open and empties the named file; until this is called, output goes
// to the console only.
void Driver::OpenReport(const std::string& name)
{
    ReportFile = name;
    if (report.is_open())
        report.close();
    report.open(name, std::ios::out | std::ios::trunc);
}

// Changes fnew alone, so a trial point leaves the accepted x, f and g untouched.
void Driver::Evaluate(const Vector& b)
{
    fnew = Owner.Func(b);
}

void Driver::Accept()
{
    x = xnew;
    f = fnew;
    g = gnew;
}

// Relative change of the function per relative change of a parameter: a gradient of 0.02 at x = 50
// and f = 1000 gives 0.02 * 50 / 1000 = 0.001. The floors of 1 keep values near 0 from distorting
// the ratio. Elements count from 1.
Vector Driver::ScaledGradient() const
{
    Vector s(n);
    const double fs = std::max(std::fabs(fnew), 1.0);
    for (size_t i = 1; i <= n; ++i)
        s.at(i) = gnew.at(i) * std::max(std::fabs(xnew.at(i)), 1.0) / fs;
    return s;
}

// Tests the starting point with a limit 1000 times tighter than StoppingRules uses, so a search is
// skipped only when the start is practically the optimum.
int Driver::InitialGradientCheck()
{
    ConsecMax = 0;
    double m = 0.0;
    const double fs = std::max(std::fabs(f), 1.0);
    for (size_t i = 1; i <= n; ++i)
        m = std::max(m, std::fabs(g.at(i)) * std::max(std::fabs(x.at(i)), 1.0) / fs);
    return m <= Tol.GradTol * 0.001 ? 1 : 0;
}

// Returns 0 to go on or a code that TermMessage words. The first rule that holds wins, so a failed
// line search is reported as 3 even where the gradient is small. Must run before Accept: the step
// test compares xnew with the previous x.
int Driver::StoppingRules()
{
    if (LastLineSearch == 1)
        return 3;
    double m = 0.0;
    const double fs = std::max(std::fabs(fnew), 1.0);
    for (size_t i = 1; i <= n; ++i)
        m = std::max(m, std::fabs(gnew.at(i)) * std::max(std::fabs(xnew.at(i)), 1.0) / fs);
    if (m <= Tol.GradTol)
        return 1;
    double s = 0.0;
    for (size_t i = 1; i <= n; ++i)
        s = std::max(s, std::fabs(xnew.at(i) - x.at(i)) / std::max(std::fabs(xnew.at(i)), 1.0));
    if (s <= Tol.StepTol)
        return 2;
    if (Iterations >= Tol.IterLimit)
        return 4;
    // Only an unbroken run of maximum steps counts; one shorter step sets the count back to 0.
    if (MaxStepTaken) {
        if (++ConsecMax >= Tol.MaxConsecSteps)
            return 5;
    } else {
        ConsecMax = 0;
    }
    return 0;
}

const char* Driver::TermMessage(int code)
{
    switch (code) {
    case 1:
        return "SCALED RELATIVE GRADIENT ALMOST ZERO";
    case 2:
        return "SCALED DISTANCE BETWEEN STEPS ALMOST ZERO";
    case 3:
        return "BACKTRACK STEP COULD NOT REDUCE -LOGLIKE";
    case 4:
        return "TOO MANY ITERATIONS";
    case 5:
        return "TOO MANY CONSECUTIVE MAXIMUM STEPS";
    case 6:
        return "DE: POPULATION COST ALMOST UNIFORM";
    case 7:
        return "POWELL: LOG-LIKELIHOOD REDUCTION ALMOST ZERO";
    default:
        return "ABNORMAL TERMINATION";
    }
}

// gradOp is settled at the start of FindParms, so the search itself need not know how the gradient
// is made.
void Driver::ComputeGradient(const Vector& at, Vector& out)
{
    switch (gradOp) {
    case GradOp::Gradient:
        Owner.Gradient(at, out);
        break;
    case GradOp::CdGrad:
        Owner.CdGrad(at, out);
        break;
    case GradOp::FdGrad:
        Owner.FdGrad(at, out);
        break;
    }
}

// Method 3 leaves its Hessian in M, the others in H. Later steps that factor, reuse or save the
// Hessian must make the same choice.
void Driver::ComputeGradHess(const Vector& at, Vector& out)
{
    if (SearchMethod == 3) {
        Owner.FdGradHessian(at, out, M);
        return;
    }
    switch (gradHessOp) {
    case GradHessOp::GradientHessian:
        Owner.GradientHessian(at, out, H);
        break;
    case GradHessOp::GradHessCdFd:
        Owner.GradHessCdFd(at, out, H);
        break;
    case GradHessOp::GradHessFdBHHH:
        Owner.GradHessFdBHHH(at, out, H);
        break;
    case GradHessOp::GradHessCdBHHH:
        Owner.GradHessCdBHHH(at, out, H);
        break;
    }
}

// ---- covariance -----------------------------------------------------------

void Driver::CovarianceFromL()
{
    // Takes a factor in L and leaves the covariance matrix there, whose diagonal Report turns into
    // standard errors.
    SMatrix Linv(n);
    L.InvertFac(Linv);
    Linv.SqareL(L);
}

void Driver::CovarianceFromH()
{
    H.ModelHess(L);
    CovarianceFromL();
}

void Driver::CovarianceFromM()
{
    M.ModelHess(L);
    CovarianceFromL();
}

void Driver::SaveCovariance()
{
    if (!CovFile.empty())
        Matrix(L).Save(CovFile);
}

// Covariance after the secant searches 0 and 1. The search ends before its last step is worked
// into L or H, so cases 0 and 1 make that update here, which needs a real step from x to xnew.
void Driver::Covariance1(bool iterated, RaMatrix& QR)
{
    switch (CovMethod) {
    case 0:
        if (!iterated)
            throw ModelError("Driver::Covariance1: no iterations -- BFGS is unsuitable.");
        L.SecantFac(x, xnew, g, gnew, DerivMethod, QR);
        CovarianceFromL();
        break;
    case 1:
        if (!iterated)
            throw ModelError("Driver::Covariance1: no iterations -- BFGS is unsuitable.");
        // Method 0 updates only the factor L, so H holds no Hessian approximation to start from.
        if (SearchMethod == 0)
            throw ModelError("Driver::Covariance1: use BFGS only if used for Hessian.");
        H.SecantUnFac(x, xnew, g, gnew, DerivMethod);
        CovarianceFromH();
        break;
    case 4:
        Owner.FdHessFunc(xnew, H);
        CovarianceFromH();
        break;
    default:
        // These searches never evaluated a Hessian, so nothing can be reused; code 7 stands for 5
        // here.
        if (!CovarianceByHessian(CovMethod == 7 ? 5 : CovMethod, false))
            throw ModelError("Driver::Covariance1: faulty algorithm name");
    }
    SaveCovariance();
}

// Leaves the covariance in L and returns false for an unknown code, so that each caller throws its
// own message. With reuse set, H or M must already hold the Hessian at xnew.
bool Driver::CovarianceByHessian(int code, bool reuse)
{
    switch (code) {
    case 2:
    case 6:
        if (!reuse)
            Owner.Hessian(xnew, H);
        CovarianceFromH();
        return true;
    case 3:
        if (!reuse)
            Owner.FdHessian(xnew, M);
        CovarianceFromM();
        return true;
    case 5:
        if (!reuse)
            Owner.HessBHHH(xnew, H);
        CovarianceFromH();
        return true;
    default:
        return false;
    }
}

// The covariance must come first, since the reports read it from L. The owner's own report
// functions run once, with the detailed console report.
void Driver::EndSearch(bool first, bool iterated, RaMatrix& QR)
{
    if (first)
        Covariance1(iterated, QR);
    else
        Covariance2(iterated);
    Report(std::cout, true);
    if (report.is_open())
        Report(report, false);
}

// Covariance after a search that computes Hessians. Code 7 means the search's own method; its
// matrix was evaluated at xnew in the last iteration, so it is reused when the codes agree and at
// least one iteration was made.
void Driver::Covariance2(bool iterated)
{
    int code = CovMethod;
    if (code == 0)
        throw ModelError("Driver::Covariance2: BFGS is unsuitable -- other available");
    if (code == 7)
        code = SearchMethod;
    const bool reuse = iterated && SearchMethod == code;
    if (!CovarianceByHessian(code, reuse))
        throw ModelError("Driver::Covariance2: faulty algorithm name");
    SaveCovariance();
}

// ---- the search -----------------------------------------------------------

void Driver::FindParms()
{
    if (SearchMethod < 0 || SearchMethod > 6 || SearchMethod == 4)
        throw ModelError("Driver::FindParms: faulty algorithm name");
    if (SearchMethod == 3 && DerivMethod == 1)
        throw ModelError("FindParms: Use FD_WITH_GRAD with cheap Grads.");
    // The operations chosen by the codes.
    if (SearchMethod == 0 || SearchMethod == 1) {
        // The forward difference is open to method 0 only; method 1 with DerivMethod 2 uses the
        // owner's analytic gradient.
        if (DerivMethod == 1)
            gradOp = GradOp::CdGrad;
        else if (DerivMethod == 2 && SearchMethod == 0)
            gradOp = GradOp::FdGrad;
        else
            gradOp = GradOp::Gradient;
    }
    // A DerivMethod that matches no branch leaves gradHessOp at the value it already had.
    if (SearchMethod == 2) {
        if (DerivMethod == 1)
            gradHessOp = GradHessOp::GradHessCdFd;
    } else if (SearchMethod == 5) {
        if (DerivMethod == 1)
            gradHessOp = GradHessOp::GradHessCdBHHH;
        else if (DerivMethod == 0 || DerivMethod == 4)
            gradHessOp = GradHessOp::GradHessFdBHHH;
    } else if (SearchMethod == 6) {
        gradHessOp = GradHessOp::GradientHessian;
    }
    RaMatrix QR(n);
    for (;;) {
        // Pass start.
        if (passes > 0) {
            // Only the first phase is cut short: with PhaseIterations 50, the first pass breaks
            // off after iteration 50 and the next runs until a stopping rule holds. Iterations is
            // not reset, so IterLimit covers both.
            PhaseIterations = 0;
            Owner.Restart();
        }
        const bool firstPass = passes == 0;
        ++passes;
        if (StepMode == 2)
            lineSearch = Brent;
        else if (StepMode == 1)
            lineSearch = Golden;
        // The owner gets the parameters, then the value, before derivatives are asked for; the
        // same order is kept after each line search.
        Owner.PrepareParms(x);
        f = fnew = Owner.Func(x);
        Owner.SetCurrentValue(f);
        int check = 0;
        switch (SearchMethod) {
        case 0:
            ComputeGradient(x, g);
            // A later pass keeps the curvature learned so far, and a factor loaded by
            // RestartFromFiles is not overwritten.
            if (firstPass && !UserFactor)
                L.SetIdentity(1.0);
            break;
        case 1:
            ComputeGradient(x, g);
            check = InitialGradientCheck();
            if (firstPass) {
                H.SetIdentity(1.0);
                if (!UserFactor)
                    L.SetIdentity(1.0);
            }
            break;
        case 3:
            Owner.FdGradHessian(x, g, M);
            check = InitialGradientCheck();
            break;
        default:
            ComputeGradHess(x, g);
            break;
        }
        // The start is already optimal. The reports read the new-point fields, so these are filled
        // from the start; passing false for iterated keeps the covariance from using a step that
        // was never made.
        if (check == 1) {
            TermCode = 1;
            xnew = x;
            fnew = f;
            gnew = g;
            EndSearch(SearchMethod == 1, false, QR);
            return;
        }
        int passIteration = 0;
        bool newPass = false;
        while (TermCode == 0) {
            // Tested before the count goes up, when the last step has been accepted, so the next
            // pass starts from that point.
            if (PhaseIterations > 0 && Iterations >= PhaseIterations) {
                newPass = true;
                break;
            }
            ++Iterations;
            ++passIteration;
            // Method 0 needs no case: SecantFac updates the factor itself, so there is no Hessian
            // to factor.
            switch (SearchMethod) {
            case 1:
                if (passIteration > 1) {
                    if (UserFactor)
                        H.SqareL(L);
                    else
                        H.ModelHess(L);
                } else if (UserFactor) {
                    H.SqareL(L);
                }
                break;
            case 2:
            case 5:
            case 6:
                H.ModelHess(L);
                break;
            case 3:
                M.ModelHess(L);
                break;
            default:
                break;
            }
            // L must hold a factor of the current Hessian here; the solve turns the gradient into
            // the search direction.
            p = L.CholSolve(g);
            // The line search works on this driver and leaves its point in xnew and fnew; only its
            // status is returned.
            LastLineSearch = lineSearch(*this, Tol);
            Owner.PrepareParms(xnew);
            Owner.SetCurrentValue(fnew);
            switch (SearchMethod) {
            case 0:
            case 1:
                ComputeGradient(xnew, gnew);
                break;
            case 3:
                Owner.FdGradHessian(xnew, gnew, M);
                break;
            default:
                ComputeGradHess(xnew, gnew);
                break;
            }
            TermCode = StoppingRules();
            if (TermCode != 0) {
                // Saved before EndSearch, which overwrites the factor in L with the covariance
                // matrix.
                SaveIteration();
                EndSearch(SearchMethod == 0 || SearchMethod == 1, true, QR);
                return;
            }
            TraceIteration();
            // The secant updates learn from the differences xnew - x and gnew - g, so they must
            // precede Accept, which makes both zero. The other methods have just computed a fresh
            // Hessian.
            if (SearchMethod == 0)
                L.SecantFac(x, xnew, g, gnew, DerivMethod, QR);
            else if (SearchMethod == 1)
                H.SecantUnFac(x, xnew, g, gnew, DerivMethod);
            Accept();
            SaveIteration();
        }
        // Reached without a new pass only if TermCode was already set when the pass began; no step
        // or report is made then.
        if (!newPass)
            return;
    }
}

// ---- reports --------------------------------------------------------------

void Driver::Both(const std::string& text)
{
    Put(std::cout, text);
    if (report.is_open())
        Put(report, text);
}

void Driver::TraceIteration()
{
    std::ostringstream os;
    // The search minimises, so the sign is turned back to show the log-likelihood itself.
    os << "----------------------------- Iteration number " << Iterations << " -----------------------------"
       << "\n\n"
       << "log-likelihood: " << -fnew << "\n"
       << "current parameter vector: " << xnew << "current scaled relative gradient vector: " << ScaledGradient()
       << "\n";
    Put(std::cout, "\n" + os.str());
    if (report.is_open())
        Put(report, os.str());
}

void Driver::TraceIterationShort()
{
    std::ostringstream os;
    os << "\n"
       << "----------------------------- Iteration number " << Iterations << " -----------------------------"
       << "\n\n"
       << "log-likelihood: " << -fnew << "\n";
    Both(os.str());
}

// Expects the covariance matrix in L: an estimate of 2 with a variance of 0.25 prints a standard
// error of 0.5 and a t-statistic of 4.
void Driver::Report(std::ostream& out, bool detailed)
{
    if (detailed) {
        Put(out, "\n");
        Owner.ReportCovariance(L, xnew);
        Owner.ReportParms(xnew);
    }
    std::ostringstream os;
    os << EqualRule << "\n"
       << "                         Parameter Estimation Results"
       << "\n\n"
       << "PARAMETER              ESTIMATE     STANDARD ERR"
       << "      T-STATISTIC"
       << "\n\n";
    const std::vector<std::string> labels = DString(ParmNames).Tokens(", \t\v\f\n");
    for (size_t j = 1; j <= n; ++j) {
        // Without any names the parameters are called X1, X2 and so on; if the list is too short,
        // the remaining labels stay blank.
        std::string label = labels.empty() ? "X" + std::to_string(j) : (j <= labels.size() ? labels[j - 1] : "");
        os << label;
        for (size_t k = label.size(); k < 17; ++k)
            os << ' ';
        const double est = xnew.at(j);
        const double se = std::sqrt(L.at(j, j));
        os << std::setw(14) << std::setprecision(6) << est << "   " << std::setw(14) << se << "   " << std::setw(14)
           << est / se << "   "
           << "\n";
    }
    os.precision(6);
    os << "\n"
       << "log-likelihood = " << -fnew << "\n";
    if (PrintGradient)
        os << "\n"
           << "final scaled relative gradient vector: " << ScaledGradient() << "\n";
    if (PrintCovariance)
        os << "variance-covariance matrix: " << L;
    os << "Termination Message: " << TermMessage(TermCode) << "\n";
    if (Owner.GetMissCheck())
        os << "Missing Obs: " << MissingObs << " Valid Obs: " << ValidObs;
    else
        os << " ** No Missing Check **  Obs used: " << ValidObs;
    os << "\n" << EqualRule << "\n";
    Put(out, os.str());
    out.flush();
}

// An empty file name switches that output off. The files are rewritten at each call, so they hold
// the latest iteration, and RestartFromFiles can read the parameters and the factor back.
void Driver::SaveIteration()
{
    if (!ParmFile.empty())
        xnew.Save(ParmFile);
    if (!FactorFile.empty())
        Matrix(L).Save(FactorFile);
    if (!HessFile.empty()) {
        if (SearchMethod == 3)
            M.Save(HessFile);
        else
            Matrix(H).Save(HessFile);
    }
}

// Must be called before FindParms, which starts from x. UserFactor keeps the loaded L from being
// replaced by the identity, and a nonzero iterations makes earlier iterations count towards the
// limit.
void Driver::RestartFromFiles(const std::string& parmFile, const std::string& factorFile, int iterations)
{
    Vector v(1);
    v.Load(parmFile);
    if (v.GetDim() != n)
        throw ModelError("Driver::RestartFromFiles: the parameter file does not fit the model");
    x = v;
    if (!factorFile.empty()) {
        Matrix m(1, 1);
        m.Load(factorFile);
        if (m.GetRows() != n || m.GetCols() != n)
            throw ModelError("Driver::RestartFromFiles: the factor file does not fit the model");
        L = SMatrix(m);
        UserFactor = true;
    }
    if (iterations != 0)
        Iterations = iterations;
}

// ---- derivative checks ----------------------------------------------------

void Driver::TestGradient()
{
    CompareGradients(&Model::CdGrad);
}

void Driver::TestGradientFunc()
{
    CompareGradients(&Model::FuncCdGrad);
}

// The member pointer is all that differs between the two gradient tests. Both gradients are taken
// at x, and a difference near zero in every element supports the analytic formulas.
void Driver::CompareGradients(void (Model::*numericGradient)(const Vector& b, Vector& g))
{
    Vector numeric(n), analytic(n);
    (Owner.*numericGradient)(x, numeric);
    Owner.Gradient(x, analytic);
    std::ostringstream os;
    if (GradientChecks++ > 0)
        os << "\n"
           << "Second Time\n";
    os << "\n"
       << "\t\tTESTING THE ANALYTIC GRADIENT FORMULAS"
       << "\n\n"
       << "Analytic gradient AGrad: " << "\n" << analytic << "\n"
       << "Central difference estimate of the gradient NGrad: " << "\n" << numeric << "\n"
       << "The difference AGrad - NGrad: " << "\n" << analytic - numeric;
    Both(os.str());
}

namespace {
void HessianCheckText(std::ostringstream& os, const SMatrix& analytic, const SMatrix& numeric)
{
    if (HessianChecks++ > 0)
        os << "\n"
           << "Second Time\n";
    os << "\t\t TESTING THE ANALYTIC HESSIAN FORMULAS"
       << "\n\n"
       << "Analytic Hessian AHess: " << "\n" << analytic << "\n"
       << "Forward diff estimate (via grad's Jacobian) of the Hessian NHess: " << "\n" << numeric << "\n"
       << "The difference AHess - NHess: " << "\n" << analytic - numeric;
}
} // namespace

void Driver::CompareHessians(const SMatrix& analytic)
{
    Matrix fd(n, n);
    Owner.FdHessian(x, fd);
    SMatrix numeric(n);
    // The difference matrix is a full one; its upper triangle is copied to a symmetric matrix so
    // that it can be subtracted from the analytic Hessian.
    numeric.CopyUpperTri(fd);
    std::ostringstream os;
    HessianCheckText(os, analytic, numeric);
    Both(os.str());
}

void Driver::TestHessian()
{
    SMatrix analytic(n);
    Owner.Hessian(x, analytic);
    CompareHessians(analytic);
}

// Tests the Hessian that comes with the combined call, which may be coded apart from Hessian();
// the gradient is not compared.
void Driver::TestGradientHessian()
{
    SMatrix analytic(n);
    Vector grad(n);
    Owner.GradientHessian(x, grad, analytic);
    CompareHessians(analytic);
}

} // namespace MLE
