#pragma once
// Risk-adjusted nearest-neighbour hierarchical clustering: hierarchical
// clustering whose first-order threshold varies with an underlying risk.
// Before the incidents are paired, a kernel density surface of the risk set
// (the secondary file, e.g. the population at risk, or the incidents
// themselves) is estimated over a grid of at most 200 columns (the rows of
// distances from every cell centre to every risk point come from the row
// workers), scaled to the number of incidents, and each cell gets its own
// threshold: short where the risk is high, long where it is low. A pair of
// incidents is recorded, counted and joined when its distance is within the
// smaller of the two cells' thresholds. Orders above the first, the report,
// the outputs ("RNNH" table, "RNNH<order>" / "CRNNH<order>" layers) and the
// simulation runs are those of the plain clustering; with the incidents as
// risk set every simulation run first estimates the surface of its own
// random points.
#include <memory>
#include <mutex>
#include <vector>

#include "routines/hotspots/CalcClusterNnh.h"

class CGridPointSet;

class CCalcClusterRNNH : public CCalcClusterNNH {
public:
    CCalcClusterRNNH(const CHotSpot1Settings& settings, const CRunContext& context);
    ~CCalcClusterRNNH() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    void Cleanup() override;
    void StartPass() override;
    void ComputeStatistic() override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    // The risk pass reads whole rows (of another set).
    bool ReadsEarlierColumnsOnly(const CRowIterator&) const override { return false; }

    std::string ReportTitle() const override;
    std::string LayerPrefix() const override;
    std::string TablePrefix() const override;
    double PairThreshold(int seed, int candidate) override;
    double PointThreshold(int point) override;
    void OnOrdersFinished() override;

    // --- state, for tests ---
    bool IsRiskPassPending() const;
    const CGridPointSet* GetRiskGrid() const { return m_grid.get(); }
    // Per cell: the kernel density of the last risk pass, and the threshold.
    const std::vector<double>& GetCellDensities() const { return m_density; }
    const std::vector<double>& GetCellThresholds() const { return m_threshold; }
    double GetDensitySum() const;
    double GetCellArea() const { return m_dCellArea; }
    // The grid cell of a location (nearest edge cell outside the grid).
    int CellOf(double x, double y) const;
    // The first-order pairs each incident was counted in, of the last pass
    // over the incidents.
    std::vector<int> GetNeighbourCounts() const;

protected:
    // Its simulation runs read the rows of their matrices (thresholds per point).
    bool SimulationPairsOnGrid() const override { return false; }

private:
    const CPointSet* RiskSet() const;

    // Page I's record: the risk parameters and the risk set's variables.
    CHotSpot1Settings m_settings;
    std::unique_ptr<CGridPointSet> m_grid;
    double m_dGridMinX = 0.0, m_dGridMinY = 0.0, m_dCellWidth = 0.0, m_dCellHeight = 0.0;
    int m_nColumns = 0, m_nRows = 0;
    double m_dCellArea = 0.0;
    bool m_bUseWeight = false;
    bool m_bUseIntensity = false;
    double m_dDivisor = 1.0;
    std::vector<double> m_density;
    std::vector<double> m_threshold;

    mutable std::mutex m_riskMutex;
    double m_dSum = 0.0;
    bool m_bRiskPending = false;
    std::vector<int> m_neighbours;

    std::shared_ptr<CDistanceMatrix> m_riskSource;
    std::shared_ptr<CDistanceMatrix> m_incidentSource;
};
