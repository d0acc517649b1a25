#pragma once
// Nearest-neighbour analysis: for every primary point the distances to its K
// nearest other points (with a border, the distance to the border counts as
// a neighbour), the mean distance of each order compared with the mean
// expected under complete spatial randomness, over an area (direct, network
// or spherical distance) or along a street network of known length
// (Manhattan distance). Writes a report, an optional dBase table and offers a
// graph of the order indexes.
#include <memory>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/description/DistanceAnalysisRoutines.h"

class CStudyBorder;

class CCalcNna : public CCalcThread {
public:
    explicit CCalcNna(const CNnaSettings& settings);
    ~CCalcNna() override;

    // Worker threads for the neighbour search (<= 0: every core).
    void SetWorkers(int workers) { m_nWorkers = workers; }

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    int WriteDbf(CDbfFile& table) override;
    void ShowGraph(int button) override;

    // The report and table, once the sums are known.
    void FinishAnalysis(const CNearestNeighbourSums& sums);
    // False only for Manhattan distance without a street-network length.
    bool HasRequiredLength() const;
    void ReportAreal(const CNearestNeighbourSums& sums);
    void ReportLinear(const CNearestNeighbourSums& sums);

    // The orders reported (1..count): mean distance, expected distance, index.
    const std::vector<double>& GetOrderMeans() const { return m_means; }
    const std::vector<double>& GetOrderExpected() const { return m_expected; }
    const std::vector<double>& GetOrderIndexes() const { return m_indexes; }
    // The graph of the order indexes (empty before the analysis).
    std::unique_ptr<CGraphData> MakeGraph() const;

private:
    void WriteOrderTable(const char* first, const char* second, const char* third);
    void SaveTable();
    void AreaBlock(const CNearestNeighbourSums& sums, double mean, double area);

    int m_nDistanceType = 0;
    unsigned m_nK = 1;
    BorderCorrection m_border = BorderCorrection::None;
    COutputSelection m_output;
    int m_nWorkers = 0;
    std::unique_ptr<CStudyBorder> m_pBorder;
    std::vector<double> m_means, m_expected, m_indexes;
};
