/*
 * Does the arithmetic, reshaping, inversion and record storage of a dense matrix kept as one
 * vector of doubles, row after row. Callers count rows and columns from 1, and Offset turns such a
 * pair into a position in the vector; most inner loops walk the storage directly from 0 once the
 * shapes have been compared. Row and column views address the same storage through a start and a
 * stride, so writing through one changes the matrix. Compound operators and GaussJord work in
 * place, while the free operators, Transpose, apply and Inverse leave their operands alone and
 * return new objects.
 */
#include "mle/Matrix.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

#include "mle/Text.h"

#include "mle/SMatrix.h"
#include "mle/Vector.h"

namespace MLE {

// The result has one slot for each character of Init, with zeros after the numbers read. A number
// takes at least one character, so the list cannot be too short for what the string holds: "1 2 3"
// has five characters and gives 1, 2, 3, 0, 0. Reading stops at the first text that is not a
// number, and an empty string gives an empty list.
std::vector<double> ReadInitString(const std::string& Init)
{
    std::vector<double> list(Init.size(), 0.0);
    std::istringstream in(Init);
    // The classic locale fixes the decimal sign as a point, whatever global locale the program has
    // set.
    in.imbue(std::locale::classic());
    size_t k = 0;
    double value = 0.0;
    while (k < list.size() && (in >> value))
        list[k++] = value;
    return list;
}

// ---- views ----------------------------------------------------------------

namespace {
// Guards operator[] of both view classes. k counts from 0 and is unsigned, so one comparison
// covers the whole range, and a negative argument arrives as a huge value and throws too.
void ViewRange(size_t k, size_t size)
{
    if (k >= size)
        throw MatrixError("SliceIter: element outside the view");
}
} // namespace

// Remembers k in curr, which Curr reports, and returns a reference into the matrix storage. The
// reference is good until the vector is replaced or reallocated, as Resize or FromDepot may do.
double& SliceIter::operator[](size_t k)
{
    ViewRange(k, size);
    curr = k;
    return data[start + k * stride];
}

double SliceIter::operator[](size_t k) const
{
    ViewRange(k, size);
    curr = k;
    return data[start + k * stride];
}

double SliceIterC::operator[](size_t k) const
{
    ViewRange(k, size);
    curr = k;
    return data[start + k * stride];
}

// Writes v into the viewed elements; the view itself stays on the same row or column. The size
// test comes before the first write, so a mismatch changes nothing.
SliceIter& SliceIter::operator=(const Vector& v)
{
    if (v.GetDim() != size)
        throw MatrixError("Matrix slice and Vector in assignment do not conform.");
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] = v.Data()[k];
    return *this;
}

// Copies elements, not the view: afterwards both views still refer to their own places. The source
// is read with at0, which leaves its curr alone.
SliceIter& SliceIter::operator=(const SliceIter& s)
{
    if (s.size != size)
        throw MatrixError("Matrix slices in assignment do not conform.");
    // Read the source first: the two views may overlap.
    std::vector<double> values(size);
    for (size_t k = 0; k < size; ++k)
        values[k] = s.at0(k);
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] = values[k];
    return *this;
}

SliceIter& SliceIter::operator=(const SliceIterC& s)
{
    if (s.Size() != size)
        throw MatrixError("Matrix slices in assignment do not conform.");
    // The constant view may lie in the same matrix, hence the buffer. With storage 1, 2, 3, 4 as a
    // 2 by 2 matrix, copying column 1 straight into row 2 would write 1 to offset 2 and then read
    // that 1 back where 3 belongs.
    std::vector<double> values(size);
    for (size_t k = 0; k < size; ++k)
        values[k] = s[k];
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] = values[k];
    return *this;
}

SliceIter& SliceIter::operator+=(const Vector& v)
{
    if (v.GetDim() != size)
        throw MatrixError("SliceIter& SliceIter::operator+=(const Vector& X) : Matrix row and Vector do not conform");
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] += v.Data()[k];
    return *this;
}

SliceIter& SliceIter::operator-=(const Vector& v)
{
    if (v.GetDim() != size)
        throw MatrixError("SliceIter& SliceIter::operator-=(const Vector& X) : Matrix row and Vector do not conform");
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] -= v.Data()[k];
    return *this;
}

