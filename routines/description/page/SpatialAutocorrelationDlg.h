#pragma once
// The spatial autocorrelation settings page: Moran's I, Geary's C, the
// Getis-Ord general G and the Moran, Geary and Getis-Ord correlograms, with
// the correlograms' table outputs. At Compute it fills the record its
// routines run with (SpatialAutocorrelationRoutines.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

class CSpatialAutocorrelationDlg : public CRecordPage<CSpatialAutocorrelationSettings> {
public:
    using S = CSpatialAutocorrelationSettings;
    // The correlograms' selectors.
    enum { MORAN_CORR = 0, GEARY_CORR = 1, GETIS_ORD_CORR = 2, SELECTOR_COUNT = 3 };
    // The page's title.
    static const char* const kCaption;
    // The page with its routine rows, as its tab registers it.
    static CPageRegistration Registration();

    explicit CSpatialAutocorrelationDlg(CPageOwner* owner);
    ~CSpatialAutocorrelationDlg() override;

    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int which) { return *m_selectors[which]; }

protected:
    bool OnInitDialog() override;
    std::string DropTicksWithoutData() override;
    // The correlograms' selectors, ahead of the switches.
    std::vector<CPageBlock> Blocks() override;

private:
    void OnSaveButton(int which);

    std::unique_ptr<CSaveOutputDlg> m_selectors[SELECTOR_COUNT];

    // The page's enabling rules.
    static Rules EnablingRules();
};
