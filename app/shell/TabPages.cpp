/*
 * Keeps a tab control and a list of pages in step, so that tab i belongs to page i and one page at
 * most is current. A group page owns a tab control and a manager for it, and being a page itself
 * it can stand in another manager. It first collects its pages and hands them over in
 * OnInitDialog, once the tab control is attached. A tab change and a search by caption both end in
 * Select.
 */
#include "app/shell/TabPages.h"

#include <QWidget>

CTabPageManager::CTabPageManager(CTabCtrl* tab, int margin) : m_pTab(tab), m_margin(margin)
{
}

CChildDlg* CTabPageManager::GetPage(int index) const
{
    return (index >= 0 && index < GetPageCount()) ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

void CTabPageManager::AddPage(CChildDlg* page)
{
    // Nothing is listed without a tab window, so the page count stays equal to the number of tabs
    // added.
    if (!page || !m_pTab || !m_pTab->GetWidget())
        return;
    m_pTab->InsertItem(m_pTab->GetItemCount(), CutCaption(page->GetTitle(), kTabCaptionLength));
    m_pages.push_back(page);
    if (!page->IsWindow())
        page->Create(m_pTab->GetWidget());
    page->ShowWindow(SW_HIDE);
    page->MoveWindow(GetPageRect());
}

void CTabPageManager::Select(int index)
{
    // The index is stored before SetCurSel below, so a change notice raised by that call would
    // return here.
    if (index == m_nCurrent)
        return;
    if (m_pCurrent)
        m_pCurrent->HidePage(false);
    if (index >= 0 && index < GetPageCount()) {
        CChildDlg* page = m_pages[static_cast<std::size_t>(index)];
        page->ShowWindow(SW_SHOW);
        page->SetFocus();
        m_pCurrent = page;
        m_nCurrent = index;
        m_pTab->SetCurSel(index);
    } else {
        m_pCurrent = nullptr;
        m_nCurrent = -1;
    }
}

bool CTabPageManager::SelectByCaption(const std::string& caption)
{
    for (int i = 0; i < GetPageCount(); ++i) {
        if (m_pages[static_cast<std::size_t>(i)]->GetTitle() == caption) {
            Select(i);
            return true;
        }
    }
    return false;
}

void CTabPageManager::Reselect()
{
    // Select returns early for the current index, so showing the same page again needs this
    // separate path.
    if (m_pCurrent) {
        m_pCurrent->ShowWindow(SW_SHOW);
        m_pTab->SetCurSel(m_nCurrent);
    }
}

CRect CTabPageManager::GetPageRect() const
{
    if (!m_pTab)
        return CRect();
    const int rowHeight = m_pTab->GetRowHeight();
    const int rows = m_pTab->GetRowCount();
    const CRect client = m_pTab->GetClientRect();
    int left = m_margin;
    // With rows 20 high, 2 rows, margin 5 and a 400 by 300 client area, top is 49 and the
    // rectangle is (5, 49, 395, 295). Vertical tabs swap the roles, so left becomes 49 and top 5.
    int top = rowHeight * rows + m_margin + 4;
    if (m_pTab->IsVertical()) {
        left = rowHeight * rows + m_margin + 4;
        top = m_margin;
    }
    const int width = client.Width() - left - m_margin;
    const int height = client.Height() - top - m_margin;
    // Sizes below zero become 0, so a very small control gives an empty rectangle, not an inverted
    // one.
    return CRect(left, top, left + (width > 0 ? width : 0), top + (height > 0 ? height : 0));
}

void CTabPageManager::Layout()
{
    const CRect rect = GetPageRect();
    for (CChildDlg* page : m_pages)
        page->MoveWindow(rect);
    if (m_pCurrent)
        m_pCurrent->Invalidate();
}

void CTabPageManager::OnSelChange()
{
    if (m_pTab)
        Select(m_pTab->GetCurSel());
}

// ---------------------------------------------------------------------------

void RegisterTabGroupTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_TAB_GROUP, CDialogTemplate{"", true, [](CTemplateBuilder& b) {
        // The tab control is placed by the page itself.
        b.Free();
        b.Tab(IDC_GROUP_TAB);
    }});
    (void)registered;
}

// The manager keeps the address of m_tab, so m_tab must stay declared before it.
CTabGroupPage::CTabGroupPage(const std::string& title, CPageOwner* owner) : CChildDlg(IDD_TAB_GROUP, title, owner), m_manager(&m_tab, 5)
{
    RegisterTabGroupTemplate();
    MapCommand(IDC_GROUP_TAB, TCN_SELCHANGE, [this] { m_manager.OnSelChange(); });
}

// The window is destroyed here, while m_tab and m_manager still exist; the base destructor runs
// after they are gone.
CTabGroupPage::~CTabGroupPage()
{
    m_bClosing = true;
    DestroyWindow();
}

void CTabGroupPage::AddPage(CChildDlg* page)
{
    // Only collected here; OnInitDialog gives the pages their tabs, so a page added later would
    // get none.
    if (page)
        m_pages.push_back(page);
}

bool CTabGroupPage::SelectByCaption(const std::string& caption)
{
    return m_manager.SelectByCaption(caption);
}

// The group stores nothing and does not pass the call on to its pages.
bool CTabGroupPage::LoadParameters(const std::string&)
{
    return true;
}

bool CTabGroupPage::SaveParameters(const std::string&)
{
    return true;
}

bool CTabGroupPage::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    m_tab.Attach(GetDlgItem(IDC_GROUP_TAB));
    // Until this is set OnSize leaves m_tab alone, because there is no attached control to move.
    m_bInitialised = true;
    for (CChildDlg* page : m_pages)
        m_manager.AddPage(page);
    m_manager.Layout();
    m_manager.Select(0);
    return true;
}

void CTabGroupPage::OnSize(int type, int cx, int cy)
{
    CChildDlg::OnSize(type, cx, cy);
    if (!m_bInitialised)
        return;
    m_tab.MoveWindow(2, 2, cx - 6, cy - 6);
    m_manager.Layout();
}

void CTabGroupPage::OnShowWindow(bool show)
{
    if (IsClosing())
        return;
    CChildDlg::OnShowWindow(show);
    if (show)
        m_manager.Reselect();
}
