/*
 * Provides dense storage and two independent eigenvalue solvers for symmetric matrices. jacobi
 * works on DenseMatrix by plane rotations and also yields eigenvectors; SymmetricEigenvalues works
 * on a flat row-major vector, reduces it to tridiagonal form and then iterates for the eigenvalues
 * alone. Both overwrite their input matrix, and both give up through ReportNumericalError, which
 * throws. ConditionNumber takes a list of eigenvalues and forms a ratio from its extremes.
 */
#include "routines/spatialregression/DenseMatrix.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "data/SpatialException.h"

// At least one element is allocated even for a count of 0, while m_n keeps the count as given. The
// elements start uninitialised.
DenseVector::DenseVector(int n) : m_n(n), m_data(new double[static_cast<size_t>(std::max(n, 1))]) {}

DenseVector::~DenseVector()
{
    delete[] m_data;
}

// All elements sit in one contiguous row-major block owned through the first row pointer; the
// other pointers only index into it. At least one row is required, since that first pointer is
// always written.
DenseMatrix::DenseMatrix(int rows, int cols) : m_rows(rows), m_cols(cols), m_rowPointers(new double*[static_cast<size_t>(rows)])
{
    m_rowPointers[0] = new double[static_cast<size_t>(rows) * static_cast<size_t>(cols)];
    for (int i = 1; i < rows; ++i)
        m_rowPointers[i] = m_rowPointers[i - 1] + cols;
}

// Copies rows * cols values laid out row by row, so the caller keeps ownership of its array.
DenseMatrix::DenseMatrix(const double* data, int rows, int cols) : DenseMatrix(rows, cols)
{
    std::copy(data, data + static_cast<size_t>(rows) * static_cast<size_t>(cols), m_rowPointers[0]);
}

DenseMatrix::~DenseMatrix()
{
    if (m_rowPointers) {
        // The block goes first, because its address is held in the pointer array freed next.
        delete[] m_rowPointers[0];
        delete[] m_rowPointers;
    }
}

// Does not return: the solvers rely on the throw to leave their loops.
void ReportNumericalError(std::string message)
{
    std::cerr << "Numerical Recipes run-time error..." << std::endl;
    std::cerr << message << std::endl;
    throw CSpatialException(message);
}

// Applies one rotation to a pair of elements. As tau = s / (1 + c), the updates equal c*g - s*h
// and s*g + c*h, written as small corrections to limit round-off. With s = 0.6, c = 0.8, g = 1 and
// h = 0 the pair becomes 0.8 and 0.6. Both old values are read before either is written.
void JacobiRotate(DenseMatrix& a, double s, double tau, int i, int j, int k, int l)
{
    const double g = a[i][j];
    const double h = a[k][l];
    a[i][j] = g - s * (h + g * tau);
    a[k][l] = h + s * (g - h * tau);
}

