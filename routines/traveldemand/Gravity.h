#pragma once
// The gravity model of trip distribution: T_ij = A_i O_i^a B_j D_j^b f_ij
// for origin totals O, destination totals D, exponents a and b and the
// impedance f_ij of the distance between the zones. The balancing
// coefficients A (origins constrained), B (destinations constrained) or
// both (doubly constrained, by repeated balancing) make the predicted
// trips reproduce the constrained totals:
//     A_i = O_i / (O_i^a sum_j f_ij B_j D_j^b),
//     B_j = D_j / (D_j^b sum_i f_ij A_i O_i^a),
// a zone of total 0 getting the coefficient 0 and a zone whose sum is 0
// keeping its coefficient.
//
// No Qt here.
#include <vector>

#include "platform/LargePages.h"

class CExecutor;

// The distances of one row made ready for the impedance function: every
// distance of exactly 0 becomes the intra-zonal length; with external set,
// every distance of the row (externalRow) or its last one (the external
// origin's column) becomes the external length.
void PrepareImpedanceRow(
    double* distances, int n, double intraZonal, bool externalRow, bool externalLastColumn, double external);

// The coefficient of one zone whose row of impedances to the other side is
// f: total / (total^exponent sum_k f_k other_k), 0 for a total of 0, 1 when
// the sum is 0 (the closed forms of the singly constrained models; other_k
// are the other side's totals raised to their exponent, so that the
// predicted trips reproduce the constrained totals with any exponents).
double SingleConstraintCoefficient(double total, double exponent, const double* f, const double* otherTotals, int n);

// The doubly constrained model's balancing over an impedance matrix held
// once (nO rows of nD values).
class CGravityBalance {
public:
    CGravityBalance(std::vector<double> origins, std::vector<double> destinations, double originExponent,
        double destinationExponent);

    int OriginCount() const { return static_cast<int>(m_O.size()); }
    int DestinationCount() const { return static_cast<int>(m_D.size()); }
    // Row i of the impedance matrix (nD values), filled by the row steps.
    double* Row(int i) { return m_F.data() + static_cast<std::size_t>(i) * m_D.size(); }
    const double* Row(int i) const { return m_F.data() + static_cast<std::size_t>(i) * m_D.size(); }

    // One call: origins, destinations, then both again; returns the sum of
    // the squared changes of the predicted trips between the two sweeps
    // (computed from the coefficients: no trip table is stored). The same as
    // Run(1, ...).
    double Balance(CExecutor& executor);
    // Balance until the change is at most tolerance or maxCalls calls were
    // made; returns the number of calls (1..maxCalls).
    //
    // Each sweep (origins, then destinations) reads the matrix once: a row's
    // origin coefficient is known when the row has been read, and its terms
    // are added to the destinations' sums soon after, from the cache. The
    // change of a call is measured on the pass of the next call's first
    // sweep (whose results are dropped when no call follows). The workers
    // (up to one per 64 destinations) take steps of rows, sum them along
    // whole rows, then add them to the destinations' sums, block of columns
    // by block, each step after the one before: every sum adds its terms in
    // zone order, so the numbers are the same on any number of workers (and
    // the same as one sum after another). A worker's failure is thrown
    // again here.
    int Run(int maxCalls, double tolerance, CExecutor& executor);
    double LastChange() const { return m_lastChange; }
    bool Converged(double tolerance = 1e-6) const { return m_lastChange <= tolerance; }

    const std::vector<double>& A() const { return m_A; }
    const std::vector<double>& B() const { return m_B; }
    // The predicted trips of a pair with the current coefficients.
    double Trips(int i, int j) const;

    // Tests: false runs the plain loops where the processor has the vector
    // ones (the numbers are the same).
    static void UseVectorKernels(bool use);

private:
    struct CPass;

    std::vector<double> m_O, m_D;
    std::vector<double> m_Oa, m_Db; // the totals with their exponents
    double m_alpha, m_beta;
    // On ordinary pages, as every large array (platform/LargePages.h): large
    // ones made the passes 7-12% faster, but their first writes cost more
    // than that in a run (32 MB, 15 calls, one worker or four).
    LargeArray<double> m_F;
    std::vector<double> m_A, m_B;
    double m_lastChange = 0.0;
};
