#pragma once
// The "Select data" dialogs of origin-destination pairs: files, and per
// variable a file, a column and a missing-value rule, with the coordinate
// system and data unit of the pairs.
// - CJtcSelectDataDlg: the pairs a decay curve is calibrated from (origin X,
//   origin Y, destination X, destination Y in slots 0..3);
// - CBayJtcSelectDataDlg: the serial offenders of the Bayesian diagnostics
//   (incidents as points, their offenders' origins carried; the origin ID
//   read separately) with the unit of the diagnostics' distances;
// - CODSelectDataDlg: the trips drawn by the crime-trip routine (origins as
//   points, destinations carried), recording the ID columns chosen on OK
//   or named by a parameter file.
// The owner page stores the coordinate system and data unit (CPairDataSettings)
// and the files and their variables under its own prefix; the missing values
// are not stored.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/setup/DialogListControl.h"
#include "app/setup/PairDataSettings.h"
#include "app/setup/SelectDataDlg.h"
#include "app/shell/AppDialog.h"
#include "data/formats/FileVariableSelector.h"
#include "data/formats/InputFileSet.h"

class CChildDlg;

enum : unsigned {
    IDD_JTC_SELECT_DATA = 163,
    IDC_SD_ORIGIN_ID_FILE = 1785,
    IDC_SD_ORIGIN_ID_COLUMN = 1786,
    IDC_SD_ORIGIN_ID_MISSING = 1787,
    IDC_SD_DEST_ID_FILE = 1788,
    IDC_SD_DEST_ID_COLUMN = 1789,
    IDC_SD_DEST_ID_MISSING = 1790,
    IDC_SD_OUTPUT_UNIT = 1791,
};

// The variables of the pair dialogs, in selector order.
enum : int { PAIR_ORIGIN_X = 0, PAIR_ORIGIN_Y = 1, PAIR_DEST_X = 2, PAIR_DEST_Y = 3, PAIR_ORIGIN_ID = 4, PAIR_DEST_ID = 5 };

// A variable's row of the dialog: its label and its file, column and
// missing-value boxes (as the "Select data" dialog's).
using CPairVariableControls = CSelectDataControls;

class CPairSelectDataDlg : public CAppDialog, public CFileVariableHost {
public:
    ~CPairSelectDataDlg() override;

    // The record's keys and the selector's, each after the prefix, in the
    // page's section; a missing key keeps the value.
    bool LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file);
    bool SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const;

    CFileVariableSelector& GetSelector() { return *m_pSelector; }
    const CFileVariableSelector& GetSelector() const { return *m_pSelector; }
    int VariableCount() const { return static_cast<int>(m_variables.size()); }
    const std::string& GetMissingValueText(int variable) const { return m_strFilter[static_cast<std::size_t>(variable)]; }
    void SetMissingValueText(int variable, const std::string& text) { m_strFilter[static_cast<std::size_t>(variable)] = text; }
    // True when every variable has a file and a column.
    bool AllVariablesChosen() const;

    CPairDataSettings& Fields() { return m_fields; }
    const CPairDataSettings& Fields() const { return m_fields; }

    std::unique_ptr<CDataFileInfo> EditFileDescription(const CDataFileInfo& description) override;

    // Handlers (public for the tests that drive the dialog).
    void OnSelectFiles();
    void OnEditFile();
    void OnRemoveFile();
    void OnFileListChanged();
    void OnCoordinateSystem();

protected:
    CPairSelectDataDlg(unsigned templateId, std::vector<CPairVariableControls> variables, CWnd* parent);
    CPairSelectDataDlg(const std::string& templateName, std::vector<CPairVariableControls> variables, CWnd* parent);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The missing-value texts as the dialog shows them (its members without a window).
    std::vector<std::string> CurrentRules() const;
    // Rebuilds the set: every listed file in list order, then each
    // (variable, slot) of the mapping; other slots hold no variable.
    void FillSet(const std::vector<std::pair<int, int>>& mapping, CInputFileSet& set) const;
    virtual void OnVariableChanged(int /*variable*/) {}
    // A parameter file gave the files and their variables.
    virtual void OnVariablesLoaded() { }

    std::vector<CPairVariableControls> m_variables;
    CPairDataSettings m_fields;

private:
    void Setup();
    void ResetMissingValueBoxes();
    void ApplyUnitRule();

    std::vector<std::unique_ptr<CDialogListControl>> m_controls;
    std::unique_ptr<CFileVariableSelector> m_pSelector;
    std::vector<std::string> m_strFilter;
};

class CJtcSelectDataDlg : public CPairSelectDataDlg {
public:
    explicit CJtcSelectDataDlg(CWnd* parent = nullptr);
    // The four variables in slots 0..3 with their missing-value texts (the
    // dialog keeps the set).
    CInputFileSet& BuildFileSet();

private:
    CInputFileSet m_fileSet;
};

class CBayJtcSelectDataDlg : public CPairSelectDataDlg {
public:
    explicit CBayJtcSelectDataDlg(CWnd* parent = nullptr);
    // Destination X, Y in slots 0, 1 (the incident), origin X, Y in slots 2,
    // 3; the origin ID is not placed. The dialog keeps the set.
    CInputFileSet* BuildDataSource();
    // Index into "Miles", "Nautical miles", "Feet", "Kilometers", "Meters".
    int m_nOutputUnit = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CInputFileSet m_fileSet;
};

class CODSelectDataDlg : public CPairSelectDataDlg {
public:
    explicit CODSelectDataDlg(CWnd* parent = nullptr);
    // Origin X, Y in slots 0, 1 (the point), destination X, Y in slots 2, 3.
    CInputFileSet* BuildDataSource();
    // The file and column names of the ID variables, recorded on OK and
    // when a parameter file names them.
    std::string m_strOriginIdFile, m_strOriginIdColumn, m_strDestIdFile, m_strDestIdColumn;

protected:
    void OnOK() override;
    void OnVariableChanged(int variable) override;
    void OnVariablesLoaded() override;

private:
    void RecordIds();
    // The names chosen now become the recorded ones.
    void TakeIds();
    CInputFileSet m_fileSet;
    // The names chosen while the dialog is open.
    std::string m_pendingOriginFile, m_pendingOriginColumn, m_pendingDestFile, m_pendingDestColumn;
};

// The unit names of the output-unit and kernel lists.
const char* const* GetJtcUnitNames();
