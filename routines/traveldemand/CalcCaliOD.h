#pragma once
// "Calibrate origin-destination model" (CaliOD): the balancing coefficients
// of the gravity model from the zones' predicted trip totals and an
// impedance function of the distances between the zones: A per origin zone
// (constraint 0), B per destination zone (constraint 1), or both by repeated
// balancing (constraint 2). Rows of the origin-to-destination distance
// matrix (destination-to-origin for constraint 1) arrive from the run's row
// workers; the impedance function is made and initialised while the routine
// is initialised, so no row waits for it. The main step (the balancing and
// the coefficients table) runs once after both the rows and the routine's own
// step.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "routines/traveldemand/Gravity.h"
#include "routines/traveldemand/GravityRoutine.h"

class CCalcCaliOD : public CCalcGravityRoutine {
public:
    static constexpr int kMaxBalanceCalls = 15;

    CCalcCaliOD(const CODModelSettings& settings, const CRunContext& context);
    ~CCalcCaliOD() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;
    void AddRow(CDistanceRow& row) override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;

    const std::vector<double>& A() const { return m_A; }
    const std::vector<double>& B() const { return m_B; }
    int GetIterations() const { return m_iterations; }
    bool Converged() const { return m_converged; }
    double GetLastChange() const { return m_lastChange; }
    // The coefficients table written (empty: none).
    const std::string& GetTablePath() const { return m_tablePath; }
    // Also when the coefficients table could not be written.
    bool RoutineFailed() const override { return CCalcGravityRoutine::RoutineFailed() || !m_tableError.empty(); }

protected:
    // The failure to write the coefficients table, after the rows.
    void TrailingLines(std::vector<std::string>& lines) const override;

private:
    bool SetUp() override;
    void WriteTable();

    std::unique_ptr<CGravityBalance> m_balance; // constraint 2: F held once
    int m_iterations = 1;
    bool m_converged = true;
    double m_lastChange = 0.0;
    std::string m_tablePath;
    std::vector<std::string> m_tableError;
};
