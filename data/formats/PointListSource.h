#pragma once
// An in-memory record source of points with x, y, intensity and weight (time
// 0.0), for routines that build point sets of their own: add the points,
// Clear, then build the point set, which reads exactly the capacity's
// number of records.
#include <vector>

#include "data/PointSource.h"

class CPointListSource : public CPointSource {
public:
    CPointListSource(int capacity, int coordinateCode, int distanceType, int dataUnit, int timeUnit);

    // Stores the values at the position and advances it; returns the index
    // used. Adding at or past the capacity raises the capacity to hold the
    // point (the storage grows; nothing is written past it).
    int Add(double x, double y, double intensity, double weight);
    // Back to the first record (for writing and reading alike).
    void Clear() { m_position = 0; }
    // Sets the capacity bound: the number of records read.
    void SetSize(int capacity);
    int GetPosition() const { return m_position; }

    // The record at the position, time 0.0; past the capacity (or past the
    // points stored) the end of the data (CArchiveException, end of file).
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override;
    // The capacity.
    long GetRecordCount() override { return m_capacity; }

private:
    std::vector<double> m_x, m_y, m_intensity, m_weight;
    int m_capacity = 0;
    int m_position = 0;
};
