#pragma once
// "Apply predicted origin-destination model" (ApplyOD): the predicted trips
// between every origin and destination zone by the gravity model with the
// balancing coefficients the calibration saved, T_ij = A_i O_i^a B_j D_j^b
// f_ij; cells below the minimum become 0 and the rest are scaled to the
// origin total. Writes the predicted trip table (every pair, origin-major),
// the intra-zonal flows as the point layer "PODTPoints" and the largest
// flows as the line layer "PODT", and lists the flows, largest first, in a
// row window once they are sorted.
//
// No Qt here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "routines/traveldemand/Gravity.h"
#include "routines/traveldemand/GravityRoutine.h"

struct ODFlow {
    std::int32_t origin = 0;
    std::int32_t destination = 0;
    double trips = 0.0;
};

class CCalcApplyOD : public CCalcGravityRoutine {
public:
    CCalcApplyOD(const CODModelSettings& settings, const CRunContext& context);
    ~CCalcApplyOD() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void AddRow(CDistanceRow& row) override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;

    // The flows, sorted once the main step has run (origin-major before).
    const std::vector<ODFlow>& Flows() const { return m_flows; }
    const std::string& OriginId(int i) const { return m_zones.originIds[static_cast<std::size_t>(i)]; }
    const std::string& DestinationId(int j) const { return m_zones.destIds[static_cast<std::size_t>(j)]; }
    int LinesWritten() const { return m_linesWritten; }
    int PointsWritten() const { return m_pointsWritten; }
    double ExternalX() const { return m_externalX; }
    double ExternalY() const { return m_externalY; }

protected:
    // The flows are shown once they are sorted.
    bool RowsReady() const override { return m_sorted; }

private:
    bool SetUp() override;
    std::string ReadCoefficients();
    bool WriteTable();
    void WriteLayers();

    std::vector<double> m_F; // nO rows of nD
    std::vector<double> m_ox, m_oy, m_dx, m_dy;
    std::vector<ODFlow> m_flows;
    double m_externalX = 0.0, m_externalY = 0.0;
    long long m_lines = 0;
    bool m_sorted = false;
    int m_linesWritten = 0, m_pointsWritten = 0;
    std::string m_coefficientsFile;
};
