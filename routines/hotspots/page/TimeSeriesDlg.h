#pragma once
// The "Time Series Forecasting" settings page: the start switch of the
// time-series routine, its input dBase table (the primary or secondary file,
// or another table chosen with "Browse") and the four columns of areas,
// counts, seasons and years, the temporal unit, the seasonality adjustment,
// the smoothing method, the Trigg tracking signal with its constants and
// threshold, which table to write, and three output selectors. It holds the
// record its routine runs with (TimeSeriesSettings.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/hotspots/TimeSeriesSettings.h"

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
    bool IsOn() const { return m_fields.on; }
    const std::string& GetInputPath() const { return m_fields.inputPath; }
    const std::string& GetColumnName(int column) const { return m_fields.*kColumnName[column]; }
    int GetColumnIndex(int column) const { return m_fields.*kColumnChoice[column]; }
    int GetInputChoice() const { return m_fields.inputFile; }
    int GetFileNum() const { return m_fields.fileCount; }
    double GetTriggAlpha() const { return m_fields.triggAlpha; }
    double GetTriggBeta() const { return m_fields.triggBeta; }
    CSaveOutputDlg& GetFullSelector() { return *m_pFullOutput; }
    CSaveOutputDlg& GetNextSelector() { return *m_pNextOutput; }
    CSaveOutputDlg& GetStatisticsSelector() { return *m_pStatisticsOutput; }
    // The columns: area, count, season, year.
    enum { AREA, COUNT, SEASON, YEAR, COLUMN_COUNT };
    static unsigned ColumnComboId(int column);

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CTimeSeriesSettings& Fields() { return m_fields; }

protected:
    bool OnInitDialog() override;

private:
    bool IsOtherChoice(int choice) const;
    std::string PrimaryOrSecondaryPath(int set);
    void FillColumns(const std::string& path);
    void ShowSettings();
    void EnableTriggControls();
    void EnableOutputButtons();

    // The record's combo choice and name of each column.
    static constexpr int CTimeSeriesSettings::*kColumnChoice[COLUMN_COUNT] = {
        &CTimeSeriesSettings::areaChoice, &CTimeSeriesSettings::countChoice, &CTimeSeriesSettings::seasonChoice,
        &CTimeSeriesSettings::yearChoice};
    static constexpr std::string CTimeSeriesSettings::*kColumnName[COLUMN_COUNT] = {
        &CTimeSeriesSettings::areaColumn, &CTimeSeriesSettings::countColumn, &CTimeSeriesSettings::seasonColumn,
        &CTimeSeriesSettings::yearColumn};

    CTimeSeriesSettings m_fields;
    std::unique_ptr<CSaveOutputDlg> m_pFullOutput;
    std::unique_ptr<CSaveOutputDlg> m_pNextOutput;
    std::unique_ptr<CSaveOutputDlg> m_pStatisticsOutput;
    // Not saved: the path whose columns fill the combos (and its field
    // names), and whether the primary file has X and Y.
    std::string m_strLoadedPath;
    std::vector<std::string> m_fieldNames;
    bool m_bPrimary = false;
};
