#pragma once
// Zonal nearest-neighbour hierarchical clustering: the hierarchical
// clustering of CCalcClusterNNH applied to zone centres that carry a count of
// incidents in their weight or intensity. Zones close to each other are
// grouped; seeds are chosen by their score (value x neighbour count), and a
// group is a cluster when it has at least 3 zones and, in the first order, at
// least the first-order minimum of points (the sum of its zones' values);
// higher orders cluster the centres of the order before (3 at least). Each
// cluster reports its zones and its points; the "ZNNH" table, the ellipse
// ("ZNNH<order>") and hull ("CZNNH<order>") layers and the simulation runs
// are those of CCalcClusterNNH (the table's "Points" holds the zone count).
#include <string>
#include <vector>

#include "routines/hotspots/CalcClusterNnh.h"
#include "routines/hotspots/ZoneSettings.h"

// The zones and points of one cluster of the real run.
struct CZoneCluster {
    double points = 0.0; // the sum of the member zones' values
    int zones = 0;
};

class CCalcZoneNNH : public CCalcClusterNNH {
public:
    CCalcZoneNNH(const CHotSpotZonesSettings& settings, const CRunContext& context);
    ~CCalcZoneNNH() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    // The random zones of a simulation run carry the real zones' values in
    // turn (zone k the value of zone k), so that their scores and points
    // compare with the real run's.
    void OnSimulationData() override;
    void StartPass() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    int FormatSimulationTable(std::vector<std::string>& lines, std::span<CCalcResult*> results,
                              std::span<const char* const> labels) override;

    std::string LayerPrefix() const override;
    std::string TablePrefix() const override;
    double SeedScore(const CPointSet& points, int point, int count) const override;
    int PassMinimum() const override;
    bool AcceptGroup(const CPointSet& points, const std::vector<int>& members, int minimum) const override;
    void OnClusterAdded(const CPointSet& points, const std::vector<int>& members) override;

    const std::vector<CZoneCluster>& GetZoneClusters() const { return m_zoneClusters; }
    double GetTotalPoints() const { return m_dTotal; }
    bool UsesWeight() const { return m_bUseWeight; }
    // Why the data were refused (empty when they were not).
    const std::string& GetRefusal() const { return m_refusal; }

protected:
    // Its simulation runs read the rows of their matrices (zones weighed by their counts).
    bool SimulationPairsOnGrid() const override { return false; }

private:
    double Value(const CPointSet& points, int point) const;

    bool m_bUseWeight = false;
    double m_dTotal = 0.0;
    std::string m_refusal;
    std::vector<CZoneCluster> m_zoneClusters;
};
