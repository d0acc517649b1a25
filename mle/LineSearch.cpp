// Line searches along the driver's step and the two direct optimisers
// (differential evolution and Powell's direction-set method).
#include <cmath>
#include <iostream>

#include "mle/Driver.h"
#include "mle/Model.h"
#include "mle/Random.h"

namespace MLE {

// Keeps the sign of q but raises a tiny magnitude to small, so that a division by the result never
// divides by zero. A q of zero gives +small.
double SafeDenominator(double q)
{
    constexpr double small = 6.675221575521604e-308;
    if (std::fabs(q) > small)
        return q;
    return q < 0.0 ? -small : small;
}

// Tries the full step first and then shortens it by interpolation until the function falls enough.
// It needs f and g to belong to x. It returns 0 with the accepted point in xnew and fnew, or 1
// with both put back to x and f. The step p itself may come back shortened.
int BacktrackLineSearch(Driver& D, const Tolerances& T)
{
    Model& m = D.Owner;
    D.MaxStepTaken = false;
    double newtlen = D.p.Norm();
    if (newtlen > T.MaxStep) {
        D.p *= T.MaxStep / newtlen;
        newtlen = T.MaxStep;
    }
    // Only the end of the full step is tested here; the trials below lie between x and that point.
    // After 5001 reductions the search gives up. newtlen is scaled along with p because the
    // MaxStepTaken test needs the true length.
    for (int shrink = 0; !m.IsAdmissible(D.x + D.p); ++shrink) {
        if (shrink > 5000) {
            D.xnew = D.x;
            D.fnew = D.f;
            return 1;
        }
        D.p *= T.ShrinkFactor;
        newtlen *= T.ShrinkFactor;
    }
    const double initslope = D.g * D.p;
    double rellength = 0.0;
    // The largest relative change of a parameter, with 1 as the least divisor so that parameters
    // near zero do not dominate. With x = 100 and p = 5 it is 0.05. Dividing StepTol by it gives
    // the lambda at which the largest relative change is just StepTol.
    for (size_t i = 1; i <= D.n; ++i)
        rellength = std::max(rellength, std::fabs(D.p.at(i)) / std::max(std::fabs(D.x.at(i)), 1.0));
    const double minlambda = T.StepTol / rellength;
    double lambda = 1.0, lambdaprev = 1.0, fprev = 0.0;
    for (;;) {
        D.xnew = D.x + lambda * D.p;
        D.fnew = m.Func(D.xnew);
        // Demands a small share of the decrease the slope predicts, not just any decrease. With f
        // = 10, initslope = -4 and Alpha = 0.0001, the full step must reach 9.9996 or less.
        if (D.fnew <= D.f + T.Alpha * lambda * initslope) {
            if (lambda == 1.0 && newtlen > 0.99 * T.MaxStep)
                D.MaxStepTaken = true;
            return 0;
        }
        if (lambda < minlambda) {
            D.xnew = D.x;
            D.fnew = D.f;
            return 1;
        }
        double lambdatemp;
        // The first reduction has one trial value, so it takes the minimum of the parabola through
        // f, the slope and fnew. With f = 10, initslope = -4 and fnew = 14 this gives 4 / (2 * 8)
        // = 0.25.
        if (lambda == 1.0) {
            lambdatemp = -initslope / (2.0 * (D.fnew - D.f - initslope));
        } else {
            // Later reductions fit a cubic through the last two trials, with a and b its third and
            // second order coefficients. If a is zero the cubic is a parabola; if disc is not
            // positive the fit gives no usable minimum and lambda is halved.
            const double A1 = D.fnew - D.f - lambda * initslope;
            const double A2 = fprev - D.f - lambdaprev * initslope;
            const double a = (A1 / (lambda * lambda) - A2 / (lambdaprev * lambdaprev)) / (lambda - lambdaprev);
            const double b =
                (-lambdaprev * A1 / (lambda * lambda) + lambda * A2 / (lambdaprev * lambdaprev)) / (lambda - lambdaprev);
            const double disc = b * b - 3.0 * a * initslope;
            if (a == 0.0)
                lambdatemp = -initslope / (2.0 * b);
            else if (disc > 0.0)
                lambdatemp = (std::sqrt(disc) - b) / (3.0 * a);
            else
                lambdatemp = 0.5 * lambda;
            // Together with the lower limit below, this keeps the new lambda between 0.1 and 0.5
            // of the last, so the search neither stalls nor collapses in one step.
            lambdatemp = std::min(lambdatemp, 0.5 * lambda);
        }
        lambdaprev = lambda;
        fprev = D.fnew;
        // A not-a-number trial value is no reason to stop: take the smallest reduction.
        lambda = lambdatemp > 0.1 * lambda ? lambdatemp : 0.1 * lambda;
    }
}

namespace {
constexpr double GOLD = 1.618033988749895;

// Sets xnew but not fnew, and xnew is left at the last trial rather than the best one. The
// searches that use it must therefore store both from their best point before returning.
double At(Driver& D, double s)
{
    D.xnew = D.x + s * D.p;
    return D.Owner.Func(D.xnew);
}

// Moves the points and their values one place along: a takes b, b takes c
// and c the new point d.
void Shift(double& a, double& b, double& c, double d)
{
    a = b;
    b = c;
    c = d;
}
} // namespace

// Finds three step multiples whose middle one has the lowest value, walking downhill from 0 and 1
// with growing steps. It needs f to be the value at x, which it uses without evaluating it again.
// A p longer than MaxStep is shortened in place, so the multiples refer to the shortened p. It
// returns 1, with the last triple stored, when the step limit runs out.
int MinBracket(Driver& D, const Tolerances& T, Vector& Lambda, Vector& FVals)
{
    if (Lambda.GetDim() != 3)
        throw ModelError("MinBracket: the Vector Lambda must have dimension 3");
    if (FVals.GetDim() != 3)
        throw ModelError("MinBracket: the Vector FVals must have dimension 3");
    const double len = D.p.Norm();
    if (len > T.MaxStep)
        D.p *= T.MaxStep / len;
    double a = 0.0, b = 1.0;
    double fa = D.f, fb = At(D, b);
    // Swapping makes a to b the downhill direction, so the triple may come out in descending
    // order. Callers must not assume Lambda(1) < Lambda(3).
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = b + GOLD * (b - a);
    double fc = At(D, c);
    long limit = 10L * T.IterLimit;
    long steps = 0;
    while (fb >= fc) {
        if (++steps > limit) {
            Lambda.at(1) = a, Lambda.at(2) = b, Lambda.at(3) = c;
            FVals.at(1) = fa, FVals.at(2) = fb, FVals.at(3) = fc;
            return 1;
        }
        // u is the minimum of the parabola through the three points. Tiny keeps the denominator
        // from zero when they lie on a line, and ulim then limits how far the extrapolation may
        // jump.
        const double r = (b - a) * (fb - fc);
        const double q = (b - c) * (fb - fa);
        const double qr = q - r;
        const double denom = 2.0 * (qr > 0.0 ? 1.0 : -1.0) * std::max(std::fabs(qr), T.Tiny);
        double u = b - ((b - c) * q - (b - a) * r) / denom;
        const double ulim = b + T.GLimit * (c - b);
        double fu;
        // u lies between b and c, so its value may close the bracket at once: lower than fc gives
        // b, u, c, and higher than fb gives a, b, u. Otherwise the parabola was no help and a
        // golden step past c is taken.
        if ((b - u) * (u - c) > 0.0) {
            fu = At(D, u);
            if (fu < fc) {
                a = b;
                b = u;
                fa = fb;
                fb = fu;
                break;
            }
            if (fu > fb) {
                c = u;
                fc = fu;
                break;
            }
            u = c + GOLD * (c - b);
            fu = At(D, u);
        } else if ((c - u) * (u - ulim) > 0.0) {
            fu = At(D, u);
            if (fu < fc) {
                b = c;
                c = u;
                u = c + GOLD * (c - b);
                fb = fc;
                fc = fu;
                fu = At(D, u);
            }
        } else if ((u - ulim) * (ulim - c) >= 0.0) {
            u = ulim;
            fu = At(D, u);
        } else {
            u = c + GOLD * (c - b);
            fu = At(D, u);
        }
        Shift(a, b, c, u);
        Shift(fa, fb, fc, fu);
    }
    Lambda.at(1) = a, Lambda.at(2) = b, Lambda.at(3) = c;
    FVals.at(1) = fa, FVals.at(2) = fb, FVals.at(3) = fc;
    return 0;
}

// Narrows the bracket by golden sections, which cost one new evaluation a pass. It returns 1 if
// IterLimit passes were not enough, though xnew and fnew still hold the better of the two inner
// points. A failed bracketing throws instead.
int Golden(Driver& D, const Tolerances& T)
{
    Vector Lambda(3), FVals(3);
    if (MinBracket(D, T, Lambda, FVals) != 0)
        throw ModelError("Golden: too many iterations in MinBracket");
    constexpr double C = 0.381966011250105;
    double x0 = Lambda.at(1), x3 = Lambda.at(3), x1, x2;
    // Places the second inner point in the wider part of the bracket. With the triple 0, 1, 2.618
    // the right part is wider, so x1 = 1 and x2 = 1 + 0.381966 * 1.618, about 1.618.
    if (std::fabs(Lambda.at(2) - Lambda.at(1)) >= std::fabs(Lambda.at(3) - Lambda.at(2))) {
        x2 = Lambda.at(2);
        x1 = x2 - C * (x2 - Lambda.at(1));
    } else {
        x1 = Lambda.at(2);
        x2 = x1 + C * (Lambda.at(3) - x1);
    }
    double f1 = At(D, x1), f2 = At(D, x2);
    int result = 1;
    for (int i = 1; i <= T.IterLimit; ++i) {
        if (f2 >= f1) {
            x3 = x2;
            x2 = x1;
            x1 = x1 + C * (x0 - x1);
            f2 = f1;
            f1 = At(D, x1);
        } else {
            x0 = x1;
            x1 = x2;
            x2 = x2 + C * (x3 - x2);
            f1 = f2;
            f2 = At(D, x2);
        }
        if (T.LineTol * (std::fabs(x1) + std::fabs(x2)) > std::fabs(x3 - x0)) {
            result = 0;
            break;
        }
    }
    const double xmin = f1 >= f2 ? x2 : x1;
    const double fmin = f1 >= f2 ? f2 : f1;
    D.xnew = D.x + xmin * D.p;
    D.fnew = fmin;
    return result;
}

// Combines parabolic steps with golden sections inside the bracket. x is the best point so far, w
// the second best and v the previous w. It returns 1 after 100 passes, with the best point still
// stored.
int Brent(Driver& D, const Tolerances& T)
{
    Vector Lambda(3), FVals(3);
    if (MinBracket(D, T, Lambda, FVals) != 0)
        throw ModelError("Brent: too many iterations in MinBracket");
    double a = std::min(Lambda.at(1), Lambda.at(3));
    double b = std::max(Lambda.at(1), Lambda.at(3));
    double x = Lambda.at(2), w = x, v = x;
    double fx = At(D, x), fw = fx, fv = fx;
    double d = 0.0, e = 0.0;
    auto signOf = [](double mag, double s) { return s > 0.0 ? std::fabs(mag) : -std::fabs(mag); };
    for (int iter = 0; iter < 100; ++iter) {
        const double xm = 0.5 * (a + b);
        const double tol1 = T.LineTol * std::fabs(x) + 4.440892098500626e-16;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            D.xnew = D.x + x * D.p;
            D.fnew = fx;
            return 0;
        }
        bool golden = true;
        // A parabola is tried only if the step before last was larger than the tolerance, and is
        // used only if it falls inside a to b and moves less than half that step. Otherwise a
        // golden section of the wider side is taken.
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double pp = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0)
                pp = -pp;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            if (std::fabs(0.5 * q * etemp) > std::fabs(pp) && pp > q * (a - x) && pp < q * (b - x)) {
                d = pp / SafeDenominator(q);
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2)
                    d = signOf(tol1, xm - x);
                golden = false;
            }
        }
        if (golden) {
            e = x >= xm ? a - x : b - x;
            d = 0.38196 * e;
        }
        // Never evaluates closer to x than tol1, where the values could not be told apart.
        const double u = std::fabs(d) >= tol1 ? x + d : x + signOf(tol1, d);
        const double fu = At(D, u);
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            Shift(v, w, x, u);
            Shift(fv, fw, fx, fu);
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    D.xnew = D.x + x * D.p;
    D.fnew = fx;
    return 1;
}

