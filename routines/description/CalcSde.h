#pragma once
// The standard deviational ellipse of the primary points: the rotation of the
// axes of largest and smallest spread, the standard deviations along them,
// the axis lengths and areas of the one- and two-standard-deviation ellipses,
// as a report and as the layers "SDE" and "2SDE".
#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CCalcSde : public CCalcThread {
public:
    explicit CCalcSde(const CCentrographySettings& settings) : m_output(settings.output) { }
    const COutputSelection& GetOutput() const { return m_output; }

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

private:
    void PrintBlock(double sX, double sY, double area, int unit);
    COutputSelection m_output;
};
