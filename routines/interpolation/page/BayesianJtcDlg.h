#pragma once
// The Bayesian journey-to-crime settings page: the diagnostics of the
// journey-to-crime methods over solved serial offenders, or the likely
// origin of one serial offender, with a decay function or calibrated curve,
// the observed origin-destination trip table and its columns, two filter
// tables, the estimation method and the outputs. The two routines exclude
// each other.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/interpolation/BayesianJtcSettings.h"

class CBayJtcSelectDataDlg;

// The trip columns in list order.
constexpr int BJ_ORIGIN_ID = 0, BJ_ORIGIN_X = 1, BJ_ORIGIN_Y = 2, BJ_DEST_ID = 3, BJ_DEST_X = 4, BJ_DEST_Y = 5, BJ_TRIPS = 6,
              BJ_COLUMN_COUNT = 7;
// The filter controls, from the filter's first id.
constexpr int BJF_CHECK = 0, BJF_FILE = 1, BJF_BROWSE = 2, BJF_X = 3, BJF_Y = 4, BJF_INTENSITY = 5;

class CBayesianJtcDlg : public CRecordPage<CBayesianJtcSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CBayesianJtcDlg(CPageOwner* owner);
    ~CBayesianJtcDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    const std::string& Label(int parameter) const { return m_fields.labels[parameter - 1]; }
    CSaveOutputDlg& GetOutputSelector() { return *m_output; }
    CSaveOutputDlg& GetAccumulatorSelector() { return *m_accumulator; }
    CBayJtcSelectDataDlg& GetOffenderData() { return *m_offenders; }
    // The function index (clamped to 0..4) with its labels and defaults.
    void ChooseFunction(int index);
    // Runs the enabling rules.
    void UpdateControls() { ApplyEnabling(); }
    // The trip table's columns into the seven lists, each preselecting its
    // usual name (the first column when it is missing).
    void FillTripColumns(bool preselect);
    // A filter table's fields into its X, Y and intensity lists.
    void FillFilterColumns(int filter);

    // Handlers (public for the tests that drive the page).
    void OnDiagnostics();
    void OnEstimate();
    void OnTripBrowse();
    void OnFilterBrowse(int filter);
    void OnColumn(int column);
    void OnFilterColumn(int filter, int which);

protected:
    bool OnInitDialog() override;
    // The selectors and the offenders' dialog, ahead of the record's keys.
    std::vector<CPageBlock> Blocks() override;
    // The two routines exclude each other, the labels follow the function
    // and the column names come from the tables named.
    void AfterLoad() override;

private:
    static Rules EnablingRules();
    void OnFunction();
    void OnBrowse();
    void OnGraph();
    void OnSaveOutput();
    int& ColumnIndex(int column);
    std::string& ColumnName(int column);
    void ShowColumnChoices();

    std::unique_ptr<CSaveOutputDlg> m_output;
    std::unique_ptr<CSaveOutputDlg> m_accumulator;
    std::unique_ptr<CBayJtcSelectDataDlg> m_offenders;
};