SliceIter& SliceIter::operator*=(double a)
{
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] *= a;
    return *this;
}

SliceIter& SliceIter::operator+=(double a)
{
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] += a;
    return *this;
}

SliceIter& SliceIter::operator-=(double a)
{
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] -= a;
    return *this;
}

SliceIter& SliceIter::operator/=(double a)
{
    // The divisor is tested before the loop, so a zero leaves the row or column as it was.
    if (a == 0.0)
        throw MatrixError("SliceIter::operator/=(const double a) : cannot devide a row or column by zero");
    for (size_t k = 0; k < size; ++k)
        data[start + k * stride] /= a;
    return *this;
}

namespace {
// Builds the result of the views' scalar operators by calling f on the elements in order. The
// Vector gets at least one element, so an empty view yields dimension 1 with nothing written by
// the loop. Reading through operator[] leaves curr of the view at the last element.
template <class View, class F>
Vector MapView(const View& s, F f)
{
    Vector r(s.Size() == 0 ? 1 : s.Size());
    for (size_t k = 0; k < s.Size(); ++k)
        r.Data()[k] = f(s[k]);
    return r;
}
} // namespace

Vector SliceIter::operator*(double a) const { return MapView(*this, [a](double e) { return e * a; }); }
Vector SliceIter::operator+(double a) const { return MapView(*this, [a](double e) { return e + a; }); }
Vector SliceIter::operator-(double a) const { return MapView(*this, [a](double e) { return e - a; }); }
Vector SliceIter::operator/(double a) const
{
    if (a == 0.0)
        throw MatrixError("SliceIter::operator/(const double a) const : cannot devide a row or column by zero");
    return MapView(*this, [a](double e) { return e / a; });
}
Vector SliceIterC::operator*(double a) const { return MapView(*this, [a](double e) { return e * a; }); }
Vector SliceIterC::operator+(double a) const { return MapView(*this, [a](double e) { return e + a; }); }
Vector SliceIterC::operator-(double a) const { return MapView(*this, [a](double e) { return e - a; }); }
Vector SliceIterC::operator/(double a) const
{
    if (a == 0.0)
        throw MatrixError("SliceIterC::operator/(const double a) const : cannot devide a row or column by zero");
    return MapView(*this, [a](double e) { return e / a; });
}

namespace {
// Serves both view types. A mismatch is reported as VectorError, whereas the views' assignments
// throw MatrixError.
template <class View>
double ViewDot(const View& s, const Vector& v)
{
    if (s.Size() != v.GetDim())
        throw VectorError("Vector and Matrix slice in multiply do not conform.");
    double sum = 0.0;
    for (size_t k = 0; k < s.Size(); ++k)
        sum += s[k] * v.Data()[k];
    return sum;
}
} // namespace

double operator*(const SliceIter& s, const Vector& v) { return ViewDot(s, v); }
double operator*(const SliceIterC& s, const Vector& v) { return ViewDot(s, v); }

// ---- construction ---------------------------------------------------------

Matrix::Matrix(size_t aRows, size_t aCols) : Rows(aRows), Cols(aCols)
{
    // The dimensions are unsigned, so this catches exactly zero. Storage is filled only after both
    // tests, and a matrix built here has at least one element.
    if (aRows < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols),(aRows < 1)");
    if (aCols < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols),(aCols < 1)");
    data.assign(aRows * aCols, 0.0);
}

Matrix::Matrix(size_t aRows, size_t aCols, const double InitVal) : Rows(aRows), Cols(aCols)
{
    if (aRows < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols, const double InitVal),(aRows < 1)");
    if (aCols < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols, const double InitVal),(aCols < 1)");
    data.assign(aRows * aCols, InitVal);
}

