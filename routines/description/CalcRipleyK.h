#pragma once
// Ripley's K of the primary points in its L form over 100 distance bins,
// optionally weighted by the weight and/or intensity variable and corrected
// for the study-area border, and optionally compared with the envelope of
// Monte Carlo runs of complete spatial randomness drawn in the bounding box
// grown from its lower-left corner to the study area.
#include <memory>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "routines/description/DistanceAnalysisRoutines.h"

class CReportWriter;
class CRipleyWeights;

class CCalcRipleyK : public CCalcThread {
public:
    static constexpr int kBins = 100;

    explicit CCalcRipleyK(const CRipleyKSettings& settings);
    ~CCalcRipleyK() override;

    // Worker threads for the pair counts and the simulation runs (<= 0: every
    // core).
    void SetWorkers(int workers) { m_nWorkers = workers; }

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    // With a table: its fields and records; the report's table lines always.
    int WriteDbf(CDbfFile& table) override;
    void ShowGraph(int button) override;

    int GetRuns() const { return m_settings.runs; }
    double GetBinWidth() const { return m_dBinWidth; }
    double GetArea() const { return m_dArea; }
    double GetMaxDistance() const { return m_dMaxDistance; }
    const std::vector<double>& GetObservedL() const { return m_observed; }
    const std::vector<std::vector<double>>& GetRunL() const { return m_runs; }
    // The table rows as shown (in the output unit): distance, L - t, and with
    // runs min, max, 0.5, 2.5, 97.5, 99.5 percentiles of L - t.
    struct Row {
        double distance, l, min, max, p005, p025, p975, p995;
    };
    std::vector<Row> TableRows() const;
    std::unique_ptr<CGraphData> MakeGraph() const;

    // The simulation box: the bounding box grown from its lower-left corner
    // so that its area (a trapezoid by the set's distances) is the study
    // area. A box without area is opened about its centre (opened set).
    static void SimulationBox(const CPointSet& set, double area, double& minX, double& minY, double& maxX, double& maxY,
                              bool& opened);

private:
    std::unique_ptr<CRipleyWeights> MakeWeights(const CPointSet& set) const;
    // The simulation runs: false when a stop ended them early.
    bool SimulationRuns(const CPointSet& set, CReportWriter& report);
    void OutputStep();
    bool WriteTableLines(CDbfFile* table);

    CRipleyKSettings m_settings;
    int m_nWorkers = 0;
    double m_dTotalWeight = 0.0;
    double m_dBinWidth = 0.0;
    double m_dMaxDistance = 0.0;
    double m_dArea = 1.0;
    std::vector<double> m_observed;
    std::vector<std::vector<double>> m_runs;
    std::unique_ptr<CRipleyWeights> m_pWeights;
    bool m_bTableMade = false;
};
