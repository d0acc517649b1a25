#pragma once
// The tree of tab controls that holds the settings pages: a tab page manager
// binds pages to a tab control; a group page is a settings page that holds a
// tab control with pages of its own.
#include <string>
#include <vector>

#include "app/shell/ChildDlg.h"
#include "app/shell/ColorTabCtrl.h"

// Captions of tabs are cut to this many characters.
constexpr int kTabCaptionLength = 40;

class CTabPageManager {
public:
    // margin: 5 for group pages, 0 for the main dialog's top tab control.
    CTabPageManager(CTabCtrl* tab, int margin);

    // Adds a tab with the page's title (cut to 40 characters), creates the
    // page's window in the tab control and puts it into the page rectangle,
    // hidden until it is selected.
    void AddPage(CChildDlg* page);
    // Hides the current page and shows the page of the index (none when the
    // index is out of range); nothing when it is current already.
    void Select(int index);
    // Selects the first page whose title equals the caption exactly (the
    // whole title, not the cut tab caption); false when none does.
    bool SelectByCaption(const std::string& caption);
    // Shows the current page again.
    void Reselect();
    // Moves every page into the page rectangle and repaints the current one.
    void Layout();
    // The rectangle of the pages in the tab control.
    CRect GetPageRect() const;
    // The user chose another tab.
    void OnSelChange();

    int GetCurrentIndex() const { return m_nCurrent; }
    CChildDlg* GetCurrentPage() const { return m_pCurrent; }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CChildDlg* GetPage(int index) const;
    int GetMargin() const { return m_margin; }

private:
    CTabCtrl* m_pTab;
    std::vector<CChildDlg*> m_pages; // not owned
    CChildDlg* m_pCurrent = nullptr;
    int m_nCurrent = -1;
    int m_margin;
};

enum : unsigned {
    IDD_TAB_GROUP = 171, // the template of group pages
    IDC_GROUP_TAB = 1065, // their tab control
};

class CTabGroupPage : public CChildDlg {
public:
    CTabGroupPage(const std::string& title, CPageOwner* owner);
    ~CTabGroupPage() override;

    // Appends a child page (before the group's window exists); the group
    // does not own it.
    void AddPage(CChildDlg* page);
    bool SelectByCaption(const std::string& caption);

    CColorTabCtrl& GetTabCtrl() { return m_tab; }
    CTabPageManager& GetManager() { return m_manager; }
    const std::vector<CChildDlg*>& GetPages() const { return m_pages; }
    bool IsInitialised() const { return m_bInitialised; }

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}

protected:
    bool OnInitDialog() override;
    void OnSize(int type, int cx, int cy) override;
    void OnShowWindow(bool show) override;

private:
    CColorTabCtrl m_tab;
    CTabPageManager m_manager;
    std::vector<CChildDlg*> m_pages;
    bool m_bInitialised = false;
};

// Registers the group page's template (done by the group page itself).
void RegisterTabGroupTemplate();