Matrix::Matrix(size_t aRows, size_t aCols, const std::valarray<double>& av) : Rows(aRows), Cols(aCols)
{
    if (aRows < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols, const std::valarray& av),(aRows < 1)");
    if (aCols < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols, const std::valarray& av),(aCols < 1)");
    // The valarray supplies the elements row by row and must match the shape exactly: six values
    // for 2 by 3, with neither surplus nor padding.
    if (av.size() != aRows * aCols)
        throw RangeError(static_cast<long>(aRows * aCols), static_cast<long>(av.size()),
                         "Matrix(size_t aRows, size_t aCols, const std::valarray& av),aRows*aCols != v.size()");
    data.assign(std::begin(av), std::end(av));
}

Matrix::Matrix(size_t aRows, size_t aCols, std::string Init) : Rows(aRows), Cols(aCols)
{
    if (aRows < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols, const char *InitStr),(aRows < 1)");
    if (aCols < 1)
        throw RangeError(0, 1, "Matrix(size_t aRows, size_t aCols, const char *InitStr),(aCols < 1)");
    std::vector<double> list = ReadInitString(Init);
    // The comparison is with the length of the string, since ReadInitString returns one slot per
    // character. "1 2 3" fills a 2 by 2 matrix as 1, 2, 3, 0, while 2 by 3 throws because 6
    // exceeds 5. Surplus values are cut off by the resize below.
    if (aRows * aCols > list.size())
        throw RangeError(static_cast<long>(aRows * aCols), static_cast<long>(list.size()),
                         "Matrix(size_t aRows, size_t aCols, const std::string Init),(Rows*Cols > Vec.size())");
    list.resize(aRows * aCols);
    data = std::move(list);
}

Matrix::Matrix(const SMatrix& S) : data(S.GetDim() * S.GetDim()), Rows(S.GetDim()), Cols(S.GetDim())
{
    // Both halves of the full square are filled from S through its own accessor. S keeps a packed
    // triangle, so its storage cannot be copied straight across.
    for (size_t i = 1; i <= Rows; ++i)
        for (size_t j = 1; j <= Cols; ++j)
            data[Cols * (i - 1) + j - 1] = S.el(i, j);
}

Matrix& Matrix::operator=(double a)
{
    std::fill(data.begin(), data.end(), a);
    return *this;
}

// Keeps elements by storage offset, not by row and column. Growing a 2 by 2 matrix holding 1, 2,
// 3, 4 to 2 by 3 gives the rows 1, 2, 3 and 4, 0, 0; changing only the row count keeps the
// surviving elements in place. Views taken earlier hold the old start, size and stride, so take
// them again.
void Matrix::Resize(size_t aRows, size_t aCols)
{
    if (aRows < 1)
        throw RangeError(0, 1, "Matrix::Resize(size_t aRows, size_t aCols),(aRows < 1)");
    if (aCols < 1)
        throw RangeError(0, 1, "Matrix::Resize(size_t aRows, size_t aCols),(aCols < 1)");
    // The vector is resized before the dimensions change, so a failed allocation leaves the matrix
    // in its old shape.
    data.resize(aRows * aCols, 0.0);
    Rows = aRows;
    Cols = aCols;
}

// Off-diagonal elements keep their values, so making an identity matrix needs a fill with zero
// first.
void Matrix::SetDiag(double a)
{
    if (Rows != Cols)
        throw MatrixError("SetDiag: matrix is not square");
    for (size_t i = 0; i < Rows; ++i)
        data[i * Cols + i] = a;
}

Matrix Matrix::Transpose() const
{
    // t has Cols rows of Rows elements, hence the stride Rows on the left and Cols on the right.
    // In a 2 by 3 matrix, element (1, 3) at offset 2 moves to 2 * 2 + 0 = 4, which is (3, 1) of t.
    Matrix t(Cols, Rows);
    for (size_t i = 0; i < Rows; ++i)
        for (size_t j = 0; j < Cols; ++j)
            t.data[j * Rows + i] = data[i * Cols + j];
    return t;
}

// Forms the transposed matrix times itself by adding the contribution of one row at a time, which
// reads the storage in order.
SMatrix Matrix::CrossProduct() const
{
    SMatrix s(Cols);
    double* out = s.Data();
    for (size_t i = 0; i < Rows; ++i) {
        const double* row = &data[i * Cols];
        for (size_t p = 0; p < Cols; ++p) {
            // Row p of the packed lower triangle, counted from 0, begins after 1 + 2 + ... + p
            // elements. For p = 2 that is offset 3, so element (3, 2) of the result sits at 3 + 1
            // = 4. The product is symmetric, which is why k stops at p.
            double* srow = out + (p * (p + 1)) / 2;
            for (size_t k = 0; k <= p; ++k)
                srow[k] += row[k] * row[p];
        }
    }
    return s;
}

