#pragma once
// The program's main window: a modal dialog that owns every settings page on
// a tree of tabs, the Compute, Quit and Help buttons, the measurement
// settings that routines read and the cache of the data sets of the current
// computation. Compute checks the settings, builds the point sets and starts
// a run controller; the dialog also loads and saves parameter files, shows
// pages on request, colours its tabs and offers the conversions of the
// Options page.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "app/shell/AppDialog.h"
#include "app/shell/ColorTabCtrl.h"
#include "app/shell/DataSetupHost.h"
#include "app/shell/TabPages.h"
#include "app/shell/TabRegistry.h"

class CInputFileSet;
class CMainThread;
class CNetworkPointSet;
class COptionsPage;
class CPointSet;
class CPrimaryFilePage;

enum : unsigned {
    // The run controller has ended (posted to the dialog by OnRunEnded).
    WM_RUN_ENDED = WM_USER + 0x200,
    // The run's computation has ended (posted by OnRunComputed).
    WM_RUN_COMPUTED = WM_USER + 0x201,
    IDD_MAIN_DIALOG = 102,
    IDC_MAIN_TAB = 1033,
    // The line under the buttons that says a run is going on, and the
    // button that brings its results window to the front.
    IDC_RUN_STATUS = 1035,
    IDC_SHOW_RESULTS = 1036,
    IDC_COMPUTE = 3,
    IDC_QUIT = 2,
    ID_HELP = 57670,
};

// Indexes of the page list (the order of DDE topics and parameter files) of
// the dialog's own data-setup pages; the tabs' pages follow them in the
// order the tab registrations lay out, and the Options page comes last.
enum : int {
    PAGE_PRIMARY_FILE = 0,
    PAGE_SECONDARY_FILE = 1,
    PAGE_REFERENCE_FILE = 2,
    PAGE_MEASUREMENT = 3,
};

// The measurement settings (CMeasurementSettings) are the dialog's own
// members, exchanged with the data-setup pages' controls.

class CMainDlg : public CAppDialog, public CDataSetupHost, public CMeasurementSettings {
public:
    // Makes a settings page in place of the main dialog's own (tests, and
    // pages supplied by other parts of the program); null: the dialog's own.
    using PageFactory = std::function<std::unique_ptr<CChildDlg>(CMainDlg* owner, unsigned templateId, const std::string& title)>;
    static void SetPageFactory(const std::string& title, PageFactory factory);
    static void ClearPageFactories();

    CMainDlg();
    ~CMainDlg() override;

    CMeasurementSettings& GetMeasurementSettings() override { return *this; }

    // --- the coordinate system and data unit as the data-setup pages show
    // and change them (user-interface thread) ---
    int GetCoordinateIndex() const override { return m_nCoordinateIndex; }
    void SetCoordinateIndex(int index) override { m_nCoordinateIndex = index; }
    int GetDataUnitIndex() const override { return m_nDataUnit; }
    void SetDataUnitIndex(int index) override { m_nDataUnit = index; }

    // --- accessors (any thread) ---
    // The point-set coordinate code of a coordinate-system index: 0 -> 1,
    // 1 -> 0, 2 -> 2, any other -> 3.
    static int MapCoordinateType(int index) { return CoordinateTypeOfIndex(index); }
    int GetCoordinateType() const override;
    int GetDistanceType() const override;
    int GetDataUnit() const override;
    int GetTimeUnit() const override;
    double GetUnitFactor(int dataUnit, int outputUnit) const;
    const char* GetDistanceTypeName(int type) const;
    const char* GetDataUnitName(int unit) const;
    const char* GetMeasureUnitName(int unit) const;
    const char* GetTimeUnitName(int unit) const;
    CInputFileSet* GetInputFileSet(int index) override;
    // The cached data set (0 primary, 1 secondary, 2 reference grid), built on
    // the first request; null when it cannot be built.
    CPointSet* GetDataSet(int index);
    void FreeDataSet(int index) override;
    // The three data sets and the street network.
    void FreeDataSets();
    // Hands the three data sets over (for the caller to free), leaving none.
    std::vector<std::unique_ptr<CPointSet>> TakeDataSets();
    // The street network of the current computation (none unless network
    // distance was chosen at the last Compute).
    CNetworkPointSet* GetStreetNetwork() const;
    // Builds the network on the Measurement Parameters page; the data sets
    // built after it, and the run context, measure network distances
    // through it. Throws what the build throws (the previous network is
    // gone then).
    void BuildStreetNetwork();

