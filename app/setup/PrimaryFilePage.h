#pragma once
// The settings page on which the user declares an input data set: the data
// files that hold it, which column of which file carries each of the seven
// variables and its missing-value rule, the coordinate system, the data unit
// and the time unit. One class serves the "Primary File" page, the
// "Secondary File" page (X, Y, weight and intensity only, enabled while the
// primary input has X and Y) and the reference file of the Reference File
// page (X and Y only). The coordinate system and data unit belong to the main
// dialog (CCoordinateSettings); the page shows and changes them.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/setup/DialogListControl.h"
#include "app/setup/PrimaryFileSettings.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/CoordinateSettings.h"
#include "app/shell/PageLinks.h"
#include "data/formats/FileVariableSelector.h"
#include "data/formats/InputFileSet.h"

enum : unsigned {
    IDD_PRIMARY_FILE = 142,
    IDC_PF_UNIT_DEGREES = 1009, // data units 1009..1014
    IDC_PF_UNIT_FEET = 1010,
    IDC_PF_UNIT_METERS = 1011,
    IDC_PF_UNIT_MILES = 1012,
    IDC_PF_UNIT_KILOMETERS = 1013,
    IDC_PF_UNIT_NAUTICAL = 1014,
    IDC_PF_SPHERICAL = 1088,
    IDC_PF_PROJECTED = 1089,
    IDC_PF_DIRECTIONS = 1137,
    IDC_PF_SELECT_FILES = 1112,
    IDC_PF_EDIT = 1113,
    IDC_PF_REMOVE = 1114,
    IDC_PF_FILE_LIST = 1115,
    IDC_PF_HOURS = 1323, // time units 1323..1327
    IDC_PF_YEARS = 1327,
};

// The controls of a variable slot.
struct CVariableSlotControls {
    const char* pokeItem;
    const char* label;
    int fileBox;
    int columnBox;
    int missingBox;
};
// Slots 0 X, 1 Y, 2 Weight, 3 Intensity, 4 Direction, 5 Distance, 6 Time.
const std::array<CVariableSlotControls, VAR_COUNT>& GetVariableSlotControls();
// The list of every missing-value box: "<Blank>", "<None>", "0", "-1",
// "0,-1", "0,-1,9999".
const std::vector<std::string>& GetMissingValueChoices();

class CPrimaryFilePage : public CChildDlg,
                         private CPrimaryFileSettings,
                         public CFileVariableHost,
                         public CInputFilePageLink {
public:
    CPrimaryFilePage(CPageOwner* owner, CCoordinateSettings* settings, const std::string& title);
    ~CPrimaryFilePage() override;

    // Which variables the page offers (x, y, weight, intensity, time, the
    // directional pair, and the coordinate, unit and time controls).
    void SetOfferedVariables(bool x, bool y, bool weight, bool intensity, bool time, bool directional, bool coordinates);
    // The page is enabled only while the primary input has X and Y.
    void SetDependsOnPrimary(bool depends) { m_bDependsOnPrimary = depends; }
    bool DependsOnPrimary() const { return m_bDependsOnPrimary; }
    bool IsPageEnabled() const { return m_bPageEnabled; }

    // The input file set rebuilt from the files and the variables as the
    // page shows them (the page keeps it); none while the page lists no
    // file. Off the user-interface thread the missing-value texts are those
    // the page last read from its boxes.
    CInputFileSet* GetInputFileSet() override;
    // The time-unit index when it lies in 0..5, otherwise 5.
    int GetTimeUnit() const override;
    // The file-type code of the last file read while loading a parameter
    // file (-1 when none was read).
    int GetLastFileType() const override { return m_nLastFileType; }
    CFileVariableSelector& GetSelector() { return *m_pSelector; }
    const std::string& GetMissingValueText(int slot) const { return m_strFilter[static_cast<std::size_t>(slot)]; }
    int GetProjectedUnit() const { return m_nProjectedUnit; }
    int GetCoordinateCopy() const { return m_nCoordinateIndex; }
    int GetDataUnitCopy() const { return m_nDataUnit; }

    // CChildDlg
    void DoDataExchange(CDataExchange* dx) override;
    void GetDdeItemHelp(std::string& text) override;
    bool LoadParameters(const std::string& file) override;
    std::string GetLoadError() const override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection, bool secondaryX, bool secondaryY) override;
    int ApplyDdeItem(const CDdePokeItem& item) override;
    void RefreshAfterDde(int result) override;

    // CFileVariableHost: the File Characteristics dialog.
    std::unique_ptr<CDataFileInfo> EditFileDescription(const CDataFileInfo& description) override;

    // Control handlers (public for the tests that drive the page).
    void OnSelectFiles();
    void OnEditFile();
    void OnRemoveFile();
    void OnFileListChanged();
    void OnCoordinateChanged();
    void UpdateControlStates();

protected:
    bool OnInitDialog() override;

private:
    bool IsSlotOffered(int slot) const;
    void ResetMissingValueBoxes();
    void ClearColumn(int slot);
    // The file of the selector with exactly this name (file names keep
    // their case); -1 when none.
    int FindFileByName(const std::string& name) const;

    CCoordinateSettings* m_pSettings;
    std::vector<std::unique_ptr<CDialogListControl>> m_controls;
    std::unique_ptr<CFileVariableSelector> m_pSelector;
    std::unique_ptr<CInputFileSet> m_pInputFileSet;
    CPrimaryFileSettings& Options() { return *this; }

    int m_nProjectedUnit = 0;
    bool m_bOfferX = true;
    bool m_bOfferY = true;
    bool m_bOfferWeight = true;
    bool m_bOfferIntensity = true;
    bool m_bOfferTime = true;
    bool m_bOfferDirectional = true;
    bool m_bOfferCoordinates = true;
    bool m_bDependsOnPrimary = false;
    bool m_bPageEnabled = true;
    int m_nFileSelection = 0;
    int m_nLastFileType = -1;
};

// Runs the File Characteristics dialog on a description (a new file when it
// has no type); the new description on OK, none on Cancel.
std::unique_ptr<CDataFileInfo> RunFileCharacteristicsDialog(CWnd* parent, const CDataFileInfo& description);

void RegisterPrimaryFileTemplate();

class CTemplateBuilder;

// Template pieces shared by the data-file pages and dialogs: the file list
// with its buttons, the coordinate-system choice, and the head of the
// variables grid (the caller adds the rows and ends the grid and its group).
void AddDataFilesGroup(CTemplateBuilder& b, int listHeight);
void AddCoordinateSystemGroup(CTemplateBuilder& b);
void BeginVariablesGrid(CTemplateBuilder& b);