// Cyclic Jacobi method: d receives the eigenvalues, unsorted, and column j of v the eigenvector
// for d[j]. Only the diagonal and upper triangle of a are read, and the elements above the
// diagonal are destroyed. nrot counts the rotations made.
void jacobi(DenseMatrix& a, DenseVector& d, DenseMatrix& v, int& nrot)
{
    const int n = d.Count();
    // b holds the diagonal as of the sweep's start and z the sum of the changes made during the
    // sweep.
    std::vector<double> b(static_cast<size_t>(n)), z(static_cast<size_t>(n), 0.0);
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < n; ++q)
            v[p][q] = 0.0;
        v[p][p] = 1.0;
    }
    for (int p = 0; p < n; ++p)
        b[static_cast<size_t>(p)] = d[p] = a[p][p];
    nrot = 0;
    for (int sweep = 1; sweep <= 50; ++sweep) {
        double sm = 0.0;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q)
                sm += std::fabs(a[p][q]);
        // An exact zero is reachable because negligible elements are set to 0 below.
        if (sm == 0.0)
            return;
        // The first three sweeps rotate only the larger elements: for n = 10 and sm = 50 the limit
        // is 0.2 * 50 / 100 = 0.1. Later sweeps take every nonzero one.
        const double threshold = sweep < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double g = 100.0 * std::fabs(a[p][q]);
                // volatile: each sum is rounded to a double before the comparison.
                volatile double dp = std::fabs(d[p]) + g;
                volatile double dq = std::fabs(d[q]) + g;
                // From the fifth sweep on, an element so small that a hundred times its size
                // changes neither diagonal value is dropped without a rotation.
                if (sweep > 4 && dp == std::fabs(d[p]) && dq == std::fabs(d[q])) {
                    a[p][q] = 0.0;
                    continue;
                }
                // Skipping zeros here also keeps the division by a[p][q] below defined.
                if (!(std::fabs(a[p][q]) > threshold))
                    continue;
                double h = d[q] - d[p];
                double t;
                volatile double hg = std::fabs(h) + g;
                // When h dominates, t = 1 / (2 theta) is accurate enough, and squaring a huge
                // theta is avoided.
                if (hg == std::fabs(h)) {
                    t = a[p][q] / h;
                } else {
                    const double theta = 0.5 * h / a[p][q];
                    // Takes the smaller root of t*t + 2*theta*t - 1 = 0, so the angle stays within
                    // 45 degrees. For diagonals 2 and 2 with element 1, theta is 0 and t is 1, and
                    // the diagonals become 1 and 3.
                    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                    if (theta < 0.0)
                        t = -t;
                }
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double s = t * c;
                const double tau = s / (1.0 + c);
                h = t * a[p][q];
                z[static_cast<size_t>(p)] -= h;
                z[static_cast<size_t>(q)] += h;
                d[p] -= h;
                d[q] += h;
                a[p][q] = 0.0;
                // Three ranges of j are needed so that each access stays in the upper triangle; v
                // is a full matrix and takes a single loop.
                for (int j = 0; j < p; ++j)
                    JacobiRotate(a, s, tau, j, p, j, q);
                for (int j = p + 1; j < q; ++j)
                    JacobiRotate(a, s, tau, p, j, j, q);
                for (int j = q + 1; j < n; ++j)
                    JacobiRotate(a, s, tau, p, j, q, j);
                for (int j = 0; j < n; ++j)
                    JacobiRotate(v, s, tau, j, p, j, q);
                ++nrot;
            }
        }
        for (int p = 0; p < n; ++p) {
            // Rebuilding d from the summed changes keeps round-off from piling up over many single
            // updates.
            b[static_cast<size_t>(p)] += z[static_cast<size_t>(p)];
            d[p] = b[static_cast<size_t>(p)];
            z[static_cast<size_t>(p)] = 0.0;
        }
    }
    ReportNumericalError("Too many iterations in routine jacobi");
}

namespace {

// Householder reduction of the symmetric matrix (row-major, lower triangle
// used) to tridiagonal form: diagonal d, sub-diagonal e (e[0] = 0).
// Eigenvalues only, so no transformation is accumulated.
void Tridiagonalize(std::vector<double>& matrix, int n, std::vector<double>& d, std::vector<double>& e)
{
    auto A = [&](int i, int j) -> double& { return matrix[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)]; };
    d.assign(static_cast<size_t>(n), 0.0);
    e.assign(static_cast<size_t>(n), 0.0);
    // Works from the last row upwards; each pass clears row i left of the sub-diagonal and updates
    // the leading block that the next pass reads.
    for (int i = n - 1; i > 0; --i) {
        const int l = i - 1;
        double h = 0.0;
        double* rowI = &A(i, 0);
        if (l > 0) {
            double scale = 0.0;
            for (int k = 0; k <= l; ++k)
                scale += std::fabs(rowI[k]);
            // The row is already zero here, so no reflection is needed.
            if (scale == 0.0) {
                e[static_cast<size_t>(i)] = rowI[l];
            } else {
                for (int k = 0; k <= l; ++k) {
                    // Scaling keeps the squares from overflowing or underflowing.
                    rowI[k] /= scale;
                    h += rowI[k] * rowI[k];
                }
                double f = rowI[l];
                // g takes the sign opposite to f so that f - g cannot cancel. A row (3, 4) has
                // scale 7 and g = -5/7, giving e[i] = -5, the row's length with the sign turned.
                const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[static_cast<size_t>(i)] = scale * g;
                h -= f * g;
                rowI[l] = f - g;
                // p = A u / h, kept in e[0..l].
                f = 0.0;
                for (int j = 0; j <= l; ++j) {
                    const double* rowJ = &A(j, 0);
                    double gj = 0.0;
                    for (int k = 0; k <= j; ++k)
                        gj += rowJ[k] * rowI[k];
                    // Elements right of the diagonal are fetched from column j, since only the
                    // lower triangle is current.
                    for (int k = j + 1; k <= l; ++k)
                        gj += A(k, j) * rowI[k];
                    e[static_cast<size_t>(j)] = gj / h;
                    f += e[static_cast<size_t>(j)] * rowI[j];
                }
                const double hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    const double fj = rowI[j];
                    const double gj = e[static_cast<size_t>(j)] - hh * fj;
                    // e[j] must be final before row j is updated, because the inner loop uses
                    // e[0..j] in corrected form.
                    e[static_cast<size_t>(j)] = gj;
                    double* rowJ = &A(j, 0);
                    for (int k = 0; k <= j; ++k)
                        rowJ[k] -= fj * e[static_cast<size_t>(k)] + gj * rowI[k];
                }
            }
        } else {
            e[static_cast<size_t>(i)] = rowI[l];
        }
        d[static_cast<size_t>(i)] = h;
    }
    e[0] = 0.0;
    // The diagonal is collected only now, as each reflection alters the rows above it; this
    // replaces the values stored in d during the loop.
    for (int i = 0; i < n; ++i)
        d[static_cast<size_t>(i)] = A(i, i);
}

}  // namespace

