#pragma once
// Mean centre and standard distance deviation of the primary points: the
// weighted mean centre, the standard deviations of X and Y, their geometric
// and harmonic means, the standard distance and the area of its circle, as a
// report and as up to five layers ("MC", "XYD", "SDD", "GM", "HM").
#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "routines/description/Centrography.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CCalcMcsd : public CCalcThread {
public:
    // A layer format chosen in the output writes the layers.
    explicit CCalcMcsd(const CCentrographySettings& settings) : m_output(settings.output) { }
    const COutputSelection& GetOutput() const { return m_output; }

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

private:
    void WriteLayers(const CMcsdStatistics& s);

    COutputSelection m_output;
};
