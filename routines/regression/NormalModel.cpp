#include "routines/regression/NormalModel.h"

#include <cmath>
#include <limits>

void CNormalModel::SetBlock(const CMcmcBlock& block)
{
    m_block = block;
    m_b.assign(m_block.columns.size(), 0.0);
    m_eta.assign(static_cast<size_t>(m_block.n), 0.0);
}

void CNormalModel::SetCoefficients(const std::vector<double>& b)
{
    m_b = b;
    m_b.resize(m_block.columns.size(), 0.0);
    m_eta.assign(static_cast<size_t>(m_block.n), 0.0);
    LinearPredictors(m_block, m_b, m_eta);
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

double CNormalModel::LogCondDensity(int j, double v)
{
    ++m_evaluations;
    double squares = 0.0;
    for (size_t c = 0; c < m_b.size(); ++c) {
        const double b = static_cast<int>(c) == j ? v : m_b[c];
        squares += b * b;
    }
    return -SumOfSquaresWith(j, v) / (2.0 * m_s2) - 0.0005 * squares;
}

void CNormalModel::SetCoefficient(int j, double v)
{
    const auto column = static_cast<size_t>(j);
    const double shift = v - m_b[column];
    const std::vector<double>& x = m_block.columns[column];
    for (size_t i = 0; i < m_eta.size(); ++i)
        m_eta[i] += x[i] * shift;
    m_b[column] = v;
}

void CNormalModel::PrepareDispersion()
{
    m_ssr = SumOfSquares();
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
    return -(n / 2.0) * std::log(kTwoPi * m_s2) - SumOfSquares() / (2.0 * m_s2);
}
