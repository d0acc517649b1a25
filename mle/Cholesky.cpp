// Perturbed and plain Cholesky factorisation, triangular solves, inversion
// through the factor and the two BFGS secant updates.
#include <algorithm>
#include <cmath>

#include "mle/Matrix.h"
#include "mle/RaMatrix.h"
#include "mle/SMatrix.h"
#include "mle/Vector.h"

namespace MLE {

namespace {

constexpr double macheps = 2.220446049250313e-16;
// About 1.49e-8, the relative tolerance behind the diagonal shifts and secant tests below.
const double sqrteps = std::sqrt(macheps);

// Element (i, j), j <= i, of a packed lower triangle.
inline double& P(double* d, size_t i, size_t j) { return d[i * (i - 1) / 2 + j - 1]; }
// Indices are 1-based and rows lie end to end, so (3, 2) is at 3 * 2 / 2 + 2 - 1 = 4. With j > i
// the formula lands in another row: (2, 3) gives 3, the place of (3, 1).
inline double P(const double* d, size_t i, size_t j) { return d[i * (i - 1) / 2 + j - 1]; }

// The perturbed factorisation; h(i, j) reads the lower triangle of H.
template <class GetH>
double CholDecompImpl(GetH h, size_t n, SMatrix& Lm, double maxoffl)
{
    double* L = Lm.Data();
    // Taken before maxoffl is replaced below, so for an argument of 0 minl is 0 and the floor
    // comes from minl2.
    const double minl = std::sqrt(sqrteps) * maxoffl;
    double minl2 = 1.0;
    if (maxoffl == 0.0) {
        double maxd = 0.0;
        for (size_t i = 1; i <= n; ++i)
            maxd = std::max(maxd, std::fabs(h(i, i)));
        // An argument of 0 means no bound is given, and the largest diagonal element supplies one:
        // diagonals 4 and 9 give 3.
        maxoffl = std::sqrt(maxd);
        minl2 = sqrteps * maxoffl;
    }
    double maxadd = 0.0;
    for (size_t j = 1; j <= n; ++j) {
        double ljj = h(j, j);
        for (size_t k = 1; k < j; ++k)
            ljj -= P(L, j, k) * P(L, j, k);
        // The pivot stays unrooted here until the test below decides whether to take its root or
        // raise it.
        P(L, j, j) = ljj;
        double minljj = 0.0;
        for (size_t i = j + 1; i <= n; ++i) {
            double lij = h(i, j);
            for (size_t k = 1; k < j; ++k)
                lij -= P(L, i, k) * P(L, j, k);
            P(L, i, j) = lij;
            minljj = std::max(minljj, std::fabs(lij));
        }
        // A pivot above (m / maxoffl)^2, m being the column's largest entry, keeps that column of
        // L within maxoffl after the division. With m = 6 and maxoffl = 3 the bound is 2: pivot 9
        // passes and the entry becomes 6 / 3 = 2.
        minljj = std::max(minljj / maxoffl, minl);
        if (P(L, j, j) > minljj * minljj) {
            P(L, j, j) = std::sqrt(P(L, j, j));
        } else {
            minljj = std::max(minljj, minl2);
            // Raising the pivot amounts to adding this difference to H(j, j). In the example above
            // a pivot of 1 is replaced by the root 2, so 4 - 1 = 3 is recorded and the entry
            // becomes 6 / 2 = 3.
            maxadd = std::max(maxadd, minljj * minljj - P(L, j, j));
            P(L, j, j) = minljj;
        }
        for (size_t i = j + 1; i <= n; ++i)
            P(L, i, j) /= P(L, j, j);
    }
    return maxadd;
}

// The model Hessian; h(i, j) reads H, addDiag(mu) raises its diagonal.
template <class GetH, class AddDiag>
void ModelHessImpl(GetH h, AddDiag addDiag, size_t n, SMatrix& L)
{
    // Element (1, 1) is read unconditionally, so n must be at least 1.
    double maxdiag = h(1, 1), mindiag = h(1, 1);
    for (size_t i = 2; i <= n; ++i) {
        maxdiag = std::max(maxdiag, h(i, i));
        mindiag = std::min(mindiag, h(i, i));
    }
    const double maxposdiag = std::max(0.0, maxdiag);
    double mu = 0.0;
    if (mindiag <= sqrteps * maxposdiag) {
        // Lifts the smallest diagonal just above zero. With mindiag = -1 and maxposdiag = 3, mu is
        // about 1 + 1.2e-7, which leaves 1.2e-7 there.
        mu = 2.0 * sqrteps * (maxposdiag - mindiag) - mindiag;
        maxdiag += mu;
    }
    double maxoff = 0.0;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= n; ++j)
            if (j != i)
                maxoff = std::max(maxoff, std::fabs(h(i, j)));
    if (maxoff * (1.0 + 2.0 * sqrteps) > maxdiag) {
        // Makes the largest diagonal slightly exceed the largest off-diagonal. With maxoff = 5 and
        // maxdiag = 2, mu grows by 3 + 1.5e-7.
        mu += (maxoff - maxdiag) + 2.0 * sqrteps * maxoff;
        maxdiag = maxoff * (1.0 + 2.0 * sqrteps);
    }
    // A matrix of zeros reaches this point with mu still 0 and is turned into the identity.
    if (maxdiag == 0.0) {
        mu = 1.0;
        maxdiag = 1.0;
    }
    // The shift is written into the caller's H and stays there after the return; h reads the same
    // storage, so the factorisation sees it.
    if (mu > 0.0)
        addDiag(mu);
    const double maxoffl = std::sqrt(std::max(maxdiag, maxoff / static_cast<double>(n)));
    const double maxadd = CholDecompImpl(h, n, L, maxoffl);
    // A positive maxadd means some pivot had to be raised, so L is not yet the factor of H. One
    // shift of the whole diagonal replaces those separate amounts.
    if (maxadd > 0.0) {
        double maxev = h(1, 1), minev = h(1, 1);
        // The off-diagonal sum runs on over the rows: row i's bound uses rows 1..i.
        double r = 0.0;
        for (size_t i = 1; i <= n; ++i) {
            for (size_t j = 1; j <= n; ++j)
                if (j != i)
                    r += std::fabs(h(i, j));
            maxev = std::max(maxev, h(i, i) + r);
            minev = std::min(minev, h(i, i) - r);
        }
        // The shift that moves the lower eigenvalue bound just above zero: bounds 10 and -2 give
        // about 2.00000018. The smaller of this and maxadd is applied.
        double sdd = (maxev - minev) * sqrteps - minev;
        if (sdd < 0.0)
            sdd = 0.0;
        addDiag(std::min(maxadd, sdd));
        // Overwrites L with the factor of the shifted H.
        CholDecompImpl(h, n, L, 0.0);
    }
}

} // namespace

