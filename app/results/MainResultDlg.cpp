/*
 * Gathers the result pages of one run under tabs and shows the run's shared progress. Routine
 * threads make and add pages through calls that queue work holding weak tokens for the window and
 * the page, so work that runs after either has gone does nothing. On the user-interface thread a
 * page gets its window, then its place in the sorted list and its tab, and SelectPage brings one
 * page to the front. m_pages, m_pageOrders and the items of the tab control run in parallel by
 * index and must change together. Closing posts requests to the pages and then tells the run's
 * owner.
 */
#include "app/results/MainResultDlg.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include "app/help/HelpWindow.h"
#include "data/SyncFactories.h"
#include "platform/ui/CommonDialogs.h"

namespace {
// The window's progress bar: ownership changes under the progress lock, and
// the controls are updated by work posted to the user-interface thread, so
// no caller ever waits for it.
class CResultsProgress : public CSharedProgress {
public:
    // Holds the window only weakly: a caller may still keep this object after the window has been
    // destroyed.
    explicit CResultsProgress(std::weak_ptr<CMainResultDlg*> window) : m_window(std::move(window)) {}

protected:
    void ShowProgress(const std::string& text, int percent) override
    {
        {
            // The inner block frees the lock before Apply, which takes the same non-recursive
            // mutex; holding it across that call would deadlock the user-interface thread.
            std::lock_guard<std::mutex> guard(m_shownMutex);
            m_text = text;
            m_percent = percent;
        }
        if (IsUiThread()) {
            Apply();
            return;
        }
        // One update queued at a time; it shows whatever is newest then.
        if (m_posted.exchange(true))
            return;
        std::weak_ptr<CMainResultDlg*> window = m_window;
        // The work captures the window's token, not `this`, since this object may be gone when it
        // runs. The cast holds because the window's constructor always makes its progress object
        // as a CResultsProgress.
        RunOnUiThread([window] {
            if (auto dialog = window.lock())
                static_cast<CResultsProgress&>((*dialog)->GetProgress()).Apply();
        });
    }

private:
    // User-interface thread.
    void Apply()
    {
        // Cleared before the values are read. A report stored after the read then finds the flag
        // down and queues another update; clearing it afterwards could drop the last report,
        // leaving the bar at 90 when 100 had come in between.
        m_posted = false;
        std::string text;
        int percent = 0;
        {
            std::lock_guard<std::mutex> guard(m_shownMutex);
            text = m_text;
            percent = m_percent;
        }
        auto dialog = m_window.lock();
        // Before the window is made or after it is destroyed there are no controls to set; the
        // values just stay stored.
        if (!dialog || !(*dialog)->CWnd::IsWindow())
            return;
        (*dialog)->SetDlgItemText(IDC_PROGRESS_GROUP, text);
        (*dialog)->ProgressSetPos(IDC_PROGRESS, percent);
    }

    std::weak_ptr<CMainResultDlg*> m_window;
    std::mutex m_shownMutex;
    std::string m_text;
    int m_percent = 0;
    // True from the moment an update is queued until Apply starts.
    std::atomic<bool> m_posted{false};
};

void RegisterMainResultTemplate()
{
    // The static initializer runs once per process, so further results windows do not register the
    // template again.
    static const bool registered = RegisterDialogTemplate(IDD_MAIN_RESULT, {"Zentrafel Results", false, [](CTemplateBuilder& b) {
        // Placed by the window itself (Layout).
        b.Free();
        b.Tab(IDC_RESULT_TAB);
        b.Custom(IDC_PROGRESS_GROUP, new QGroupBox(QStringLiteral("Progress")));
        b.Progress(IDC_PROGRESS);
        b.Button(IDC_RESULT_CLOSE, "Close");
        b.Button(IDC_RESULT_PRINT, "Print");
        b.Button(IDC_RESULT_PRINT_ALL, "Print All");
        b.Button(IDC_RESULT_SAVE, "Save to text file");
    }});
    (void)registered;
}
} // namespace

