#pragma once
// The "Regression I" settings page: the data table (the primary or secondary
// input file's table, or another dBase table), the dependent and independent
// variables taken from its fields, the model (type of dependent variable,
// dispersion, estimation method, spatial term, test procedure), the Markov
// chain Monte Carlo run settings, the initial spatial parameters (through
// the spatial regression parameter dialog) and three output tables. At
// Compute it fills the record its routines run with (RegressionSettings.h).
//
// Its "Calibrate model" box and the one of the travel-demand page "Calibrate
// model" exclude each other (CalibrateLinks.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/regression/RegressionSettings.h"
#include "routines/common/page/CalibrateLinks.h"
#include "routines/common/page/SpatialRegParamDlg.h"

enum : unsigned {
    IDD_REGRESSION1 = 11133,
    IDC_SR_CALIBRATE = 11140,
    IDC_SR_DATAFILE = 11141,
    IDC_SR_OTHERFILE = 11142,
    IDC_SR_BROWSE = 11143,
    IDC_SR_DIAGNOSTICS = 11144,
    IDC_SR_DEP_LEFT = 11145,
    IDC_SR_DEP_ADD = 11146,
    IDC_SR_DEP_REMOVE = 11147,
    IDC_SR_DEP_RIGHT = 11148,
    IDC_SR_IND_LEFT = 11149,
    IDC_SR_IND_ADD = 11150,
    IDC_SR_IND_REMOVE = 11151,
    IDC_SR_IND_RIGHT = 11152,
    IDC_SR_DEPTYPE = 11153,
    IDC_SR_DISPERSION = 11154,
    IDC_SR_METHOD = 11155,
    IDC_SR_SPATIAL = 11156,
    IDC_SR_TEST = 11157,
    IDC_SR_PTOREMOVE = 11158,
    IDC_SR_INTERCEPT = 11159,
    IDC_SR_EXPANDED = 11160,
    IDC_SR_EXPOSURE = 11161,
    IDC_SR_EXPOSURE_VAR = 11162,
    IDC_SR_ITERATIONS = 11163,
    IDC_SR_BLOCKSIZE = 11164,
    IDC_SR_BURNIN = 11165,
    IDC_SR_THRESHOLD = 11166,
    IDC_SR_SAMPLES = 11167,
    IDC_SR_ADVANCED = 11168,
    IDC_SR_OUTPUTPHI = 11169,
    IDC_SR_IDVAR = 11170,
    IDC_SR_SAVEPHI = 11171,
    IDC_SR_SAVEOUTPUT = 11172,
    IDC_SR_SAVECOEFF = 11173,
};

class CRegression1Dlg : public CChildDlg, public CRegressionCalibrateLink {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CRegression1Dlg(CPageOwner* owner);
    ~CRegression1Dlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The travel-demand page's box was clicked: locked = its new state.
    void SetCalibrateMode(bool locked) override;
    bool IsCalibrateLocked() const { return m_bLocked; }