// ---- element access -------------------------------------------------------

size_t Matrix::Offset(size_t x, size_t y, const char* accessor) const
{
    // Each index is tested by itself, because a y past Cols could still give an offset inside
    // data: (1, 4) in a 2 by 3 matrix would otherwise reach element (2, 1).
    if (x < 1 || x > Rows || y < 1 || y > Cols)
        throw MatrixRangeError(accessor, x, Rows, y, Cols);
    return Cols * (x - 1) + y - 1;
}

double& Matrix::at(size_t x, size_t y)
{
    return data[Offset(x, y, "double& Matrix::at(size_t x, size_t y) : array range error")];
}

double Matrix::at(size_t x, size_t y) const
{
    return data[Offset(x, y, "double& Matrix::at(size_t x, size_t y) : array range error")];
}

double& Matrix::val(size_t x, size_t y)
{
    return data[Offset(x, y, "double& Matrix::val(size_t x, size_t y) : array range error")];
}

double Matrix::val(size_t x, size_t y) const
{
    // Called for its range test alone, so that an error carries this accessor's name before
    // ViewCol can raise its own. The view then meets the same element: for (2, 3) of a 2 by 3
    // matrix it starts at 2 with stride 3, giving offset 5, as Offset does.
    Offset(x, y, "double Matrix::val(size_t x, size_t y) const : array range error");
    return ViewCol(y)[x - 1];
}

// ---- arithmetic -----------------------------------------------------------

Matrix operator*(const Matrix& A, const Matrix& B)
{
    // The result takes the rows of A and the columns of B. C is separate storage, so A and B may
    // be the same object, as in A * A.
    if (A.GetCols() != B.GetRows())
        throw MatrixError("matrices in multiply do not conform ");
    const size_t n = A.GetRows(), m = A.GetCols(), p = B.GetCols();
    Matrix C(n, p);
    const double* a = A.Data();
    const double* b = B.Data();
    double* c = C.Data();
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < p; ++k) {
            double sum = 0.0;
            for (size_t j = 0; j < m; ++j)
                sum += a[i * m + j] * b[j * p + k];
            c[i * p + k] = sum;
        }
    return C;
}

Matrix operator*(const Matrix& A, const SMatrix& S)
{
    if (A.GetCols() != S.GetDim())
        throw MatrixError("SMatrices in multiply do not conform ");
    const size_t n = A.GetRows(), d = S.GetDim();
    Matrix C(n, d);
    for (size_t p = 1; p <= n; ++p)
        for (size_t j = 1; j <= d; ++j) {
            // A is read by its stride d, which the test above has shown to be its column count,
            // while S goes through its accessor.
            double sum = 0.0;
            for (size_t i = 1; i <= d; ++i)
                sum += A.Data()[(p - 1) * d + i - 1] * S.at(i, j);
            C.Data()[(p - 1) * d + j - 1] = sum;
        }
    return C;
}

Vector operator*(const Matrix& A, const Vector& v)
{
    if (A.GetCols() != v.GetDim())
        throw MatrixError("Matrix X and Vector V in X*V do not conform");
    const size_t n = A.GetRows(), m = A.GetCols();
    Vector r(n);
    for (size_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (size_t i = 0; i < m; ++i)
            sum += A.Data()[j * m + i] * v.Data()[i];
        r.Data()[j] = sum;
    }
    return r;
}

Matrix& Matrix::operator+=(const Matrix& B)
{
    // Both dimensions are compared, since 2 by 3 and 3 by 2 have equally many elements. B may be
    // this matrix itself: each offset is read and written once, so A += A doubles it.
    if (Rows != B.Rows || Cols != B.Cols)
        throw MatrixError("matrices in += do not conform ");
    for (size_t k = 0; k < data.size(); ++k)
        data[k] += B.data[k];
    return *this;
}

