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
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/interpolation/BayesianJtcSettings.h"

class CBayJtcSelectDataDlg;

enum : unsigned {
    IDD_BAYESIAN_JTC = 212,
    IDC_BJ_DIAGNOSTICS = 2001,
    IDC_BJ_ESTIMATE = 2002,
    IDC_BJ_SELECT_OFFENDERS = 2003,
    IDC_BJ_FORMULA = 2004,
    IDC_BJ_CALIBRATED = 2005,
    IDC_BJ_FUNCTION = 2006,
    IDC_BJ_FUNCTION_LABEL = 2007,
    IDC_BJ_UNIT = 2008,
    IDC_BJ_UNIT_LABEL = 2009,
    IDC_BJ_PARAM1 = 2010, // 2010..2013
    IDC_BJ_LABEL1 = 2014, // 2014..2017
    IDC_BJ_CALIBRATION_FILE = 2018,
    IDC_BJ_BROWSE = 2019,
    IDC_BJ_GRAPH = 2020,
    IDC_BJ_TRIP_FILE = 2021,
    IDC_BJ_TRIP_BROWSE = 2022,
    IDC_BJ_TRIP_LABEL = 2023,
    IDC_BJ_COLUMN_FIRST = 2024, // the seven trip columns 2024..2030
    IDC_BJ_METHOD_FIRST = 2040, // the sixteen methods 2040..2055
    IDC_BJ_JTC_WEIGHT = 2056,
    IDC_BJ_OD_WEIGHT = 2057,
    IDC_BJ_JTC_WEIGHT_LABEL = 2058,
    IDC_BJ_OD_WEIGHT_LABEL = 2059,
    IDC_BJ_F1 = 2060, // check, file, browse, X, Y, intensity: 2060..2065
    IDC_BJ_F2 = 2070, // the same: 2070..2075
    IDC_BJ_SAVE_OUTPUT = 2080,
    IDC_BJ_SAVE_ACCUMULATOR = 2081,
};

// The trip columns in list order.
constexpr int BJ_ORIGIN_ID = 0, BJ_ORIGIN_X = 1, BJ_ORIGIN_Y = 2, BJ_DEST_ID = 3, BJ_DEST_X = 4, BJ_DEST_Y = 5, BJ_TRIPS = 6,
              BJ_COLUMN_COUNT = 7;
// The filter controls, from the filter's first id.
constexpr int BJF_CHECK = 0, BJF_FILE = 1, BJF_BROWSE = 2, BJF_X = 3, BJF_Y = 4, BJF_INTENSITY = 5;

class CBayesianJtcDlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CBayesianJtcDlg(CPageOwner* owner);
    ~CBayesianJtcDlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CBayesianJtcSettings& Fields() { return m_fields; }
    const std::string& Label(int parameter) const { return m_labels[parameter - 1]; }
    CSaveOutputDlg& GetOutputSelector() { return *m_output; }
    CSaveOutputDlg& GetAccumulatorSelector() { return *m_accumulator; }
    CBayJtcSelectDataDlg& GetOffenderData() { return *m_offenders; }
    // The function index (clamped to 0..4) with its labels and defaults.
    void ChooseFunction(int index);
    // Every enabling rule, from the members.
    void UpdateControls();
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

private:
    void OnFunction();
    void OnBrowse();
    void OnGraph();
    void OnSaveOutput();
    bool AskGridDefined() const;
    int& ColumnIndex(int column);
    std::string& ColumnName(int column);
    void ShowColumnChoices();

    CBayesianJtcSettings m_fields;
    std::string m_labels[4] = {"Intercept:", "Scaling factor:", "", ""};
    std::unique_ptr<CSaveOutputDlg> m_output;
    std::unique_ptr<CSaveOutputDlg> m_accumulator;
    std::unique_ptr<CBayJtcSelectDataDlg> m_offenders;
    bool m_bGridDefined = false;
    bool m_bUsable = false;
};