    // --- what the routines read (copied into the record at Compute) ---
    bool GetCalibrateModel() const { return m_bCalibrate; }
    bool GetDiagnostics() const { return m_bDiagnostics; }
    int GetEstimationMethod() const { return m_nMethod; }
    int GetDependentType() const { return m_nDepType; }
    int GetDispersion() const { return m_nDispersion; }
    int GetSpatialModel() const { return m_nSpatial; }
    int GetTestProcedure() const { return m_nTest; }
    const std::string& GetPToRemove() const { return m_strPToRemove; }
    int GetDataFileIndex() const { return m_nFileIndex; }
    int GetOtherIndex() const { return m_nOtherIndex; }
    const std::string& GetOtherFileName() const { return m_strOtherFile; }
    const std::string& GetDataFileName() const { return m_strDataFile; }
    // Empty when no dependent variable is chosen.
    std::string GetDependentVariable() const { return m_dependentList.empty() ? std::string() : m_dependentList[0]; }
    int GetDependentListCount() const { return static_cast<int>(m_dependentList.size()); }
    int GetIndependentCount() const { return m_nIndependentCount; }
    std::string GetIndependentVariable(int i) const;
    int GetIterations() const { return m_nIterations; }
    int GetBlockSize() const { return m_nBlockSize; }
    int GetBurnIn() const { return m_nBurnIn; }
    int GetBlockThreshold() const { return m_nThreshold; }
    int GetSamplesDrawn() const { return m_nSamples; }
    bool GetExpandedOutput() const { return m_bExpanded; }
    bool GetIntercept() const { return m_bIntercept; }
    bool GetExposure() const { return m_bExposure; }
    bool GetOutputPhi() const { return m_bOutputPhi; }
    const std::string& GetExposureVariable() const { return m_strExposureVar; }
    const std::string& GetIdVariable() const { return m_strIdVar; }
    CSaveOutputDlg& GetResultOutput() { return *m_pResultOutput; }
    CSaveOutputDlg& GetCoefficientOutput() { return *m_pCoefficientOutput; }
    CSaveOutputDlg& GetPhiOutput() { return *m_pPhiOutput; }
    const SpatialRegParams& GetSpatialParams() const { return m_spatialParams; }
    CSpatialRegParamDlg& GetSpatialDialog() { return *m_pSpatialDlg; }
    // The data table's field names in field order.
    const std::vector<std::string>& GetFieldNames() const { return m_fields; }
    const std::vector<std::string>& GetIndependentList() const { return m_independentList; }
    // The Data file list as it stands.
    std::vector<std::string> GetDataFileEntries() const;

protected:
    bool OnInitDialog() override;

private:
    bool ReadControls();
    void Refresh();
    void ShowLists();
    void FillDataFileList();
    void FillDispersionList();
    bool IsActive() const { return m_bCalibrate && m_bPrimaryXY; }
    std::string InputTablePath(int fileSet) const;
    void FillFromTable();
    void LoadOtherFileFields();
    void ApplyForcedChoices(bool fromDispersion);
    void ApplyCalibrateRules();
    void ApplyPToRemoveRule();
    void ApplyPhiRule();
    void SyncSpatialParams();
    CTripCalibrateLink* FindTripCalibratePage() const;

    // Handlers.
    void OnCalibrateModel();
    void OnDataFileChanged();
    void OnBrowse();
    void OnDiagnostics();
    void OnDependentSelected();
    void OnIndependentSelected();
    void OnDependentAdd();
    void OnDependentRemove();
    void OnIndependentAdd();
    void OnIndependentRemove();
    void OnDependentTypeChanged();
    void OnDispersionChanged();
    void OnEstimationMethodChanged();
    void OnSpatialModelChanged();
    void OnTestProcedureChanged();
    void UpdateModelControls();
    void OnExposure();
    void OnExposureVariableChanged();
    void OnOutputPhi();
    void OnIdVariableChanged();
    void OnAdvancedOptions();

    // Settings.
    bool m_bCalibrate = false;
    bool m_bDiagnostics = false;
    int m_nFileIndex = -1;
    int m_nOtherIndex = 0;
    std::string m_strOtherFile;
    int m_nDepType = SR_DEP_POISSON;
    int m_nSpatial = SR_SPATIAL_NONE;
    int m_nDispersion = 0;
    int m_nTest = SR_TEST_FIXED;
    int m_nMethod = SR_METHOD_MLE;
    // The name last taken for the dependent list.
    std::string m_strDependentName;
    std::string m_strPToRemove = "0.01";
    int m_nIndependentCount = 0;
    int m_nIterations = 25000;
    int m_nBlockSize = 400;
    int m_nBurnIn = 5000;
    int m_nThreshold = 6000;
    int m_nSamples = 25;
    bool m_bExpanded = false;
    bool m_bIntercept = true;
    bool m_bExposure = false;
    int m_nExposureIndex = -1;
    std::string m_strExposureVar;
    bool m_bOutputPhi = false;
    int m_nIdIndex = -1;
    std::string m_strIdVar;
    std::unique_ptr<CSaveOutputDlg> m_pResultOutput;
    std::unique_ptr<CSaveOutputDlg> m_pCoefficientOutput;
    std::unique_ptr<CSaveOutputDlg> m_pPhiOutput;
    std::unique_ptr<CSpatialRegParamDlg> m_pSpatialDlg;
    SpatialRegParams m_spatialParams;

    // Working state.
    std::string m_strDataFile;
    std::string m_strPrevDataFile;
    std::string m_strIndependentName;
    bool m_bPrimaryXY = false;
    bool m_bLocked = false;
    std::vector<std::string> m_fields;
    std::vector<std::string> m_dependentList;
    std::vector<std::string> m_independentList;
};
