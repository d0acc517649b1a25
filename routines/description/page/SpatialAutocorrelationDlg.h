#pragma once
// The spatial autocorrelation settings page: Moran's I, Geary's C, the
// Getis-Ord general G and the Moran, Geary and Getis-Ord correlograms, with
// the correlograms' table outputs. At Compute it fills the record its
// routines run with (SpatialAutocorrelationRoutines.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"


class CSpatialAutocorrelationDlg : public CChildDlg {
public:
    // The correlograms' selectors.
    enum { MORAN_CORR = 0, GEARY_CORR = 1, GETIS_ORD_CORR = 2, SELECTOR_COUNT = 3 };
    // The page's title.
    static const char* const kCaption;
    // The page with its routine rows, as its tab registers it.
    static CPageRegistration Registration();

    explicit CSpatialAutocorrelationDlg(CPageOwner* owner);
    ~CSpatialAutocorrelationDlg() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int which) { return *m_selectors[which]; }

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    CSpatialAutocorrelationSettings& Fields() { return m_fields; }

protected:
    bool OnInitDialog() override;
    std::string DropTicksWithoutData() override;

private:
    // Enables each routine's own controls by its "on" flag.
    void EnableOwnControls();
    void OnCheck();
    void OnSaveButton(int which);

    CSpatialAutocorrelationSettings m_fields;
    std::unique_ptr<CSaveOutputDlg> m_selectors[SELECTOR_COUNT];
};
