#pragma once
// The numerical library's error structures. Each is thrown by value, carries
// a pointer to a constant text (and, for the range errors, the offending
// numbers) and prints itself to the standard error stream with Report.
#include <cstddef>

namespace MLE {

struct BaseError {
    virtual ~BaseError() = default;
    virtual void Report() const = 0;

protected:
    BaseError() = default;
    BaseError(const BaseError&) = default;
    BaseError& operator=(const BaseError&) = default;
};

// The errors that hold one message and print it after a fixed prefix.
#define MLE_MESSAGE_ERROR(Name)                                                                                  \
    struct Name : BaseError {                                                                                    \
        const char* message;                                                                                     \
        explicit Name(const char* aMessage) : message(aMessage) {}                                               \
        Name(const Name&) = default;                                                                             \
        Name& operator=(const Name&) = default;                                                                  \
        void Report() const override;                                                                            \
    };

MLE_MESSAGE_ERROR(MatrixError)
MLE_MESSAGE_ERROR(VectorError)
MLE_MESSAGE_ERROR(SMatrixError)
MLE_MESSAGE_ERROR(RaMatrixError)
MLE_MESSAGE_ERROR(DepotError)
MLE_MESSAGE_ERROR(PersistError)
MLE_MESSAGE_ERROR(DStringError)
MLE_MESSAGE_ERROR(DistribError)
MLE_MESSAGE_ERROR(RandomError)
MLE_MESSAGE_ERROR(ModelError)
MLE_MESSAGE_ERROR(RegFileError)

#undef MLE_MESSAGE_ERROR

struct MatrixRangeError : MatrixError {
    size_t x;
    size_t Rows;
    size_t y;
    size_t Cols;
    MatrixRangeError(const char* aMessage, size_t ax, size_t aRows, size_t ay, size_t aCols)
        : MatrixError(aMessage), x(ax), Rows(aRows), y(ay), Cols(aCols)
    {
    }
    MatrixRangeError(const MatrixRangeError&) = default;
    MatrixRangeError& operator=(const MatrixRangeError&) = default;
    void Report() const override;
};

struct VectorRangeError : VectorError {
    size_t x;
    size_t Dim;
    VectorRangeError(const char* aMessage, size_t ax, size_t aDim) : VectorError(aMessage), x(ax), Dim(aDim) {}
    VectorRangeError(const VectorRangeError&) = default;
    VectorRangeError& operator=(const VectorRangeError&) = default;
    void Report() const override;
};

struct SMatrixRangeError : SMatrixError {
    size_t x;
    size_t y;
    size_t Dim;
    SMatrixRangeError(const char* aMessage, size_t ax, size_t ay, size_t aDim)
        : SMatrixError(aMessage), x(ax), y(ay), Dim(aDim)
    {
    }
    SMatrixRangeError(const SMatrixRangeError&) = default;
    SMatrixRangeError& operator=(const SMatrixRangeError&) = default;
    void Report() const override;
};

// An impossible size given to a constructor or Resize: for a dimension that
// must be at least 1, Value is the value given and Bound is 1; for data that
// must match the dimensions, Value is the size required and Bound the size given.
struct RangeError : BaseError {
    long Value;
    long Bound;
    const char* message;
    RangeError(long aValue, long aBound, const char* aMessage) : Value(aValue), Bound(aBound), message(aMessage) {}
    RangeError(const RangeError&) = default;
    RangeError& operator=(const RangeError&) = default;
    void Report() const override;
};

} // namespace MLE
