/*
 * Stores a square matrix that is zero below its first subdiagonal as packed rows, and updates a
 * triangular factor held in it by plane rotations. Build lays out the storage and the row offsets
 * that el relies on, so it runs in the constructors before an element is touched. Copy and
 * ToSMatrix pass between this upper form and the lower triangle of an SMatrix; QRUpdate does its
 * work through Rotate.
 */
#include "mle/RaMatrix.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "mle/Text.h"

#include "mle/SMatrix.h"
#include "mle/Vector.h"

namespace MLE {

void RaMatrix::Build(size_t aDim, double InitVal)
{
    if (aDim < 1)
        throw RangeError(0, 1, "RaMatrix(size_t aDim), (aRows < 1)");
    Dim = aDim;
    // For Dim 3 this gives 3 + 6 - 1 = 8 elements: rows of 3, 3 and 2.
    data.assign(aDim * (aDim - 1) / 2 + 2 * aDim - 1, InitVal);
    rows.assign(aDim + 1, 0);
    // Row 1 holds columns 1..Dim; row i >= 2 holds columns i - 1..Dim.
    size_t start = aDim;
    for (size_t i = 2; i <= aDim; ++i) {
        // Row i starts at column i - 1, so the offset is pulled back by i - 2 to let el add the
        // plain column number; with Dim 3, rows[3] = 6 - 1 = 5 and el(3, 2) is data[6].
        rows[i] = start - (i - 2);
        start += aDim - i + 2;
    }
}

RaMatrix::RaMatrix(size_t aDim) : Dim(0)
{
    Build(aDim, 0.0);
}

RaMatrix::RaMatrix(size_t aDim, const double InitVal) : Dim(0)
{
    Build(aDim, InitVal);
}

RaMatrix::RaMatrix(const SMatrix& L) : Dim(0)
{
    Build(L.GetDim(), 0.0);
    Copy(L);
}

void RaMatrix::Copy(const SMatrix& X)
{
    if (Dim != X.GetDim())
        throw RaMatrixError("Copy(const SMatrix& X) : (Dim != X.GetDim())");
    for (size_t i = 1; i <= Dim; ++i) {
        if (i >= 2)
            el(i, i - 1) = 0.0;
        for (size_t j = i; j <= Dim; ++j)
            el(i, j) = X.el(j, i);
    }
}

SMatrix RaMatrix::ToSMatrix() const
{
    SMatrix s(Dim);
    for (size_t i = 1; i <= Dim; ++i)
        for (size_t j = 1; j <= i; ++j)
            s.el(i, j) = el(j, i);
    return s;
}

double& RaMatrix::at(size_t r, size_t c)
{
    if (r < 1 || r > Dim || c < 1 || c > Dim)
        throw RaMatrixError("RaMatrix::at : index outside 1..Dim");
    if (c + 1 < r)
        throw RaMatrixError("trying to access elements below the subdiagonal");
    return el(r, c);
}

double RaMatrix::at(size_t r, size_t c) const
{
    if (r < 1 || r > Dim || c < 1 || c > Dim)
        throw RaMatrixError("RaMatrix::at : index outside 1..Dim");
    if (c + 1 < r)
        throw RaMatrixError("trying to access elements below the subdiagonal");
    return el(r, c);
}

void RaMatrix::Rotate(size_t i, double a, double b)
{
    double c, s;
    // With a = 0 the rotation is a signed swap of the two rows, which also avoids 0 / 0 when b is
    // 0 too.
    if (a == 0.0) {
        c = 0.0;
        s = b > 0.0 ? 1.0 : -1.0;
    } else {
        Vector pair(2);
        pair.Data()[0] = a;
        pair.Data()[1] = b;
        const double den = pair.Norm();
        c = a / den;
        s = b / den;
    }
    for (size_t j = i; j <= Dim; ++j) {
        const double y = at(i, j);
        const double w = at(i + 1, j);
        at(i, j) = c * y - s * w;
        at(i + 1, j) = s * y + c * w;
    }
}

void RaMatrix::QRUpdate(Vector& u, const Vector& v)
{
    if (Dim != u.GetDim() || Dim != v.GetDim())
        throw RaMatrixError("R, u, and v do not conform in QRUpdate.");
    size_t k = Dim;
    while (u.at(k) == 0.0 && k > 1)
        --k;
    for (size_t i = k - 1; i >= 1; --i) {
        // Turns the pair (u(i), u(i + 1)) into (length, 0), from the bottom up: (3, 4) gives c =
        // 0.6, s = -0.8 and 5. The rotation fills the subdiagonal of row i + 1, so R must come in
        // triangular.
        Rotate(i, u.at(i), -u.at(i + 1));
        if (u.at(i) == 0.0) {
            u.at(i) = std::fabs(u.at(i + 1));
        } else {
            Vector pair(2);
            pair.Data()[0] = u.at(i);
            pair.Data()[1] = u.at(i + 1);
            u.at(i) = pair.Norm();
        }
    }
    // Only the first entry of u is left, so u vt touches row 1 alone.
    for (size_t j = 1; j <= Dim; ++j)
        el(1, j) += u.at(1) * v.at(j);
    // Clears the filled subdiagonal from the top down, which restores the triangle.
    for (size_t i = 1; i < k; ++i)
        Rotate(i, el(i, i), -el(i + 1, i));
}

std::ostream& operator<<(std::ostream& out, const RaMatrix& R)
{
    std::ostringstream os;
    os.precision(6);
    const size_t n = R.GetDim();
    os << '\n' << "RaMatrix (" << n << " by " << n << ") :" << '\n';
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= n; ++j)
            os << std::setw(14) << (j + 1 < i ? 0.0 : R.at(i, j)) << ' ';
        os << '\n';
    }
    os << '\n';
    Put(out, os.str());
    return out;
}

} // namespace MLE
