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

#include "routines/common/page/CalibrateLinks.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RegressionFieldListPage.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

enum : unsigned { IDD_TRIP_CALIBRATE = 182 };

class CTripGenCalibrateDlg : public CRegressionFieldListPage<CTripGenSettings>, public CTripCalibrateLink {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CTripGenCalibrateDlg(CPageOwner* owner);
    ~CTripGenCalibrateDlg() override;

    bool LoadParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The Regression I page's box was clicked: locked = its new state.
    void SetCalibrateLocked(bool locked) override;

    int GetDataFileIndex() const { return m_fields.dataFileIndex; }
    int GetDataFileCount() const { return m_fields.fileCount; }
    int GetModelType() const { return static_cast<int>(m_fields.modelType); }
    const std::string& GetMissingValues() const { return m_fields.missingValues; }

protected:
    bool OnInitDialog() override;
    // The two output selectors ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;
    // The tick a load dropped because Regression I's box holds the lock.
    std::string DropTicksWithoutData() override;

private:
    void FillDataFileList() override;

    // The page's rules.
    void DataFileRule();
    void CalibrateRule(bool tellRegressionPage);
    void TellRegressionPage();
    void DependentTypeRule();
    void DispersionRule();
    void MethodRule();
    void SpatialRule();

    // Handlers.
    void OnCalibrateModel() override;
    void OnDataFileChanged() override;
    void OnDependentTypeChanged() override;
    void OnDispersionChanged() override;
    void OnMethodChanged() override;
    void OnSpatialChanged() override;
    void OnTestProcedureChanged() override;
    void OpenOutputSelector(CSaveOutputDlg& selector) override;
    void OnMissingValuesChanged();
    void OnPToRemoveChanged();

    // Said once in the load's summary (empty: nothing was dropped).
    std::string m_droppedTick;
};