// ---- SMatrix forms --------------------------------------------------------

void SMatrix::ModelHess(SMatrix& L)
{
    if (Dim != L.Dim)
        throw SMatrixError("SMatrices H and L in ModelHess do not conform");
    const double* H = data.data();
    // The packed form holds the lower triangle alone, so (i, j) above the diagonal is read from
    // its mirror (j, i).
    ModelHessImpl([H](size_t i, size_t j) { return i >= j ? P(H, i, j) : P(H, j, i); },
                  [this](double mu) {
                      for (size_t i = 1; i <= Dim; ++i)
                          el(i, i) += mu;
                  },
                  Dim, L);
}

// Returns the largest amount added to a diagonal element, 0 if no pivot was raised. A call with L
// as its own source works from a copy.
double SMatrix::CholDecomp(SMatrix& L, double maxoffl) const
{
    if (Dim != L.Dim)
        throw SMatrixError("CholDecomp: SMatrices H and L do not conform");
    if (&L == this) {
        const SMatrix copy(*this);
        return copy.CholDecomp(L, maxoffl);
    }
    const double* H = data.data();
    return CholDecompImpl([H](size_t i, size_t j) { return P(H, i, j); }, Dim, L, maxoffl);
}

// Adds nothing to the diagonal: a pivot that is not positive ends the work with false, and L then
// holds a partial factor. If L is also H, the input is partly overwritten by then.
bool SMatrix::CholDecompPD(SMatrix& Lm) const
{
    if (Dim != Lm.Dim)
        throw SMatrixError("CholDecompPD: SMatrices H and L do not conform");
    const size_t n = Dim;
    const double* H = data.data();
    double* L = Lm.Data();
    for (size_t j = 1; j <= n; ++j) {
        double ljj = P(H, j, j);
        for (size_t k = 1; k < j; ++k)
            ljj -= P(L, j, k) * P(L, j, k);
        // Read the column from H before writing it (H and L may be one matrix).
        for (size_t i = j + 1; i <= n; ++i) {
            double lij = P(H, i, j);
            for (size_t k = 1; k < j; ++k)
                lij -= P(L, i, k) * P(L, j, k);
            P(L, i, j) = lij;
        }
        P(L, j, j) = ljj;
        // Written as a negation so that a NaN pivot fails too.
        if (!(ljj > 0.0))
            return false;
        P(L, j, j) = std::sqrt(ljj);
        for (size_t i = j + 1; i <= n; ++i)
            P(L, i, j) /= P(L, j, j);
    }
    return true;
}

