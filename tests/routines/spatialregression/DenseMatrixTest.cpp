// The Jacobi routine's documented cases, its failure, the Householder-QL
// eigenvalues against it, and the condition number of signed eigenvalues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "data/SpatialException.h"
#include "routines/spatialregression/DenseMatrix.h"

namespace {
// Copies the eigenvalues into a standard vector so they can be compared as a whole or sorted.
std::vector<double> Values(const DenseVector& d)
{
    std::vector<double> v;
    for (int i = 0; i < d.Count(); ++i)
        v.push_back(d[i]);
    return v;
}
} // namespace

TEST(Jacobi, TwoByTwoCasesGiveTheirEigenpairsUnsortedAndKeepTheLowerTriangle)
{
    const struct {
        double offDiagonal;
        // The eigenvalues stand in the order the rotation leaves them. With both diagonal elements
        // 2, it takes the off-diagonal from the first and adds it to the second: 1 gives 2 - 1 = 1
        // and 2 + 1 = 3, while -1 gives 3 and 1.
        std::vector<double> eigenvalues;
    } cases[] = {{1.0, {1.0, 3.0}}, {-1.0, {3.0, 1.0}}};
    for (const auto& c : cases) {
        const double data[4] = {2.0, c.offDiagonal, c.offDiagonal, 2.0};
        DenseMatrix a(data, 2, 2);
        DenseVector d(2);
        DenseMatrix v(2, 2);
        // Starts at a value no count can have, so the 1 below shows that jacobi sets the counter
        // itself and does not add to it.
        int nrot = -1;
        jacobi(a, d, v, nrot);
        EXPECT_EQ(nrot, 1);
        EXPECT_NEAR(d[0], c.eigenvalues[0], 1e-15);
        EXPECT_NEAR(d[1], c.eigenvalues[1], 1e-15);
        // The matrix passed in is changed: the element above the diagonal is rotated to 0 while
        // the one below keeps its input value. A caller that still needs the whole matrix must
        // keep a copy.
        EXPECT_EQ(a[0][1], 0.0);
        EXPECT_EQ(a[1][0], c.offDiagonal);
        // A v_k = d_k v_k, unit length.
        for (int k = 0; k < 2; ++k) {
            // The eigenvectors are the columns of v, so the component index comes first and k
            // second.
            const double x = v[0][k], y = v[1][k];
            EXPECT_NEAR(x * x + y * y, 1.0, 1e-15);
            EXPECT_NEAR(2 * x + c.offDiagonal * y, d[k] * x, 1e-14);
        }
    }
    // The documented vectors of (2, 1; 1, 2).
    const double data[4] = {2, 1, 1, 2};
    DenseMatrix a(data, 2, 2);
    DenseVector d(2);
    DenseMatrix v(2, 2);
    int nrot = 0;
    jacobi(a, d, v, nrot);
    // An eigenvector is fixed only up to its sign, so these checks pin the signs as well: column
    // 0, for eigenvalue 1, is (1, -1) / sqrt(2), and column 1, for eigenvalue 3, is (1, 1) /
    // sqrt(2).
    EXPECT_NEAR(v[0][0], 1 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(v[0][1], 1 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(v[1][0], -1 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(v[1][1], 1 / std::sqrt(2.0), 1e-15);
}

TEST(Jacobi, OneByOneAndDiagonalMatricesNeedNoRotation)
{
    const double one[1] = {4.5};
    DenseMatrix a(one, 1, 1);
    DenseVector d(1);
    DenseMatrix v(1, 1);
    // The leftover 7 must be overwritten by 0 even though no rotation takes place.
    int nrot = 7;
    jacobi(a, d, v, nrot);
    EXPECT_EQ(nrot, 0);
    EXPECT_EQ(d[0], 4.5);
    EXPECT_EQ(v[0][0], 1.0);
    const double diag[9] = {3, 0, 0, 0, -1, 0, 0, 0, 2};
    DenseMatrix b(diag, 3, 3);
    DenseVector e(3);
    DenseMatrix w(3, 3);
    jacobi(b, e, w, nrot);
    EXPECT_EQ(nrot, 0);
    // With nothing to rotate, the diagonal comes back in its own order, -1 in the middle, and v
    // stays the identity.
    EXPECT_EQ(Values(e), (std::vector<double>{3, -1, 2}));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(w[i][j], i == j ? 1.0 : 0.0);
}

TEST(Jacobi, ANotANumberEndsInTheFailureReportAndAnException)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double data[4] = {1, nan, nan, 1};
    DenseMatrix a(data, 2, 2);
    DenseVector d(2);
    DenseMatrix v(2, 2);
    int nrot = 0;
    // The capture has to start before the call, because the report goes to stderr ahead of the
    // exception. A NaN never compares equal to 0, so the off-diagonal sum cannot pass the
    // convergence test and the sweeps run out.
    testing::internal::CaptureStderr();
    EXPECT_THROW(jacobi(a, d, v, nrot), CSpatialException);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Numerical Recipes run-time error...\nToo many iterations in routine jacobi\n");
    testing::internal::CaptureStderr();
    EXPECT_THROW(ReportNumericalError(""), CSpatialException);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Numerical Recipes run-time error...\n\n");
}

TEST(Jacobi, RotateMovesBothElementsFromTheirOldValues)
{
    const double data[4] = {1, 2, 3, 4};
    DenseMatrix a(data, 2, 2);
    // The old values are 2 and 3, giving 2 - 0.5 * 3.5 = 0.25 and 3 + 0.5 * 1.25 = 3.625. Had the
    // second line used the new 0.25 in place of the old 2, it would give 2.75.
    JacobiRotate(a, 0.5, 0.25, 0, 1, 1, 0);
    EXPECT_DOUBLE_EQ(a[0][1], 2 - 0.5 * (3 + 2 * 0.25));
    EXPECT_DOUBLE_EQ(a[1][0], 3 + 0.5 * (2 - 3 * 0.25));
}

TEST(SymmetricEigenvalues, AgreeWithJacobiOnRandomAndSingularMatrices)
{
    // The fixed seed makes the matrices the same on each run of a given library, so a failure can
    // be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {1, 2, 7, 40, 90}) {
        std::vector<double> m(static_cast<size_t>(n * n));
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                m[i * n + j] = m[j * n + i] = (j == i + 1 && n > 2) ? 0.0 : u(random);
        // A zero row and column (a record without neighbours).
        if (n > 3)
            for (int j = 0; j < n; ++j)
                m[2 * n + j] = m[j * n + 2] = 0.0;
        DenseMatrix a(m.data(), n, n);
        DenseVector d(n);
        DenseMatrix v(n, n);
        int nrot = 0;
        jacobi(a, d, v, nrot);
        std::vector<double> expected = Values(d);
        // jacobi leaves its eigenvalues unsorted and SymmetricEigenvalues returns them ascending,
        // so the reference is sorted before they are compared place by place.
        std::sort(expected.begin(), expected.end());
        std::vector<double> work = m;
        const std::vector<double> got = SymmetricEigenvalues(work, n);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], expected[k], 1e-10) << n << " " << k;
    }
}

TEST(ConditionNumber, TakesTheSignedExtremes)
{
    // The extremes are taken by sign, not by size: -2 and 4 give a ratio of magnitude 2, where the
    // smallest absolute value, 1, would give 4.
    EXPECT_DOUBLE_EQ(ConditionNumber({-2, 1, 4}), 2.0);
    EXPECT_DOUBLE_EQ(ConditionNumber({0.5, 1, 4}), 8.0);
    // An empty list gives 0 instead of reading a first or last element that is not there.
    EXPECT_EQ(ConditionNumber({}), 0.0);
}
