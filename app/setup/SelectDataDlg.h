#pragma once
// The "Select data" dialog: the origin and destination coordinates of trips
// picked from one or more input files, each of origin X, origin Y,
// destination X and destination Y with a file, a column and a missing-value
// rule. The settings page that uses one owns it, sets its coordinate
// system, stores its settings (the selector's keys under its own prefix, the
// dialog's record through LoadParameters and SaveParameters) and asks it for the
// resulting input file set.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/setup/DialogListControl.h"
#include "app/setup/PairDataSettings.h"
#include "app/shell/AppDialog.h"
#include "data/formats/FileVariableSelector.h"
#include "data/formats/InputFileSet.h"

class CChildDlg;

enum : unsigned {
    IDD_SELECT_DATA = 190,
};

// The variables of the dialog and their controls.
enum : int { OD_ORIGIN_X = 0, OD_ORIGIN_Y = 1, OD_DESTINATION_X = 2, OD_DESTINATION_Y = 3, OD_VARIABLE_COUNT = 4 };
struct CSelectDataControls {
    const char* label;
    int fileBox;
    int columnBox;
    int missingBox;
};
const std::array<CSelectDataControls, OD_VARIABLE_COUNT>& GetSelectDataControls();

class CTemplateBuilder;
// The body of the select-data dialogs (this one and the pair dialogs): the
// data files, the coordinate system and the data units in a row, under it
// the variables' grid with a row for each variable (its label and its file,
// column and missing-value boxes).
void AddSelectDataBody(CTemplateBuilder& b, std::span<const CSelectDataControls> variables);

class CSelectDataDlg : public CAppDialog, public CFileVariableHost {
public:
    explicit CSelectDataDlg(CWnd* parent = nullptr);
    ~CSelectDataDlg() override;

    // Stored and shown at the next initialisation (the radios are disabled).
    void SetCoordinateSystem(int coordinateIndex, int unitIndex);
    int GetCoordinateIndex() const { return m_fields.coordinateIndex; }
    int GetUnitIndex() const { return m_fields.unitIndex; }
    // The input file set of the four variables in slots 0..3 (the dialog keeps it).
    CInputFileSet* BuildInputFileSet();
    CFileVariableSelector& GetSelector() { return *m_pSelector; }
    const std::string& GetMissingValueText(int variable) const { return m_strFilter[static_cast<std::size_t>(variable)]; }
    void SetMissingValueText(int variable, const std::string& text) { m_strFilter[static_cast<std::size_t>(variable)] = text; }

    // The record's keys (CPairDataSettings) after the prefix in the page's
    // section; a missing key keeps the value.
    bool LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file);
    bool SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const;

    // A further integer the owner keeps with the dialog (not used by it).
    int GetOwnerFlag() const { return m_nOwnerFlag; }
    void SetOwnerFlag(int flag) { m_nOwnerFlag = flag; }

    std::unique_ptr<CDataFileInfo> EditFileDescription(const CDataFileInfo& description) override;

    // Handlers (public for the tests that drive the dialog).
    void OnSelectFiles();
    void OnEditFile();
    void OnRemoveFile();
    void OnFileListChanged();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void ResetMissingValueBoxes();

    std::vector<std::unique_ptr<CDialogListControl>> m_controls;
    std::unique_ptr<CFileVariableSelector> m_pSelector;
    std::array<std::string, OD_VARIABLE_COUNT> m_strFilter;
    CPairDataSettings m_fields;
    std::unique_ptr<CInputFileSet> m_pInputFileSet;
    int m_nOwnerFlag = 0;
};

void RegisterSelectDataTemplate();
