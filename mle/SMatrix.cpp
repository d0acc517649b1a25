/*
 * Implements a symmetric matrix of doubles that stores just the lower triangle, packed row after
 * row in data, Dim*(Dim+1)/2 elements for dimension Dim. The constructors and Resize set Dim and
 * the length of data together, and the other methods count on that match. Elementwise work runs
 * straight over data, since one stored element stands for both mirrored positions. Products read
 * the full square through the bounds-checked at, while the binary operators copy an operand and
 * apply the compound form. The outer-product updates accumulate sums such as a*x*x' in place,
 * touching the lower triangle alone.
 */
#include "mle/SMatrix.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "mle/Text.h"

#include "mle/Matrix.h"
#include "mle/Vector.h"

namespace MLE {

SMatrix::SMatrix(size_t aDim) : Dim(aDim)
{
    if (aDim < 1)
        throw RangeError(0, 1, "SMatrix(size_t aDim), (aRows < 1)");
    data.assign(aDim * (aDim + 1) / 2, 0.0);
}

SMatrix::SMatrix(size_t aDim, const double InitVal) : Dim(aDim)
{
    if (aDim < 1)
        throw RangeError(0, 1, "SMatrix(size_t aDim), (aRows < 1)");
    data.assign(aDim * (aDim + 1) / 2, InitVal);
}

SMatrix::SMatrix(size_t aDim, const std::valarray<double>& av) : Dim(aDim)
{
    if (aDim < 1)
        throw RangeError(0, 1, "SMatrix(size_t aDim, const std::valarray& av),(aDim < 1)");
    // The elements must come in packed order: (1,1), (2,1), (2,2), (3,1) and so on, so dimension 3
    // takes exactly 6 values.
    if (av.size() != aDim * (aDim + 1) / 2)
        throw RangeError(static_cast<long>(aDim * (aDim + 1) / 2), static_cast<long>(av.size()),
                         "SMatrix(size_t aDim, const std::valarray& av),aDim*(aDim - 1)/2 + aDim != v.size()");
    data.assign(std::begin(av), std::end(av));
}

SMatrix::SMatrix(const Matrix& X) : Dim(X.GetRows())
{
    if (X.GetRows() != X.GetCols())
        throw SMatrixError("SMatrix(const Matrix& X) : Matrix X is not Square");
    data.assign(Dim * (Dim + 1) / 2, 0.0);
    // Only the lower triangle of X is read. Symmetry is not tested, so differing values above the
    // diagonal are dropped silently.
    for (size_t i = 1; i <= Dim; ++i)
        for (size_t j = 1; j <= i; ++j)
            el(i, j) = X.Data()[(i - 1) * Dim + j - 1];
}

SMatrix& SMatrix::operator=(double a)
{
    std::fill(data.begin(), data.end(), a);
    return *this;
}

void SMatrix::Resize(size_t aDim)
{
    if (aDim < 1)
        throw RangeError(0, 1, "SMatrix(size_t aDim), (aRows < 1)");
    // A row's place in the packed order does not depend on the dimension, so resizing keeps the
    // leading block: going from 2 to 3 keeps the first 3 elements and appends 3 zeros as row 3.
    // Dim changes last, so a failed allocation leaves it matching data.
    data.resize(aDim * (aDim + 1) / 2, 0.0);
    Dim = aDim;
}

void SMatrix::SetIdentity(double x)
{
    std::fill(data.begin(), data.end(), 0.0);
    for (size_t i = 1; i <= Dim; ++i)
        el(i, i) = x;
}

void SMatrix::Negate()
{
    for (double& e : data)
        e = -e;
}

void SMatrix::CopyUpperTri(const Matrix& X)
{
    if (X.GetRows() != Dim || X.GetCols() != Dim)
        throw SMatrixError("CopyUpperTri: dimensions do not conform");
    // Element (j,i) of X, on or above its diagonal, lands in the stored position (i,j); what X
    // holds below the diagonal is ignored.
    for (size_t i = 1; i <= Dim; ++i)
        for (size_t j = 1; j <= i; ++j)
            el(i, j) = X.Data()[(j - 1) * Dim + i - 1];
}

Matrix SMatrix::LowerToMatrix() const
{
    Matrix m(Dim, Dim);
    // Writes only the positions on and below the diagonal; those above stay as the Matrix
    // constructor left them.
    for (size_t i = 1; i <= Dim; ++i)
        for (size_t j = 1; j <= i; ++j)
            m.Data()[(i - 1) * Dim + j - 1] = el(i, j);
    return m;
}

Matrix SMatrix::UpperToMatrix() const
{
    Matrix m(Dim, Dim);
    // The indices are swapped in el(j, i) so that the row is never smaller than the column, which
    // is the half that is stored.
    for (size_t i = 1; i <= Dim; ++i)
        for (size_t j = i; j <= Dim; ++j)
            m.Data()[(i - 1) * Dim + j - 1] = el(j, i);
    return m;
}

double& SMatrix::at(size_t x, size_t y)
{
    // Indices are 1-based, and only the bounds are tested: a column beyond the row is accepted,
    // which the products rely on when they walk whole rows.
    if (x < 1 || x > Dim || y < 1 || y > Dim)
        throw SMatrixRangeError("double& SMatrix::at(size_t x, size_t y) : array range error", x, y, Dim);
    return el(x, y);
}

double SMatrix::at(size_t x, size_t y) const
{
    if (x < 1 || x > Dim || y < 1 || y > Dim)
        throw SMatrixRangeError("double SMatrix::at(size_t x, size_t y) const : array range error", x, y, Dim);
    return el(x, y);
}

// ---- arithmetic -----------------------------------------------------------

Vector operator*(const SMatrix& S, const Vector& v)
{
    const size_t n = S.GetDim();
    if (n != v.GetDim())
        throw SMatrixError("SMatrix X and Vector V in X*V do not conform ");
    Vector r(n);
    for (size_t i = 1; i <= n; ++i) {
        double sum = 0.0;
        for (size_t j = 1; j <= n; ++j)
            sum += S.at(i, j) * v.Data()[j - 1];
        r.Data()[i - 1] = sum;
    }
    return r;
}

Matrix operator*(const SMatrix& S, const SMatrix& T)
{
    const size_t n = S.GetDim();
    if (n != T.GetDim())
        throw SMatrixError("SMatrices in multiply do not conform ");
    // The result is a full Matrix because a product of symmetric matrices need not be symmetric:
    // diag(1,2) times the exchange matrix [0 1; 1 0] gives [0 1; 2 0].
    Matrix m(n, n);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= n; ++j) {
            double sum = 0.0;
            for (size_t p = 1; p <= n; ++p)
                sum += S.at(i, p) * T.at(p, j);
            m.Data()[(i - 1) * n + j - 1] = sum;
        }
    return m;
}

