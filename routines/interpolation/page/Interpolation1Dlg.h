#pragma once
// The Interpolation I settings page: the single kernel density estimate of
// one file and the dual estimate that compares two files, each on the cells
// of the reference grid, with a grid output for each. At Compute it fills the
// record its routines run with (Interpolation1Settings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/interpolation/Interpolation1Settings.h"

class CInterpolation1Dlg : public CChildDlg {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CInterpolation1Dlg(CPageOwner* owner);
    ~CInterpolation1Dlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The settings the page shows (the two availability flags and their
    // combination as stored).
    CInterpolation1Settings& Fields() { return m_fields; }
    std::string& SecondFileText() { return m_fields.secondFileText; }
    bool HasPrimaryFile() const { return m_fields.hasPrimaryFile; }
    bool HasSecondaryFile() const { return m_fields.hasSecondaryFile; }
    bool IsGridDefined() const { return m_bGridDefined; }
    CSaveOutputDlg& GetSingleSelector() { return *m_singleOutput; }
    CSaveOutputDlg& GetRatioSelector() { return *m_ratioOutput; }

    // Applies the enabling rules to the fields and the controls.
    void ApplyEnabling();

protected:
    bool OnInitDialog() override;

private:
    void OnSingleFile();
    void OnRatioFileOne();
    void OnRatioBandwidth();
    void OnRatioIntervalOne();
    // A fixed bandwidth: the second interval and unit are the first's (false
    // for the other choices).
    bool CopyFirstInterval();
    void OnSave(bool ratio);
    bool AskGridDefined() const;
    bool FileHasColumn(int file, int slot) const;
    void Refresh();

    CInterpolation1Settings m_fields;
    std::unique_ptr<CSaveOutputDlg> m_singleOutput;
    std::unique_ptr<CSaveOutputDlg> m_ratioOutput;
    bool m_bGridDefined = false;
    bool m_bCopying = false;
};