// Makes no window yet, only what must exist before one: the template, the progress object and the
// command handlers. m_alive is set in the initializer list because the progress object takes its
// weak token from it.
CMainResultDlg::CMainResultDlg(CRunOwner* owner)
    : CAppDialog(IDD_MAIN_RESULT, nullptr), m_pOwner(owner), m_pTabLock(CreateNamedMutex("CMainResultDlgTabMutex", this)),
      m_alive(std::make_shared<CMainResultDlg*>(this))
{
    RegisterMainResultTemplate();
    m_pProgress = std::make_shared<CResultsProgress>(m_alive);
    SetResultsProgress(m_pProgress);
    MapCommand(IDC_RESULT_PRINT, BN_CLICKED, [this] { OnPrint(); });
    MapCommand(IDC_RESULT_PRINT_ALL, BN_CLICKED, [this] { OnPrintAll(); });
    MapCommand(IDC_RESULT_SAVE, BN_CLICKED, [this] { OnSaveText(); });
    MapCommand(IDC_RESULT_TAB, TCN_SELCHANGE, [this] { OnTabChange(); });
    MapMessage(WM_RESULT_PROGRESS, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // The message carries the percentage in wParam and, in lParam, the owner pointer that
        // SetProgressPos takes.
        m_pProgress->SetProgressPos(static_cast<int>(wParam), reinterpret_cast<const void*>(lParam));
        return 0;
    });
}

CMainResultDlg::~CMainResultDlg()
{
    // The window goes first, while m_pages is still filled, because OnDestroy walks that list. The
    // pages themselves are not deleted, as their routines own them; they only lose their link to
    // this window. Resetting m_alive then turns work still queued for this object into a no-op.
    DestroyWindow();
    for (CResultDialog* page : m_pages)
        page->SetResultsWindow({});
    m_pages.clear();
    m_pageOrders.clear();
    m_alive.reset();
    ClearResultsProgress(m_pProgress.get());
}

bool CMainResultDlg::Create(CWnd* owner)
{
    QWidget* parent = owner ? owner->GetWidget() : nullptr;
    return CDialog::Create(IDD_MAIN_RESULT, parent ? parent->window() : nullptr);
}

bool CMainResultDlg::OnInitDialog()
{
    if (QWidget* window = GetWidget())
        window->resize(780, 580);
    // The controls must exist before the tab control is attached, and it must be attached before
    // Layout, which returns early without it.
    CAppDialog::OnInitDialog();
    m_tab.Attach(GetDlgItem(IDC_RESULT_TAB));
    ProgressSetRange(IDC_PROGRESS, 0, 100);
    EnablePrintButtons();
    Layout();
    // The tabs change from the keyboard wherever the focus is in the window:
    // Ctrl+Tab and Ctrl+PgDn to the next, Ctrl+Shift+Tab and Ctrl+PgUp to the
    // one before (both wrap round).
    const std::pair<QKeyCombination, int> steps[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& [keys, step] : steps) {
        // The window's widget is the parent of each shortcut, so Qt deletes them together and no
        // shortcut can call a destroyed dialog through the captured `this`.
        auto* shortcut = new QShortcut(QKeySequence(keys), GetWidget());
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, step = step] { StepPage(step); });
    }
    m_pProgress->SetStatusLine("Processing data");
    return true;
}

void CMainResultDlg::StepPage(int step)
{
    const int count = GetPageCount();
    if (count < 2)
        return;
    // Counts as the user's choice, so pages added later no longer bring the first tab to the
    // front.
    m_bTabChosen = true;
    const int current = std::max(GetCurrentIndex(), 0);
    // The second modulo keeps the result in range for backward steps, as C++ gives a negative
    // remainder: with 3 tabs, from 0 by -1, -1 % 3 is -1, plus 3 is 2, the last tab. From 2 by +1,
    // it gives 0.
    SelectPage(((current + step) % count + count) % count);
}

bool CMainResultDlg::PreWidgetEvent(QEvent* event)
{
    // Escape does nothing here: the Print button has the cancel id, and the
    // window closes only by Close or its frame (its results would be lost).
    if (event->type() == QEvent::KeyPress && GetWidget() && GetWidget()->isWindow()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape with Shift is swallowed too; with Ctrl or Alt it goes on to the base class.
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return true;
        // F1: the manual's page of the routine whose results are in front.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            const std::string tab = m_pCurrent ? m_pCurrent->GetShortName() : std::string();
            const std::string routineClass = m_pCurrent ? m_pCurrent->GetRoutineClass() : std::string();
            std::string why;
            if (!ShowHelpFor({}, tab, why, routineClass))
                ShowMessageBox(GetSafeHwnd(), "Unable to open the manual: " + why + ".", GetApplicationTitle(),
                    MB_OK | MB_ICONWARNING);
            return true;
        }
    }
    return CAppDialog::PreWidgetEvent(event);
}

// --- pages ---------------------------------------------------------------------

