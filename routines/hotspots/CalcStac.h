#pragma once
// Spatial and temporal analysis of crime (STAC): search circles of a fixed
// radius laid on a rectangular or triangular lattice over the boundary (the
// data's extent or the reference grid's corners); the circles with at least
// two incidents are recorded, the 20 fullest are refined into member sets,
// sets that share an incident are merged (three passes), and each remaining
// set with enough points becomes a cluster described by its standard
// deviational ellipse. Results go to the "ST" table or ellipse layer and the
// "CST" hull layer; simulation runs on random points give percentile tables
// of the number, size, area and density of the clusters.
//
// The scan runs on worker threads over lines of centres; the circles are
// collected in lattice order and every sort is stable, so results never
// depend on the number of workers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/hotspots/HotSpotResults.h"
#include "routines/hotspots/HotSpotSettings.h"

class CStdDevEllipse;

// A recorded circle: its centre and the number of incidents within the radius.
struct CStacCircle {
    double x = 0.0;
    double y = 0.0;
    int count = 0;
};

// The boundary of the scan (data coordinates).
struct CStacBoundary {
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
};

// The centres of a lattice over the boundary with base step x: in lattice
// order (rectangular: column by column; triangular: line by line along the
// longer side), grouped in lines. None when the lattice would hold more than
// 250000 centres (or the step is not above 0).
struct CStacLattice {
    std::vector<double> x, y;
    // Start of each line in x/y, and the end.
    std::vector<std::size_t> lineStart;
};
std::optional<CStacLattice> BuildStacLattice(int scanType, const CStacBoundary& boundary, double step);

class CCalcStac : public CCalcThread {
public:
    CCalcStac(const CHotSpot2Settings& settings, const CRunContext& context);
    ~CCalcStac() override;

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    int WriteDbf(CDbfFile& table) override;
    void OnInit() override;
    bool Validate() override;
    void PrintHeader() override;
    std::unique_ptr<CCalcResult> Compute(bool& error) override;
    void PrintResult(const CCalcResult* result) override;
    void PrintSimulationTable(std::span<CCalcResult*> results, std::span<const char* const> labels) override;

    // Workers for the scan: 0 (default) one per processor.
    void SetWorkerCount(int workers) { m_nWorkers = workers; }

    // --- state of the last Compute, for the report and tests ---
    double GetRadius() const { return m_dRadius; }
    const CStacBoundary& GetBoundary() const { return m_boundary; }
    int GetPointsInside() const { return m_nInside; }
    // The recorded circles (lattice order) and the centres scanned.
    const std::vector<CStacCircle>& GetCircles() const { return m_circles; }
    std::size_t GetCentreCount() const { return m_nCentres; }
    // The member sets after refinement (before merging) and after merging
    // and the minimum-size rule: sorted point indices.
    const std::vector<std::vector<int>>& GetRefinedSets() const { return m_refined; }
    const std::vector<std::vector<int>>& GetMergedSets() const { return m_merged; }
    bool IsProjectedCopy() const { return m_projected != nullptr; }

    // The three merge passes over member sets (sorted indices) in order.
    static void MergeSets(std::vector<std::vector<int>>& sets);

private:
    // The indices of the points within the radius of (cx, cy), ascending.
    void CollectMembers(double cx, double cy, std::vector<int>& members) const;
    int CountWithin(double cx, double cy) const;

    CHotSpot2Settings m_settings;
    int m_nWorkers = 0;
    std::unique_ptr<CPointSet> m_projected;
    bool m_bRefused = false;
    double m_dRadius = 0.0;
    double m_dUnitFactor = 1.0;
    double m_dMultiplier = 1.0;
    int m_nDataUnit = 0;
    // The reference grid's corners, when the boundary comes from them.
    std::optional<CStacBoundary> m_referenceBoundary;
    CStacBoundary m_boundary;
    int m_nInside = 0;
    std::size_t m_nCentres = 0;
    std::vector<CStacCircle> m_circles;
    std::vector<std::vector<int>> m_refined;
    std::vector<std::vector<int>> m_merged;

    // The bucket grid of one Compute: 20 x 20 cells, the points of each
    // cell contiguous (index, x, y).
    struct Buckets {
        double cellWidth = 0.0, cellHeight = 0.0;
        std::vector<std::size_t> start; // 401 entries
        std::vector<int> index;
        std::vector<double> x, y;
    };
    Buckets m_buckets;
    // Half-widths of the searched square in coordinate units.
    double m_dHalfX = 0.0, m_dHalfY = 0.0;
    bool m_bEuclidean = false;
    const CPointSet* m_pScanSet = nullptr;
};