// Solves L y = b from the top row down. For L with rows (2) and (1, 3) and b = (4, 11), y1 = 4 / 2
// = 2 and y2 = (11 - 1 * 2) / 3 = 3.
Vector SMatrix::LSolve(const Vector& b) const
{
    if (Dim != b.GetDim())
        throw SMatrixError("LSolve: SMatrix L and Vector b do not conform");
    Vector y(Dim);
    const double* L = data.data();
    for (size_t i = 1; i <= Dim; ++i) {
        double sum = b.Data()[i - 1];
        for (size_t j = 1; j < i; ++j)
            sum -= P(L, i, j) * y.Data()[j - 1];
        y.Data()[i - 1] = sum / P(L, i, i);
    }
    return y;
}

// Solves L' x = y from the last row up, reading L by columns. Continuing the LSolve example, x2 =
// 3 / 3 = 1 and x1 = (2 - 1 * 1) / 2 = 0.5.
Vector SMatrix::LTSolve(const Vector& y) const
{
    if (Dim != y.GetDim())
        throw SMatrixError("LTSolve: SMatrix L and Vector y do not conform");
    Vector x(Dim);
    const double* L = data.data();
    // The 1-based index lets an unsigned counter stop at 0; dimension 0 skips the loop.
    for (size_t i = Dim; i >= 1; --i) {
        double sum = y.Data()[i - 1];
        for (size_t j = i + 1; j <= Dim; ++j)
            sum -= P(L, j, i) * x.Data()[j - 1];
        x.Data()[i - 1] = sum / P(L, i, i);
    }
    return x;
}

// Returns -H^-1 g where this matrix is the factor L of H = L L', that is, the Newton step. For g =
// (4, 11) in the example above it is (-0.5, -1).
Vector SMatrix::CholSolve(const Vector& g) const
{
    Vector s = LTSolve(LSolve(g));
    s *= -1.0;
    return s;
}

void SMatrix::InvertFac(SMatrix& LInverse) const
{
    if (Dim != LInverse.Dim)
        throw SMatrixError("InvertFac: SMatrix L and LInverse do not conform");
    if (&LInverse == this) {
        const SMatrix copy(*this);
        copy.InvertFac(LInverse);
        return;
    }
    const double* L = data.data();
    double* Li = LInverse.Data();
    // Column j of the inverse follows from L times it being a unit vector, each element using
    // those above it. For the L above, the first column is 0.5 and -(1 * 0.5) / 3 = -1/6.
    for (size_t j = 1; j <= Dim; ++j) {
        P(Li, j, j) = 1.0 / P(L, j, j);
        for (size_t i = j + 1; i <= Dim; ++i) {
            double sum = 0.0;
            for (size_t k = j; k < i; ++k)
                sum += P(L, i, k) * P(Li, k, j);
            P(Li, i, j) = -sum / P(L, i, i);
        }
    }
}

