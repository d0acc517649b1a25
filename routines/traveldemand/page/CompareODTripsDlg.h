#pragma once
// "Compare observed & predicted  " (two trailing blanks) of the "Trip
// distribution" group: the observed and the predicted trip table, each with
// the seven field lists that name its trips, zones and coordinates (filled
// from the table and preselected by the names the trip tables carry), the
// bins (a fixed number or a constant width with its unit), the number of top
// links compared and the bin table's selector. At Compute it fills the
// record of the comparison (CompareTripsSettings.h) with the setup page's
// distance unit and external length.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/CompareTripsSettings.h"

class CCompareODTripsDlg : public CRecordPage<CCompareTripsSettings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CCompareODTripsDlg(CPageOwner* owner);
    ~CCompareODTripsDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    bool LoadParameters(const std::string& file) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetOutputSelector() { return *m_output; }
    // The field names of a side's table as its lists offer them.
    const std::vector<std::string>& TableFields(bool observed) const { return observed ? m_observedTable : m_predictedTable; }

    // Handlers (public for the tests that drive the page).
    void OnCompare();
    void OnBins();
    void OnBrowse(bool observed);
    void OnFieldList(bool observed, int field);
    void OnSave();
    // Empties and refills a side's seven lists from its table, preselecting
    // the trip tables' names.
    void RefillLists(bool observed);

protected:
    bool OnInitDialog() override;
    // The output selector, ahead of the record's keys.
    bool SaveFirst(const std::string& file) override;

private:
    static Rules EnablingRules();
    void ShowLists(bool observed);

    std::unique_ptr<CSaveOutputDlg> m_output;
    std::vector<std::string> m_observedTable, m_predictedTable;
};
