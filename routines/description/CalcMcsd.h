#pragma once
// Mean centre and standard distance deviation of the primary points: the
// weighted mean centre, the standard deviations of X and Y, their geometric
// and harmonic means, the standard distance and the area of its circle, as a
// report and as up to five layers ("MC", "XYD", "SDD", "GM", "HM").
#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "routines/description/Centrography.h"

class CCalcMcsd : public CCalcThread {
public:
    // The page's output selection; a layer format chosen writes the layers.
    void SetOutput(const COutputSelection& output) { m_output = output; }
    const COutputSelection& GetOutput() const { return m_output; }
    // The street network's distance scale, applied to the standard distance
    // for network distances (1 otherwise).
    void SetNetworkScale(double scale) { m_dNetworkScale = scale; }

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

private:
    void WriteLayers(const CMcsdStatistics& s);

    COutputSelection m_output;
    double m_dNetworkScale = 1.0;
};
