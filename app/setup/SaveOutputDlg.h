#pragma once
// The "Save output" dialog behind every "Save output" choice of the routines'
// settings pages. A page owns one selector per kind of result; the selector
// holds the chosen format (one format code of the mask the page offers), the
// output file name and, for MapInfo layers, the projection. Routines take a
// copy of the choice (GetSelection) when they start and write GIS layers
// through the layer output it makes (CreateFileOutput), tables and grids by
// the format code.
//
// Format codes: 0 none, 1 plain text, 2 shapefile, 4 BNA, 8 MIF/MID, 16 KML,
// 32 x,y,z text grid, 64 ASCII grid, 128 dBase table, 256 ASCII grid in its
// second mode, 512 the dBase table under ".dat", 1024 distance-matrix file.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/setup/OutputSelectorSettings.h"
#include "app/shell/ChildDlg.h"
#include "platform/ui/Dialog.h"

struct CRunContext;
class CFileOutput;
class CPointSet;

enum : unsigned {
    IDD_SAVE_OUTPUT = 149,
    IDC_OUTPUT_CAPTION = 1139,
    IDC_OUTPUT_FORMATS = 1140,
    IDC_OUTPUT_FILE = 1141,
    IDC_OUTPUT_BROWSE = 1142,
    IDC_MIF_COMMON_LIST = 1143,
    IDC_MIF_PROJECTION_NAME = 1154,
    IDC_MIF_PROJECTION_NUMBER = 1155,
    IDC_MIF_DATUM = 1156,
    IDC_MIF_UNITS = 1157,
    IDC_MIF_ORIGIN_LON = 1158,
    IDC_MIF_ORIGIN_LAT = 1159,
    IDC_MIF_SCALE_FACTOR = 1160,
    IDC_MIF_FALSE_EASTING = 1161,
    IDC_MIF_FALSE_NORTHING = 1162,
    IDC_MIF_GROUP = 1166,
    IDC_OUTPUT_GRID_NOTE = 1169,
    IDC_MIF_COMMON = 1964,
    IDC_MIF_DEFINE = 1965,
};

// The formats in list order, their labels and the filters of their file dialogs.
constexpr int kOutputFormatCodes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
// "<None>" for 0, the label of a code, empty for anything else.
const char* GetOutputFormatLabel(int code);
// The file-dialog filter of a code ("All Files (*.*)|*.*||" for any other).
const char* GetOutputFormatFilter(int code);
// The codes a selector offers without a reference grid: 1, 32, 128, 512, 1024.
constexpr int kOutputGridFreeMask = 1 | 32 | 128 | 512 | 1024;

class CSaveOutputDlg : public CDialog, public COutputSelectorSettings {
public:
    explicit CSaveOutputDlg(CWnd* parent = nullptr);
    ~CSaveOutputDlg() override;

    // The offered mask and the chosen code (0 when the code is not offered
    // as the list is built: its list position is then 0).
    void SetFormats(int mask, int code);
    // Allows or hides the KML entry (pages allow it for spherical data only).
    void EnableKml(bool allow);
    // Without a grid only the formats that need none are offered (1, 32,
    // 128, 512 and 1024 of the mask); with one the whole mask again.
    void SetReferenceGrid(const CPointSet* grid);
    // Why formats of the page are not in the list: the line under the list
    // names those a grid would offer ("The other formats (...) need a grid
    // defined on the Reference File page."); empty when the list holds them
    // all.
    std::string GetGridNote() const;
    // A non-empty folder becomes the default folder.
    void SetDefaultFolder(const std::string& folder);
    void SetCaption(const std::string& caption) { m_strCaption = caption; }
    void SetFileName(const std::string& name) { m_strFileName = name; }

