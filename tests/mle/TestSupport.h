#pragma once
// Helpers shared by the numerical library's tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mle/Algebra.h"

namespace MLETest {

// Runs f and returns the Report output of the error of type E it throws,
// or a marker when it throws nothing or something else.
template <class E, class F>
std::string ReportOf(F f)
{
    try {
        f();
    } catch (const E& e) {
        testing::internal::CaptureStderr();
        e.Report();
        return testing::internal::GetCapturedStderr();
    } catch (const MLE::BaseError& e) {
        testing::internal::CaptureStderr();
        e.Report();
        return "<other library error>" + testing::internal::GetCapturedStderr();
    } catch (...) {
        return "<other exception>";
    }
    return "<no exception>";
}

// One row of an error table: the operation and the expected Report output.
struct ErrorCase {
    const char* what;
    std::function<std::string()> run;
    std::string report;
};

inline void CheckErrorTable(const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases)
        EXPECT_EQ(c.run(), c.report) << c.what;
}

inline std::string Msg(const char* prefix, const std::string& message)
{
    return std::string("\n") + prefix + message + "\n";
}

inline void ExpectNear(const MLE::Matrix& M, const std::vector<double>& expected, double tol, const char* what)
{
    ASSERT_EQ(M.GetRows() * M.GetCols(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(M.Data()[k], expected[k], tol * std::max(1.0, std::fabs(expected[k]))) << what << " at " << k;
}

inline void ExpectNear(const MLE::Vector& v, const std::vector<double>& expected, double tol, const char* what)
{
    ASSERT_EQ(v.GetDim(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(v.Data()[k], expected[k], tol * std::max(1.0, std::fabs(expected[k]))) << what << " at " << k;
}

// Full symmetric matrix (row by row) as an SMatrix.
inline MLE::SMatrix Sym(size_t n, const std::vector<double>& full)
{
    MLE::SMatrix s(n);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= i; ++j)
            s.at(i, j) = full[(i - 1) * n + j - 1];
    return s;
}

inline MLE::Matrix Mat(size_t r, size_t c, const std::vector<double>& values)
{
    return MLE::Matrix(r, c, std::valarray<double>(values.data(), values.size()));
}

inline MLE::Vector Vec(const std::vector<double>& values)
{
    return MLE::Vector(values.size(), std::valarray<double>(values.data(), values.size()));
}

} // namespace MLETest
