#pragma once
// Dense vector of doubles, 1-based and range-tested.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <valarray>
#include <vector>

#include "mle/Errors.h"
#include "mle/Matrix.h"
#include "mle/Persist.h"

namespace MLE {

class SMatrix;

class Vector : public Persistent {
public:
    explicit Vector(size_t aDim);
    Vector(size_t aDim, const double InitVal);
    Vector(size_t aDim, const std::valarray<double>& av);
    Vector(size_t aDim, std::string Init);
    Vector(size_t aDim, const char* Init) : Vector(aDim, std::string(Init)) {}
    Vector(const SliceIter& s);
    Vector(const SliceIterC& s);
    Vector(const Matrix& M, size_t i);
    Vector(const Vector&) = default;
    Vector(Vector&&) noexcept = default;
    Vector& operator=(const Vector&) = default;
    Vector& operator=(Vector&&) noexcept = default;
    Vector& operator=(double a);

    size_t GetDim() const { return data.size(); }
    // Range-tested access, inline for the loops over observations.
    double& at(size_t x) { return data[Index(x, AtMessage)]; }
    double at(size_t x) const { return data[Index(x, AtMessage)]; }
    double& val(size_t x) { return data[Index(x, ValMessage)]; }
    double val(size_t x) const { return data[Index(x, ValMessage)]; }
    double* Data() { return data.data(); }
    const double* Data() const { return data.data(); }

    Vector& operator+=(const Vector& w);
    Vector& operator-=(const Vector& w);
    Vector& operator*=(double a);
    Vector& operator/=(double a);
    Vector& operator+=(double a);
    Vector& operator-=(double a);

    Vector apply(double (*f)(double)) const;
    Vector apply(double (*f)(const double&)) const;

    Matrix OuterProduct(const Vector& w) const;
    SMatrix OuterProduct() const;
    // The Euclidean length, scaled against overflow and underflow.
    double Norm() const;
    size_t Insert(const Vector& X, size_t start);
    void ReadBuff(const FltMatrix& Buff, std::vector<size_t> VarCols, size_t RowsData);

    Depot ToDepot() const override;
    void FromDepot(const Depot& X) override;
    TypeNum GetTypeNum() const override { return VectorTypeNum; }

private:
    static constexpr const char* AtMessage = "double& Vector::at(size_t x) : array range error";
    static constexpr const char* ValMessage = "double& Vector::val(size_t x) : array range error";
    [[noreturn]] void RangeFailure(size_t x, const char* message) const;
    // The offset of element x (1-based), or the range failure with the message.
    size_t Index(size_t x, const char* message) const
    {
        if (x < 1 || x > data.size())
            RangeFailure(x, message);
        return x - 1;
    }
    std::vector<double> data;
};

double operator*(const Vector& v, const Vector& w);
Vector operator*(const Vector& v, const Matrix& X);
Vector operator*(const Vector& v, const SMatrix& S);
double operator*(const Vector& v, const SliceIter& s);
double operator*(const Vector& v, const SliceIterC& s);
Vector operator+(const Vector& v, const Vector& w);
Vector operator-(const Vector& v, const Vector& w);
Vector operator-(const Vector& v);
Vector operator*(const Vector& v, double x);
Vector operator*(double x, const Vector& v);
Vector operator+(const Vector& v, double x);
Vector operator-(const Vector& v, double x);
Vector operator/(const Vector& v, double x);
Vector exp(const Vector& v);
Vector log(const Vector& v);
std::ostream& operator<<(std::ostream& os, const Vector& v);

// Fills a list as long as the text has characters with the numbers read from
// it (formatted double input separated by white space, up to the first item
// that is not a number); unread places are 0.
std::vector<double> ReadInitString(const std::string& Init);

} // namespace MLE
