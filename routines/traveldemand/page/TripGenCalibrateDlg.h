#pragma once
// The travel-demand page "Calibrate model" (trip generation): the zone table
// (the table of the primary or secondary input's X variable), the dependent
// and independent variables from its fields, origins or destinations, the
// model (type of dependent variable, dispersion, estimation method, spatial
// term, test procedure), the Markov chain Monte Carlo run settings, the
// initial spatial parameters (through the spatial regression parameter
// dialog) and three output tables. At Compute it fills the record the
// trip-generation calibrations run with (TripGenerationSettings.h).
//
// Its "Calibrate model" box and the Regression I page's exclude each other
// (CalibrateLinks.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/CalibrateLinks.h"
#include "routines/common/page/SpatialRegParamDlg.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

enum : unsigned {
    IDD_TRIP_CALIBRATE = 182,
    IDC_TG_CALIBRATE = 1611,
    IDC_TG_DATAFILE = 1387,
    IDC_TG_MODELTYPE = 1388,
    IDC_TG_MISSING = 1606,
    IDC_TG_DEP_LEFT = 1390,
    IDC_TG_DEP_ADD = 1391,
    IDC_TG_DEP_RIGHT = 1392,
    IDC_TG_DEP_REMOVE = 1395,
    IDC_TG_DIAGNOSTICS = 1383,
    IDC_TG_IND_LEFT = 1377,
    IDC_TG_IND_ADD = 1385,
    IDC_TG_IND_RIGHT = 1386,
    IDC_TG_IND_REMOVE = 1394,
    IDC_TG_DEPTYPE = 1168,
    IDC_TG_DISPERSION = 11168,
    IDC_TG_METHOD = 11170,
    IDC_TG_SPATIAL = 11169,
    IDC_TG_TEST = 11171,
    IDC_TG_PTOREMOVE = 1607,
    IDC_TG_INTERCEPT = 11160,
    IDC_TG_EXPANDED = 11159,
    IDC_TG_EXPOSURE = 11164,
    IDC_TG_EXPOSURE_VAR = 11152,
    IDC_TG_ITERATIONS = 11153,
    IDC_TG_BURNIN = 11155,
    IDC_TG_BLOCKSIZE = 11154,
    IDC_TG_THRESHOLD = 11156,
    IDC_TG_SAMPLES = 11157,
    IDC_TG_OUTPUTPHI = 11137,
    IDC_TG_IDVAR = 11158,
    IDC_TG_SAVECOEFF = 1396,
    IDC_TG_SAVEOUTPUT = 1397,
    IDC_TG_SAVEPHI = 1399,
    IDC_TG_ADVANCED = 11135,
};

class CTripGenCalibrateDlg : public CChildDlg, public CTripCalibrateLink {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CTripGenCalibrateDlg(CPageOwner* owner);
    ~CTripGenCalibrateDlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The Regression I page's box was clicked: locked = its new state.
    void SetCalibrateLocked(bool locked) override;
    bool IsCalibrateLocked() const { return m_bLocked; }