// Writes the lower triangle of LInverse and leaves the elements above the diagonal as they were.
void SMatrix::InvertFac(Matrix& LInverse) const
{
    if (LInverse.GetRows() != Dim || LInverse.GetCols() != Dim)
        throw SMatrixError("InvertFac: SMatrix L and Matrix LInverse do not conform");
    const double* L = data.data();
    double* Li = LInverse.Data();
    const size_t n = Dim;
    for (size_t j = 1; j <= n; ++j) {
        Li[(j - 1) * n + j - 1] = 1.0 / P(L, j, j);
        for (size_t i = j + 1; i <= n; ++i) {
            double sum = 0.0;
            for (size_t k = j; k < i; ++k)
                sum += P(L, i, k) * Li[(k - 1) * n + j - 1];
            Li[(i - 1) * n + j - 1] = -sum / P(L, i, i);
        }
    }
}

// Forms L'L, not LL': applied to the inverse of a factor it gives the inverse of the factored
// matrix. The sums accumulate, hence the zero fill first and the copy when ArgH is this matrix.
void SMatrix::SqareL(SMatrix& ArgH) const
{
    if (Dim != ArgH.Dim)
        throw SMatrixError("SqareL: SMatrix L and ArgH do not conform");
    if (&ArgH == this) {
        const SMatrix copy(*this);
        copy.SqareL(ArgH);
        return;
    }
    ArgH = 0.0;
    const double* L = data.data();
    double* A = ArgH.Data();
    for (size_t k = 1; k <= Dim; ++k)
        for (size_t i = 1; i <= k; ++i)
            for (size_t j = 1; j <= i; ++j)
                P(A, i, j) += P(L, k, i) * P(L, k, j);
}

// The two matrices swap roles: *this receives the factor, copy its inverse, and *this the final
// product. If the throw occurs, *this has lost its original contents to a partial factor.
void SMatrix::InvCholInPlace()
{
    SMatrix copy(*this);
    if (!copy.CholDecompPD(*this))
        throw SMatrixError("InvCholInPlace: matrix not positive definite");
    InvertFac(copy);
    copy.SqareL(*this);
}

// Works on a copy, so a failed factorisation leaves this matrix unchanged.
SMatrix SMatrix::InvChol() const
{
    SMatrix copy(*this);
    copy.InvCholInPlace();
    return copy;
}

void SMatrix::SecantFac(const Vector& xc, const Vector& xplus, const Vector& gc, const Vector& gplus,
                        int derivMethod, RaMatrix& M)
{
    if (xc.GetDim() != Dim || xplus.GetDim() != Dim || gc.GetDim() != Dim || gplus.GetDim() != Dim)
        throw SMatrixError("SecantFac: SMatrix L and Vectors s and y do not conform");
    const Vector s = xplus - xc;
    const Vector y = gplus - gc;
    const double temp1 = y * s;
    // Too little curvature y's along the step leaves L as it is. A negative temp1 ends here,
    // before the square roots below.
    if (temp1 < sqrteps * s.Norm() * y.Norm())
        return;
    const size_t n = Dim;
    double* L = data.data();
    Vector t(n);
    for (size_t i = 1; i <= n; ++i) {
        double sum = 0.0;
        for (size_t j = i; j <= n; ++j)
            sum += P(L, j, i) * s.Data()[j - 1];
        t.Data()[i - 1] = sum;
    }
    const double tnorm = t.Norm();
    const double alpha = std::sqrt(temp1) / tnorm;
    const double tol = derivMethod == 4 ? macheps : sqrteps;
    bool skip = true;
    Vector u(n);
    for (size_t i = 1; i <= n; ++i) {
        double w = 0.0;
        for (size_t j = 1; j <= i; ++j)
            w += P(L, i, j) * t.Data()[j - 1];
        // The larger gradient component, compared as a signed number.
        const double gmax = std::max(gplus.Data()[i - 1], gc.Data()[i - 1]);
        if (std::fabs(y.Data()[i - 1] - w) >= tol * gmax)
            skip = false;
        // w is L L's, the change in gradient the current factor predicts, and u is what remains of
        // y after scaling it. For dimension 1 with L = 2, s = 1, y = 9: t = 2, alpha = 1.5, w = 4
        // and u = 3.
        u.Data()[i - 1] = y.Data()[i - 1] - alpha * w;
    }
    if (skip)
        return;
    // In the example t becomes 2 / (3 * 2) = 1/3, so the rank-one term u t' adds 1 to L, and 3
    // squared is y / s = 9.
    t /= std::sqrt(temp1) * tnorm;
    M.Copy(*this);
    M.QRUpdate(t, u);
    // The updated factor is read from the upper triangle of M and stored transposed.
    for (size_t k = 1; k <= n; ++k)
        for (size_t l = 1; l <= k; ++l)
            P(L, k, l) = M.at(l, k);
}

