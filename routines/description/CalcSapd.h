#pragma once
// Moran's I and Geary's C of the primary points' intensities, weighting each
// pair by 1 / d or, adjusted for small distances, by a / (a + d) with a one
// mile in the data unit. Both take their rows from the shared weight sources
// (SapdIterator, SapdAdjIterator): when both are unadjusted, or both
// adjusted, one pass of one source feeds both.
//
// A routine is a plain routine thread that receives the rows itself. Its
// report header (Calculate, on its thread) and the end of the rows (on the
// worker that ends them) meet in a rendezvous under the page lock; whichever
// comes second reports the statistic, once.
//
// Each row's terms are kept by row index and summed in index order when the
// rows have ended, so the statistic does not depend on how many workers made
// the rows or in which order they arrived.
#include <atomic>
#include <memory>
#include <vector>

#include "app/calc/CalcThread.h"
#include "data/distance/RowSource.h"
#include "routines/description/Autocorrelation.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

class CSapdRow;
struct CReportStyle;

class CCalcSapd : public CCalcThread, public CRowReceiver {
public:
    explicit CCalcSapd(const CSpatialAutocorrelationSettings& settings);
    ~CCalcSapd() override;

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    virtual bool IsAdjusted() const { return m_bAdjusted; }
    virtual void ReportStatistic();

    // --- the row receiver ---
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    void NotifyRowsDone(CRowIterator* source) override;
    void ReportRowError(const std::string& text) override;

    // The source this routine registered with (none without intensities),
    // the passes it has seen begin and the rows it has received.
    const std::shared_ptr<CRowIterator>& GetRowSource() const { return m_source; }
    int GetPassCount() const { return m_passes.load(); }
    long GetRowsReceived() const { return m_rows.load(); }
    // The sums of the last pass (after the statistic was reported).
    const CMoranSums& GetMoranSums() const { return m_moran; }

protected:
    // Geary's C: the same passes with its own adjustment.
    struct AdjustedFlag {
        bool adjusted;
    };
    explicit CCalcSapd(AdjustedFlag flag);
    // The rendezvous: the first of {header, rows} to arrive sets the flag,
    // the second reports.
    void Rendezvous();
    // Adds the sums of the row's terms, in row order.
    virtual void SumRows();
    int RowTotal() const { return static_cast<int>(m_rowTerms.size() / TermCount()); }
    virtual std::size_t TermCount() const { return 6; }
    std::vector<double> m_rowTerms; // TermCount per row
    virtual void StoreRow(const CSapdRow& row, double* terms);
    // The p-value rows of a Z value ("n.s." rows in the style given: Moran's
    // and Geary's differ).
    void PValueLines(double z, const CReportStyle& notSignificant);

private:
    bool m_bAdjusted;
    bool m_bRendezvous = false; // under the page lock
    bool m_bReported = false;
    CMoranSums m_moran;
    std::shared_ptr<CRowIterator> m_source;
    std::atomic<int> m_passes{0};
    std::atomic<long> m_rows{0};
};

class CCalcGearyC : public CCalcSapd {
public:
    explicit CCalcGearyC(const CSpatialAutocorrelationSettings& settings);
    ~CCalcGearyC() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    void ReportStatistic() override;
    const CGearySums& GetGearySums() const { return m_geary; }

protected:
    void SumRows() override;
    std::size_t TermCount() const override { return 5; }
    void StoreRow(const CSapdRow& row, double* terms) override;

private:
    CGearySums m_geary;
};
