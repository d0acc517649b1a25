#pragma once
// The diagnostics of the journey-to-crime methods over solved cases: for
// every serial offender of a calibration table (incidents with the
// offender's ID and residence) the surfaces P(Jtc), P(O|Jtc), P(O), their
// product, the Bayesian risk and, with filters, the same times the filter
// surface, each surface's peak, the value and percentile at the cell where
// the offender lives and the distances from there to the peaks and to the
// centre of minimum distance of the incidents; which surface does best,
// counted over the offenders, with means, medians and deviations.
//
// The phases run on the routine's thread, each over every cell on all
// workers; the report shows a window of 30 offenders and is saved to text.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "routines/interpolation/BayesJtcCore.h"
#include "routines/interpolation/BayesJtcReport.h"
#include "routines/interpolation/BayesianJtcSettings.h"

class CDecayFunction;

class CCalcBayJtc : public CCalcThreadRow {
public:
    static constexpr int kWindowOffenders = 30;

    explicit CCalcBayJtc(const CBayesianJtcSettings& settings);
    ~CCalcBayJtc() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;

    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;

    const CDiagnosticsResult& GetResult() const { return m_result; }
    const CBayesOffenders& GetOffenders() const { return m_offenders; }
    const CBayesReportHeader& GetReportHeader() const { return m_header; }
    bool HasResult() const { return m_done; }

protected:
    void OnInit() override;
    void OnShowRows(CResultPageLink* page) override;
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override;

private:
    bool SetUp();

    const CBayesianJtcSettings m_settings;
    std::unique_ptr<CDecayFunction> m_function;
    std::unique_ptr<CPointSet> m_calibration;
    const CPointSet* m_grid = nullptr;
    CBayesReportHeader m_header;
    CBayesOffenders m_offenders;
    CBayesTripTable m_trips;
    CBayesPoints m_filter[2];
    double m_outputFactor = 1.0;
    CDiagnosticsResult m_result;
    bool m_ready = false;
    bool m_done = false;
    std::vector<std::string> m_stopLines;
};
