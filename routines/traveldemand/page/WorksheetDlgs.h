#pragma once
// The five file-worksheet pages of the "File worksheet" group: file names
// with their "Browse" buttons, a few choices, mode check boxes and names.
// Each page holds its record (WorksheetSettings.h), whose field table lays
// down its keys, its controls and the order of its parameter-file keys.
// Nothing else reads them; they start no routine.
#include <string>
#include <vector>

#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/WorksheetSettings.h"

template <class Record> class CWorksheetDlg : public CRecordPage<Record> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CWorksheetDlg(CPageOwner* owner);
    ~CWorksheetDlg() override;

    // The control of a key (0 for none).
    static int ControlOf(const std::string& key);
    // The "Browse" button beside a file's control.
    static int BrowseOf(const std::string& key) { return ControlOf(key) + 1; }
    // Every control of the page (fields, second radio buttons, "Browse").
    static std::vector<int> AllControls();

    // Handlers (public for the tests that drive the page).
    void OnBrowse(const std::string& key);
    void OnFunctionList(const std::string& key);
    void OnRadio();

protected:
    bool OnInitDialog() override;

private:
    // Every control waits for the primary file's X and Y.
    static typename CRecordPage<Record>::Rules EnablingRules();
};

using CWorksheet1Dlg = CWorksheetDlg<CWorksheet1Settings>;
using CWorksheet2Dlg = CWorksheetDlg<CWorksheet2Settings>;
using CWorksheet3Dlg = CWorksheetDlg<CWorksheet3Settings>;
using CWorksheet4Dlg = CWorksheetDlg<CWorksheet4Settings>;
using CWorksheet5Dlg = CWorksheetDlg<CWorksheet5Settings>;

// The five pages' registrations, in their group's order.
std::vector<CPageRegistration> WorksheetPageRegistrations();
