#pragma once
// The Interpolation I settings page: the single kernel density estimate of
// one file and the dual estimate that compares two files, each on the cells
// of the reference grid, with a grid output for each. At Compute it fills the
// record its routines run with (Interpolation1Settings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/interpolation/Interpolation1Settings.h"

class CInterpolation1Dlg : public CRecordPage<CInterpolation1Settings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CInterpolation1Dlg(CPageOwner* owner);
    ~CInterpolation1Dlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The settings the page shows (the two availability flags and their
    // combination as stored).
    std::string& SecondFileText() { return m_fields.secondFileText; }
    bool HasPrimaryFile() const { return m_fields.hasPrimaryFile; }
    bool HasSecondaryFile() const { return m_fields.hasSecondaryFile; }
    bool IsGridDefined() const { return m_data.referenceGrid; }
    CSaveOutputDlg& GetSingleSelector() { return *m_singleOutput; }
    CSaveOutputDlg& GetRatioSelector() { return *m_ratioOutput; }

protected:
    bool OnInitDialog() override;
    // The two output selectors, ahead of the record's keys.
    std::vector<CPageBlock> Blocks() override;
    // On a shown page the record is fitted to the data.
    void AfterLoad() override;
    // The files with X and Y taken into the record, which is fitted to them.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    // The record fitted to what the data-setup pages declare now (the grid,
    // the files and their weight and intensity columns): estimates that
    // cannot run are unticked, the single's file is one with X and Y, a
    // weight or intensity its file lacks is dropped and the fixed
    // bandwidth's second interval is the first.
    void FitToData();
    // The controls' values taken, the record fitted and shown, the rules run.
    void Refresh();
    void OnRatioFileOne();
    void OnRatioIntervalOne();
    // A fixed bandwidth: the second interval and unit are the first's (false
    // for the other choices).
    bool CopyFirstInterval();
    void OnSave(bool ratio);
    bool FileHasColumn(int file, int slot) const;

    std::unique_ptr<CSaveOutputDlg> m_singleOutput;
    std::unique_ptr<CSaveOutputDlg> m_ratioOutput;
    bool m_bCopying = false;
};
