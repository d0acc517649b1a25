#pragma once
// Correlated walk analysis: the incidents of one offender in time order seen
// as a walk of intervals (time, distance and bearing of each step).
// - Diagnostics: each interval variable regressed on its value L intervals
//   earlier.
// - Correlogram: the correlations of each variable with itself at lags 0 to
//   7 (at most n - 4), plain and adjusted by (N - k) / N, a summary of the
//   walk in input order, the "CWAC" table and a graph.
// - Prediction: the next interval's time, distance and bearing by mean,
//   median or lag regression, the predicted time and location, and the
//   layers "PredDestL", "PW", "POrigL", "Path" and "Events".
// Equal times keep their input order.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/spacetime/SpaceTimeSettings.h"
#include "routines/spacetime/SpaceTimeStats.h"

class CCalcCorrelatedWalk : public CCalcThread {
public:
    CCalcCorrelatedWalk(const CSpaceTimeSettings& settings, const CRunContext& context);

    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    void PrintHeader() override;
    std::unique_ptr<CCalcResult> Compute(bool& error) override;
    void PrintResult(const CCalcResult* result) override;

    // The regressions of the last computation (distance, time, bearing).
    const std::optional<SimpleRegression>& GetRegression(int selector) const
    {
        return m_regressions[static_cast<std::size_t>(selector)];
    }
    int GetLag() const { return m_nLag; }

protected:
    // The step-1 intervals of the primary set in time order; none (and the
    // message) with fewer than five points.
    bool BuildWalk(std::vector<CWalkInterval>& intervals);
    // The common header lines after a routine's title.
    void PrintWalkHeader();
    // The lag regression on the intervals; none (and the message) when too
    // few pairs remain.
    std::optional<SimpleRegression> RegressLag(int selector, int lag, const std::vector<CWalkInterval>& intervals);

    CSpaceTimeSettings m_settings;
    int m_nLag = 1;
    std::vector<CWalkInterval> m_intervals;
    std::array<std::optional<SimpleRegression>, 3> m_regressions;
};

class CCalcCorrelatedWalkCgram : public CCalcCorrelatedWalk {
public:
    CCalcCorrelatedWalkCgram(const CSpaceTimeSettings& settings, const CRunContext& context);

    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    int WriteDbf(CDbfFile& table) override;
    void OnInit() override;
    void PrintHeader() override;
    std::unique_ptr<CCalcResult> Compute(bool& error) override;
    void PrintResult(const CCalcResult* result) override;
    void ShowGraph(int button) override;

    int GetMaxLag() const { return m_nMaxLag; }
    // Correlation of the variable at lag k (lag 0 is 1).
    double GetCorrelation(int selector, int lag) const
    {
        return m_correlations[static_cast<std::size_t>(selector)][static_cast<std::size_t>(lag)];
    }
    // The graph of button 0 (plain) or 1 (adjusted).
    std::unique_ptr<CGraphData> MakeGraph(bool adjusted) const;

private:
    int m_nMaxLag = 0;
    std::array<std::vector<double>, 3> m_correlations;
};

class CCalcCorrelatedWalkPred : public CCalcCorrelatedWalk {
public:
    CCalcCorrelatedWalkPred(const CSpaceTimeSettings& settings, const CRunContext& context);

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    void PrintHeader() override;
    std::unique_ptr<CCalcResult> Compute(bool& error) override;
    void PrintResult(const CCalcResult* result) override;

    // Predicted distance interval, time interval and bearing (compass degrees).
    double GetPredicted(int selector) const { return m_predicted[static_cast<std::size_t>(selector)]; }
    bool HasLocation() const { return m_bLocation; }
    double GetX() const { return m_dX; }
    double GetY() const { return m_dY; }
    double GetPredictedTime() const { return m_dTime; }

private:
    bool PredictValue(int method, int lag, int selector, double& value);

    std::array<int, 3> m_methods{};
    std::array<int, 3> m_lags{1, 1, 1};
    std::array<double, 3> m_predicted{};
    bool m_bLocation = false;
    double m_dX = 0.0;
    double m_dY = 0.0;
    double m_dTime = 0.0;
};
