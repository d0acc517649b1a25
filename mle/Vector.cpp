/*
 * Keeps a vector as contiguous doubles and gives it arithmetic, products with matrices, a scaled
 * length, and a byte record for saving and loading. Access through at and val counts elements from
 * 1, while Data() and the stored array count from 0, so an index shifts by one wherever the two
 * meet. The sums, differences and scalings that return a new vector copy an operand and run a
 * compound assignment on the copy. Sums, differences and products throw when the dimensions
 * disagree, before any element is changed.
 */
#include "mle/Vector.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

#include "mle/Text.h"

#include "mle/SMatrix.h"

namespace MLE {

// Dimension 0 is refused, so a vector built from a dimension has at least one element.
Vector::Vector(size_t aDim)
{
    if (aDim < 1)
        throw RangeError(0, 1, "Vector(size_t aDim), (aDim < 1)");
    data.assign(aDim, 0.0);
}

Vector::Vector(size_t aDim, const double InitVal)
{
    if (aDim < 1)
        throw RangeError(0, 1, "Vector(size_t aDim, const double InitVal),(aDim < 1)");
    data.assign(aDim, InitVal);
}

// The valarray must hold exactly aDim values; a surplus is an error here, while the text
// constructor below drops it.
Vector::Vector(size_t aDim, const std::valarray<double>& av)
{
    if (aDim < 1)
        throw RangeError(0, 1, "Vector(size_t aDim, const std::valarray& av),(aDim < 1)");
    if (aDim != av.size())
        throw RangeError(static_cast<long>(aDim), static_cast<long>(av.size()),
                         "Vector(size_t aDim, const std::valarray& av),(aDim != av.size()");
    data.assign(std::begin(av), std::end(av));
}

Vector::Vector(size_t aDim, std::string Init)
{
    if (aDim < 1)
        throw RangeError(0, 1, "Vector(size_t aDim, const char *InitStr),(aDim < 1)");
    std::vector<double> list = ReadInitString(Init);
    // The list has one place per character of the text, so aDim is compared with the text's
    // length, not with the count of numbers. The text "1 2 3" gives 1, 2, 3, 0, 0: dimension 5 is
    // accepted with two zeros at the end, dimension 6 throws.
    if (aDim > list.size())
        throw RangeError(static_cast<long>(aDim), static_cast<long>(list.size()),
                         "Vector(size_t aDim, const std::string& Init),(GetDim() > Vec.size())");
    list.resize(aDim);
    data = std::move(list);
}

Vector::Vector(const SliceIter& s) : data(s.Size())
{
    // Slices are indexed from 0, like data and unlike at.
    for (size_t k = 0; k < s.Size(); ++k)
        data[k] = s[k];
}

Vector::Vector(const SliceIterC& s) : data(s.Size())
{
    for (size_t k = 0; k < s.Size(); ++k)
        data[k] = s[k];
}

// Copies row i of M. M.at counts columns from 1, so column j lands at offset j - 1.
Vector::Vector(const Matrix& M, size_t i) : data(M.GetCols())
{
    for (size_t j = 1; j <= M.GetCols(); ++j)
        data[j - 1] = M.at(i, j);
}

Vector& Vector::operator=(double a)
{
    std::fill(data.begin(), data.end(), a);
    return *this;
}

// Must not return: Index goes on to compute x - 1, which for x = 0 would wrap round to a huge
// offset.
void Vector::RangeFailure(size_t x, const char* message) const
{
    throw VectorRangeError(message, x, data.size());
}

// ---- products and arithmetic ----------------------------------------------

double operator*(const Vector& v, const Vector& w)
{
    if (v.GetDim() != w.GetDim())
        throw VectorError("Vectors in multiply do not conform.");
    double sum = 0.0;
    for (size_t i = 0; i < v.GetDim(); ++i)
        sum += v.Data()[i] * w.Data()[i];
    return sum;
}

Vector operator*(const Vector& v, const Matrix& X)
{
    if (v.GetDim() != X.GetRows())
        throw VectorError("Matrix X and Vector V in V*X do not conform ");
    // X is stored row by row, so the elements of column i lie m apart. With v = (1, 2) and rows
    // (1, 2, 3) and (4, 5, 6) the result is (9, 12, 15).
    const size_t n = X.GetRows(), m = X.GetCols();
    Vector r(m);
    for (size_t i = 0; i < m; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += v.Data()[j] * X.Data()[j * m + i];
        r.Data()[i] = sum;
    }
    return r;
}

Vector operator*(const Vector& v, const SMatrix& S)
{
    if (v.GetDim() != S.GetDim())
        throw VectorError("SMatrix X and Vector V in V*X do not conform ");
    const size_t n = S.GetDim();
    Vector r(n);
    // Goes through S.at, counted from 1, and so does not depend on how SMatrix lays out its
    // elements.
    for (size_t j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (size_t i = 1; i <= n; ++i)
            sum += v.Data()[i - 1] * S.at(i, j);
        r.Data()[j - 1] = sum;
    }
    return r;
}

namespace {
// The dot product of a vector and a matrix slice (of either kind).
template <class Slice> double DotSlice(const Vector& v, const Slice& s)
{
    if (v.GetDim() != s.Size())
        throw VectorError("Vector and Matrix slice in multiply do not conform.");
    double sum = 0.0;
    for (size_t k = 0; k < s.Size(); ++k)
        sum += v.Data()[k] * s[k];
    return sum;
}
} // namespace

double operator*(const Vector& v, const SliceIter& s)
{
    return DotSlice(v, s);
}

double operator*(const Vector& v, const SliceIterC& s)
{
    return DotSlice(v, s);
}

// The dimensions are compared before the loop, so a throw leaves this vector unchanged. Adding a
// vector to itself works, as each element is read before it is overwritten.
Vector& Vector::operator+=(const Vector& w)
{
    if (GetDim() != w.GetDim())
        throw VectorError("vectors in += do not conform ");
    for (size_t i = 0; i < data.size(); ++i)
        data[i] += w.data[i];
    return *this;
}

Vector& Vector::operator-=(const Vector& w)
{
    if (GetDim() != w.GetDim())
        throw VectorError("vectors in -= do not conform ");
    for (size_t i = 0; i < data.size(); ++i)
        data[i] -= w.data[i];
    return *this;
}

// The factor is passed by value, so scaling a vector by one of its own elements uses the old value
// throughout.
Vector& Vector::operator*=(double a)
{
    for (double& e : data)
        e *= a;
    return *this;
}

// Makes no test for zero; the result then follows floating-point division. The operator/ that
// returns a new vector throws instead.
Vector& Vector::operator/=(double a)
{
    for (double& e : data)
        e /= a;
    return *this;
}

Vector& Vector::operator+=(double a)
{
    for (double& e : data)
        e += a;
    return *this;
}

Vector& Vector::operator-=(double a)
{
    for (double& e : data)
        e -= a;
    return *this;
}

Vector operator+(const Vector& v, const Vector& w)
{
    // Tested here although += tests it again, so that the message names the operator the caller
    // used.
    if (v.GetDim() != w.GetDim())
        throw VectorError("vectors in + do not conform ");
    Vector r(v);
    r += w;
    return r;
}

Vector operator-(const Vector& v, const Vector& w)
{
    if (v.GetDim() != w.GetDim())
        throw VectorError("vectors in - do not conform ");
    Vector r(v);
    r -= w;
    return r;
}

Vector operator-(const Vector& v)
{
    Vector r(v);
    r *= -1.0;
    return r;
}

Vector operator*(const Vector& v, double x)
{
    Vector r(v);
    r *= x;
    return r;
}

Vector operator*(double x, const Vector& v)
{
    return v * x;
}

Vector operator+(const Vector& v, double x)
{
    Vector r(v);
    r += x;
    return r;
}

Vector operator-(const Vector& v, double x)
{
    Vector r(v);
    r -= x;
    return r;
}

Vector operator/(const Vector& v, double x)
{
    if (x == 0.0)
        throw VectorError("cannot devide Vector by 0");
    Vector r(v);
    r /= x;
    return r;
}

Vector Vector::apply(double (*f)(double)) const
{
    Vector r(*this);
    for (double& e : r.data)
        e = f(e);
    return r;
}

Vector Vector::apply(double (*f)(const double&)) const
{
    Vector r(*this);
    for (double& e : r.data)
        e = f(e);
    return r;
}

Vector exp(const Vector& v)
{
    // A lambda taking its double by value converts only to the pointer type of the first apply,
    // which settles the overload.
    return v.apply([](double e) { return std::exp(e); });
}

Vector log(const Vector& v)
{
    // Nothing is thrown outside the logarithm's domain: an element of 0 becomes minus infinity and
    // a negative one NaN.
    return v.apply([](double e) { return std::log(e); });
}

Matrix Vector::OuterProduct(const Vector& w) const
{
    // The result is square in this vector's dimension. Since w is read through at, a shorter w
    // ends in a range error. (1, 2) with (3, 4) gives the rows (3, 4) and (6, 8).
    const size_t n = GetDim();
    Matrix m(n, n);
    for (size_t r = 1; r <= n; ++r)
        for (size_t c = 1; c <= n; ++c)
            m.Data()[(r - 1) * n + c - 1] = data[r - 1] * w.at(c);
    return m;
}

SMatrix Vector::OuterProduct() const
{
    SMatrix s(GetDim());
    s.OProdSet(*this);
    return s;
}

// Makes one pass in up to three phases, for tiny, ordinary and huge elements, and moves only
// forward through them. In the scaled phases the sum of squares so far equals xmax * xmax * sum,
// which keeps the squares themselves from being formed.
double Vector::Norm() const
{
    const size_t n = data.size();
    const double cutlo = std::sqrt(1.0020841800044864e-292);
    // Each plain square stays below max / n, so n of them cannot overflow the sum.
    const double cuthi = std::sqrt(std::numeric_limits<double>::max() / static_cast<double>(n));
    size_t i = 0;
    // Leading zeros are skipped because the first element left becomes a divisor in the scaled
    // phases.
    while (i < n && data[i] == 0.0)
        ++i;
    if (i == n)
        return 0.0;
    double sum = 0.0;
    double xmax = 0.0;
    // Adds x (of magnitude a) to the sum of squares scaled by xmax, which
    // becomes a when a is the larger.
    const auto addScaled = [&](double a, double x) {
        if (a <= xmax) {
            const double q = x / xmax;
            sum += q * q;
        } else {
            const double q = xmax / x;
            // Rescales the old sum to the new maximum. For (3e200, 4e200), xmax is 3e200 and sum
            // is 1; the second element makes sum 1 + 0.75 * 0.75 = 1.5625 and xmax 4e200, so the
            // length is 4e200 * 1.25 = 5e200.
            sum = 1.0 + sum * q * q;
            xmax = a;
        }
    };
    // Small elements: scaled by the first one's magnitude.
    if (std::fabs(data[i]) <= cutlo) {
        xmax = std::fabs(data[i]);
        for (; i < n; ++i) {
            const double a = std::fabs(data[i]);
            if (a > cutlo)
                break;
            addScaled(a, data[i]);
        }
        if (i == n)
            return xmax * std::sqrt(sum);
        // Undoes the scaling, since the middle phase adds unscaled squares.
        sum = (sum * xmax) * xmax;
    }
    // Middle range: plain squares.
    for (; i < n; ++i) {
        const double a = std::fabs(data[i]);
        if (a >= cuthi)
            break;
        sum += data[i] * data[i];
    }
    if (i == n)
        return std::sqrt(sum);
    // Large elements: scaled by the largest magnitude met so far.
    xmax = std::fabs(data[i]);
    // Brings the plain sum to the new scale by dividing twice, as the square of data[i] could
    // overflow; the 1.0 is this element's own share.
    sum = (sum / data[i]) / data[i] + 1.0;
    for (++i; i < n; ++i)
        addScaled(std::fabs(data[i]), data[i]);
    return xmax * std::sqrt(sum);
}

size_t Vector::Insert(const Vector& X, size_t start)
{
    if (start < 1 || start > GetDim())
        throw VectorError("Insert: start of subvector overruns *this");
    // What does not fit is cut off, and the return value tells how much was copied: 4 elements
    // inserted at 3 into a vector of 5 fill places 3 to 5 and return 3.
    const size_t count = std::min(GetDim() - start + 1, X.GetDim());
    for (size_t k = 0; k < count; ++k)
        data[start - 1 + k] = X.data[k];
    return count;
}

// Copies one column, the first that VarCols names, counted from 1. Elements past RowsData keep
// their values.
void Vector::ReadBuff(const FltMatrix& Buff, std::vector<size_t> VarCols, size_t RowsData)
{
    if (Buff.GetRows() < RowsData)
        throw VectorError("ReadBuff: RowsData overruns FltMatrix");
    if (GetDim() < RowsData)
        throw VectorError("ReadBuff: Vector is two small to hold column");
    if (VarCols.empty() || VarCols.front() < 1 || VarCols.front() > Buff.GetCols())
        throw VectorError("ReadBuff: variable col overruns FltMatrix");
    const size_t c = VarCols.front() - 1;
    const size_t bc = Buff.GetCols();
    for (size_t i = 0; i < RowsData; ++i)
        data[i] = static_cast<double>(Buff.Data()[i * bc + c]);
}

// ---- persistence and printing ---------------------------------------------

Depot Vector::ToDepot() const
{
    const size_t bytes = data.size() * sizeof(double);
    // Leaves room for the 4 bytes of the dimension, so the whole record length still fits in 32
    // bits.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - 4)
        throw DepotError("Vector::ToDepot: the vector is too large for a record");
    // The elements come first and the dimension last: 3 elements make 24 + 4 = 28 bytes. FromDepot
    // relies on this order.
    Depot d(VectorTypeNum, bytes + 4);
    d.AddData(data.data(), 0, bytes);
    d.AddU32(static_cast<std::uint32_t>(data.size()), bytes);
    return d;
}

void Vector::FromDepot(const Depot& X)
{
    if (X.GetDim() < 4)
        throw DepotError("Vector::FromDepot: the record holds no dimension");
    const size_t dim = X.GetU32At(X.GetDim() - 4);
    // Dividing the body length, rather than multiplying a dimension read from the record, cannot
    // overflow. A record of 28 bytes must state dimension 3.
    if (dim < 1 || (X.GetDim() - 4) % sizeof(double) != 0 || (X.GetDim() - 4) / sizeof(double) != dim)
        throw DepotError("Vector::FromDepot: the body length disagrees with the dimension");
    // Filled aside and moved in last, so a record refused above leaves the vector as it was.
    std::vector<double> values(dim);
    X.CopyData(values.data(), 0, X.GetDim() - 4);
    data = std::move(values);
}

std::ostream& operator<<(std::ostream& out, const Vector& v)
{
    std::ostringstream os;
    os.precision(6);
    os << '\n' << "Vector (" << v.GetDim() << " dimensional) :" << '\n';
    for (size_t i = 1; i <= v.GetDim(); ++i)
        os << std::setw(14) << v.at(i) << ' ';
    os << '\n';
    Put(out, os.str());
    return out;
}

} // namespace MLE
