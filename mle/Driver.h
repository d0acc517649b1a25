#pragma once
// The estimation driver: minimises a model's negative log-likelihood by
// quasi-Newton (BFGS) or Newton-type searches with the Dennis-Schnabel
// safeguards, forms the covariance of the estimates and writes the
// "Parameter Estimation Results" report. Every Model embeds one.
#include <fstream>
#include <iosfwd>
#include <string>

#include "mle/Matrix.h"
#include "mle/RaMatrix.h"
#include "mle/SMatrix.h"
#include "mle/Vector.h"

namespace MLE {

class Model;
class Driver;

struct Tolerances {
    double MaxStep = 10.0;
    double GLimit = 100.0;
    double ShrinkFactor = 0.75;
    double StepTol = 3.666852862501036e-11;
    double GradTol = 6.055454452393343e-06;
    double LineTol = 2.9802322387695312e-08;
    double FuncTol = 6.661338147750939e-16;
    double Tiny = 2.983336292480083e-154;
    double Alpha = 0.0001;
    int IterLimit = 10000;
    int MaxConsecSteps = 15;
};

using LineSearch = int (*)(Driver&, const Tolerances&);

int BacktrackLineSearch(Driver& D, const Tolerances& T);
int Golden(Driver& D, const Tolerances& T);
int Brent(Driver& D, const Tolerances& T);
int MinBracket(Driver& D, const Tolerances& T, Vector& Lambda, Vector& FVals);
double SafeDenominator(double q);

class Driver {
public:
    Driver(Model& owner, const Vector& start);

    // Settings.
    std::string ReportFile, ParmFile, FactorFile, HessFile, CovFile;
    std::string ParmNames;
    int PhaseIterations = 0;
    int DerivMethod = 0;
    int SearchMethod = 0;
    int CovMethod = 7;
    int StepMode = 0;
    bool PrintGradient = false;
    bool PrintCovariance = false;
    Tolerances Tol;

    // State.
    size_t n;
    int ConsecMax = 0;
    int Iterations = 0;
    int LastLineSearch = 0;
    int TermCode = 0;
    int ValidObs = 0;
    int MissingObs = 0;
    size_t ResidentCount = 0;
    bool FirstPass = true;
    bool Resident = false;
    Model& Owner;
    Vector x, xnew, g, gnew, p;
    SMatrix L;
    SMatrix H;
    Matrix M;
    double f = 0.0, fnew = 0.0;
    bool MaxStepTaken = false;
    bool UserFactor = false;

    void OpenReport(const std::string& name);
    void FindParms();
    void Covariance1(bool iterated, RaMatrix& QR);
    void Covariance2(bool iterated);
    // The covariance at the search's end (by Covariance1 when first, else by
    // Covariance2), then the report to the terminal and the report file.
    void EndSearch(bool first, bool iterated, RaMatrix& QR);
    void Report(std::ostream& os, bool detailed);
    void TraceIteration();
    void TraceIterationShort();
    static const char* TermMessage(int code);
    void SaveIteration();
    void SaveCovariance();
    void RestartFromFiles(const std::string& parmFile, const std::string& factorFile, int iterations);
    void Evaluate(const Vector& b);
    int InitialGradientCheck();
    int StoppingRules();
    void Accept();
    // The scaled relative gradient of gnew at xnew.
    Vector ScaledGradient() const;

    void FindParmsDE(int seed, const Vector& bounds, int populationSize, double crossover, double scale,
                     int polishGeneration);
    void FindParmsPowell(int polishGeneration);

    // The check of analytic derivatives at x.
    void TestGradient();
    void TestGradientFunc();
    void TestHessian();
    void TestGradientHessian();

    std::ofstream& ReportStream() { return report; }

private:
    enum class GradOp { Gradient, CdGrad, FdGrad };
    // The analytic gradient at x beside numericGradient's estimate, to the report.
    void CompareGradients(void (Model::*numericGradient)(const Vector& b, Vector& g));
    // The analytic Hessian at x beside the finite differences' estimate, to the report.
    void CompareHessians(const SMatrix& analytic);
    enum class GradHessOp { GradientHessian, GradHessCdFd, GradHessFdBHHH, GradHessCdBHHH };
    void ComputeGradient(const Vector& at, Vector& out);
    void ComputeGradHess(const Vector& at, Vector& out);
    void CovarianceFromH();
    // The covariance from the Hessian of method code (2 and 6 analytic, 3 by
    // finite differences, 5 BHHH), computed at xnew unless the search's last
    // one is reused; false for any other code.
    bool CovarianceByHessian(int code, bool reuse);
    void CovarianceFromM();
    void CovarianceFromL();
    void FinishDirect(int code);
    void Both(const std::string& text);

    GradOp gradOp = GradOp::Gradient;
    GradHessOp gradHessOp = GradHessOp::GradientHessian;
    LineSearch lineSearch = BacktrackLineSearch;
    std::ofstream report;
    int passes = 0;
};

} // namespace MLE
