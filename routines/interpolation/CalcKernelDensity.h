#pragma once
// Kernel density on the reference grid. The single estimate interpolates one
// file at every cell centre; the dual estimates two files at the same cells
// and combines them (ratio, log ratio, difference or sum). Each cell is one
// row of the grid-to-set distance matrix: the row workers compute one kernel
// estimate per row, and the routine then scales the estimates and writes
// them as a grid.
//
// No Qt here.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "routines/interpolation/Interpolation1Settings.h"

class CDistanceMatrix;
class CPointSet;
class CReportLines;

class CCalcKernelDensity : public CCalcThreadRow {
public:
    static constexpr const char* kNoGrid = "This routine requires a reference file to be defined.";

    explicit CCalcKernelDensity(const CKernelDensitySettings& settings);
    ~CCalcKernelDensity() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;

    // --- row routine ---
    void AddRow(CDistanceRow& row) override;
    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    bool GetGridOutput(const CPointSet*& grid, std::span<const double>& values) override;

    // Every estimate times W / sum, W the set's total weight for the flags
    // (its count when unweighted). A sum of 0 leaves the estimates (all 0).
    void ScaleToAbsolute(const CPointSet& set, std::vector<double>& estimates, double sum, bool useWeight,
                         bool useIntensity);
    // Every estimate divided by its cell's area in square output units; false
    // (and the estimates unchanged) when the cell rectangles do not match
    // the grid.
    bool DivideByCellArea(std::vector<double>& estimates);

    // --- state (after the rows) ---
    // The estimates came from the separable product instead of rows.
    bool IsSeparable() const { return m_separable; }
    bool IsReady() const { return m_ready; }
    const std::vector<double>& GetEstimates() const { return m_estimates; }
    double GetSum() const { return m_sum; }
    double GetBandwidth() const { return m_bandwidth; }
    bool IsFixed() const { return m_fixed; }
    double GetDivisor() const { return m_divisor; }
    bool UsesWeight() const { return m_useWeight; }
    bool UsesIntensity() const { return m_useIntensity; }
    const CPointSet* GetGrid() const { return m_grid; }
    const CPointSet* GetSet() const { return m_set; }
    // The note written under the header when every estimate is 0 (empty otherwise).
    const std::string& GetNote() const { return m_note; }

protected:
    // The note on the estimates and the warning on the cells' areas, under
    // the header's rows.
    void AddNoteLines(CReportLines& report) const;
    // Reads the settings, checks the grid, the set and the bandwidth, then
    // registers with the row source.
    void OnInit() override;
    // The dual estimate sets itself up from its own settings.
    CCalcKernelDensity() = default;
    // The single's settings; false (with a message) when the routine cannot run.
    bool SetUpSingle();
    // A refusal before any row: the message, and no rows.
    void Refuse(const std::string& text);
    const char* KernelName() const;
    // The set the single estimate interpolates (the file's data set here).
    virtual const CPointSet* SingleSet(InputFile file);
    // Put in front of the grid output's file name.
    virtual const char* GridPrefix() const { return "K"; }
    // Every estimate by the separable product (Normal, fixed, regular grid).
    void ComputeSeparable();
    // The kernel estimate of one row with the given settings.
    double Estimate(CDistanceRow& row, const CPointSet& set, double bandwidth, bool useWeight, bool useIntensity) const;

    const CKernelDensitySettings m_settings{};

    // Members, in order.
    std::vector<double> m_estimates;
    KernelType m_kernel = KernelType::Normal;
    // A DensityCalculation, or the dual's DensityComparison.
    int m_calculation = 0;
    bool m_fixed = false;
    double m_bandwidth = 1.0;
    double m_minSample = 100.0;
    double m_sum = 0.0;
    double m_divisor = 1.0;
    bool m_useWeight = false;
    bool m_useIntensity = false;
    const CPointSet* m_grid = nullptr;
    const CPointSet* m_set = nullptr;
    std::shared_ptr<CDistanceMatrix> m_matrix;
    std::vector<double> m_cellAreas;
    bool m_cellAreasMade = false;
    bool m_cellAreasMatch = false;

    bool m_ready = false;
    bool m_separable = false;
    std::string m_note;
    // "Unable to compute relative density." when the cells' areas are not
    // known; empty otherwise.
    std::string m_densityWarning;
    std::mutex m_sumMutex;
};

class CCalcKernelRatio : public CCalcKernelDensity {
public:
    explicit CCalcKernelRatio(const CKernelRatioSettings& settings);
    ~CCalcKernelRatio() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;

    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    void NotifyRowsDone(CRowIterator* source) override;
    void ComputeStatistic() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;

    const std::vector<double>& GetSecondEstimates() const { return m_estimates2; }
    double GetSecondSum() const { return m_sum2; }
    double GetSecondBandwidth() const { return m_bandwidth2; }
    // The smallest |second estimate| that still divides (ratio and log ratio).
    static double RatioThreshold(const std::vector<double>& second);

protected:
    void OnInit() override;

private:
    const CKernelRatioSettings m_ratio;
    std::vector<double> m_estimates2;
    double m_bandwidth2 = 1.0;
    double m_sum2 = 0.0;
    bool m_done1 = false;
    bool m_done2 = false;
    bool m_useWeight2 = false;
    bool m_useIntensity2 = false;
    const CPointSet* m_set2 = nullptr;
    std::shared_ptr<CDistanceMatrix> m_matrix2;
};