// Returns the eigenvalues in ascending order, or an empty vector when n is not positive. The
// contents of a are used up as workspace.
std::vector<double> SymmetricEigenvalues(std::vector<double>& a, int n)
{
    std::vector<double> d, e;
    if (n <= 0)
        return d;
    // The lower triangle is read: make it the mean of both triangles' values
    // is not needed for a symmetric input; copy the upper one down so that a
    // matrix given by its upper triangle works too.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            a[static_cast<size_t>(i) * n + j] = a[static_cast<size_t>(j) * n + i];
    Tridiagonalize(a, n, d, e);
    // Shifts the sub-diagonal so that e[l] couples d[l] and d[l + 1], the indexing the iteration
    // below expects.
    for (int i = 1; i < n; ++i)
        e[static_cast<size_t>(i - 1)] = e[static_cast<size_t>(i)];
    e[static_cast<size_t>(n - 1)] = 0.0;
    for (int l = 0; l < n; ++l) {
        int iterations = 0;
        int m;
        do {
            // Finds the end of the unreduced block starting at l. The test is relative to the
            // neighbouring diagonals, with 1e-300 as a floor when both are 0. If m equals l, d[l]
            // has converged.
            for (m = l; m < n - 1; ++m) {
                const double dd = std::fabs(d[static_cast<size_t>(m)]) + std::fabs(d[static_cast<size_t>(m + 1)]);
                if (std::fabs(e[static_cast<size_t>(m)]) <= 1e-300 + std::numeric_limits<double>::epsilon() * dd)
                    break;
            }
            if (m != l) {
                if (++iterations > 60)
                    ReportNumericalError("Too many iterations in routine tqli");
                // Forms the implicit shift from the leading 2 by 2 block; adding r with the sign
                // of g avoids cancellation. For diagonals 2 and 2 with coupling 1 the shift is 1,
                // an exact eigenvalue, and one pass leaves 1 and 3.
                double g = (d[static_cast<size_t>(l + 1)] - d[static_cast<size_t>(l)]) / (2.0 * e[static_cast<size_t>(l)]);
                double r = std::hypot(g, 1.0);
                g = d[static_cast<size_t>(m)] - d[static_cast<size_t>(l)] + e[static_cast<size_t>(l)] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
                double s = 1.0, c = 1.0, p = 0.0;
                int i;
                // Carries the rotation from the bottom of the block up to l, restoring tridiagonal
                // form at each step.
                for (i = m - 1; i >= l; --i) {
                    double f = s * e[static_cast<size_t>(i)];
                    const double b = c * e[static_cast<size_t>(i)];
                    r = std::hypot(f, g);
                    e[static_cast<size_t>(i + 1)] = r;
                    // A zero r means the block has split early: the pending shift p is settled and
                    // the search for m starts again.
                    if (r == 0.0) {
                        d[static_cast<size_t>(i + 1)] -= p;
                        e[static_cast<size_t>(m)] = 0.0;
                        break;
                    }
                    s = f / r;
                    c = g / r;
                    g = d[static_cast<size_t>(i + 1)] - p;
                    r = (d[static_cast<size_t>(i)] - g) * s + 2.0 * c * b;
                    p = s * r;
                    d[static_cast<size_t>(i + 1)] = g + p;
                    g = c * r - b;
                }
                // i >= l tells an early break from a completed pass. The continue goes to the
                // loop's condition, which holds because m differs from l.
                if (r == 0.0 && i >= l)
                    continue;
                d[static_cast<size_t>(l)] -= p;
                e[static_cast<size_t>(l)] = g;
                e[static_cast<size_t>(m)] = 0.0;
            }
        } while (m != l);
    }
    std::sort(d.begin(), d.end());
    return d;
}

// Divides the largest by the smallest signed value, not by magnitude: 0.5, 2 and 4 give 8. The
// order of the input does not matter, and an empty list gives 0.
double ConditionNumber(const std::vector<double>& eigenvalues)
{
    if (eigenvalues.empty())
        return 0.0;
    const auto [low, high] = std::minmax_element(eigenvalues.begin(), eigenvalues.end());
    return std::fabs(*high / *low);
}
