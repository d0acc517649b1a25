#pragma once
// The design check every regression makes before estimating: the columns of
// the design (an intercept, when there is one, and the independent
// variables over the valid records) must be linearly independent. A column
// that is constant beside an intercept, a column of zeros, or a column that
// is a linear combination of others leaves X'X singular: the estimates of
// those columns would be arbitrary numbers, so the fit is refused instead.
//
// The rank of X'X is found by a Cholesky factorisation of the scaled cross
// products (unit diagonal) that pivots the dependent columns out: a column
// whose remaining pivot falls below a relative tolerance is a combination
// of the columns kept before it, and those of them it is made of are named
// with it.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "mle/Errors.h"

namespace MLE {

// Relative tolerance of a pivot of the scaled cross products: the share of
// a column that the columns before it cannot explain (1 - R^2).
constexpr double kCollinearTolerance = 1e-9;

// The columns (0-based) of the first linear dependency among the columns of
// the cross-product matrix xx (k x k, row-major, full), the dependent column
// last; empty when the matrix has full rank.
std::vector<std::size_t> FindCollinearColumns(const std::vector<double>& xx, std::size_t k,
                                              double tolerance = kCollinearTolerance);

// Checks the design of the columns (columns[j][r]: variable j, record r),
// with an intercept column of ones first when intercept is set. Returns the
// refusal " The independent variables <names> are collinear; remove one."
// naming the variables of the first dependency found (the intercept among
// them as "the intercept"); empty when the design has full rank.
std::string CheckDesign(const std::vector<std::vector<double>>& columns, const std::vector<std::string>& names,
                        bool intercept);

// What a model needs of its dependent variable's values over the valid
// records, beyond the design: a least-squares fit needs them to vary (the
// squared multiple R and the F test divide by their spread); the fit of a
// count needs one above 0 and a binary outcome needs both outcomes (else the
// likelihood has no maximum: the intercept runs off to minus or plus
// infinity and its standard error with it).
enum class DependentNeed { Variation, SomeCount, BothOutcomes };

// Checks the dependent variable `name` of the valid records y. Returns the
// refusal " The dependent variable <name> does not vary (<value> in every
// record); choose another." for a least-squares fit, " The dependent
// variable <name> is <value> in every record: the estimate does not exist;
// choose another." for a count or binary one; empty when the values serve
// (also when there are none: the readers refuse that themselves).
std::string CheckDependent(const std::vector<double>& y, const std::string& name, DependentNeed need);

// The refusal for the named variables.
std::string CollinearityMessage(const std::vector<std::string>& names);

// Thrown by the least-squares start of the maximum-likelihood fits when the
// design is singular; text is the refusal.
struct CollinearityError : ModelError {
    std::string text;
    explicit CollinearityError(std::string aText)
        : ModelError("The independent variables are collinear"), text(std::move(aText))
    {
    }
    // "ModelError:" and the refusal, naming the variables.
    void Report() const override;
};

} // namespace MLE
