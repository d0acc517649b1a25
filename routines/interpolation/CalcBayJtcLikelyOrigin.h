#pragma once
// The likely origin of one serial offender: one probability surface over the
// reference grid by the method chosen on the Bayesian Journey-to-Crime page
// (journey to crime from the incidents of the primary set, the origins of
// the observed trips that ended where the offender struck, all trip origins,
// the two filter surfaces and their products), its peak, the surface as a
// layer of grid cells and the accumulator table of the matched origins.
//
// The stages run on the routine's thread, each over every cell on all
// workers; the end time is recorded once the last stage has ended.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "routines/interpolation/BayesJtcCore.h"
#include "routines/interpolation/BayesianJtcSettings.h"

class CDecayFunction;

// Builds the decay function of the page's settings with the distance scale
// and the calibrated curve's divisor of `set` (the set the distances are
// measured in); the name and the error text are set, the function is none
// on an error.
std::unique_ptr<CDecayFunction> MakeBayesDecayFunction(const CBayesianJtcSettings& s, const class CPointSet* set,
                                                       std::string& name, std::string& error);

// "    First phase ends at ........:  " .. "Fifth": the label of the time
// line at the end of phase 0..4 of the Bayesian estimates.
std::string BayesPhaseLabel(CCalcThread& routine, int phase);

// Under the header of a Bayesian estimate: the start time, then the lines
// that stopped the run, "Calculating, please wait..." or the end time. True
// (after the end time) when the rows follow; false after a flush otherwise.
bool ShowBayesRunState(CCalcThread& routine, const std::vector<std::string>& stopLines, bool done);

class CCalcBayJtcLikelyOrigin : public CCalcThreadRow {
public:
    explicit CCalcBayJtcLikelyOrigin(const CBayesianJtcSettings& settings);
    ~CCalcBayJtcLikelyOrigin() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;

    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;

    const std::vector<double>& GetSurface() const { return m_surface; }
    const std::vector<double>& GetAccumulator() const { return m_w1; }
    int GetPeakCell() const { return m_peakCell; }
    double GetPeakValue() const { return m_peakValue; }
    const std::string& GetError() const { return m_error; }
    int GetStages() const { return m_stages; }

protected:
    void OnInit() override;
    void OnShowRows(CResultPageLink* page) override;

private:
    bool SetUp();
    bool WriteAccumulator();

    const CBayesianJtcSettings m_settings;
    std::unique_ptr<CDecayFunction> m_function;
    std::string m_functionName;
    std::string m_error;
    const CPointSet* m_grid = nullptr;
    COutputSelection m_output, m_accumulatorOutput;
    CBayesTripTable m_trips;
    CBayesPoints m_filter[2];
    std::vector<double> m_w1;
    std::vector<double> m_surface;
    int m_peakCell = -1;
    double m_peakValue = 0.0;
    int m_stages = 0;
    bool m_ready = false;
    // What stopped the routine, shown in place of the result.
    std::vector<std::string> m_stopLines;
    std::string m_saveLine;
};
