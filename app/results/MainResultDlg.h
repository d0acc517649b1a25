#pragma once
// The results window of one computation: a tab control with one page per
// running routine, the shared progress bar with its status line, and the
// buttons Close, Print, Print All and Save to text file. The run controller
// owns it; the window lives on the user-interface thread (made, used and
// destroyed there), while routine threads reach it only through operations
// that post (the page factory, AddPage for a routine's page, the shared
// progress bar).
//
// Print has the cancel id, so Escape prints the current page; Close and the
// window's close box close every page (each page stops its routine) and
// tell the run controller. While the run's computation goes on they ask
// first (kCloseStopsRunQuestion): "No" leaves the window and the run as
// they are.
#include <memory>
#include <string>
#include <vector>

#include "app/shell/AppDialog.h"
#include "app/results/ResultPages.h"
#include "app/calc/RunOwner.h"
#include "app/calc/SharedProgress.h"
#include "platform/SyncObjects.h"
#include "platform/ui/TabCtrl.h"

enum : unsigned {
    IDD_MAIN_RESULT = 141,
    IDC_RESULT_TAB = 1065,
    IDC_PROGRESS_GROUP = 1061,
    IDC_RESULT_CLOSE = 1,
    IDC_RESULT_PRINT = 2,
    IDC_RESULT_PRINT_ALL = 3,
    IDC_RESULT_SAVE = 4,
};

// Tab captions are cut to this many characters.
constexpr int kResultTabCaptionLength = 40;
// Asked when the results window is closed while its run computes.
inline constexpr const char* kCloseStopsRunQuestion
    = "The computation is still running: closing the results window stops it. Close the window?";

class CMainResultDlg : public CAppDialog, public CResultPageFactory, public CResultPageHost {
public:
    explicit CMainResultDlg(CRunOwner* owner);
    ~CMainResultDlg() override;

    // Makes the window, lays it out and sets the status line to "Processing
    // data". A window of the owner's (none: a window of its own): under a
    // window manager it stays in front of the owner's window. User-interface
    // thread.
    bool Create(CWnd* owner = nullptr);

    // --- operations, in this order (user-interface thread) ---
    // Puts the page under the page-list lock after every page of an order
    // not above its own (the routines' start order, so that the tabs come
    // in the same order whichever routine's thread is first; pages of no
    // order go last, as they come) and gives it a tab; the first tab is
    // current until the user picks a tab (a click or the keys), then the
    // picked page stays current. Print is enabled with a page, Print All
    // with two or more.
    static constexpr int kLastPage = 1 << 30;
    virtual void AddPage(CResultDialog* page, int order = kLastPage);
    // Hides the page, inserts a tab with its short name (cut to 40
    // characters) at the index and places the page.
    virtual void InsertTab(CResultDialog* page, int index);
    // Makes the page of the index current (below 0: the first) and shows it.
    virtual void SelectPage(int index);
    // Hides the current page, posts a close request to every page window,
    // asks the run controller to stop every routine and tells it that the
    // window closed.
    virtual void CloseAll();
    virtual void PlacePage(CResultDialog* page);
    virtual void Layout();

    // --- any thread ---
    // A routine's page joins the window (queued to the user-interface
    // thread) at its place in the order.
    void AddPage(CResultPageLink* page, int order = kLastPage);
    // Pages made here, as children of the tab control (their windows are
    // made on the user-interface thread).
    CResultPagePtr CreateTextPage() override;
    CResultPagePtr CreateButtonsPage(const std::array<std::string, 4>& captions) override;
    CResultPagePtr CreateMatrixPage() override;
    // The shared progress bar (published process-wide while this window is
    // the newest).
    CSharedProgress& GetProgress() { return *m_pProgress; }
    bool ClaimProgress(const void* owner) { return m_pProgress->ClaimProgress(owner); }
    void SetProgressText(const std::string& text, const void* owner) { m_pProgress->SetProgressText(text, owner); }
    void SetProgressPos(int percent, const void* owner) { m_pProgress->SetProgressPos(percent, owner); }
    void UpdateProgress(const void* owner, const std::string& text, int percent) { m_pProgress->UpdateProgress(owner, text, percent); }
    void ReleaseProgress(const void* owner) { m_pProgress->ReleaseProgress(owner); }

    // --- user-interface thread ---
    int GetPageCount() const;
    CResultDialog* GetPage(int index) const;
    CResultDialog* GetCurrentPage() const;
    int GetCurrentIndex() const;
    CTabCtrl& GetTabCtrl() { return m_tab; }
    std::string GetStatusLine() const;
    // A page going away (its routine freed it) loses its tab.
    void RemovePage(CResultDialog* page) override;
    // The page's short name changed.
    void UpdateTabCaption(CResultDialog* page) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    // Close and the close box: true when the window may close now (asks
    // while the run computes).
    bool MayClose();
    void OnSize(int type, int cx, int cy) override;
    void OnDestroy() override;

    bool PreWidgetEvent(QEvent* event) override;
    // Selects the page `step` tabs on (wrapping round).
    void StepPage(int step);
    void OnPrint();
    void OnPrintAll();
    void OnSaveText();
    void OnTabChange();
    void EnablePrintButtons();
    // Makes the page's window in the tab control (user-interface thread).
    void CreatePageWindow(CResultDialog* page);
    CResultPagePtr Adopt(std::unique_ptr<CResultDialog> page);

    // Members, in order.
    CTabCtrl m_tab;
    std::vector<CResultDialog*> m_pages; // not owned: each routine owns its page
    std::vector<int> m_pageOrders; // the order of each page (AddPage)
    CResultDialog* m_pCurrent = nullptr;
    int m_nCurrent = -1;
    bool m_bTabChosen = false; // the user picked a tab
    CRunOwner* m_pOwner;
    std::shared_ptr<CSharedProgress> m_pProgress;
    std::unique_ptr<CMutex> m_pTabLock; // "CMainResultDlgTabMutex": the page list

private:
    std::shared_ptr<CMainResultDlg*> m_alive;
    // The window as its pages know it, alive as long as m_alive.
    CResultPageHost* m_pageHost = this;
};
