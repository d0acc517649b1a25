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
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/hotspots/TimeSeriesSettings.h"

class CTimeSeriesDlg : public CRecordPage<CTimeSeriesSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CTimeSeriesDlg(CPageOwner* owner);
    ~CTimeSeriesDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The handlers.
    void OnInputFileChange();
    void OnColumnChange(int column);
    void OnBrowse();
    void LoadFileColumns();
    void OnHScroll(unsigned sliderId);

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

protected:
    bool OnInitDialog() override;
    // The three output selectors, ahead of the record's keys.
    std::vector<CPageBlock> Blocks() override;
    // The input choice gives the table whose columns fill the combos.
    void AfterLoad() override;
    // The input choice offers the secondary file when there is one.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    std::string PrimaryOrSecondaryPath(int set);
    void FillColumns(const std::string& path);
    // The input combo offers as many files as the record's count.
    void FillInputChoices();
    void ShowSettings();

    // The record's combo choice and name of each column.
    static constexpr int CTimeSeriesSettings::*kColumnChoice[COLUMN_COUNT] = {
        &CTimeSeriesSettings::areaChoice, &CTimeSeriesSettings::countChoice, &CTimeSeriesSettings::seasonChoice,
        &CTimeSeriesSettings::yearChoice};
    static constexpr std::string CTimeSeriesSettings::*kColumnName[COLUMN_COUNT] = {
        &CTimeSeriesSettings::areaColumn, &CTimeSeriesSettings::countColumn, &CTimeSeriesSettings::seasonColumn,
        &CTimeSeriesSettings::yearColumn};

    std::unique_ptr<CSaveOutputDlg> m_pFullOutput;
    std::unique_ptr<CSaveOutputDlg> m_pNextOutput;
    std::unique_ptr<CSaveOutputDlg> m_pStatisticsOutput;
    // Not saved: the path whose columns fill the combos (and its field
    // names).
    std::string m_strLoadedPath;
    std::vector<std::string> m_fieldNames;
};
