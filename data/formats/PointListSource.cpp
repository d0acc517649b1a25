/*
 * Keeps points in four parallel vectors and hands them back one record at a time. Adding and
 * reading share m_position, so a caller rewinds between the two; m_capacity bounds the reading and
 * rises with the points added.
 */
#include "data/formats/PointListSource.h"

#include <algorithm>

#include "platform/Exceptions.h"

CPointListSource::CPointListSource(int capacity, int coordinateCode, int distanceType, int dataUnit, int timeUnit)
    : CPointSource(coordinateCode, distanceType, dataUnit, timeUnit), m_capacity(std::max(capacity, 0))
{
    m_hasXY = 1;
    m_hasWeight = 1;
    m_hasIntensity = 1;
    std::size_t n = static_cast<std::size_t>(m_capacity);
    m_x.reserve(n);
    m_y.reserve(n);
    m_intensity.reserve(n);
    m_weight.reserve(n);
}

int CPointListSource::Add(double x, double y, double intensity, double weight)
{
    int index = m_position;
    std::size_t i = static_cast<std::size_t>(index);
    // The four vectors change size together, so m_x stands for all. After a rewind, stored entries
    // are overwritten in place.
    if (i >= m_x.size()) {
        m_x.resize(i + 1);
        m_y.resize(i + 1);
        m_intensity.resize(i + 1);
        m_weight.resize(i + 1);
    }
    m_x[i] = x;
    m_y[i] = y;
    m_intensity[i] = intensity;
    m_weight[i] = weight;
    ++m_position;
    m_capacity = std::max(m_capacity, m_position);
    return index;
}

void CPointListSource::SetSize(int capacity)
{
    m_capacity = std::max(capacity, 0);
}

void CPointListSource::Next(double& x, double& y, double& intensity, double& weight, double& time)
{
    // SetSize may leave the capacity above the points stored, so both bounds count: capacity 5
    // with 3 points ends at the fourth call.
    if (m_position >= m_capacity || static_cast<std::size_t>(m_position) >= m_x.size())
        throw CArchiveException(CArchiveException::endOfFile);
    std::size_t i = static_cast<std::size_t>(m_position++);
    x = m_x[i];
    y = m_y[i];
    intensity = m_intensity[i];
    weight = m_weight[i];
    time = 0.0;
}