    // The keys of COutputSelectorSettings, each after the prefix, in the
    // page's section (the clause of a common projection with them, so that
    // it outlives the program). A missing key keeps the value.
    bool LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file);
    bool SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const;

    // The layer output for codes 2, 4, 8 and 16 (none for others) for the
    // run (none: the data's coordinates are not known): see ::CreateFileOutput.
    std::unique_ptr<CFileOutput> CreateFileOutput(const std::string& prefix, std::string* outName = nullptr,
                                                  const CRunContext* context = nullptr) const;
    // The CoordSys clause, ended by a line break: rebuilt from the defined
    // parameters in mode 1; in mode 0 the clause of the common projection.
    std::string GetCoordSysClause() const;
    // What routines copy when they start. A code that the reference-grid
    // restriction holds back is none; KML chosen and not offered at the
    // moment (the data are not longitude and latitude) stays KML, for the
    // run's layer writer to refuse with its reason (see RefuseKmlForData):
    // a chosen layer is never dropped without a word.
    COutputSelection GetSelection() const;
    // The selection a run takes on data of the context's coordinate system;
    // the list then offers KML only for spherical data.
    COutputSelection GetRunSelection(const CRunContext& context);

    // The chosen code as stored (it survives a restriction and comes back
    // with the grid) and the code routines act on.
    int GetFormatCode() const { return m_nFileType; }
    int GetEffectiveFormatCode() const;
    const std::string& GetFileName() const { return m_strFileName; }
    const std::string& GetCaption() const { return m_strCaption; }
    int GetOfferedMask() const { return m_nMask; }
    int GetFullMask() const { return m_nFullMask; }
    bool IsKmlAllowed() const { return m_bKml; }
    int GetSelectionPosition() const { return m_nSelection; }
    // The codes of the list positions (position 0 is "<None>", code 0).
    std::vector<int> GetListCodes() const;
    // The list position of a code as the list is built now, 0 when not offered.
    int PositionOfCode(int code) const;
    const std::vector<std::string>& GetCommonProjections() const { return m_commonProjections; }

    // The folder whose "MAPINFOW.prj" lists the common projections: the
    // program's folder unless another is set (empty: the program's folder).
    static void SetProjectionFolder(const std::string& folder);
    static std::string GetProjectionFolder();
    // The lines of the projection file of the folder as the common list
    // shows them (empty when the file is missing).
    static std::vector<std::string> ReadProjectionFile(const std::string& folder);
    // The clause of a common-list entry: "CoordSys Earth Projection" and the
    // text from two characters after its first double quote, then a line
    // break; only the line break for an empty entry.
    static std::string CommonProjectionClause(const std::string& entry);

    // What the selector offers and where it opens (the choice it saves is
    // its COutputSelectorSettings part).
    int m_nMask = 31;
    int m_nFullMask = 31;
    bool m_bKml = false;
    std::string m_strCaption;
    std::string m_strDefaultFolder;
    bool m_bDefaultFolder = false;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void FillFormatList();
    void OnFormatChanged();
    void OnProjectionMode();
    void OnCommonProjectionChanged();
    void OnBrowse();
    void EnableMifControls();

private:
    void RecomputePosition();
    std::vector<int> m_listCodes; // the codes of the list as last filled
    std::vector<std::string> m_commonProjections;
};

// A page's output selector: the formats of the mask offered (none chosen)
// and its caption (none: empty, as a new selector's).
std::unique_ptr<CSaveOutputDlg> MakeOutputSelector(CWnd* parent, int mask, const std::string& caption = {});

// A settings page that offers the same choice in a simpler form: plain text
// and the shapefile, BNA and MIF layers (by a mask, 14 at construction), a
// file name and, for MIF, the projection name, number and datum. It has no
// parameter keys and no DDE items; the main dialog does not place it.
class COutputFilePage : public CChildDlg {
public:
    enum : unsigned { IDD = 154 };
    explicit COutputFilePage(CPageOwner* owner);

    // The offered codes among 1, 2, 4 and 8.
    void SetFormats(int mask);
    std::vector<int> GetListCodes() const;
    int GetFormatCode() const;
    const std::string& GetFileName() const { return m_strFileName; }

    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}
    // No keys: loading and saving succeed without touching the file.
    bool LoadParameters(const std::string&) override { return true; }
    bool SaveParameters(const std::string&) override { return true; }
    void DoDataExchange(CDataExchange* dx) override;
    void OnFormatChanged();
    void OnBrowse();

    int m_nMask = 14;
    int m_nSelection = 0;
    std::string m_strFileName;
    std::string m_strProjectionName = "Earth Projection";
    int m_nProjectionNumber = 1;
    int m_nDatum = 33;

protected:
    bool OnInitDialog() override;
};

// Registers the dialogs' templates (the dialogs do it themselves).
void RegisterSaveOutputTemplate();