// ---- direct optimisers ----------------------------------------------------

void Driver::FinishDirect(int code)
{
    Owner.HessBHHH(xnew, H);
    CovarianceFromH();
    SaveCovariance();
    SaveIteration();
    TermCode = code;
    Report(std::cout, true);
    if (report.is_open())
        Report(report, false);
}

// Evolves a population scattered around x, with bounds as the full widths of the scatter. It runs
// at most IterLimit - 1 generations and throws if they do not suffice.
void Driver::FindParmsDE(int seed, const Vector& bounds, int populationSize, double crossover, double scale,
                         int polishGeneration)
{
    if (bounds.GetDim() != n)
        throw ModelError("FindParmsDE: bounds vector wrong dimension");
    if (populationSize <= 0)
        throw ModelError("FindParmsDE: population size must be positive");
    if (crossover < 0.0 || crossover > 1.0)
        throw ModelError("FindParmsDE: crossover argument must be in [0 1]");
    if (!(scale > 0.0 && scale <= 1.2))
        throw ModelError("FindParmsDE: Scale argument must be in (0 1.2]");
    // Each trial needs three members that differ from each other and from member i; with fewer
    // than four the drawing loops below would never end.
    if (populationSize < 4)
        throw ModelError("FindParmsDE: population size must be at least 4");
    Random rng(seed, 100);
    const size_t NP = static_cast<size_t>(populationSize);
    Owner.PrepareParms(x);
    xnew = x;
    f = Owner.Func(x);
    Matrix pop(NP, n), next(NP, n);
    Vector cost(NP), v(n), trial(n);
    for (size_t i = 1; i <= NP; ++i) {
        for (size_t j = 1; j <= n; ++j)
            v.at(j) = x.at(j) + (rng.Uniform() - 0.5) * bounds.at(j);
        Owner.PrepareParms(v);
        cost.at(i) = Owner.Func(v);
        pop.ViewRow(i) = v;
    }
    if (Tol.IterLimit <= 1)
        throw ModelError("FindParmsDE: too many iterations");
    int generation = 1;
    for (;;) {
        for (size_t i = 1; i <= NP; ++i) {
            auto draw = [&] { return static_cast<size_t>(std::floor(rng.Uniform() * NP)) + 1; };
            size_t r1, r2, r3;
            do
                r1 = draw();
            while (r1 == i);
            do
                r2 = draw();
            while (r2 == i || r2 == r1);
            do
                r3 = draw();
            while (r3 == i || r3 == r1 || r3 == r2);
            size_t j = static_cast<size_t>(std::floor(rng.Uniform() * n)) + 1;
            for (size_t k = 1; k <= n; ++k) {
                // The last coordinate visited is always mutated, so a trial never merely copies
                // member i. With n = 3 and a start at j = 2 the order is 2, 3, 1, and coordinate 1
                // is the certain one.
                if (rng.Uniform() < crossover || k == n)
                    trial.at(j) = pop.at(r3, j) + scale * (pop.at(r1, j) - pop.at(r2, j));
                else
                    trial.at(j) = pop.at(i, j);
                j = j % n + 1;
            }
            Owner.PrepareParms(trial);
            const double c = Owner.Func(trial);
            // Winners go to next, so all trials of a generation draw on the same pop. Ties go to
            // the trial, which lets the population drift across flat regions.
            if (c > cost.at(i)) {
                next.ViewRow(i) = pop.ViewRow(i);
            } else {
                next.ViewRow(i) = trial;
                cost.at(i) = c;
            }
        }
        pop = next;
        size_t best = 1;
        double worst = cost.at(1);
        for (size_t i = 1; i <= NP; ++i) {
            if (cost.at(i) < cost.at(best))
                best = i;
            worst = std::max(worst, cost.at(i));
        }
        fnew = cost.at(best);
        xnew = Vector(pop, best);
        Iterations = generation;
        SaveIteration();
        TraceIterationShort();
        // Stops when the best and worst costs agree to within FuncTol; the <= also covers both
        // being zero.
        if (2.0 * std::fabs(fnew - worst) <= Tol.FuncTol * (std::fabs(fnew) + std::fabs(worst))) {
            // The covariance at the point reported, the best member.
            FinishDirect(6);
            return;
        }
        if (polishGeneration != 0 && polishGeneration == generation) {
            StepMode = 0;
            FindParms();
            return;
        }
        Accept();
        if (++generation >= Tol.IterLimit)
            throw ModelError("FindParmsDE: too many iterations");
    }
}

