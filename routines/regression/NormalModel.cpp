#include "routines/regression/NormalModel.h"

#include <cmath>
#include <limits>

void CNormalModel::SetBlock(const CMcmcBlock& block)
{
    m_block = block;
    m_b.assign(m_block.columns.size(), 0.0);
    m_eta.assign(static_cast<size_t>(m_block.n), 0.0);
    m_dataSquares = 0.0;
    for (const double y : m_block.y)
        m_dataSquares += y * y;
    m_columnSquares.assign(m_block.columns.size(), 0.0);
    for (size_t j = 0; j < m_block.columns.size(); ++j)
        for (const double x : m_block.columns[j])
            m_columnSquares[j] += x * x;
    ForgetSums();
}

void CNormalModel::ForgetSums()
{
    m_stateSsrKnown = false;
    m_prepared = -1;
}

void CNormalModel::SetCoefficients(const std::vector<double>& b)
{
    m_b = b;
    m_b.resize(m_block.columns.size(), 0.0);
    m_eta.assign(static_cast<size_t>(m_block.n), 0.0);
    LinearPredictors(m_block, m_b, m_eta);
    ForgetSums();
}

void CNormalModel::SetOffsets(const std::vector<double>& offset)
{
    m_block.offset = offset;
    SetCoefficients(m_b);
}

void CNormalModel::ResetParameters()
{
    SetCoefficients(std::vector<double>(m_block.columns.size(), 0.0));
}

double CNormalModel::SumOfSquaresWith(int j, double v) const
{
    const auto column = static_cast<size_t>(j);
    const double shift = v - m_b[column];
    const std::vector<double>& x = m_block.columns[column];
    double ssr = 0.0;
    for (size_t i = 0; i < m_eta.size(); ++i) {
        const double e = m_block.y[i] - (m_eta[i] + x[i] * shift);
        ssr += e * e;
    }
    return ssr;
}

double CNormalModel::SumOfSquares() const
{
    double ssr = 0.0;
    for (size_t i = 0; i < m_eta.size(); ++i) {
        const double e = m_block.y[i] - m_eta[i];
        ssr += e * e;
    }
    return ssr;
}

double CNormalModel::StateSumOfSquares()
{
    if (!m_stateSsrKnown) {
        m_stateSsr = SumOfSquares();
        m_stateSsrKnown = true;
    }
    return m_stateSsr;
}

void CNormalModel::PrepareCoefficient(int j)
{
    ++m_evaluations;
    const double* x = m_block.columns[static_cast<size_t>(j)].data();
    double ssr = 0.0, cross = 0.0, predictors = 0.0;
    for (size_t i = 0; i < m_eta.size(); ++i) {
        const double e = m_block.y[i] - m_eta[i];
        ssr += e * e;
        cross += e * x[i];
        predictors += m_eta[i] * m_eta[i];
    }
    KeepSums(j, ssr, cross, predictors);
}

void CNormalModel::KeepSums(int j, double ssr, double cross, double predictorSquares)
{
    m_stateSsr = ssr;
    m_stateSsrKnown = true;
    m_crossSum = cross;
    m_predictorSquares = predictorSquares;
    m_prepared = j;
}

double CNormalModel::PriorSquares(int j, double v) const
{
    double squares = 0.0;
    for (size_t c = 0; c < m_b.size(); ++c) {
        const double b = static_cast<int>(c) == j ? v : m_b[c];
        squares += b * b;
    }
    return squares;
}

double CNormalModel::DensityAt(double ssr, double priorSquares) const
{
    return -ssr / (2.0 * m_s2) - 0.0005 * priorSquares;
}

double CNormalModel::LogCondDensity(int j, double v)
{
    double ssr;
    if (v - m_b[static_cast<size_t>(j)] == 0.0) {
        // The kept value (the first evaluation of a draw): the state's SSR,
        // and with it the sums of the quadratic.
        if (!m_stateSsrKnown)
            PrepareCoefficient(j);
        ssr = m_stateSsr;
    } else {
        ++m_evaluations;
        ssr = SumOfSquaresWith(j, v);
    }
    return DensityAt(ssr, PriorSquares(j, v));
}

double CNormalModel::LogCondDensityAgainst(int j, double v, double level)
{
    const auto column = static_cast<size_t>(j);
    const double shift = v - m_b[column];
    if (shift == 0.0 || !(m_s2 > 0.0))
        return LogCondDensity(j, v);
    if (m_prepared != j)
        PrepareCoefficient(j);
    // Both SSRs next to the exact sum at the stored values, with u = 2^-53,
    // S = sum y_i^2 + sum eta_i^2 + d^2 Q and R the state's SSR:
    // - the pass: each residual within 3u (|y_i| + |eta_i| + |x_ij d|), whose
    //   squares add up to at most 3S, so each square within 9u S in all and
    //   4u of itself; n - 1 additions of positive terms: (n + 4) u SSR;
    // - the quadratic: R within (n + 2) u R, 2 d C within (n + 2) u (R + d^2
    //   Q) (|C| at most the root of R Q), d^2 Q within (n + 3) u d^2 Q, and
    //   the two additions.
    // The bound is twice and more of each term; its absolute term covers
    // values below the normal range.
    const double squares = m_columnSquares[column];
    const double quadratic = m_stateSsr - 2.0 * shift * m_crossSum + shift * shift * squares;
    const double n = static_cast<double>(m_eta.size());
    const double moved = shift * shift * squares;
    const double bound = std::numeric_limits<double>::epsilon()
            * (32.0 * (m_dataSquares + m_predictorSquares + moved)
                + (2.0 * n + 32.0) * (std::fabs(quadratic) + m_stateSsr + moved))
        + (16.0 * n + 256.0) * std::numeric_limits<double>::min();
    const double priorSquares = PriorSquares(j, v);
    const auto density = [this, priorSquares](double ssr) { return DensityAt(ssr, priorSquares); };
    if (const std::optional<double> decided = DensityBeyondLevel(density, quadratic, bound, level))
        return *decided;
    return LogCondDensity(j, v);
}

void CNormalModel::SetCoefficient(int j, double v)
{
    const auto column = static_cast<size_t>(j);
    const double shift = v - m_b[column];
    m_b[column] = v;
    if (shift == 0.0)
        return;
    // The residuals of the new state as a pass at v sums them, term by term
    // in record order, and the next coefficient's cross sum with them.
    ++m_evaluations;
    const int next = (j + 1) % static_cast<int>(m_b.size());
    const double* x = m_block.columns[column].data();
    const double* xNext = m_block.columns[static_cast<size_t>(next)].data();
    double ssr = 0.0, cross = 0.0, predictors = 0.0;
    for (size_t i = 0; i < m_eta.size(); ++i) {
        m_eta[i] += x[i] * shift;
        const double e = m_block.y[i] - m_eta[i];
        ssr += e * e;
        cross += e * xNext[i];
        predictors += m_eta[i] * m_eta[i];
    }
    KeepSums(next, ssr, cross, predictors);
}

void CNormalModel::PrepareDispersion()
{
    m_ssr = StateSumOfSquares();
}

double CNormalModel::LogDispersionDensity(double s) const
{
    if (!(s > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double n = m_block.n;
    return (0.01 - n / 2.0 - 1.0) * std::log(s) - m_ssr / (2.0 * s) - 0.01 * s;
}

double CNormalModel::LogLikelihood()
{
    const double n = m_block.n;
    return -(n / 2.0) * std::log(kTwoPi * m_s2) - StateSumOfSquares() / (2.0 * m_s2);
}
