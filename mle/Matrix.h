/*
 * Declares a matrix whose elements lie in one vector, with two light view classes that address
 * parts of that vector. ViewRow and ViewCol hand out a writable view from a non-constant matrix
 * and a read-only one from a constant matrix, and work on a view goes straight to the matrix's
 * elements. Element (x, y) is at Cols * (x - 1) + y - 1, so data must hold Rows * Cols elements.
 * Views and Data count from 0, whereas at, val and the swaps count from 1.
 */
#pragma once
// Dense matrix of doubles, 1-based and range-tested, with views of one row or
// column (SliceIter over a matrix, SliceIterC over a constant one).
#include <cstddef>
#include <iosfwd>
#include <string>
#include <valarray>
#include <vector>

#include "mle/Errors.h"
#include "mle/Persist.h"

namespace MLE {

// Vector and SMatrix appear here only as references and return types, so declarations suffice;
// code that uses such results needs their full definitions.
class Vector;
class SMatrix;
class Matrix;

// Refers to the matrix's vector, so it must not outlive the matrix. Copy construction gives a
// second view of the same elements, whereas assignment writes element values through the view.
class SliceIter {
public:
    SliceIter(std::vector<double>& aData, size_t aStart, size_t aSize, size_t aStride)
        : curr(0), start(aStart), size(aSize), stride(aStride), data(aData)
    {
    }
    SliceIter(const SliceIter&) = default;

    // Element k (from 0) of the view.
    double& operator[](size_t k);
    double operator[](size_t k) const;
    size_t Size() const { return size; }
    size_t Curr() const { return curr; }

    SliceIter& operator=(const Vector& v);
    SliceIter& operator=(const SliceIter& s);
    // The word class introduces SliceIterC into the namespace, since its definition comes later.
    SliceIter& operator=(const class SliceIterC& s);
    SliceIter& operator+=(const Vector& v);
    SliceIter& operator-=(const Vector& v);
    SliceIter& operator*=(double a);
    SliceIter& operator+=(double a);
    SliceIter& operator-=(double a);
    SliceIter& operator/=(double a);
    Vector operator*(double a) const;
    Vector operator+(double a) const;
    Vector operator-(double a) const;
    Vector operator/(double a) const;

private:
    // Reads without the range test and without moving curr; k must be below size.
    double at0(size_t k) const { return data[start + k * stride]; }
    // The index last used through operator[]. It is mutable because reading through a constant
    // view moves it too, so even reads on one view object are writes when threads share it.
    mutable size_t curr;
    size_t start;
    size_t size;
    size_t stride;
    std::vector<double>& data;
    // Lets SliceIterC copy the private placement fields when it is built from a SliceIter.
    friend class SliceIterC;
};

class SliceIterC {
public:
    SliceIterC(const std::vector<double>& aData, size_t aStart, size_t aSize, size_t aStride)
        : curr(0), start(aStart), size(aSize), stride(aStride), data(aData)
    {
    }
    // Implicit, so a writable view is accepted where a constant one is asked for.
    SliceIterC(const SliceIter& s) : curr(0), start(s.start), size(s.size), stride(s.stride), data(s.data) {}
    SliceIterC(const SliceIterC&) = default;
    // The elements behind a constant view cannot be written and the reference member cannot be
    // rebound, which leaves assignment without a meaning.
    SliceIterC& operator=(const SliceIterC&) = delete;

    double operator[](size_t k) const;
    size_t Size() const { return size; }
    size_t Curr() const { return curr; }