Matrix& Matrix::operator-=(const Matrix& B)
{
    if (Rows != B.Rows || Cols != B.Cols)
        throw MatrixError("matrices in -= do not conform ");
    for (size_t k = 0; k < data.size(); ++k)
        data[k] -= B.data[k];
    return *this;
}

Matrix& Matrix::operator*=(double a)
{
    for (double& e : data)
        e *= a;
    return *this;
}

Matrix& Matrix::operator/=(double a)
{
    for (double& e : data)
        e /= a;
    return *this;
}

Matrix& Matrix::operator+=(double a)
{
    for (double& e : data)
        e += a;
    return *this;
}

Matrix& Matrix::operator-=(double a)
{
    for (double& e : data)
        e -= a;
    return *this;
}

Matrix operator+(const Matrix& A, const Matrix& B)
{
    // Tested here as well as in +=, so that the message names the operator called and a mismatch
    // costs no copy.
    if (A.GetRows() != B.GetRows() || A.GetCols() != B.GetCols())
        throw MatrixError("matrices in + do not conform ");
    Matrix C(A);
    C += B;
    return C;
}

Matrix operator-(const Matrix& A, const Matrix& B)
{
    if (A.GetRows() != B.GetRows() || A.GetCols() != B.GetCols())
        throw MatrixError("matrices in - do not conform ");
    Matrix C(A);
    C -= B;
    return C;
}

Matrix operator-(const Matrix& A)
{
    // Multiplying by -1 turns an element 0.0 into -0.0, which still compares equal to zero.
    Matrix C(A);
    C *= -1.0;
    return C;
}

Matrix operator*(const Matrix& A, double x)
{
    Matrix C(A);
    C *= x;
    return C;
}

Matrix operator*(double x, const Matrix& A)
{
    return A * x;
}

Matrix operator+(const Matrix& A, double x)
{
    Matrix C(A);
    C += x;
    return C;
}

Matrix operator-(const Matrix& A, double x)
{
    Matrix C(A);
    C -= x;
    return C;
}

Matrix operator/(const Matrix& A, double x)
{
    // The zero test belongs to this operator; the compound /= divides by whatever it is given, and
    // IEEE division by 0 yields infinities or NaN.
    if (x == 0.0)
        throw MatrixError("cannot devide Matrix by 0");
    Matrix C(A);
    C /= x;
    return C;
}

// Applies f to a copy, in storage order. The two overloads differ in how f takes its argument; a
// lambda without captures that takes a double, as in exp and log below, converts only to the
// by-value form, so those calls are not ambiguous.
Matrix Matrix::apply(double (*f)(double)) const
{
    Matrix C(*this);
    for (double& e : C.data)
        e = f(e);
    return C;
}

Matrix Matrix::apply(double (*f)(const double&)) const
{
    Matrix C(*this);
    for (double& e : C.data)
        e = f(e);
    return C;
}

Matrix exp(const Matrix& A)
{
    return A.apply([](double e) { return std::exp(e); });
}

Matrix log(const Matrix& A)
{
    // Follows std::log under IEEE rules: an element 0 becomes minus infinity and a negative one
    // NaN, with no exception.
    return A.apply([](double e) { return std::log(e); });
}

// ---- exchange and inversion -----------------------------------------------

void Matrix::RowSwap(size_t a, size_t b)
{
    if (a < 1 || a > Rows || b < 1 || b > Rows)
        throw MatrixError("RowSwap: row dimension out of bounds");
    if (a == b)
        return;
    for (size_t j = 0; j < Cols; ++j)
        std::swap(data[(a - 1) * Cols + j], data[(b - 1) * Cols + j]);
}

void Matrix::ColSwap(size_t a, size_t b)
{
    // The bound is the row count; a column beyond Cols fails in the element access.
    if (a < 1 || a > Rows || b < 1 || b > Rows)
        throw MatrixError("ColSwap: row dimension out of bounds");
    for (size_t i = 1; i <= Rows; ++i)
        std::swap(at(i, a), at(i, b));
}

