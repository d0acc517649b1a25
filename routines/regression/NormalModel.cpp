#include "routines/regression/NormalModel.h"

#include <cmath>
#include <limits>

void CNormalModel::SetBlock(const CMcmcBlock& block)
{
    m_block = block;
    m_b.assign(m_block.columns.size(), 0.0);
    m_eta.assign(static_cast<size_t>(m_block.n), 0.0);
    ForgetSums();
}

void CNormalModel::ForgetSums()
{
    m_lastColumn = -1;
    m_stateSsrKnown = false;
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

double CNormalModel::LogCondDensity(int j, double v)
{
    double squares = 0.0;
    for (size_t c = 0; c < m_b.size(); ++c) {
        const double b = static_cast<int>(c) == j ? v : m_b[c];
        squares += b * b;
    }
    double ssr;
    if (v - m_b[static_cast<size_t>(j)] == 0.0 && m_stateSsrKnown) {
        ssr = m_stateSsr;
    } else {
        ++m_evaluations;
        ssr = SumOfSquaresWith(j, v);
        m_lastColumn = j;
        m_lastValue = v;
        m_lastSsr = ssr;
    }
    return -ssr / (2.0 * m_s2) - 0.0005 * squares;
}

void CNormalModel::SetCoefficient(int j, double v)
{
    const auto column = static_cast<size_t>(j);
    const double shift = v - m_b[column];
    const std::vector<double>& x = m_block.columns[column];
    for (size_t i = 0; i < m_eta.size(); ++i)
        m_eta[i] += x[i] * shift;
    m_b[column] = v;
    if (shift != 0.0) {
        // The last pass at this value summed exactly the new state's terms.
        m_stateSsrKnown = m_lastColumn == j && m_lastValue == v;
        m_stateSsr = m_lastSsr;
        m_lastColumn = -1;
    }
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