CResultPagePtr CMainResultDlg::Adopt(std::unique_ptr<CResultDialog> page)
{
    // Both tokens are taken before the page is handed over, because the caller may free it before
    // the queued work runs. The work then finds an expired token instead of a dangling pointer.
    std::weak_ptr<CMainResultDlg*> window = m_alive;
    std::weak_ptr<CResultDialog*> life = page->LifeToken();
    RunOnUiThread([window, life] {
        auto dialog = window.lock();
        auto made = life.lock();
        if (dialog && made)
            (*dialog)->CreatePageWindow(*made);
    });
    return CResultPagePtr(page.release());
}

CResultPagePtr CMainResultDlg::CreateTextPage()
{
    return Adopt(std::make_unique<CResultDialog>());
}

CResultPagePtr CMainResultDlg::CreateButtonsPage(const std::array<std::string, 4>& captions)
{
    auto page = std::make_unique<CResultButtons>();
    // Must come before Adopt: the work it queues may make the page's window on the user-interface
    // thread straight away.
    page->SetButtonCaptions(captions);
    return Adopt(std::move(page));
}

CResultPagePtr CMainResultDlg::CreateMatrixPage()
{
    return Adopt(std::make_unique<CMatrixResultDlg>());
}

void CMainResultDlg::CreatePageWindow(CResultDialog* page)
{
    // Does nothing without a tab control or when the page already has its window, so a repeated
    // call is harmless. The new window stays hidden until SelectPage shows it.
    if (!m_tab.IsWindow() || page->CWnd::IsWindow())
        return;
    page->Create(m_tab.GetWidget());
    page->ShowWindow(SW_HIDE);
    PlacePage(page);
}

void CMainResultDlg::AddPage(CResultPageLink* link, int order)
{
    // Only pages built on CResultDialog can get a tab; a null link or another kind of page is
    // ignored.
    auto* page = dynamic_cast<CResultDialog*>(link);
    if (!page)
        return;
    // After the page's window is made (that was queued first).
    std::weak_ptr<CMainResultDlg*> window = m_alive;
    std::weak_ptr<CResultDialog*> life = page->LifeToken();
    RunOnUiThread([window, life, order] {
        auto dialog = window.lock();
        auto added = life.lock();
        if (dialog && added)
            (*dialog)->AddPage(*added, order);
    });
}

void CMainResultDlg::AddPage(CResultDialog* page, int order)
{
    // A page already in the list is ignored, even when it comes with another order.
    if (!page || std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end())
        return;
    int index = 0;
    {
        CSingleLock lock(m_pTabLock.get(), true);
        // upper_bound puts a page behind those of equal order, so ties keep their order of
        // arrival: with orders 1, 3, 3 a new 3 goes to index 3 and a new 2 to index 1.
        const auto at = std::upper_bound(m_pageOrders.begin(), m_pageOrders.end(), order);
        index = static_cast<int>(at - m_pageOrders.begin());
        m_pageOrders.insert(at, order);
        m_pages.insert(m_pages.begin() + index, page);
        // Keeps m_nCurrent on the same page: if tab 1 is current and a page goes in at 0, the
        // current one is now 2. With no current page the index is -1 and never shifts.
        if (m_nCurrent >= index)
            ++m_nCurrent;
    }
    // This pointer shares its count with m_alive but points to m_pageHost, so a weak reference
    // taken from it expires when the destructor resets m_alive.
    page->SetResultsWindow(std::shared_ptr<CResultPageHost*>(m_alive, &m_pageHost));
    InsertTab(page, index);
    // The first tab is in front until the user picks another (pages come in
    // as their routines' threads start, not in the tabs' order).
    SelectPage(m_bTabChosen ? m_nCurrent : 0);
    EnablePrintButtons();
    Invalidate();
}

void CMainResultDlg::InsertTab(CResultDialog* page, int index)
{
    page->ShowWindow(SW_HIDE);
    m_tab.InsertItem(index, CutCaption(page->GetShortName(), kResultTabCaptionLength));
    // Placed after the tab is inserted, because PlacePage measures the rows of tabs.
    PlacePage(page);
}

// Changes the current page under the lock, then hides, shows and selects with the lock released. A
// negative index means the first page; one past the end leaves no current page, hides the previous
// one and does not touch the tab control's selection.
void CMainResultDlg::SelectPage(int index)
{
    CResultDialog* previous = nullptr;
    CResultDialog* next = nullptr;
    {
        CSingleLock lock(m_pTabLock.get(), true);
        if (index < 0)
            index = 0;
        previous = m_pCurrent;
        next = index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<std::size_t>(index)] : nullptr;
        m_pCurrent = next;
        m_nCurrent = next ? index : -1;
    }
    if (previous && previous != next && previous->CWnd::IsWindow())
        previous->ShowWindow(SW_HIDE);
    if (next && next->CWnd::IsWindow())
        next->ShowWindow(SW_SHOW);
    if (next)
        m_tab.SetCurSel(index);
}