Matrix operator*(const SMatrix& S, const Matrix& X)
{
    const size_t n = S.GetDim();
    if (n != X.GetRows())
        throw SMatrixError("SMatrices in multiply do not conform ");
    const size_t m = X.GetCols();
    Matrix r(n, m);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            double sum = 0.0;
            for (size_t p = 1; p <= n; ++p)
                sum += S.at(i, p) * X.Data()[(p - 1) * m + j - 1];
            r.Data()[(i - 1) * m + j - 1] = sum;
        }
    return r;
}

SMatrix& SMatrix::operator+=(const SMatrix& T)
{
    if (Dim != T.Dim)
        throw SMatrixError("matrices in += do not conform ");
    for (size_t k = 0; k < data.size(); ++k)
        data[k] += T.data[k];
    return *this;
}

SMatrix& SMatrix::operator-=(const SMatrix& T)
{
    if (Dim != T.Dim)
        throw SMatrixError("matrices in -= do not conform ");
    for (size_t k = 0; k < data.size(); ++k)
        data[k] -= T.data[k];
    return *this;
}

SMatrix& SMatrix::operator*=(double a)
{
    for (double& e : data)
        e *= a;
    return *this;
}

SMatrix& SMatrix::operator/=(double a)
{
    for (double& e : data)
        e /= a;
    return *this;
}