// Replaces this matrix by its inverse and, with UseB, replaces B by the solution X of A * X = B,
// through Gauss-Jordan elimination with a full pivot search. Returns the determinant when Det is
// set, otherwise 1. When UseB is false, B may have any shape and is not touched. The elimination
// rewrites both matrices step by step, so singularity found midway leaves them partly reduced.
double Matrix::GaussJord(Matrix& B, bool Det, bool UseB)
{
    if (UseB && Rows != B.Rows)
        throw MatrixError("GaussJord: arguments do not conform");
    if (Rows != Cols)
        throw MatrixError("GaussJord: coeff matrix is not square");
    const size_t n = Rows;
    double det = 1.0;
    // Indexed from 1 like the matrix, hence n + 1 slots. ipiv marks the columns that have already
    // supplied a pivot; indxr and indxc record the row and column where each pass found its pivot,
    // for the exchanges at the end.
    std::vector<size_t> ipiv(n + 1, 0), indxr(n + 1, 0), indxc(n + 1, 0);
    auto A = [this, n](size_t i, size_t j) -> double& { return data[(i - 1) * n + j - 1]; };
    for (size_t pass = 1; pass <= n; ++pass) {
        double big = 0.0;
        size_t irow = 0, icol = 0;
        for (size_t r = 1; r <= n; ++r) {
            if (ipiv[r] == 1)
                continue;
            for (size_t c = 1; c <= n; ++c) {
                if (ipiv[c] == 0) {
                    // The comparison is >= against a start of 0, so a remaining block of zeros
                    // still picks a position and is then reported by the test of the pivot below.
                    if (std::fabs(A(r, c)) >= big) {
                        big = std::fabs(A(r, c));
                        irow = r;
                        icol = c;
                    }
                } else if (ipiv[c] > 1) {
                    throw MatrixError("GaussJord: matrix is singular");
                }
            }
        }
        // Not-a-number elements never win the search.
        if (icol == 0)
            throw MatrixError("GaussJord: matrix is singular");
        ++ipiv[icol];
        // Moves the pivot onto the diagonal by a row exchange. An exchange flips the sign of the
        // determinant, and B must follow in step so that its rows still belong to the same
        // equations.
        if (irow != icol) {
            if (Det)
                det = -det;
            RowSwap(irow, icol);
            if (UseB)
                B.RowSwap(irow, icol);
        }
        indxr[pass] = irow;
        indxc[pass] = icol;
        const double pivot = A(icol, icol);
        if (pivot == 0.0)
            throw MatrixError("GaussJord: matrix is singular");
        if (Det)
            det *= pivot;
        // Putting 1 here before the scaling lets the inverse grow in the column being cleared, so
        // no second matrix is needed: after the next loop this element holds 1 / pivot.
        A(icol, icol) = 1.0;
        const double pivinv = 1.0 / pivot;
        for (size_t j = 1; j <= n; ++j)
            A(icol, j) *= pivinv;
        if (UseB)
            for (size_t j = 0; j < B.Cols; ++j)
                B.data[(icol - 1) * B.Cols + j] *= pivinv;
        for (size_t l = 1; l <= n; ++l) {
            if (l == icol)
                continue;
            const double d = A(l, icol);
            // With the factor saved in d, the slot is zeroed so that the subtraction leaves -d /
            // pivot there, the entry of the growing inverse.
            A(l, icol) = 0.0;
            for (size_t j = 1; j <= n; ++j)
                A(l, j) -= A(icol, j) * d;
            if (UseB)
                for (size_t j = 0; j < B.Cols; ++j)
                    B.data[(l - 1) * B.Cols + j] -= B.data[(icol - 1) * B.Cols + j] * d;
        }
    }
    // Row exchanges leave the columns of the inverse permuted; undoing them from the last pass to
    // the first restores the order. For the rows 0, 2 and 4, 0, the first pass takes 4 from (2, 1)
    // and the second takes 2 from (2, 2), leaving 0.25, 0 and 0, 0.5. Exchanging columns 2 and 1
    // gives 0, 0.25 and 0.5, 0, and the determinant is -1 * 4 * 2 = -8. The loop ends when the
    // unsigned l reaches 0.
    for (size_t l = n; l >= 1; --l)
        if (indxr[l] != indxc[l])
            ColSwap(indxr[l], indxc[l]);
    return Det ? det : 1.0;
}