// Minimises along each row of M in turn and replaces directions as it learns. A polishing run
// leaves StepMode at 0, so it must be set to 1 or 2 again before another call.
void Driver::FindParmsPowell(int polishGeneration)
{
    if (StepMode == 2)
        lineSearch = Brent;
    else if (StepMode == 1)
        lineSearch = Golden;
    else
        throw ModelError("FindParmsPowell: line minimization is required -- not backtracking");
    M = 0.0;
    M.SetDiag(1.0);
    xnew = x;
    f = Owner.Func(x);
    fnew = f;
    Vector pt = xnew;
    Iterations = 1;
    while (Iterations < Tol.IterLimit) {
        const double fp = f;
        double del = 0.0;
        size_t ibig = 1;
        for (size_t i = 1; i <= n; ++i) {
            p = Vector(M, i);
            const double fprev = f;
            lineSearch(*this, Tol);
            // The next line search starts from x and takes f as its value there, so both must move
            // on together.
            x = xnew;
            f = fnew;
            if (std::fabs(fprev - f) > del) {
                del = std::fabs(fprev - f);
                ibig = i;
            }
        }
        if (2.0 * std::fabs(fp - f) <= Tol.FuncTol * (std::fabs(fp) + std::fabs(f))) {
            xnew = x;
            fnew = f;
            FinishDirect(7);
            return;
        }
        const Vector ptt = 2.0 * xnew - pt;
        const Vector xit = xnew - pt;
        pt = xnew;
        // Probes as far again beyond the sweep's end as the sweep moved. The new direction is
        // adopted only if t is negative: fp = 10, f = 6, fptt = 4 and del = 3 give 4 - 108 = -104.
        const double fptt = Owner.Func(ptt);
        if (fptt < fp) {
            const double t = 2.0 * (fp - 2.0 * f + fptt) * (fp - f - del) * (fp - f - del) - del * (fp - fptt) * (fp - fptt);
            if (t < 0.0) {
                p = xit;
                lineSearch(*this, Tol);
                x = xnew;
                f = fnew;
                // Drops the direction with the largest decrease, which keeps the set from becoming
                // nearly dependent; the last row moves into its place to free row n for xit.
                M.ViewRow(ibig) = M.ViewRow(n);
                M.ViewRow(n) = xit;
            }
        }
        SaveIteration();
        TraceIterationShort();
        if (polishGeneration != 0 && polishGeneration == Iterations) {
            StepMode = 0;
            FindParms();
            return;
        }
        ++Iterations;
    }
    throw ModelError("FindParmsPowell: too many iterations");
}

} // namespace MLE