SMatrix& SMatrix::operator+=(double a)
{
    // The scalar goes to every stored element, off-diagonal ones included; this is not the
    // addition of a multiple of the identity.
    for (double& e : data)
        e += a;
    return *this;
}

SMatrix& SMatrix::operator-=(double a)
{
    for (double& e : data)
        e -= a;
    return *this;
}

SMatrix operator+(const SMatrix& S, const SMatrix& T)
{
    // Tested here as well as in +=, so that the message names the operator the caller used and no
    // copy is made in vain.
    if (S.GetDim() != T.GetDim())
        throw SMatrixError("matrices in + do not conform ");
    SMatrix r(S);
    r += T;
    return r;
}

SMatrix operator-(const SMatrix& S, const SMatrix& T)
{
    if (S.GetDim() != T.GetDim())
        throw SMatrixError("matrices in - do not conform ");
    SMatrix r(S);
    r -= T;
    return r;
}

SMatrix operator-(const SMatrix& S)
{
    SMatrix r(S);
    r.Negate();
    return r;
}

SMatrix operator*(const SMatrix& S, double x)
{
    SMatrix r(S);
    r *= x;
    return r;
}

SMatrix operator*(double x, const SMatrix& S)
{
    return S * x;
}

SMatrix operator+(const SMatrix& S, double x)
{
    SMatrix r(S);
    r += x;
    return r;
}

SMatrix operator-(const SMatrix& S, double x)
{
    SMatrix r(S);
    r -= x;
    return r;
}

SMatrix operator/(const SMatrix& S, double x)
{
    // The test also catches -0.0, which compares equal to 0.0. A NaN divisor passes and turns
    // every element into NaN.
    if (x == 0.0)
        throw SMatrixError("cannot devide SMatrix by 0");
    SMatrix r(S);
    r /= x;
    return r;
}

SMatrix SMatrix::apply(double (*f)(double)) const
{
    SMatrix r(*this);
    // f runs once per stored element, so an off-diagonal pair costs one call and the result stays
    // symmetric.
    for (double& e : r.data)
        e = f(e);
    return r;
}

SMatrix SMatrix::apply(double (*f)(const double&)) const
{
    SMatrix r(*this);
    for (double& e : r.data)
        e = f(e);
    return r;
}

SMatrix exp(const SMatrix& S)
{
    // Exponentiates element by element; this is not the matrix exponential. The lambda takes its
    // argument by value, so it converts to only one of the two function pointer types of apply and
    // the call is unambiguous.
    return S.apply([](double e) { return std::exp(e); });
}

SMatrix log(const SMatrix& S)
{
    // Also element by element: a zero off the diagonal becomes minus infinity and a negative
    // element NaN.
    return S.apply([](double e) { return std::log(e); });
}

Vector SMatrix::LowerTriProd(const Vector& v) const
{
    if (Dim != v.GetDim())
        throw MatrixError("LowerTriProd: SMatrix X and Vector V do not conform ");
    Vector r(Dim);
    // Treats the stored half as a lower triangular matrix with zeros above the diagonal, unlike S
    // * v. With rows (1) and (2, 3) and v = (1, 1) the result is (1, 5), where the symmetric
    // product gives (3, 5).
    for (size_t i = 1; i <= Dim; ++i) {
        double sum = 0.0;
        for (size_t j = 1; j <= i; ++j)
            sum += el(i, j) * v.Data()[j - 1];
        r.Data()[i - 1] = sum;
    }
    return r;
}

// ---- outer-product updates ------------------------------------------------

size_t SMatrix::OProdUpdate(const Vector& X, double a)
{
    // Differing dimensions are no error: surplus elements of X are ignored, and a short X changes
    // only the leading m by m block. The returned m tells the caller how many elements were used.
    const size_t m = std::min(X.GetDim(), Dim);
    const double* x = X.Data();
    double* s = data.data();
    for (size_t i = 0; i < m; ++i) {
        const double axi = a * x[i];
        // With i counted from 0, row i follows 1 + 2 + ... + i elements: row 2 starts at index 3
        // and holds 3 values.
        double* row = s + i * (i + 1) / 2;
        for (size_t j = 0; j <= i; ++j)
            row[j] += axi * x[j];
    }
    return m;
}

