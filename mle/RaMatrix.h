#pragma once
// Upper triangular matrix with its subdiagonal (upper Hessenberg shape): the
// work space of the factored BFGS update.
#include <cstddef>
#include <iosfwd>
#include <vector>

#include "mle/Errors.h"

namespace MLE {

class SMatrix;
class Vector;

class RaMatrix {
public:
    explicit RaMatrix(size_t aDim);
    RaMatrix(size_t aDim, const double InitVal);
    explicit RaMatrix(const SMatrix& L);

    void Copy(const SMatrix& X);
    SMatrix ToSMatrix() const;
    double& at(size_t r, size_t c);
    double at(size_t r, size_t c) const;
    size_t GetDim() const { return Dim; }
    // Plane rotation of rows i and i + 1 over columns i..Dim.
    void Rotate(size_t i, double a, double b);
    // Replaces R by the triangular factor of R + u vt; u is work space.
    void QRUpdate(Vector& u, const Vector& v);

private:
    // Offset such that element (i, j) is data[RowOff(i) + j - 1].
    size_t RowOff(size_t i) const { return rows[i]; }
    double& el(size_t i, size_t j) { return data[RowOff(i) + j - 1]; }
    double el(size_t i, size_t j) const { return data[RowOff(i) + j - 1]; }
    void Build(size_t aDim, double InitVal);
    std::vector<double> data;
    std::vector<size_t> rows;
    size_t Dim;
};

std::ostream& operator<<(std::ostream& os, const RaMatrix& R);

} // namespace MLE
