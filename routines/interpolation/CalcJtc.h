#pragma once
// Journey-to-crime estimation: for every cell of the reference grid the sum
// of a distance-decay likelihood over the distances from the cell to each
// incident of a series; the cell with the largest sum is the likely home
// base of the offender. Each cell is one row of the grid-to-incidents
// distance matrix.
//
// The decay function is built and initialised (a calibrated curve reads its
// file) while the routine is initialised, before the run controller starts
// any row; a function that cannot be used leaves the routine without rows,
// so no row ever waits for it.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

class CDecayFunction;
class CDistanceMatrix;
class CPointSet;

// What the Journey-to-Crime page hands its routine.
struct CJourneyToCrimeSettings : CRoutineSettings {
    bool calcJtc = false;
    double param1 = 0.0, param2 = 0.0, param3 = -1.0, param4 = 1.0;
    int unit = 0;   // output unit of the parameters
    int method = 1; // 0 formula, 1 calibrated curve
    std::string calibrationFile;
    bool locPrimary = true; // incidents from the primary file
    int function = 0;       // page index of the formula
    COutputSelection output;
    bool referenceDefined = false;

    bool UsesReferenceGrid() const override { return calcJtc; }
};

class CCalcJtc : public CCalcThreadRow {
public:
    explicit CCalcJtc(const CJourneyToCrimeSettings& settings);
    ~CCalcJtc() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;

    void AddRow(CDistanceRow& row) override;
    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;

    // The first cell with the largest value (a later one only when strictly
    // larger), from 0; -1 for none.
    static int FindPeak(const std::vector<double>& values);

    const std::vector<double>& GetLikelihoods() const { return m_likelihoods; }
    int GetPeakCell() const { return m_peakCell; }
    double GetPeakLikelihood() const { return m_peakLikelihood; }
    const std::string& GetFunctionName() const { return m_functionName; }
    const std::string& GetFunctionError() const { return m_functionError; }

protected:
    void OnInit() override;

private:
    bool SetUp();

    const CJourneyToCrimeSettings m_settings;
    std::unique_ptr<CDecayFunction> m_function;
    std::string m_functionName;
    std::string m_functionError;
    const CPointSet* m_grid = nullptr;
    const CPointSet* m_set = nullptr;
    std::vector<double> m_likelihoods;
    COutputSelection m_output;
    int m_peakCell = -1; // 1-based once found
    double m_peakLikelihood = 0.0;
    std::shared_ptr<CDistanceMatrix> m_matrix;
    bool m_ready = false;
    std::string m_saveLine;
};
