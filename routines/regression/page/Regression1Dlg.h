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

#include "routines/common/page/CalibrateLinks.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RegressionFieldListPage.h"
#include "routines/regression/RegressionSettings.h"

enum : unsigned { IDD_REGRESSION1 = 11133 };

class CRegression1Dlg : public CRegressionFieldListPage<CRegressionSettings>, public CRegressionCalibrateLink {
public:
    static const char* const kCaption;
    // The page with its rows; the spatial regressions' classes come from the
    // tab.
    static CPageRegistration Registration(CRegressionModelClasses spatialClasses);

    explicit CRegression1Dlg(CPageOwner* owner);
    ~CRegression1Dlg() override;

    bool LoadParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
        bool secondaryX, bool secondaryY) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // The travel-demand page's box was clicked: locked = its new state.
    void SetCalibrateMode(bool locked) override;

    int GetDataFileIndex() const { return m_fields.dataFileIndex; }
    int GetOtherIndex() const { return m_fields.otherIndex; }
    const std::string& GetOtherFileName() const { return m_fields.otherFile; }
    // The Data file list as it stands.
    std::vector<std::string> GetDataFileEntries() const;

protected:
    bool OnInitDialog() override;
    // The two output selectors ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;

private:
    void FillDataFileList() override;
    void FillFromTable();
    void LoadOtherFileFields();
    void ApplyForcedChoices(bool fromDispersion);
    CTripCalibrateLink* FindTripCalibratePage() const;

    // Handlers.
    void OnCalibrateModel() override;
    void OnDataFileChanged() override;
    void OnBrowse();
    void OnDependentTypeChanged() override;
    void OnDispersionChanged() override;
    void OnMethodChanged() override;
    void OnSpatialChanged() override;
    void OnTestProcedureChanged() override;
};
