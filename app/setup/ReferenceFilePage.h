#pragma once
// The "Reference File" page: the reference grid over which routines estimate
// their surfaces, either generated from two corners and a cell spacing or a
// number of columns, or read from a file of points; and the reference
// origin. Named corner sets are kept in the
// registry ("References") and exchanged with ".ref" text files.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/ReferenceFileSettings.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/DataSetupHost.h"
#include "app/shell/PageLinks.h"
#include "data/formats/InputFileSet.h"
#include "data/geometry/ReferenceGrid.h"

class CPointSet;
class CPrimaryFilePage;

// Told when a page host dialog closes (ok: the user pressed OK).
class CPageHostCallback {
public:
    virtual ~CPageHostCallback() = default;
    virtual void OnHostClosed(CChildDlg* page, bool ok) = 0;
};

// A modal dialog that shows one settings page with OK and Cancel.
class CPageHostDlg : public CDialog {
public:
    CPageHostDlg();
    // Keeps the page (not owned) and lets it know it is hidden.
    void SetPage(CChildDlg* page);
    void SetCallback(CPageHostCallback* callback) { m_pCallback = callback; }
    CChildDlg* GetPage() const { return m_pPage; }

protected:
    bool OnInitDialog() override;
    void OnSize(int type, int cx, int cy) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Layout(int cx, int cy);
    void Close(bool ok);

    CChildDlg* m_pPage = nullptr;
    CPageHostCallback* m_pCallback = nullptr;
};

enum : unsigned {
    IDD_REFERENCE_FILE = 155,
    IDD_PAGE_HOST = 156,
    IDD_LOAD_REF_COORDS = 172,
    IDD_SAVE_REF_COORDS = 173,
    IDC_REF_EXTERNAL = 1165,
    IDC_REF_CREATE_GRID = 1166,
    IDC_REF_SELECT_FILE = 1167,
    IDC_REF_GRID_AREA = 1168,
    IDC_REF_LOWER_LEFT_LABEL = 1169,
    IDC_REF_UPPER_RIGHT_LABEL = 1170,
    IDC_REF_LOWER_LEFT_X = 1172,
    IDC_REF_LOWER_LEFT_Y = 1173,
    IDC_REF_UPPER_RIGHT_X = 1174,
    IDC_REF_UPPER_RIGHT_Y = 1175,
    IDC_REF_ORIGIN_X = 1178,
    IDC_REF_CELL_SPEC = 1177,
    IDC_REF_BY_SPACING = 1179,
    IDC_REF_BY_COLUMNS = 1180,
    IDC_REF_SPACING = 1181,
    IDC_REF_COLUMNS = 1182,
    IDC_REF_ORIGIN_Y = 1184,
    IDC_REF_LOAD = 1185,
    IDC_REF_SAVE = 1186,
    IDC_REF_FILE_POINTS = 1222,
    IDC_REF_TRUE_GRID = 1223,
    IDC_REF_FILE_COLUMNS = 1224,
    IDC_REF_FILE_ROWS = 1225,
    IDC_REF_ORIGIN_LOWER_LEFT = 1283,
    IDC_REF_ORIGIN_UPPER_RIGHT = 1284,
    IDC_REF_ORIGIN_POINT = 1285,
    IDC_REF_SET_NAME = 1299,
    IDC_REF_SET_LIST = 1301,
    IDC_REF_DELETE = 1302,
    IDC_REF_SAVE_TO_FILE = 1303,
    IDC_REF_LOAD_FROM_FILE = 1304,
};

// The registry subkey of stored reference sets.
extern const char* const kReferencesSubkey;

class CReferenceFilePage : public CChildDlg,
                           public CReferenceFileSettings,
                           public CReferencePageLink,
                           public CPageHostCallback {
public:
    explicit CReferenceFilePage(CDataSetupHost* owner);
    ~CReferenceFilePage() override;

    // --- the grid ---
    std::unique_ptr<CPointSet> BuildReferenceGrid(CNetworkDistanceSource* network = nullptr) override;
    // A generated grid whose corners are swapped is refused (SwappedCornersRefusal).
    std::string GridRefusal() const override;
    bool IsReferenceDefined() const;

    // The page that declares the external file (X and Y only).
    CPrimaryFilePage& GetFilePage() { return *m_filePage; }
    CPageHostDlg& GetHostDialog() { return m_host; }
    // On OK the file point set is rebuilt from the file page.
    void OnHostClosed(CChildDlg* page, bool ok) override;
    // Frees the file point set and builds it again from the input, updating
    // the file's points, columns and rows.
    void RebuildFromFile();
    CPointSet* GetFilePointSet() const { return m_filePoints.get(); }

    // --- stored sets ---
    // The page's corners, cell specification, spacing and columns as a record.
    CReferenceGrid GetCurrentGrid(const std::string& name) const;
    // Copies the record into the page (and its controls).
    void ApplyStoredGrid(const CReferenceGrid& grid);
    // Stores the page's current set under the name (replacing one).
    bool StoreCurrentGrid(const std::string& name);
    // Loads a stored set by name; false (and nothing changes) when it is
    // missing or its text is no record.
    bool LoadStoredGrid(const std::string& name);
    static bool DeleteStoredGrid(const std::string& name);
    // The stored sets that parse, in registry order.
    static std::vector<CReferenceGrid> ListStoredGrids();
    // Writes every stored set as "name,record" lines (text mode); false when
    // the file cannot be written.
    static bool ExportStoredGrids(const std::string& path);
    // Stores every "name,record" line of the file that parses; lines without
    // a name or a comma and records that do not parse are skipped. False when
    // the file cannot be read; the number stored in `stored`.
    static bool ImportStoredGrids(const std::string& path, int* stored = nullptr);

    // --- settings pages ---
    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void GetDdeItemHelp(std::string& text) override;
    int ApplyDdeItem(const CDdePokeItem& item) override;
    void RefreshAfterDde(int result) override;
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}
    void DoDataExchange(CDataExchange* dx) override;

    // The settings (the record's members).
    CReferenceFileSettings& Settings() { return *this; }

protected:
    bool OnInitDialog() override;

private:
    void BuildFilePointSet(CNetworkDistanceSource* network = nullptr);
    void FreeCachedGrid();
    void ApplySourceRule();
    void ApplyCellSpecRule();
    void ApplyTrueGridRule();
    void ApplyOriginRule();
    void OnTrueGrid();
    void OnFileColumnsChanged();
    void OnSelectFile();
    void OnLoad();
    void OnSave();
    void ReadControls();
    void ReloadControls();
    void TakeFileCounts();

    CDataSetupHost* m_pHost;
    std::unique_ptr<CPrimaryFilePage> m_filePage;
    CPageHostDlg m_host;
    std::unique_ptr<CPointSet> m_filePoints;
};

// "Load reference coordinates": the stored sets with Load, Delete, and the
// exchange with ".ref" files.
class CLoadRefCoordsDlg : public CDialog {
public:
    explicit CLoadRefCoordsDlg(CReferenceFilePage* page);
    void FillList();
    void UpdateButtons();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnDelete();
    void OnSaveToFile();
    void OnLoadFromFile();
    std::string SelectedName() const;

    CReferenceFilePage* m_pPage;
    std::vector<CReferenceGrid> m_sets;
};

// "Save reference coordinates": a name for the page's current set.
class CSaveRefCoordsDlg : public CDialog {
public:
    explicit CSaveRefCoordsDlg(CReferenceFilePage* page);
    std::string m_strName;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    void OnOK() override;

private:
    CReferenceFilePage* m_pPage;
};

void RegisterReferenceTemplates();
