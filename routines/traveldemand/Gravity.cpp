#include "routines/traveldemand/Gravity.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/Executor.h"

namespace {
// Runs body(begin, end) over [0, n) cut into blocks of at least 64, one
// task a block, on the executor's workers.
void ForBlocks(int n, CExecutor& executor, const std::function<void(int, int)>& body)
{
    const int blocks = std::max(1, std::min(executor.Workers(), n / 64 > 0 ? n / 64 : 1));
    if (blocks == 1) {
        body(0, n);
        return;
    }
    executor.For(blocks, [&](int t) {
        const int begin = static_cast<int>(static_cast<long long>(n) * t / blocks);
        const int end = static_cast<int>(static_cast<long long>(n) * (t + 1) / blocks);
        body(begin, end);
    });
}
} // namespace

void PrepareImpedanceRow(double* distances, int n, double intraZonal, bool externalRow, bool externalLastColumn,
                         double external)
{
    for (int k = 0; k < n; ++k)
        if (distances[k] == 0.0)
            distances[k] = intraZonal;
    if (externalRow)
        std::fill(distances, distances + n, external);
    else if (externalLastColumn && n > 0)
        distances[n - 1] = external;
}

double SingleConstraintCoefficient(double total, double exponent, const double* f, const double* otherTotals, int n)
{
    if (total == 0.0)
        return 0.0;
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += f[k] * otherTotals[k];
    sum *= std::pow(total, exponent);
    return sum == 0.0 ? 1.0 : total / sum;
}

CGravityBalance::CGravityBalance(std::vector<double> origins, std::vector<double> destinations, double originExponent,
                                 double destinationExponent)
    : m_O(std::move(origins)), m_D(std::move(destinations)), m_alpha(originExponent), m_beta(destinationExponent)
{
    for (double o : m_O)
        m_Oa.push_back(std::pow(o, m_alpha));
    for (double d : m_D)
        m_Db.push_back(std::pow(d, m_beta));
    m_F.assign(m_O.size() * m_D.size(), 0.0);
    m_A.assign(m_O.size(), 1.0);
    m_B.assign(m_D.size(), 1.0);
}

double CGravityBalance::Trips(int i, int j) const
{
    const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
    return m_A[a] * m_Oa[a] * m_B[b] * m_Db[b] * Row(i)[j];
}

void CGravityBalance::UpdateOrigins(CExecutor& executor)
{
    const int nD = DestinationCount();
    std::vector<double> w(static_cast<std::size_t>(nD));
    for (int j = 0; j < nD; ++j)
        w[static_cast<std::size_t>(j)] = m_B[static_cast<std::size_t>(j)] * m_Db[static_cast<std::size_t>(j)];
    ForBlocks(OriginCount(), executor, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::size_t a = static_cast<std::size_t>(i);
            if (m_O[a] == 0.0) {
                m_A[a] = 0.0;
                continue;
            }
            const double* f = Row(i);
            double sum = 0.0;
            for (int j = 0; j < nD; ++j)
                sum += f[j] * w[static_cast<std::size_t>(j)];
            sum *= m_Oa[a];
            if (sum != 0.0)
                m_A[a] = m_O[a] / sum;
        }
    });
}

void CGravityBalance::UpdateDestinations(CExecutor& executor)
{
    const int nO = OriginCount();
    std::vector<double> v(static_cast<std::size_t>(nO));
    for (int i = 0; i < nO; ++i)
        v[static_cast<std::size_t>(i)] = m_A[static_cast<std::size_t>(i)] * m_Oa[static_cast<std::size_t>(i)];
    ForBlocks(DestinationCount(), executor, [&](int begin, int end) {
        std::vector<double> sums(static_cast<std::size_t>(end - begin), 0.0);
        for (int i = 0; i < nO; ++i) {
            const double* f = Row(i);
            const double vi = v[static_cast<std::size_t>(i)];
            for (int j = begin; j < end; ++j)
                sums[static_cast<std::size_t>(j - begin)] += f[j] * vi;
        }
        for (int j = begin; j < end; ++j) {
            const std::size_t b = static_cast<std::size_t>(j);
            if (m_D[b] == 0.0) {
                m_B[b] = 0.0;
                continue;
            }
            const double sum = sums[static_cast<std::size_t>(j - begin)] * m_Db[b];
            if (sum != 0.0)
                m_B[b] = m_D[b] / sum;
        }
    });
}

double CGravityBalance::Balance(CExecutor& executor)
{
    UpdateOrigins(executor);
    UpdateDestinations(executor);
    const std::vector<double> a1 = m_A, b1 = m_B;
    UpdateOrigins(executor);
    UpdateDestinations(executor);
    // sum_ij F_ij^2 (a2_i b2_j - a1_i b1_j)^2 with a = A O^alpha, b = B D^beta,
    // row by row, the rows' sums added in row order.
    const int nO = OriginCount(), nD = DestinationCount();
    std::vector<double> rowSums(static_cast<std::size_t>(nO), 0.0);
    ForBlocks(nO, executor, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const std::size_t a = static_cast<std::size_t>(i);
            const double x1 = a1[a] * m_Oa[a], x2 = m_A[a] * m_Oa[a];
            const double* f = Row(i);
            double sum = 0.0;
            for (int j = 0; j < nD; ++j) {
                const std::size_t b = static_cast<std::size_t>(j);
                const double t1 = x1 * b1[b] * m_Db[b] * f[j];
                const double t2 = x2 * m_B[b] * m_Db[b] * f[j];
                sum += (t2 - t1) * (t2 - t1);
            }
            rowSums[a] = sum;
        }
    });
    double change = 0.0;
    for (double s : rowSums)
        change += s;
    m_lastChange = change;
    return change;
}

int CGravityBalance::Run(int maxCalls, double tolerance, CExecutor& executor)
{
    int calls = 1;
    double change = Balance(executor);
    while (change > tolerance && calls < maxCalls) {
        change = Balance(executor);
        ++calls;
    }
    return calls;
}
