/*
 * Rebuilds the linear predictors in full after each bulk change of coefficients or offsets.
 */
#include "routines/regression/LinearChainModel.h"

#include <algorithm>

void CLinearChainModel::ComputeLinearPredictors()
{
    LinearPredictors(m_block, m_b, m_eta);
    // Later trial shifts are measured from these values, so m_base and m_eta must change together.
    m_base = m_b;
}

void CLinearChainModel::SetCoefficients(const std::vector<double>& b)
{
    m_b = b;
    m_b.resize(m_block.columns.size(), 0.0);
    ComputeLinearPredictors();
}

void CLinearChainModel::SetOffsets(const std::vector<double>& offset)
{
    m_block.offset = offset;
    ComputeLinearPredictors();
}

void CLinearChainModel::ResetParameters()
{
    std::fill(m_b.begin(), m_b.end(), 0.0);
    ComputeLinearPredictors();
}