void SMatrix::SecantUnFac(const Vector& xc, const Vector& xplus, const Vector& gc, const Vector& gplus,
                          int derivMethod)
{
    if (xc.GetDim() != Dim || xplus.GetDim() != Dim || gc.GetDim() != Dim || gplus.GetDim() != Dim)
        throw SMatrixError("SecantUnFac: SMatrix L and Vectors s and y do not conform");
    const Vector s = xplus - xc;
    const Vector y = gplus - gc;
    const double temp1 = y * s;
    if (temp1 < sqrteps * s.Norm() * y.Norm())
        return;
    const double tol = derivMethod == 4 ? macheps : sqrteps;
    const Vector t = (*this) * s;
    bool skip = true;
    for (size_t i = 1; i <= Dim; ++i) {
        const double gmax = std::max(gplus.Data()[i - 1], gc.Data()[i - 1]);
        if (std::fabs(y.Data()[i - 1] - t.Data()[i - 1]) >= tol * gmax)
            skip = false;
    }
    if (skip)
        return;
    // t is H s, so temp2 is s'Hs. With H = 4, s = 1, y = 9 the update gives 4 + 81 / 9 - 16 / 4 =
    // 9, which maps s to y.
    const double temp2 = s * t;
    for (size_t i = 1; i <= Dim; ++i)
        for (size_t j = 1; j <= i; ++j)
            el(i, j) += y.Data()[i - 1] * y.Data()[j - 1] / temp1 - t.Data()[i - 1] * t.Data()[j - 1] / temp2;
}

// ---- Matrix forms ---------------------------------------------------------

void Matrix::ModelHess(SMatrix& L)
{
    if (Rows != Cols || Rows != L.GetDim())
        throw MatrixError("Matrix H and SMatrix L in ModelHess don't conform");
    const size_t n = Rows;
    double* H = data.data();
    ModelHessImpl([H, n](size_t i, size_t j) { return H[(i - 1) * n + j - 1]; },
                  [H, n](double mu) {
                      for (size_t i = 0; i < n; ++i)
                          H[i * n + i] += mu;
                  },
                  n, L);
}

double Matrix::CholDecomp(SMatrix& L, double maxoffl) const
{
    if (Rows != Cols || Rows != L.GetDim())
        throw MatrixError("Matrix H and SMatrix L in CholDecomp don't conform");
    const size_t n = Rows;
    const double* H = data.data();
    return CholDecompImpl([H, n](size_t i, size_t j) { return H[(i - 1) * n + j - 1]; }, n, L, maxoffl);
}

// Forms L'L from the lower triangle of this matrix; elements above its diagonal are not read.
void Matrix::SqareL(SMatrix& ArgH) const
{
    ArgH = 0.0;
    for (size_t i = 1; i <= Rows; ++i)
        for (size_t j = 1; j <= i; ++j)
            for (size_t k = 1; k <= j; ++k)
                ArgH.at(j, k) += at(i, k) * at(i, j);
}

} // namespace MLE
