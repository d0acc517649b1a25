#pragma once
// Plain dense matrices and vectors of doubles, the cyclic Jacobi eigenvalue
// routine over them, and a Householder-QL eigenvalue routine for the large
// symmetric matrices of the spatial regressions (eigenvalues only, O(n^3)
// with a small constant, no eigenvectors).
//
// The containers own their storage, are neither copied nor assigned and do
// no bounds checks. Nothing here keeps state between calls: several threads
// may decompose matrices of their own at the same time.
#include <string>
#include <vector>

class DenseVector {
public:
    // n elements, left unset.
    explicit DenseVector(int n);
    ~DenseVector();
    DenseVector(const DenseVector&) = delete;
    DenseVector& operator=(const DenseVector&) = delete;

    int Count() const { return m_n; }
    double& operator[](int i) { return m_data[i]; }
    double operator[](int i) const { return m_data[i]; }
    double* Data() { return m_data; }

private:
    int m_n;
    double* m_data;
};

class DenseMatrix {
public:
    // rows x cols elements, left unset.
    DenseMatrix(int rows, int cols);
    // The same, then rows x cols values copied row by row from data.
    DenseMatrix(const double* data, int rows, int cols);
    ~DenseMatrix();
    DenseMatrix(const DenseMatrix&) = delete;
    DenseMatrix& operator=(const DenseMatrix&) = delete;

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    // Row i (contiguous, cols elements).
    double* operator[](int i) { return m_rowPointers[i]; }
    const double* operator[](int i) const { return m_rowPointers[i]; }

private:
    int m_rows;
    int m_cols;
    double** m_rowPointers;
};

// The failure report of the numerical routines: "Numerical Recipes run-time
// error..." and the message on the standard error stream, each on its own
// line and flushed; then a CSpatialException with the message, which ends
// the calling routine's computation (its thread reports it) and nothing else.
[[noreturn]] void ReportNumericalError(std::string message);

// One rotation on two elements of a: with g = a(i, j) and h = a(k, l)
// before the step, a(i, j) = g - s (h + g tau), a(k, l) = h + s (g - h tau).
void JacobiRotate(DenseMatrix& a, double s, double tau, int i, int j, int k, int l);

// Eigenvalues (d, unsorted) and unit eigenvectors (columns of v) of the
// symmetric n x n matrix a, n = d.Count(); reads the diagonal and the upper
// triangle of a and destroys the upper triangle. nrot: the rotations made.
// More than 50 sweeps: ReportNumericalError("Too many iterations in routine jacobi").
void jacobi(DenseMatrix& a, DenseVector& d, DenseMatrix& v, int& nrot);

// Eigenvalues of the symmetric n x n matrix held row by row in a (which is
// overwritten), in ascending order: Householder reduction to tridiagonal
// form, then the implicit QL method. Fails through ReportNumericalError
// after 60 iterations on one eigenvalue (a matrix with a NaN).
std::vector<double> SymmetricEigenvalues(std::vector<double>& a, int n);

// |largest / smallest| with both taken by their signed values (-2, 1, 4
// give 2); an empty list gives 0.
double ConditionNumber(const std::vector<double>& eigenvalues);