    // --- the tabs' pages ---
    // Every page made from a tab's registration, in tab-tree order, with a
    // copy of the registration it was made from.
    struct RegisteredPage {
        CChildDlg* page;
        CPageRegistration registration;
    };
    const std::vector<RegisteredPage>& GetRegisteredPages() const { return m_registeredPages; }
    // The settings every routine of a run shares, as the dialog and the
    // data-setup and Options pages hold them now (user-interface thread).
    CRunContext MakeRunContext() const;

    // --- the page list ---
    int GetPageCount() const { return static_cast<int>(m_pageList.size()); }
    std::string GetPageTitle(int index) const;
    CChildDlg* GetPage(int index) const;
    // The first page whose title equals the text ignoring case; -1 when none.
    int FindPageIndex(const std::string& title) const;
    CChildDlg* FindPage(const std::string& title) const;
    // The tab page at the tree place of the template id; none when none.
    CChildDlg* FindTabPage(unsigned templateId) const;
    std::vector<CChildDlg*> GetSettingsPages() const override;
    // The pages inside the tabs' inner groups (not in the page list), in the
    // order they are loaded and saved.
    const std::vector<CChildDlg*>& GetInnerGroupPages() const { return m_innerPages; }
    // The index of the Options page (the last of the page list).
    int GetOptionsPageIndex() const { return GetPageCount() - 1; }
    // Titles of the pages loaded from a parameter file whose last primary
    // file has the type code, in load order; and of the pages saved.
    std::vector<std::string> GetLoadOrder(int fileType) const;
    std::vector<std::string> GetSaveOrder() const;
    COptionsPage* GetOptionsPage() const { return m_pOptions; }

    // --- showing pages, colours ---
    void ShowPage(int index);
    void ShowPageByTitle(const std::string& title) override;
    bool IsInputVariableAssigned(int fileSet, int slot) override;
    // --- what the pages ask of the data-setup pages (CPageOwner) ---
    CVariableSource GetInputVariableSource(int fileSet, int slot) const override;
    std::string GetInputMissingValues(int fileSet, int slot) const override;
    int GetInputFileCount(int fileSet) const override;
    const CDataFileInfo* GetInputFile(int fileSet, int index) const override;
    bool IsReferenceGridDefined() const override;
    // The grid as the Reference File page shows it now (what was typed
    // there is taken first), built again for each asking page.
    CPointSet* GetReferenceGrid() override;
    CCoordinateValues GetCoordinateValues() const override;
    bool HasSphericalCoordinates() const override;
    bool MeasuresNetworkDistance() const override;
    std::optional<CNetworkDescription> GetMeasurementNetwork() const override;
    // A group the Options page offers a colour for (COptionsPage::GroupColour):
    // the top tab's caption colour and the default caption colour of the
    // group's own tabs and of its inner groups. Other groups are left.
    void SetGroupColor(int group, COLORREF colour) override;
    CColorTabCtrl& GetTopTab() { return m_tab; }
    // The captions of what is in front, innermost first: the settings page,
    // the inner group and the tab that hold it (Help and F1 open the manual
    // there).
    std::vector<std::string> GetCaptionsInFront() const;
    CTabPageManager& GetTopManager() { return m_manager; }
    // The groups of the top tab control, and the inner groups of the tabs in
    // tab-tree order.
    CTabGroupPage* GetGroup(int index) const;
    CTabGroupPage* GetInnerGroup(int index) const;
    // The tab font (Arial, height -15, bold).
    const CFontSpec& GetTabFont() const { return m_tabFont; }

    // --- computing ---
    // Starts a run. While the window of a closed run is still ending, that
    // run is finished first (its threads stop at once), so that Compute
    // works as soon as it is offered.
    void OnCompute();
    // Called by the run controller when its results window has closed (the
    // user-interface thread): the run is ending, and Compute is given back
    // now rather than once every thread of the run has ended.
    void OnRunClosing();
    // Called by the run controller when it ends (its own thread, no lock held).
    void OnRunEnded();
    // Called by the run controller when its computation has ended (any
    // thread): the run's line says that the results window holds results.
    void OnRunComputed();
    // While a run's results window is open, the line under the buttons says
    // so (kRunComputingText, then kRunComputedText) beside "Show Results",
    // which brings the window to the front; both are hidden otherwise.
    std::string GetRunStatusText() const;
    static constexpr const char* kRunComputingText
        = "A computation is running: the results window shows its progress and results.";
    static constexpr const char* kRunComputedText
        = "The results window holds the computation's results: close it to compute again.";
    // Brings the run's results window to the front (the Show Results button).
    void ShowResultsWindow();
    CMainThread* GetRunController() const;
    // On the user-interface thread: why Compute would be refused at once (a
    // run is active, or the primary data set cannot be made); empty when it
    // would go on. The scripting service asks before it presses Compute.
    std::string GetComputeRefusal();
    static constexpr const char* kNoPrimaryDataSet = "All calculations require at least a primary data set.";