double Matrix::GaussJord(bool Det)
{
    // Exists to bind the reference parameter; with UseB false its shape is not tested.
    Matrix dummy(1, 1);
    return GaussJord(dummy, Det, false);
}

Matrix Matrix::Inverse() const
{
    // Elimination runs on the copy, so this matrix is unchanged even when GaussJord throws for a
    // singular or non-square one.
    Matrix C(*this);
    C.GaussJord(false);
    return C;
}

// ---- views ----------------------------------------------------------------

SliceIter Matrix::ViewRow(size_t i)
{
    if (i < 1 || i > Rows)
        throw MatrixError("SliceIter<double> Matrix::ViewRow (size_t i); i out of range");
    // A row is contiguous, so the stride is 1: row 2 of a 3 by 4 matrix covers offsets 4 to 7.
    return SliceIter(data, Cols * (i - 1), Cols, 1);
}

SliceIterC Matrix::ViewRow(size_t i) const
{
    if (i < 1 || i > Rows)
        throw MatrixError("SliceIter<double> Matrix::ViewRow (size_t i); i out of range");
    return SliceIterC(data, Cols * (i - 1), Cols, 1);
}

SliceIter Matrix::ViewCol(size_t j)
{
    if (j < 1 || j > Cols)
        throw MatrixError("SliceIter<double> Matrix::ViewCol (size_t j); j out of range");
    // Stepping by Cols moves down one row: column 2 of a 3 by 4 matrix is at offsets 1, 5 and 9.
    return SliceIter(data, j - 1, Rows, Cols);
}

SliceIterC Matrix::ViewCol(size_t j) const
{
    if (j < 1 || j > Cols)
        throw MatrixError("SliceIter<double> Matrix::ViewCol (size_t j); j out of range");
    return SliceIterC(data, j - 1, Rows, Cols);
}

// ---- reading a data block -------------------------------------------------

namespace {
// Copies chosen columns of the first RowsData rows of a float buffer into the matrix storage,
// widening to double. VarCols holds column numbers from 1 in the order wanted, and may repeat one.
// Rows past RowsData and columns past the last one filled keep their old values. The message
// parameters let both public readers share this code and report under their own names.
void ReadBuff(std::vector<double>& data, size_t Rows, size_t Cols, const FltMatrix& Buff,
              const std::vector<size_t>& VarCols, size_t RowsData, bool ones, const char* overrun,
              const char* fewerRows, const char* fewerCols, const char* colsOverrun)
{
    if (Buff.GetRows() < RowsData)
        throw MatrixError(overrun);
    if (Rows < RowsData)
        throw MatrixError(fewerRows);
    // The matrix column, from 1, that takes the first variable; with ones set, column 1 is kept
    // for the constant.
    const size_t first = ones ? 2 : 1;
    const float* b = Buff.Data();
    const size_t bc = Buff.GetCols();
    // The columns checked once, before the copying: a failure comes where
    // copying them in order would meet it, with the first row copied up to
    // it (a block without rows copies nothing and fails nothing).
    size_t n = VarCols.size();
    const char* failure = nullptr;
    for (size_t k = 0; k < VarCols.size() && RowsData > 0 && !failure; ++k) {
        // The matrix width is tested before the buffer's. With Cols 3, ones set, a buffer of five
        // columns and VarCols 4, 2, 5, the third entry would need column 4, so n becomes 2: the
        // first row receives 1.0 and buffer columns 4 and 2, and then the error is thrown.
        if (k + first > Cols)
            failure = fewerCols;
        else if (VarCols[k] < 1 || VarCols[k] > bc)
            failure = colsOverrun;
        if (failure)
            n = k;
    }
    for (size_t i = 0; i < (failure ? 1 : RowsData); ++i) {
        double* to = data.data() + i * Cols;
        const float* from = b + i * bc;
        if (ones)
            to[0] = 1.0;
        to += first - 1;
        for (size_t k = 0; k < n; ++k)
            to[k] = static_cast<double>(from[VarCols[k] - 1]);
    }
    if (failure)
        throw MatrixError(failure);
}
} // namespace

