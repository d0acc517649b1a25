#pragma once
// The Moran, Geary and Getis-Ord correlograms: the autocorrelation of the
// primary points' intensities by distance band, with permutation envelopes,
// a dBase table and a graph.
//
// One scheme serves all three (CCalcCorrelogram): a first pass of the cached
// distance matrix finds the largest distance; the range is cut into N equal
// intervals and a second pass adds every pair into its bin (Correlogram.h);
// with runs, each run permutes the intensities among the fixed locations
// (the shared permutation generator), optionally dumps them, and adds a pass
// of a new matrix of the permuted set into bins of its own. A row adds into
// a histogram of its own and takes the page lock once to merge it.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "app/calc/OutputSelection.h"
#include "data/statistics/Permutation.h"
#include "routines/description/Correlogram.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

class CDistanceMatrix;
class CPermutationDataSet;
class CGraphData;

class CCalcCorrelogram : public CCalcThreadRow {
public:
    // Its passes end in its own reports (ReportBands, ReportEnvelopes).
    bool ComputesInMessages() const override { return true; }
    void OnRowsComputed() override { }
    enum Kind { MORAN, GEARY, GETIS_ORD };
    using Settings = CCorrelogramSettings;

    CCalcCorrelogram(Kind kind, const Settings& settings);
    ~CCalcCorrelogram() override;

    void OnInit() override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void Calculate() override;
    void StartPass() override;
    void ComputeStatistic() override;
    void AddRow(CDistanceRow& row) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    void ShowGraph(int button) override;
    int RowCount() override { return 0; }
    int HeaderLines(std::vector<std::string>&) override { return 0; }
    int WindowHeaderLines(std::vector<std::string>&, int, int) override { return 0; }
    void FormatRow(std::string&, int) override {}
    void FormatFileRow(std::string&, int) override {}

    // --- results (the routine's thread, after the last pass) ---
    Kind GetKind() const { return m_kind; }
    double GetMaximumDistance() const { return m_maximum; }
    double GetWidth() const { return m_width; }
    int GetFirstBin() const { return m_firstBin; }
    // The reported value of each bin 0..N (0 below the first bin).
    const std::vector<double>& GetValues() const { return m_values; }
    // E(G) by bin (Getis-Ord).
    const std::vector<double>& GetExpected() const { return m_expected; }
    // The envelope of each bin after runs.
    const std::vector<CEnvelope>& GetEnvelopes() const { return m_envelopes; }
    double Label(int bin) const { return bin * m_width * m_unitFactor; }
    // The graph the "Graph" button shows.
    CGraphData MakeGraph() const;
    // The table's file (empty when none was asked for) and its error text.
    const std::string& GetTablePath() const { return m_tablePath; }
    const std::string& GetTableError() const { return m_tableError; }

private:
    std::string Header() const;
    // The title, its rule and an empty line.
    void Title();
    void Bands(const CBinSums& bins, std::vector<double>& values, std::vector<double>* expected, int& first) const;
    void ReportBands();
    void ReportEnvelopes();
    void StartRun();
    void WriteTable();
    void EndLines();

    Kind m_kind;
    Settings m_settings;
    int m_phase = 0;
    int m_n = 0;
    double m_maximum = 0.0;
    double m_width = 0.0;
    double m_unitFactor = 1.0;
    double m_scale = 0.0;
    double m_mean = 0.0;
    double m_variance = 0.0;
    std::vector<double> m_z;
    CBinSums m_bins;      // the real data's
    CBinSums m_runBins;   // the current run's
    int m_runIndex = 0;
    std::vector<std::vector<double>> m_runValues; // by bin, one value per run
    int m_firstBin = 1;
    std::vector<double> m_values, m_expected;
    std::vector<CEnvelope> m_envelopes;
    std::unique_ptr<CPermutationDataSet> m_permuted;
    // Why a run's table of permuted data could not be written (said once in
    // the report; no further run tries).
    std::string m_dumpError;
    std::shared_ptr<CDistanceMatrix> m_matrix;
    CPermutationRandom m_random;
    std::string m_tablePath, m_tableError;
};

class CCalcMoranCorrelogram : public CCalcCorrelogram {
public:
    explicit CCalcMoranCorrelogram(const Settings& settings) : CCalcCorrelogram(MORAN, settings) {}
};

class CCalcGearyCCorr : public CCalcCorrelogram {
public:
    explicit CCalcGearyCCorr(const Settings& settings) : CCalcCorrelogram(GEARY, settings) {}
};

class CCalcGetisOrdGGCorr : public CCalcCorrelogram {
public:
    explicit CCalcGetisOrdGGCorr(const Settings& settings) : CCalcCorrelogram(GETIS_ORD, settings) {}
};