void CMainResultDlg::RemovePage(CResultDialog* page)
{
    int index = -1;
    {
        CSingleLock lock(m_pTabLock.get(), true);
        auto it = std::find(m_pages.begin(), m_pages.end(), page);
        if (it == m_pages.end())
            return;
        index = static_cast<int>(it - m_pages.begin());
        m_pages.erase(it);
        m_pageOrders.erase(m_pageOrders.begin() + index);
        // Clearing m_pCurrent here keeps the SelectPage call below from treating the departing
        // page as the previous one and hiding it.
        if (m_pCurrent == page) {
            m_pCurrent = nullptr;
            m_nCurrent = -1;
        } else if (m_nCurrent > index) {
            // A page before the current one went, so the current one moves down: removing 0 while
            // 2 is current makes it 1.
            --m_nCurrent;
        }
    }
    m_tab.DeleteItem(index);
    // The page that moved into the gap becomes current, or the new last one if the end was
    // removed: of 3 pages, removing 1 selects 1, removing 2 selects 1.
    if (!m_pCurrent && GetPageCount() > 0)
        SelectPage(index < GetPageCount() ? index : GetPageCount() - 1);
    EnablePrintButtons();
}

void CMainResultDlg::UpdateTabCaption(CResultDialog* page)
{
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    // A page not yet added is skipped without loss, since InsertTab reads its short name when the
    // tab is made.
    if (it != m_pages.end())
        m_tab.SetItemText(static_cast<int>(it - m_pages.begin()), CutCaption(page->GetShortName(), kResultTabCaptionLength));
}

int CMainResultDlg::GetPageCount() const
{
    CSingleLock lock(m_pTabLock.get(), true);
    return static_cast<int>(m_pages.size());
}