    // --- what the routines read (copied into the record at Compute) ---
    bool GetCalibrateModel() const { return m_bCalibrate; }
    bool GetDiagnostics() const { return m_bDiagnostics; }
    int GetDataFileIndex() const { return m_nFileIndex; }
    int GetDataFileCount() const { return m_nFileCount; }
    const std::string& GetDataFileName() const { return m_strDataFile; }
    int GetModelType() const { return m_nModelType; }
    const std::string& GetMissingValues() const { return m_strMissing; }
    // The chosen dependent variable (empty when none is chosen) and the name
    // the page keeps for it.
    std::string GetDependentVariable() const { return m_dependentList.empty() ? std::string() : m_dependentList[0]; }
    const std::string& GetDependentName() const { return m_strDependentName; }
    int GetIndependentCount() const { return m_nIndependentCount; }
    const std::vector<std::string>& GetIndependentList() const { return m_independentList; }
    int GetDependentType() const { return m_nDepType; }
    int GetDispersion() const { return m_nDispersion; }
    int GetEstimationMethod() const { return m_nMethod; }
    int GetSpatialModel() const { return m_nSpatial; }
    int GetTestProcedure() const { return m_nTest; }
    const std::string& GetPToRemove() const { return m_strPToRemove; }
    bool GetIntercept() const { return m_bIntercept; }
    bool GetExpandedOutput() const { return m_bExpanded; }
    bool GetExposure() const { return m_bExposure; }
    int GetExposureIndex() const { return m_nExposureIndex; }
    const std::string& GetExposureVariable() const { return m_strExposureVar; }
    int GetIterations() const { return m_nIterations; }
    int GetBurnIn() const { return m_nBurnIn; }
    int GetBlockSize() const { return m_nBlockSize; }
    int GetBlockThreshold() const { return m_nThreshold; }
    int GetSamplesDrawn() const { return m_nSamples; }
    bool GetOutputPhi() const { return m_bOutputPhi; }
    int GetIdIndex() const { return m_nIdIndex; }
    const std::string& GetIdVariable() const { return m_strIdVar; }
    CSaveOutputDlg& GetCoefficientOutput() { return *m_pCoefficientOutput; }
    CSaveOutputDlg& GetResultOutput() { return *m_pResultOutput; }
    CSaveOutputDlg& GetPhiOutput() { return *m_pPhiOutput; }
    const SpatialRegParams& GetSpatialParams() const { return m_spatialParams; }
    CSpatialRegParamDlg& GetSpatialDialog() { return *m_pSpatialDlg; }
    const std::vector<std::string>& GetFieldNames() const { return m_fields; }

protected:
    bool OnInitDialog() override;

private:
    bool IsActive() const { return m_bCalibrate && m_bUsable; }
    bool ReadControls();
    void Show();
    void ShowLists();
    void FillDataFileList();
    void FillDispersionList();
    std::string InputTablePath(int fileSet) const;

    // The page's rules.
    void DataFileRule();
    void CalibrateRule(bool tellRegressionPage);
    void DependentTypeRule();
    void DispersionRule();
    void EnablingRule();
    void MethodRule();
    void TestProcedureRule();
    void SpatialRule();
    void ExposureRule();
    void ExposureVariableRule();
    void PhiRule();
    void SyncSpatialParams();

    // Handlers.
    void OnCalibrateModel();
    void OnDataFileChanged();
    void OnDependentSelected();
    void OnIndependentSelected();
    void OnDependentAdd();
    void OnDependentRemove();
    void OnIndependentAdd();
    void OnIndependentRemove();
    void OnDependentTypeChanged();
    void OnDispersionChanged();
    void OnMethodChanged();
    void OnSpatialChanged();
    void OnTestProcedureChanged();
    void OnExposure();
    void OnExposureVariableChanged();
    void OnOutputPhi();
    void OnIdVariableChanged();
    void OnMissingValuesChanged();
    void OnPToRemoveChanged();
    void OnAdvancedOptions();

    // Settings.
    bool m_bCalibrate = false;
    int m_nFileIndex = 0;
    int m_nFileCount = 0;
    int m_nModelType = TG_MODEL_ORIGIN;
    std::string m_strMissing = "<Blank>";
    std::string m_strDependentName;
    bool m_bDiagnostics = false;
    int m_nIndependentCount = 0;
    int m_nDepType = TG_DEP_POISSON;
    int m_nDispersion = TG_DISPERSION_GAMMA;
    int m_nMethod = TG_METHOD_MLE;
    int m_nSpatial = TG_SPATIAL_NONE;
    int m_nTest = TG_TEST_FIXED;
    std::string m_strPToRemove = "0.01";
    bool m_bIntercept = true;
    bool m_bExpanded = false;
    bool m_bExposure = false;
    int m_nExposureIndex = -1;
    std::string m_strExposureVar;
    int m_nIterations = 25000;
    int m_nBurnIn = 5000;
    int m_nBlockSize = 400;
    int m_nThreshold = 6000;
    int m_nSamples = 25;
    bool m_bOutputPhi = false;
    int m_nIdIndex = -1;
    std::string m_strIdVar;
    std::unique_ptr<CSaveOutputDlg> m_pCoefficientOutput;
    std::unique_ptr<CSaveOutputDlg> m_pResultOutput;
    std::unique_ptr<CSaveOutputDlg> m_pPhiOutput;
    std::unique_ptr<CSpatialRegParamDlg> m_pSpatialDlg;
    SpatialRegParams m_spatialParams;

    // Working state.
    bool m_bUsable = false;
    bool m_bLocked = false;
    std::string m_strDataFile;
    std::string m_strListedFile;
    std::string m_strIndependentName;
    std::vector<std::string> m_fields;
    std::vector<std::string> m_dependentList;
    std::vector<std::string> m_independentList;
};