    Vector operator*(double a) const;
    Vector operator+(double a) const;
    Vector operator-(double a) const;
    Vector operator/(double a) const;

private:
    mutable size_t curr;
    size_t start;
    size_t size;
    size_t stride;
    const std::vector<double>& data;
};

// The product of a view with a vector: sum of view(k) * v(k + 1).
double operator*(const SliceIter& s, const Vector& v);
double operator*(const SliceIterC& s, const Vector& v);

class Matrix : public Persistent {
public:
    Matrix(size_t aRows, size_t aCols);
    Matrix(size_t aRows, size_t aCols, const double InitVal);
    Matrix(size_t aRows, size_t aCols, const std::valarray<double>& av);
    Matrix(size_t aRows, size_t aCols, std::string Init);
    // Init must not be null, since a std::string is built from it. Write an initial value of zero
    // as 0.0: a literal 0 fits both this overload and the double one, and the call is ambiguous.
    Matrix(size_t aRows, size_t aCols, const char* Init) : Matrix(aRows, aCols, std::string(Init)) {}
    // Explicit, so this constructor does not turn an SMatrix into a full Matrix silently in a
    // mixed expression.
    explicit Matrix(const SMatrix& S);
    Matrix(const Matrix&) = default;
    // The source gives up its elements but keeps Rows and Cols, so assign a matrix to it before
    // using it again.
    Matrix(Matrix&&) noexcept = default;
    Matrix& operator=(const Matrix&) = default;
    Matrix& operator=(Matrix&&) noexcept = default;
    // Sets each element to a and keeps the shape.
    Matrix& operator=(double a);

    void Resize(size_t aRows, size_t aCols);
    void SetDiag(double a);
    Matrix Transpose() const;
    SMatrix CrossProduct() const;

    double& at(size_t x, size_t y);
    double at(size_t x, size_t y) const;
    double& val(size_t x, size_t y);
    double val(size_t x, size_t y) const;

    size_t GetRows() const { return Rows; }
    size_t GetCols() const { return Cols; }
    // Storage row by row (for loops that have passed their conformity tests).
    double* Data() { return data.data(); }
    const double* Data() const { return data.data(); }

    Matrix& operator+=(const Matrix& B);
    Matrix& operator-=(const Matrix& B);
    Matrix& operator*=(double a);
    Matrix& operator/=(double a);
    Matrix& operator+=(double a);
    Matrix& operator-=(double a);

    Matrix apply(double (*f)(double)) const;
    Matrix apply(double (*f)(const double&)) const;

    void RowSwap(size_t a, size_t b);
    void ColSwap(size_t a, size_t b);
    // With UseB set, B must be a different object from this matrix, since both are rewritten as
    // the elimination goes on.
    double GaussJord(Matrix& B, bool Det, bool UseB);
    double GaussJord(bool Det);
    Matrix Inverse() const;

    SliceIter ViewRow(size_t i);
    SliceIterC ViewRow(size_t i) const;
    SliceIter ViewCol(size_t j);
    SliceIterC ViewCol(size_t j) const;

    // When rows are read, Cols must be at least VarCols.size() + 1, to leave room for the constant
    // in column 1.
    void ReadBuffOnes(const FltMatrix& Buff, std::vector<size_t> VarCols, size_t RowsData);
    void ReadBuffNoOnes(const FltMatrix& Buff, std::vector<size_t> VarCols, size_t RowsData);

    // Hessian routines on a full symmetric matrix (the lower triangle is read).
    void ModelHess(SMatrix& L);
    double CholDecomp(SMatrix& L, double maxoffl) const;
    void SqareL(SMatrix& ArgH) const;

    Depot ToDepot() const override;
    void FromDepot(const Depot& X) override;
    TypeNum GetTypeNum() const override { return MatrixTypeNum; }

private:
    // The offset of element (x, y) in data; out of range, the error with the
    // accessor's name.
    size_t Offset(size_t x, size_t y, const char* accessor) const;

    std::vector<double> data;
    // Changes of shape must update both dimensions together with data, because Offset and the
    // views trust them for the stride.
    size_t Rows;
    size_t Cols;
};

Matrix operator*(const Matrix& A, const Matrix& B);
Matrix operator*(const Matrix& A, const SMatrix& S);
Vector operator*(const Matrix& A, const Vector& v);
Matrix operator+(const Matrix& A, const Matrix& B);
Matrix operator-(const Matrix& A, const Matrix& B);
Matrix operator-(const Matrix& A);
Matrix operator*(const Matrix& A, double x);
Matrix operator*(double x, const Matrix& A);
Matrix operator+(const Matrix& A, double x);
Matrix operator-(const Matrix& A, double x);
Matrix operator/(const Matrix& A, double x);
Matrix exp(const Matrix& A);
Matrix log(const Matrix& A);
std::ostream& operator<<(std::ostream& os, const Matrix& A);

} // namespace MLE
