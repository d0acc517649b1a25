#pragma once
// The "Time Series Forecasting" settings page: the start switch of the
// time-series routine, its input dBase table (the primary or secondary file,
// or another table chosen with "Browse") and the four columns of areas,
// counts, seasons and years, the temporal unit, the seasonality adjustment,
// the smoothing method, the Trigg tracking signal with its constants and
// threshold, which table to write, and three output selectors. At Compute it
// fills the record its routine runs with (CalcIncidentDetection.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/CalcIncidentDetection.h"

enum : unsigned {
    IDD_TIME_SERIES = 11135,
    IDC_TS_START = 11136,
    IDC_TS_INPUT_FILE = 11137,
    IDC_TS_FILE_NAME = 11138,
    IDC_TS_BROWSE = 11139,
    IDC_TS_AREA = 11140,
    IDC_TS_COUNT = 11141,
    IDC_TS_SEASON = 11142,
    IDC_TS_YEAR = 11143,
    IDC_TS_WEEK = 11144,
    IDC_TS_MONTH = 11145,
    IDC_TS_JURISDICTION = 11146,
    IDC_TS_DISTRICT = 11147,
    IDC_TS_SIMPLE = 11148,
    IDC_TS_HOLT = 11149,
    IDC_TS_TRIGG = 11150,
    IDC_TS_ALPHA = 11151,
    IDC_TS_ALPHA_SLIDER = 11152,
    IDC_TS_BETA = 11153,
    IDC_TS_BETA_SLIDER = 11154,
    IDC_TS_THRESHOLD = 11155,
    IDC_TS_OUTPUT_CURRENT = 11156,
    IDC_TS_OUTPUT_FULL = 11157,
    IDC_TS_SAVE_FULL = 11158,
    IDC_TS_SAVE_NEXT = 11159,
    IDC_TS_SAVE_STATISTICS = 11160,
};

class CTimeSeriesDlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CTimeSeriesDlg(CPageOwner* owner);
    ~CTimeSeriesDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The handlers.
    void OnInputFileChange();
    void OnColumnChange(int column);
    void UpdateControls();
    void OnBrowse();
    void LoadFileColumns();
    void OnTriggCheck();
    void OnHScroll(unsigned sliderId);
    void OnOutputOption();

    // --- state (tests) ---
    bool IsOn() const { return m_bStart != 0; }
    const std::string& GetInputPath() const { return m_strInputPath; }
    const std::string& GetColumnName(int column) const { return m_columnNames[column]; }
    int GetColumnIndex(int column) const { return *m_columnIndex[column]; }
    int GetInputChoice() const { return m_nInputFile; }
    int GetFileNum() const { return m_nFileNum; }
    double GetTriggAlpha() const { return m_dTriggAlpha; }
    double GetTriggBeta() const { return m_dTriggBeta; }
    CSaveOutputDlg& GetFullSelector() { return *m_pFullOutput; }
    CSaveOutputDlg& GetNextSelector() { return *m_pNextOutput; }
    CSaveOutputDlg& GetStatisticsSelector() { return *m_pStatisticsOutput; }
    // The columns: area, count, season, year.
    enum { AREA, COUNT, SEASON, YEAR, COLUMN_COUNT };
    static unsigned ColumnComboId(int column);

protected:
    bool OnInitDialog() override;

private:
    bool IsOtherChoice(int choice) const;
    std::string PrimaryOrSecondaryPath(int set);
    void FillColumns(const std::string& path);
    void ShowSettings();
    void EnableTriggControls();
    void EnableOutputButtons();

    int m_bStart = 0;
    int m_nInputFile = -1;
    int m_nFileNum = 1;
    std::string m_strFileName;
    int m_nArea = -1;
    int m_nCount = -1;
    int m_nSeason = -1;
    int m_nYear = -1;
    int* m_columnIndex[COLUMN_COUNT] = {&m_nArea, &m_nCount, &m_nSeason, &m_nYear};
    int m_nUnit = -1;
    int m_nJurisdiction = -1;
    int m_nMethod = -1;
    int m_bTrigg = 0;
    double m_dTriggAlpha = 0.9;
    double m_dTriggBeta = 0.15;
    double m_dThreshold = 1.5;
    int m_nOutputOption = 0;
    std::unique_ptr<CSaveOutputDlg> m_pFullOutput;
    std::unique_ptr<CSaveOutputDlg> m_pNextOutput;
    std::unique_ptr<CSaveOutputDlg> m_pStatisticsOutput;
    // Not saved: the input path, the column names, the path whose columns
    // fill the combos (and its field names), and whether the primary file
    // has X and Y.
    std::string m_strInputPath;
    std::string m_columnNames[COLUMN_COUNT];
    std::string m_strLoadedPath;
    std::vector<std::string> m_fieldNames;
    bool m_bPrimary = false;
};
