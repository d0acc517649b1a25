#pragma once
// The "Space-time analysis" page: the start switches and options of the Knox
// and Mantel indices, the correlated walk (diagnostics, correlogram and
// prediction) and the spatial-temporal moving average, and their five output
// selectors. Its routines are available only when the primary file assigns
// X, Y and Time and no Direction. It holds the record its routines run with
// (SpaceTimeSettings.h).
#include <memory>
#include <string>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/spacetime/SpaceTimeSettings.h"

class CSpaceTimeDlg : public CRecordPage<CSpaceTimeSettings> {
public:
    enum { CGRAM_OUT, WALK_OUT, WALK_PRED_OUT, STMA_OUT, STMA_PATH_OUT, SELECTOR_COUNT };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CSpaceTimeDlg(CPageOwner* owner);
    ~CSpaceTimeDlg() override;

    void GetDdeItemHelp(std::string& text) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }

protected:
    bool OnInitDialog() override;
    // The output selectors, ahead of the record's keys.
    bool LoadFirst(const std::string& file) override;
    bool SaveFirst(const std::string& file) override;
    // Switches that cannot run stay off once the page knows the data.
    void AfterLoad() override;

private:
    // The routines can run: X, Y and Time assigned, no Direction.
    static bool Available(const CPageData& data) { return data.primaryXY && data.primaryTime; }
    static Rules EnablingRules();

    CPageSelectors m_selectors;
};