size_t SMatrix::OProdUpdate(const Vector& X)
{
    return OProdUpdate(X, 1.0);
}

size_t SMatrix::OProdDowndate(const Vector& X)
{
    const size_t m = std::min(X.GetDim(), Dim);
    for (size_t i = 1; i <= m; ++i)
        for (size_t j = 1; j <= i; ++j)
            el(i, j) -= X.Data()[i - 1] * X.Data()[j - 1];
    return m;
}

size_t SMatrix::OProdSet(const Vector& X)
{
    // Only the leading m by m block is overwritten; later rows keep their old values when X is
    // shorter than Dim.
    const size_t m = std::min(X.GetDim(), Dim);
    for (size_t i = 1; i <= m; ++i)
        for (size_t j = 1; j <= i; ++j)
            el(i, j) = X.Data()[i - 1] * X.Data()[j - 1];
    return m;
}

void SMatrix::OProdUpdate(const Vector& X, double a, size_t r, size_t c)
{
    const size_t n = X.GetDim();
    // The block's top right corner (r, c+n-1) may lie on the diagonal but not above it, otherwise
    // mirrored positions would be updated twice. For n = 3 and c = 1, r must be 1 (a diagonal
    // block) or at least 3.
    if (r != c && r < c + n - 1)
        throw SMatrixError("OProdUpdate: XX' does not fit below the axis");
    if (Dim < r + n - 1 || Dim < c + n - 1)
        throw SMatrixError("OProdUpdate: XX' is too large.");
    for (size_t i = 1; i <= n; ++i) {
        // A block on the diagonal is itself symmetric, so only its lower half is added; a block
        // below the diagonal is added in full.
        const size_t jmax = r == c ? i : n;
        for (size_t j = 1; j <= jmax; ++j)
            at(r + i - 1, c + j - 1) += a * X.Data()[i - 1] * X.Data()[j - 1];
    }
}

void SMatrix::OProdUpdate(const Vector& X, const Vector& Y, double a, size_t r, size_t c)
{
    // Needed beside the next test: with a Y of one element, r equal to c would pass that one.
    if (c >= r)
        throw SMatrixError("OProdUpdate: XY' must start below diagonal");
    if (r < c + Y.GetDim() - 1)
        throw SMatrixError("OProdUpdate: XY' does not fit below the axis");
    // Only the rows need a test against Dim, as the last column, c + Y.GetDim() - 1, is already
    // known not to exceed r.
    if (Dim < X.GetDim() + r - 1)
        throw SMatrixError("OProdUpdate: XY' is too large.");
    for (size_t i = 1; i <= X.GetDim(); ++i)
        for (size_t j = 1; j <= Y.GetDim(); ++j)
            at(r + i - 1, c + j - 1) += a * X.Data()[i - 1] * Y.Data()[j - 1];
}

void SMatrix::InsertVec(const Vector& v, size_t row)
{
    if (row > Dim)
        throw SMatrixError("InsertVec: row exeeds bounds of the SMatrix");
    // Adds v to the stored part of the row, up to the diagonal, rather than replacing it; elements
    // of v past the diagonal are ignored. Row 0 makes m zero, so nothing changes.
    const size_t m = std::min(row, v.GetDim());
    for (size_t i = 1; i <= m; ++i)
        el(row, i) += v.Data()[i - 1];
}

std::ostream& operator<<(std::ostream& out, const SMatrix& S)
{
    // Formatting on a local stream keeps the precision set here from altering out, and the text is
    // handed over in one piece.
    std::ostringstream os;
    os.precision(6);
    os << '\n' << "SMatrix (" << S.GetDim() << " by " << S.GetDim() << ") :" << '\n';
    for (size_t i = 1; i <= S.GetDim(); ++i) {
        for (size_t j = 1; j <= S.GetDim(); ++j)
            os << std::setw(14) << S.at(i, j) << ' ';
        os << '\n';
    }
    os << '\n';
    Put(out, os.str());
    return out;
}

} // namespace MLE
