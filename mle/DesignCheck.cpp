/*
 * Tests whether regression data can support estimates at all, before any are made. CheckDesign
 * forms the cross products of the columns, has FindCollinearColumns factor them, and translates
 * the matrix columns it returns into variable names for CollinearityMessage. CheckDependent looks
 * at the dependent variable alone. Both return their refusal as text, and an empty string means
 * the data passed.
 */
#include "mle/DesignCheck.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "mle/Text.h"

namespace MLE {

std::vector<std::size_t> FindCollinearColumns(const std::vector<double>& xx, std::size_t k, double tolerance)
{
    // Scaled to a unit diagonal: the pivots are then shares (1 - R^2) and one
    // tolerance serves columns of any size.
    std::vector<double> scale(k, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        const double d = xx[j * k + j];
        // Written as !(d > 0.0) so that a NaN is caught as well.
        if (!(d > 0.0) || !std::isfinite(d))
            return {j}; // a column of zeros (or of no finite size) is no column
        scale[j] = 1.0 / std::sqrt(d);
    }
    auto a = [&](std::size_t i, std::size_t j) { return xx[i * k + j] * scale[i] * scale[j]; };
    // L of the kept columns, row by row: L[i][p] for the p-th kept column.
    std::vector<std::size_t> kept;
    std::vector<std::vector<double>> rows(k);
    // The first dependent column ends the search, so at this point every earlier column was kept
    // and kept[p] equals p.
    for (std::size_t j = 0; j < k; ++j) {
        std::vector<double> l(kept.size(), 0.0);
        double pivot = a(j, j);
        for (std::size_t p = 0; p < kept.size(); ++p) {
            const std::vector<double>& lp = rows[kept[p]];
            double s = a(j, kept[p]);
            for (std::size_t q = 0; q < p; ++q)
                s -= l[q] * lp[q];
            // Forward substitution; pivot is what remains of the unit diagonal. For two equal
            // columns a is 1, so l[0] is 1 and the pivot 0; c[0] below is then 1 and both columns
            // are named.
            l[p] = s / lp[p];
            pivot -= l[p] * l[p];
        }
        if (pivot > tolerance) {
            l.push_back(std::sqrt(pivot));
            rows[j] = std::move(l);
            kept.push_back(j);
            continue;
        }
        // Column j is (nearly) a combination of the kept columns: solve
        // L' c = l for its coefficients and name those that take part.
        std::vector<double> c(kept.size(), 0.0);
        // Back substitution from the last kept column; testing p-- > 0 lets the unsigned index
        // stop after 0.
        for (std::size_t p = kept.size(); p-- > 0;) {
            double s = l[p];
            for (std::size_t q = p + 1; q < kept.size(); ++q)
                s -= rows[kept[q]][p] * c[q];
            c[p] = s / rows[kept[p]][p];
        }
        std::vector<std::size_t> involved;
        // The coefficients belong to the scaled columns, so one cut-off suits variables of any
        // size.
        for (std::size_t p = 0; p < kept.size(); ++p)
            if (std::fabs(c[p]) > 1e-6)
                involved.push_back(kept[p]);
        involved.push_back(j);
        return involved;
    }
    return {};
}

void CollinearityError::Report() const
{
    Put(std::cerr, "\nModelError:" + text + "\n");
}

// Lists names as "a", "a and b" or "a, b and c". The leading space separates the text from the
// "ModelError:" that Report puts before it.
std::string CollinearityMessage(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return " The independent variables " + list + " are collinear; remove one.";
}

std::string CheckDependent(const std::vector<double>& y, const std::string& name, DependentNeed need)
{
    if (y.empty())
        return std::string();
    const double first = y.front();
    bool varies = false, positive = false;
    for (const double v : y) {
        varies = varies || v != first;
        positive = positive || v > 0.0;
    }
    std::ostringstream value;
    value << first;
    switch (need) {
    case DependentNeed::Variation:
        if (varies)
            return std::string();
        return " The dependent variable " + name + " does not vary (" + value.str()
            + " in every record); choose another.";
    case DependentNeed::SomeCount:
        // Counts are taken to be 0 or more: with none above 0 all are 0, so the first value speaks
        // for every record.
        if (positive)
            return std::string();
        break;
    case DependentNeed::BothOutcomes:
        if (varies)
            return std::string();
        break;
    }
    return " The dependent variable " + name + " is " + value.str()
        + " in every record: the estimate does not exist; choose another.";
}

std::string CheckDesign(const std::vector<std::vector<double>>& columns, const std::vector<std::string>& names,
                        bool intercept)
{
    const std::size_t v = columns.size();
    const std::size_t k = v + (intercept ? 1 : 0);
    if (k == 0)
        return std::string();
    // The first column's length is used for all of them, so the columns must be equally long.
    const std::size_t n = v > 0 ? columns[0].size() : 0;
    std::vector<const double*> col(k, nullptr);
    const std::vector<double> ones(n, 1.0);
    for (std::size_t j = 0; j < k; ++j)
        col[j] = intercept ? (j == 0 ? ones.data() : columns[j - 1].data()) : columns[j].data();
    std::vector<double> xx(k * k, 0.0);
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double s = 0.0;
            for (std::size_t r = 0; r < n; ++r)
                s += col[i][r] * col[j][r];
            xx[i * k + j] = xx[j * k + i] = s;
        }
    const std::vector<std::size_t> found = FindCollinearColumns(xx, k);
    if (found.empty())
        return std::string();
    std::vector<std::string> named;
    for (std::size_t j : found) {
        if (intercept && j == 0)
            continue;
        // With an intercept, matrix column 0 is the ones, so matrix column 3 is columns[2].
        const std::size_t variable = intercept ? j - 1 : j;
        named.push_back(variable < names.size() ? names[variable] : "column " + std::to_string(variable + 1));
    }
    // The intercept comes first in found but is named last: a constant x beside it gives found {0,
    // 1} and "x and the intercept".
    if (intercept && !found.empty() && found.front() == 0)
        named.push_back("the intercept");
    return CollinearityMessage(named);
}

} // namespace MLE