    // --- parameter files and conversions ---
    // From any thread: another thread's request runs on the user-interface
    // thread while it waits.
    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    bool ExportPrimaryToKml(const std::string& file) override;
    bool ConvertExcelToDbf(const std::string& workbook, const std::string& table) override;

    // Stops the run and waits for it (messages keep flowing), then closes and
    // frees every page. A second call does nothing.
    void Cleanup();

    void DoDataExchange(CDataExchange* dx) override;

protected:
    bool OnInitDialog() override;
    void OnSize(int type, int cx, int cy) override;
    void OnClose() override;
    void OnCancel() override;
    void OnOK() override;
    // Escape asks "Exit program?" as closing the window does.
    bool PreWidgetEvent(QEvent* event) override;

private:
    void BuildPages();
    // The default caption colour of the group's own tabs and inner groups;
    // false for no such group.
    bool ColourGroup(int group, COLORREF colour);
    // The Primary File (0) or Secondary File (1) page; none for another set
    // or when the place holds another page.
    CPrimaryFilePage* InputPage(int fileSet) const;
    // The page of a place in the tab tree: the dialog's own data-setup pages
    // by title, the tabs' pages by template id.
    std::unique_ptr<CChildDlg> MakePage(unsigned templateId, const std::string& title);
    std::unique_ptr<CChildDlg> MakeTabPage(unsigned templateId);
    // The place of a page made from a tab's registration; none for the
    // dialog's own pages.
    const CPageRegistration* PlaceOf(const CChildDlg* page) const;
    void Layout(int cx, int cy);
    void OnHelp();
    void EnableCompute(bool enable);
    // Shows the run's line with its text, or hides it (empty text).
    void SetRunStatus(const char* text);
    // Stops the run (if any) and waits for its end, handling messages.
    void WaitForRunEnd();
    void StartRun(CPointSet* primary, CPointSet* secondary, CRunPlan plan);
    // Frees the run controller that has ended and gives Compute back.
    void CollectRun();
    std::unique_ptr<CPointSet> BuildPointSet(int index);
    bool LoadParametersHere(const std::string& file);
    // Gives every page the declared data as showing it does, once each.
    void DeclareDataOnEveryPage();
    // Loads every page from the file in the load order; false, with the
    // reason, at the first page that fails.
    bool LoadPagesFrom(const std::string& file, std::string& why);
    bool SaveParametersHere(const std::string& file);
    std::vector<CChildDlg*> LoadSequence(int fileType) const;
    std::vector<CChildDlg*> SaveSequence() const;
    int PrimaryFileType() const;

    CColorTabCtrl m_tab;
    CTabPageManager m_manager;
    CFontSpec m_tabFont{"Arial", -15, true, false};

    // Owned pages: every settings page, the tabs' inner groups (in the page
    // list too) and the top groups.
    std::vector<std::unique_ptr<CChildDlg>> m_ownedPages;
    std::vector<std::unique_ptr<CTabGroupPage>> m_groups;
    struct InnerGroup {
        CTabGroupPage* page;
        // The index of the top group that holds it.
        int group;
    };
    std::vector<InnerGroup> m_innerGroups;
    std::vector<CChildDlg*> m_pageList;
    std::vector<CChildDlg*> m_innerPages;
    // The pages read once more after the inner groups' pages, in that order.
    std::vector<CChildDlg*> m_readAgain;
    std::vector<RegisteredPage> m_registeredPages;
    COptionsPage* m_pOptions = nullptr;
    // The file-type code of the last primary file read (an earlier load's
    // value stays when a file lists none).
    int m_nLastFileType = -1;

    // The data-set cache; routine threads read it while a run goes on.
    mutable std::mutex m_cacheMutex;
    std::unique_ptr<CPointSet> m_dataSets[3];
    std::string m_dataSetErrors[3]; // why a set could not be built (its reader's reason), under m_cacheMutex
    std::unique_ptr<CNetworkPointSet> m_network;

    // The run controller of the active computation (none when idle). It
    // ends on its own thread; the dialog then collects it.
    std::unique_ptr<CMainThread> m_pMainThread;
    std::atomic<bool> m_bRunEnded{false};
    // The active run's results window has closed: the run is ending
    // (user-interface thread).
    bool m_bRunClosing = false;
    // A Compute waits for the closed run's end (user-interface thread).
    bool m_bFinishingRun = false;
    bool m_bCleanedUp = false;
};
