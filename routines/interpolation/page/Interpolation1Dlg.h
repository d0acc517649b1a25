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

class CMainDlg;

enum : unsigned {
    IDD_INTERPOLATION1 = 152,
    IDC_KERNEL_SINGLE = 1301,
    IDC_KERNEL_RATIO = 1302,
    IDC_SINGLE_FILE = 1303,
    IDC_RATIO_FILE_ONE = 1304,
    IDC_RATIO_FILE_TWO = 1305,
    IDC_SINGLE_METHOD = 1306,
    IDC_RATIO_METHOD = 1307,
    IDC_SINGLE_BANDWIDTH = 1308,
    IDC_RATIO_BANDWIDTH = 1309,
    IDC_SINGLE_MIN_SAMPLE = 1310,
    IDC_RATIO_MIN_SAMPLE = 1311,
    IDC_SINGLE_INTERVAL = 1312,
    IDC_RATIO_INTERVAL_ONE = 1313,
    IDC_RATIO_INTERVAL_TWO = 1314,
    IDC_SINGLE_UNIT = 1315,
    IDC_RATIO_UNIT_ONE = 1316,
    IDC_RATIO_UNIT_TWO = 1317,
    IDC_SINGLE_INTENSITY = 1318,
    IDC_RATIO_INTENSITY = 1319,
    IDC_RATIO_INTENSITY_TWO = 1320,
    IDC_SINGLE_WEIGHT = 1321,
    IDC_RATIO_WEIGHT = 1322,
    IDC_RATIO_WEIGHT_TWO = 1323,
    IDC_SINGLE_OUT_UNIT = 1324,
    IDC_RATIO_OUT_UNIT = 1325,
    IDC_SINGLE_CALCULATE = 1326,
    IDC_RATIO_CALCULATE = 1327,
    IDC_SINGLE_SAVE = 1328,
    IDC_RATIO_SAVE = 1329,
};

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

    // The fields (the record's names; the two availability flags and their
    // combination as stored).
    CInterpolation1Settings& Fields() { return m_fields; }
    std::string& SecondFileText() { return m_strSecondFile; }
    bool HasPrimaryFile() const { return m_bHasPri; }
    bool HasSecondaryFile() const { return m_bHasSec; }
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
    void OnSave(bool ratio);
    bool AskGridDefined() const;
    bool FileHasColumn(int file, int slot) const;
    void Refresh();

    CInterpolation1Settings m_fields;
    std::string m_strSecondFile = "Secondary";
    std::unique_ptr<CSaveOutputDlg> m_singleOutput;
    std::unique_ptr<CSaveOutputDlg> m_ratioOutput;
    bool m_bHasPri = false;
    bool m_bHasSec = false;
    bool m_bEnableFile = false;
    bool m_bGridDefined = false;
    bool m_bCopying = false;
};