CResultDialog* CMainResultDlg::GetPage(int index) const
{
    CSingleLock lock(m_pTabLock.get(), true);
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

CResultDialog* CMainResultDlg::GetCurrentPage() const
{
    CSingleLock lock(m_pTabLock.get(), true);
    return m_pCurrent;
}

int CMainResultDlg::GetCurrentIndex() const
{
    CSingleLock lock(m_pTabLock.get(), true);
    return m_nCurrent;
}

std::string CMainResultDlg::GetStatusLine() const
{
    // Reads the caption on screen, which can lag behind the latest report while an update is
    // queued.
    return GetDlgItemText(IDC_PROGRESS_GROUP);
}

void CMainResultDlg::EnablePrintButtons()
{
    const int count = GetPageCount();
    EnableItem(IDC_RESULT_PRINT, count >= 1);
    EnableItem(IDC_RESULT_PRINT_ALL, count > 1);
}

void CMainResultDlg::OnTabChange()
{
    const int index = m_tab.GetCurSel();
    // SelectPage stores the index before it sets the tab, so a notification raised by its own
    // selection ends here and is not taken for the user's choice.
    if (index != GetCurrentIndex()) {
        m_bTabChosen = true;
        SelectPage(index);
    }
}

// --- buttons ---------------------------------------------------------------------

void CMainResultDlg::OnPrint()
{
    if (CResultDialog* page = GetCurrentPage())
        page->PostMessage(WM_RESULT_PRINT);
}

void CMainResultDlg::OnPrintAll()
{
    for (int i = 0; i < GetPageCount(); ++i)
        GetPage(i)->PostMessage(WM_RESULT_PRINT);
}

void CMainResultDlg::OnSaveText()
{
    if (CResultDialog* page = GetCurrentPage())
        page->PostMessage(WM_RESULT_SAVE_TEXT);
}

bool CMainResultDlg::MayClose()
{
    // The run's computation still goes on: closing stops it, and the user
    // is told so before.
    if (!m_pProgress->IsRunOpen())
        return true;
    return ShowMessageBox(GetSafeHwnd(), kCloseStopsRunQuestion, GetApplicationTitle(), MB_YESNO | MB_ICONQUESTION)
        == IDYES;
}

void CMainResultDlg::OnOK()
{
    // The Close button has id 1, the standard OK id, which brings its click here. The base handler
    // is not called, so the window itself is not ended at this point.
    if (MayClose())
        CloseAll();
}

void CMainResultDlg::OnCancel()
{
    // The cancel command is the Print button's (its id is the cancel id): a
    // click prints through its own handler, Escape is held back before it
    // comes here, and nothing else cancels the window.
}

void CMainResultDlg::OnClose()
{
    if (MayClose())
        CloseAll();
}

void CMainResultDlg::CloseAll()
{
    if (CResultDialog* current = GetCurrentPage(); current && current->CWnd::IsWindow())
        current->ShowWindow(SW_HIDE);
    // The requests are posted, not sent, so no page handles its close inside this loop and shifts
    // the indexes. For the same reason the owner may be told while pages are still closing.
    for (int i = 0; i < GetPageCount(); ++i) {
        CResultDialog* page = GetPage(i);
        if (page->CWnd::IsWindow())
            page->PostMessage(WM_CLOSE);
    }
    if (m_pOwner)
        m_pOwner->OnResultsWindowClosed();
}

void CMainResultDlg::OnDestroy()
{
    // However the window goes, the routines of its pages stop serving them.
    for (int i = 0; i < GetPageCount(); ++i)
        GetPage(i)->DestroyWindow();
    CAppDialog::OnDestroy();
}

// --- layout ------------------------------------------------------------------------

void CMainResultDlg::OnSize(int, int, int)
{
    Layout();
}

void CMainResultDlg::Layout()
{
    QWidget* window = GetWidget();
    // Size events can arrive before OnInitDialog has attached the tab control.
    if (!window || !m_tab.IsWindow())
        return;
    const int width = window->width();
    const int height = window->height();

    // The buttons in one row: Close, Save to text file, Print, Print All,
    // with equal gaps between and around them.
    const int order[] = {IDC_RESULT_CLOSE, IDC_RESULT_SAVE, IDC_RESULT_PRINT, IDC_RESULT_PRINT_ALL};
    int buttonHeight = 0;
    int widths = 0;
    for (int id : order) {
        const QSize hint = GetDlgItem(id)->sizeHint();
        widths += hint.width();
        buttonHeight = std::max(buttonHeight, hint.height());
    }
    const int buttonY = height - buttonHeight - 13;
    // Four buttons have five gaps: a width of 780 with 380 of buttons gives 80 each. In a window
    // too narrow for them the gap is 0 and the row runs past the right edge.
    const int gap = std::max((width - widths) / 5, 0);
    int x = gap;
    for (int id : order) {
        QWidget* button = GetDlgItem(id);
        const int w = button->sizeHint().width();
        button->setGeometry(x, buttonY, w, buttonHeight);
        x += w + gap;
    }

    // The status group above them, the progress bar inside it.
    QWidget* group = GetDlgItem(IDC_PROGRESS_GROUP);
    QWidget* bar = GetDlgItem(IDC_PROGRESS);
    const int captionHeight = std::max(18, group->fontMetrics().height() + 6);
    const int barHeight = std::max(bar->sizeHint().height(), 12);
    const int groupHeight = captionHeight + barHeight + 13;
    // Layout works upward from the bottom edge. With height 580, buttons 25 high and a group of
    // 55, buttonY is 542 and groupTop 474; the tab control then gets 448 and ends at 461, again 13
    // above the group.
    const int groupTop = buttonY - 13 - groupHeight;
    group->setGeometry(13, groupTop, width - 26, groupHeight);
    bar->setGeometry(26, groupTop + captionHeight, width - 52, barHeight);
    // The bar is positioned in the window's coordinates, like the group, so it is raised to keep
    // the group from covering it.
    bar->raise();

    // The tab control fills the rest.
    m_tab.MoveWindow(13, 13, width - 26, groupTop - 26);
    for (CResultDialog* page : m_pages)
        PlacePage(page);
    // Reapplies visibility after the move; if there are pages but none is current, -1 makes the
    // first one current.
    SelectPage(GetCurrentIndex());
}

void CMainResultDlg::PlacePage(CResultDialog* page)
{
    if (!page || !page->CWnd::IsWindow() || !m_tab.IsWindow())
        return;
    const CRect client = m_tab.GetClientRect();
    // At least one row is reserved, even when the control reports none. With a client area of 754
    // by 448 and one row of 24, the page sits at 13, 41 and measures 728 by 394, leaving 13 free
    // at the sides and below.
    const int tabs = std::max(m_tab.GetRowCount(), 1) * m_tab.GetRowHeight();
    page->MoveWindow(13, tabs + 17, client.Width() - 26, client.Height() - tabs - 30);
}
