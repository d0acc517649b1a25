#pragma once
// Symmetric matrix held by its lower triangle, packed row by row; (i, j) and
// (j, i) address the same stored element. The Cholesky and secant routines
// of the quasi-Newton searches are members.
#include <cstddef>
#include <iosfwd>
#include <valarray>
#include <vector>

#include "mle/Errors.h"

namespace MLE {

class Matrix;
class Vector;
class RaMatrix;

class SMatrix {
public:
    explicit SMatrix(size_t aDim);
    SMatrix(size_t aDim, const double InitVal);
    SMatrix(size_t aDim, const std::valarray<double>& av);
    explicit SMatrix(const Matrix& X);
    SMatrix(const SMatrix&) = default;
    SMatrix(SMatrix&&) noexcept = default;
    SMatrix& operator=(const SMatrix&) = default;
    SMatrix& operator=(SMatrix&&) noexcept = default;
    SMatrix& operator=(double a);

    void Resize(size_t aDim);
    void SetIdentity(double x);
    void Negate();
    void CopyUpperTri(const Matrix& X);
    Matrix LowerToMatrix() const;
    Matrix UpperToMatrix() const;
    size_t GetDim() const { return Dim; }

    double& at(size_t x, size_t y);
    double at(size_t x, size_t y) const;
    // Packed storage (element (i, j), j <= i, at i(i-1)/2 + j - 1).
    double* Data() { return data.data(); }
    const double* Data() const { return data.data(); }

    SMatrix& operator+=(const SMatrix& T);
    SMatrix& operator-=(const SMatrix& T);
    SMatrix& operator*=(double a);
    SMatrix& operator/=(double a);
    SMatrix& operator+=(double a);
    SMatrix& operator-=(double a);
    SMatrix apply(double (*f)(double)) const;
    SMatrix apply(double (*f)(const double&)) const;
    Vector LowerTriProd(const Vector& v) const;

    size_t OProdUpdate(const Vector& X, double a);
    size_t OProdUpdate(const Vector& X);
    size_t OProdDowndate(const Vector& X);
    size_t OProdSet(const Vector& X);
    void OProdUpdate(const Vector& X, double a, size_t r, size_t c);
    void OProdUpdate(const Vector& X, const Vector& Y, double a, size_t r, size_t c);
    void InsertVec(const Vector& v, size_t row);

    // Cholesky and secant algebra.
    void ModelHess(SMatrix& L);
    double CholDecomp(SMatrix& L, double maxoffl) const;
    bool CholDecompPD(SMatrix& L) const;
    Vector LSolve(const Vector& b) const;
    Vector LTSolve(const Vector& y) const;
    Vector CholSolve(const Vector& g) const;
    void InvertFac(SMatrix& LInverse) const;
    void InvertFac(Matrix& LInverse) const;
    void SqareL(SMatrix& ArgH) const;
    void InvCholInPlace();
    SMatrix InvChol() const;
    // BFGS update of this Cholesky factor L (H = L Lt) from the step xc -> xplus
    // with gradients gc and gplus; M is work space of order Dim. derivMethod 4
    // (exact gradients) tightens the skip test.
    void SecantFac(const Vector& xc, const Vector& xplus, const Vector& gc, const Vector& gplus, int derivMethod,
                   RaMatrix& M);
    // BFGS update of this model Hessian H itself.
    void SecantUnFac(const Vector& xc, const Vector& xplus, const Vector& gc, const Vector& gplus,
                     int derivMethod);

private:
    static size_t Off(size_t i) { return i * (i - 1) / 2; }
    double& el(size_t i, size_t j) { return i >= j ? data[Off(i) + j - 1] : data[Off(j) + i - 1]; }
    double el(size_t i, size_t j) const { return i >= j ? data[Off(i) + j - 1] : data[Off(j) + i - 1]; }
    std::vector<double> data;
    size_t Dim;
    friend class RaMatrix;
    friend class Matrix;
};

Vector operator*(const SMatrix& S, const Vector& v);
Matrix operator*(const SMatrix& S, const SMatrix& T);
Matrix operator*(const SMatrix& S, const Matrix& X);
SMatrix operator+(const SMatrix& S, const SMatrix& T);
SMatrix operator-(const SMatrix& S, const SMatrix& T);
SMatrix operator-(const SMatrix& S);
SMatrix operator*(const SMatrix& S, double x);
SMatrix operator*(double x, const SMatrix& S);
SMatrix operator+(const SMatrix& S, double x);
SMatrix operator-(const SMatrix& S, double x);
SMatrix operator/(const SMatrix& S, double x);
SMatrix exp(const SMatrix& S);
SMatrix log(const SMatrix& S);
std::ostream& operator<<(std::ostream& os, const SMatrix& S);

} // namespace MLE