void Matrix::ReadBuffOnes(const FltMatrix& Buff, std::vector<size_t> VarCols, size_t RowsData)
{
    ReadBuff(data, Rows, Cols, Buff, VarCols, RowsData, true, "ReadBuffOnes: RowsData overruns FltMatrix",
             "ReadBuffOnes: Matrix has fewer rows than buffer", "ReadBuffOnes: Matrix has fewer columns than buffer",
             "ReadBuffOnes: var cols overrun FltMatrix");
}

void Matrix::ReadBuffNoOnes(const FltMatrix& Buff, std::vector<size_t> VarCols, size_t RowsData)
{
    ReadBuff(data, Rows, Cols, Buff, VarCols, RowsData, false, "ReadBuffNoOnes: RowsData overruns FltMatrix",
             "ReadBuffNoOnes: Matrix has fewer rows than buffer",
             "ReadBuffNoOnes: Matrix has fewer columns than buffer", "ReadBuffNoOnes: var cols overrun FltMatrix");
}

// ---- persistence and printing ---------------------------------------------

Depot Matrix::ToDepot() const
{
    const size_t bytes = data.size() * sizeof(double);
    // Both dimensions are written as 32-bit numbers, and the whole record length is held to the
    // same limit. Subtracting 8 on the right tests bytes + 8 without letting that sum wrap.
    if (Rows > std::numeric_limits<std::uint32_t>::max() || Cols > std::numeric_limits<std::uint32_t>::max() ||
        bytes > std::numeric_limits<std::uint32_t>::max() - 8)
        throw DepotError("Matrix::ToDepot: the matrix is too large for a record");
    // Elements come first and the dimensions last, where FromDepot looks for them. A 2 by 3 matrix
    // has 48 bytes of elements, its row count at 48 and its column count at 52, in a record of 56.
    Depot d(MatrixTypeNum, bytes + 8);
    d.AddData(data.data(), 0, bytes);
    d.AddU32(static_cast<std::uint32_t>(Rows), bytes);
    d.AddU32(static_cast<std::uint32_t>(Cols), bytes + 4);
    return d;
}

void Matrix::FromDepot(const Depot& X)
{
    // Without this test the subtractions below would wrap for a shorter record.
    if (X.GetDim() < 8)
        throw DepotError("Matrix::FromDepot: the record holds no dimensions");
    const size_t rows = X.GetU32At(X.GetDim() - 8);
    const size_t cols = X.GetU32At(X.GetDim() - 4);
    // Division replaces the product rows * cols, which could overflow where size_t has 32 bits.
    // Zero dimensions are rejected first, so the divisions by rows are reached with rows at least
    // 1. A body of 48 bytes holds 6 doubles: 2 by 3 passes, while 4 by 1 fails because 6 % 4 is 2.
    if (rows < 1 || cols < 1 || (X.GetDim() - 8) % sizeof(double) != 0 ||
        (X.GetDim() - 8) / sizeof(double) / rows != cols || (X.GetDim() - 8) / sizeof(double) % rows != 0)
        throw DepotError("Matrix::FromDepot: the body length disagrees with the dimensions");
    // Elements go to a local vector first; the members change only after the copy has succeeded,
    // so an exception leaves the matrix as it was.
    std::vector<double> values(rows * cols);
    X.CopyData(values.data(), 0, X.GetDim() - 8);
    data = std::move(values);
    Rows = rows;
    Cols = cols;
}

std::ostream& operator<<(std::ostream& out, const Matrix& A)
{
    // Formatting in a separate stream keeps the caller's flags and precision from shaping the
    // table and leaves them unchanged; the text then goes out in one Put.
    std::ostringstream os;
    os.precision(6);
    os << '\n' << "Matrix (" << A.GetRows() << " by " << A.GetCols() << ") :" << '\n';
    for (size_t i = 1; i <= A.GetRows(); ++i) {
        // setw holds for one output only, so it is repeated for each element.
        for (size_t j = 1; j <= A.GetCols(); ++j)
            os << std::setw(14) << A.at(i, j) << ' ';
        os << '\n';
    }
    os << '\n';
    Put(out, os.str());
    return out;
}

} // namespace MLE
