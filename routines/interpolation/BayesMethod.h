#pragma once
#include <utility>

#include "routines/common/ClampChoice.h"

// The sixteen methods of the likely origin of a serial offender, by the
// index of their radio button (what parameter files keep): the
// journey-to-crime estimate P(Jtc), the origin-destination estimate
// P(O|Jtc), their weighted average and their product, the origins P(O), the
// Bayesian risk (the product over P(O)); the first four but the average
// times filter F1 and times F1*F2; and the filters alone. A file may hold
// another index, which names no method.
enum class BayesMethod : int {
    Jtc = 0,
    OriginGivenJtc = 1,
    Average = 2,
    Product = 3,
    Origins = 4,
    BayesianRisk = 5,
    JtcF1 = 6,
    OriginGivenJtcF1 = 7,
    ProductF1 = 8,
    BayesianRiskF1 = 9,
    JtcF1F2 = 10,
    OriginGivenJtcF1F2 = 11,
    ProductF1F2 = 12,
    BayesianRiskF1F2 = 13,
    F1Only = 14,
    F1F2Only = 15,
};
// Its values, first to last.
constexpr std::pair<BayesMethod, BayesMethod> ChoicesOf(BayesMethod)
{
    return {BayesMethod::Jtc, BayesMethod::F1F2Only};
}
inline constexpr int kBayesMethodCount = 16;
// Whether the index names one of the sixteen.
inline bool IsBayesMethod(BayesMethod method)
{
    return IsChoiceWithin(method);
}
