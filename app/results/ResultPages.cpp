/*
 * Builds the Qt templates of the report pages and their small dialogs, and carries data between a
 * calculating thread and the page that shows its report. The routine's calls store lines, title
 * and progress under m_stateMutex and post one refresh message; ApplyState, on the user-interface
 * thread, copies that state out and fills the widgets. Requests travel the other way as thread
 * messages, sent under m_threadMutex to the serving thread. OnInitDialog publishes the window
 * handle and OnDestroy withdraws it, so state handed over outside that span is only stored, and is
 * shown when a window is initialised. Saving writes the lines on show, except that a matrix page
 * passes all rows or a range to its routine.
 */
#include "app/results/ResultPages.h"

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QBoxLayout>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include "app/calc/CalcThread.h"
#include "app/results/GraphDlg.h"
#include "data/StringUtil.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"
#include "platform/TempFiles.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/QtDialogs.h"

namespace {
// What a failed print reports with the file: the shell's code for a file
// that no application can print (no printer, or it refused the job).
constexpr int kPrintErrorCode = 31;

// Pages keep the margins of their layout: 13 pixels around and between.
void SetPageMargins(QWidget* content)
{
    if (content && content->layout()) {
        content->layout()->setContentsMargins(13, 13, 13, 13);
        content->layout()->setSpacing(13);
    }
}

// What the page says when it could not save a file: the error's own text
// where it names the file and the reason, else what failed, the file and
// the error.
std::string FileErrorText(const char* failed, const std::string& fileName, const std::exception& error)
{
    // A CFileException without a file name takes the general form below, as any other exception
    // does: "Unable to create the file", "out.txt" and the error's text become "Unable to create
    // the file out.txt: ...".
    const auto* fileError = dynamic_cast<const CFileException*>(&error);
    if (fileError && !fileError->m_fileName.empty())
        return error.what();
    return Format("%s %s: %s", failed, fileName.c_str(), error.what());
}

// Shared by the plain page and the page with buttons. The matrix template makes the same three
// controls itself, because its text box sits in a grid with the sliders; the ids must match in all
// three, since CResultDialog finds its controls by id.
void TextPageControls(CTemplateBuilder& b)
{
    b.Label("Title", IDC_RESULT_TITLE);
    b.Progress(IDC_PROGRESS);
    b.MultiLineEdit(IDC_RESULT_TEXT, true, true);
}
} // namespace

void RegisterResultTemplates()
{
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together, so each constructor can call this function without registering a template twice.
    static const bool registered = [] {
        RegisterDialogTemplate(IDD_RESULT_PAGE, {"", true, [](CTemplateBuilder& b) { TextPageControls(b); }});
        RegisterDialogTemplate(IDD_RESULT_BUTTONS, {"", true, [](CTemplateBuilder& b) {
                                   TextPageControls(b);
                                   b.BeginRow();
                                   // The four ids must stay consecutive, 1338 to 1341:
                                   // CResultButtons maps them as one range and works out the
                                   // button's index by subtraction. These captions are
                                   // placeholders that its OnInitDialog replaces.
                                   for (int i = 0; i < 4; ++i)
                                       b.Button(IDC_RESULT_BUTTON1 + i, Format("Button %d", i + 1));
                                   b.Stretch();
                                   b.End();
                               }});
        RegisterDialogTemplate(IDD_MATRIX_PAGE, {"", true, [](CTemplateBuilder& b) {
                                   b.Label("Title", IDC_RESULT_TITLE);
                                   b.Progress(IDC_PROGRESS);
                                   b.BeginGrid(2);
                                   b.Button(IDC_GO, "Go");
                                   b.Slider(IDC_COLUMN_SLIDER);
                                   QSlider* rows = b.Slider(IDC_ROW_SLIDER, true);
                                   // The first row at the top.
                                   rows->setInvertedAppearance(true);
                                   // Keys and wheel have to follow the inverted look: with this
                                   // set, Page Up lowers the value and so moves towards the first
                                   // row at the top.
                                   rows->setInvertedControls(true);
                                   b.MultiLineEdit(IDC_RESULT_TEXT, true, true);
                                   b.End();
                               }});
        RegisterDialogTemplate(IDD_SAVE_TO_TEXT, {"Save To Text File", false, [](CTemplateBuilder& b) {
                                   b.BeginRow();
                                   b.Edit(IDC_SAVE_FILE)->setMinimumWidth(300);
                                   b.Button(IDC_SAVE_BROWSE, "Browse");
                                   b.End();
                                   // The order of the three radio buttons is the meaning of
                                   // m_nChoice: 0 current page, 1 all, 2 range. DDX_Radio starts
                                   // at IDC_SAVE_CURRENT, so their ids must stay consecutive too.
                                   b.Radio(IDC_SAVE_CURRENT, "Save current page", true);
                                   b.Radio(IDC_SAVE_ALL, "Save all");
                                   b.Radio(IDC_SAVE_RANGE, "Save range");
                                   b.BeginRow();
                                   b.Label("Start row:");
                                   b.Edit(IDC_START_ROW);
                                   b.Label("End row:");
                                   b.Edit(IDC_END_ROW);
                                   b.End();
                                   b.OkCancelRow();
                               }});
        RegisterDialogTemplate(IDD_WAIT, {"Doing something... please wait...", false, [](CTemplateBuilder& b) {
                                   b.Progress(IDC_PROGRESS)->setMinimumWidth(320);
                               }});
        return true;
    }();
    (void)registered;
}

QFont ResultPageFont(const std::string& family, int pixelSize)
{
    // Reports are laid out in columns: they need a face of one width. Font
    // matching may put a proportional face in place of the family asked for
    // (where the family is not installed); the system's fixed-pitch font is
    // taken then.
    QFont font(ToQt(family));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    // QFont holds only what was asked for; QFontInfo describes the face that was really matched,
    // so the test has to be made on it.
    if (QFontInfo(font).fixedPitch())
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(pixelSize);
    if (QFontInfo(fixed).fixedPitch())
        return fixed;
    // Font matching may map the system's fixed-pitch font to a face it
    // does not report as fixed-pitch either: the first installed family
    // that is (the matched face is still checked), else the match as it is.
    for (const QString& candidate : QFontDatabase::families()) {
        // This asks the font database about the family and skips most candidates cheaply; the
        // QFontInfo test below then decides on the face matched at this size.
        if (!QFontDatabase::isFixedPitch(candidate))
            continue;
        QFont font(candidate);
        font.setPixelSize(pixelSize);
        if (QFontInfo(font).fixedPitch())
            return font;
    }
    return fixed;
}

// ---------------------------------------------------------------------------
// CResultDialog

CResultDialog::CResultDialog() : CResultDialog(IDD_RESULT_PAGE)
{
}

// m_life owns a small cell holding the page's address, not the page itself. Queued work keeps a
// weak pointer to the cell, and a failed lock() tells it that the page has gone.
CResultDialog::CResultDialog(unsigned templateId) : CPropertyPage(templateId), m_life(std::make_shared<CResultDialog*>(this))
{
    RegisterResultTemplates();
    m_font.family = "Courier New";
    // A negative height stands for a size in pixels: OnInitDialog negates it, so -15 asks
    // ResultPageFont for 15 pixels.
    m_font.height = -15;
    MapMessage(WM_RESULT_REFRESH, [this](WPARAM, LPARAM) -> LRESULT {
        ApplyState();
        return 0;
    });
    MapMessage(WM_RESULT_PRINT, [this](WPARAM, LPARAM) -> LRESULT {
        OnPrint();
        return 0;
    });
    MapMessage(WM_RESULT_SAVE_TEXT, [this](WPARAM, LPARAM) -> LRESULT {
        OnSaveText();
        return 0;
    });
}

CResultDialog::~CResultDialog()
{
    // While this is still a result page: its routine is told and its
    // results window lets go of it.
    DestroyWindow();
    // The page holds its results window weakly, so either may go first; when the window has gone
    // there is nothing to take the page off.
    if (auto window = m_results.lock())
        (*window)->RemovePage(this);
    // Reset in the destructor body, before the members are destroyed, so that no token can be
    // locked from here on.
    m_life.reset();
}

void CResultDialog::ShowPageProgress(int percent)
{
    // The page's own bar shows only while it has something to show (an
    // empty bar above the report looked like an unlabelled edit box); its
    // place is kept so that the report does not move.
    QWidget* bar = GetDlgItem(IDC_PROGRESS);
    if (!bar)
        return;
    // The size policy must be set before the bar is hidden, as it is what makes the layout keep
    // the empty place.
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    bar->setVisible(percent > 0);
}

// The caller gives up the page here and must not use it afterwards: deletion may happen at once or
// later. Both paths end in RunAfterModalLoops on the user-interface thread; a call from another
// thread is first queued to that thread.
void CResultDialog::Release()
{
    // Work for the page queued on the user-interface thread checks the life
    // token there, so the page may go at any time on that thread, except
    // while a modal loop runs: the page's own code (its print or save
    // dialog) may be below it on the stack.
    CResultDialog* self = this;
    if (IsUiThread()) {
        RunAfterModalLoops([self] { delete self; });
        return;
    }
    RunOnUiThread([self] { RunAfterModalLoops([self] { delete self; }); });
}

bool CResultDialog::Create(unsigned templateId, QWidget* parent)
{
    return CDialog::Create(templateId, parent);
}

bool CResultDialog::Create(QWidget* parent)
{
    return Create(IDD_RESULT_PAGE, parent);
}

// Prepares the controls, then publishes the handle, then shows what the routine has already handed
// over. The range of the bar is set before ApplyState because ApplyState sets a position in it.
bool CResultDialog::OnInitDialog()
{
    SetPageMargins(GetContentWidget());
    if (auto* edit = GetItem<QPlainTextEdit>(IDC_RESULT_TEXT)) {
        edit->setFont(ResultPageFont(m_font.family, -m_font.height));
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    ProgressSetRange(IDC_PROGRESS, 0, 100);
    ShowPageProgress(0);
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        // From here on the setters can post refreshes. Changes made earlier found no handle and
        // posted nothing; the ApplyState call below shows them.
        m_hWndCopy = GetSafeHwnd();
        m_bRefreshPosted = false;
    }
    // Forgetting the shown version makes a new window load the lines again: with m_linesVersion at
    // 3, ApplyState sees 0 against 3 and fills the box. If no lines were ever set both are 0 and
    // the box stays empty.
    m_shownVersion = 0;
    m_shownLines.clear();
    ApplyState();
    return true;
}

void CResultDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_RESULT_TITLE, m_strTitle);
}

// A new name also replaces the title line, so any status text added to it is dropped.
// m_bNamesChanged lets ApplyState update the tab caption on the user-interface thread, and only
// after a change of names.
void CResultDialog::SetNames(const std::string& shortName, const std::string& longName)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_strShortName = shortName;
    m_strLongName = longName;
    m_sharedTitle = longName;
    m_bNamesChanged = true;
    PostRefreshLocked();
}

std::string CResultDialog::GetShortName() const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_strShortName;
}

void CResultDialog::SetRoutineClass(const std::string& routineClass)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_routineClass = routineClass;
}

std::string CResultDialog::GetRoutineClass() const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_routineClass;
}

void CResultDialog::SetServingThread(CCalcThread* thread)
{
    std::lock_guard<std::mutex> guard(m_threadMutex);
    m_pThread = thread;
}

CCalcThread* CResultDialog::GetServingThread() const
{
    std::lock_guard<std::mutex> guard(m_threadMutex);
    return m_pThread;
}

// The lock is held during the post as well as the test, so another thread cannot replace or clear
// m_pThread between the two. Callers must therefore not hold m_threadMutex already.
bool CResultDialog::PostToThread(unsigned message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(m_threadMutex);
    return m_pThread && m_pThread->PostThreadMsg(message, wParam, lParam);
}

// Clearing the pointer makes a second call do nothing. That matters because OnClose calls this and
// then destroys the window, whose OnDestroy calls it again; after the first call PostToThread
// returns false.
void CResultDialog::StopServingThread()
{
    std::lock_guard<std::mutex> guard(m_threadMutex);
    if (!m_pThread)
        return;
    m_pThread->RequestStop();
    m_pThread->PostThreadMsg(WM_QUIT);
    m_pThread = nullptr;
}

// The counter tells ApplyState that there are new lines without comparing the text. If two reports
// arrive before one refresh, say versions 4 and 5 while 3 is shown, only version 5 reaches the
// text box.
void CResultDialog::SetLines(std::vector<std::string> lines)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_pendingLines = std::move(lines);
    ++m_linesVersion;
    PostRefreshLocked();
}

// With fromLongName the status replaces an earlier one, otherwise it is added to it. For the long
// name "Means" and the title "Means -- reading", the text "done" gives "Means -- done" in the
// first case and "Means -- reading -- done" in the second. Empty text gives the base alone, which
// without fromLongName leaves the title as it was.
void CResultDialog::SetStatusText(const std::string& text, bool fromLongName)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    const std::string base = fromLongName ? m_strLongName : m_sharedTitle;
    m_sharedTitle = text.empty() ? base : base + " -- " + text;
    PostRefreshLocked();
}

std::string CResultDialog::GetTitleLine() const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_sharedTitle;
}

void CResultDialog::Refresh()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    PostRefreshLocked();
}

// Values outside 0 to 100 are clamped, so -5 is kept as 0 and 130 as 100. A value of 0 hides the
// page's bar at the next refresh.
void CResultDialog::SetProgress(int percent)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_nProgress = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    PostRefreshLocked();
}

void CResultDialog::PostRefreshLocked()
{
    // One refresh at a time is enough: it shows whatever is newest.
    if (m_bRefreshPosted || !m_hWndCopy)
        return;
    // The flag takes the result of the post: if the post fails it stays false, and the next change
    // tries again instead of waiting for a refresh that will not come.
    m_bRefreshPosted = ::PostMessage(m_hWndCopy, WM_RESULT_REFRESH);
}

// Other threads ask for the handle through this copy; it is null before OnInitDialog and after
// OnDestroy.
WindowHandle CResultDialog::GetHandleCopy() const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_hWndCopy;
}

bool CResultDialog::IsWindow() const
{
    return ::IsWindow(GetHandleCopy());
}

// Only posts the message and returns at once, so the window may still exist when the caller goes
// on. The result says whether the message was posted, not whether the page has closed.
bool CResultDialog::Close()
{
    return ::PostMessage(GetHandleCopy(), WM_CLOSE);
}

void CResultDialog::ShowGraph(const CGraphData& graph)
{
    ShowGraphWindow(graph, GetHandleCopy());
}

std::string CResultDialog::GetShownTitle() const
{
    return GetDlgItemText(IDC_RESULT_TITLE);
}

// Works in two halves: it copies the shared state under the lock, then touches the widgets without
// it, so a routine calling a setter does not wait while a long report is laid out.
void CResultDialog::ApplyState()
{
    std::vector<std::string> lines;
    bool linesChanged = false;
    bool namesChanged = false;
    int progress = 0;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        // Cleared under the same lock that reads the state: a change made before this point is
        // included in this refresh, and one made after it posts a new message. Cleared any later,
        // the flag could swallow a change.
        m_bRefreshPosted = false;
        m_strTitle = m_sharedTitle;
        progress = m_nProgress;
        namesChanged = m_bNamesChanged;
        m_bNamesChanged = false;
        if (m_shownVersion != m_linesVersion) {
            // Copied, not moved, so that m_pendingLines can fill the text box again if the window
            // is initialised another time.
            lines = m_pendingLines;
            m_shownVersion = m_linesVersion;
            linesChanged = true;
        }
    }
    // The qualified name asks about the window of this object; plain IsWindow() would call the
    // page's own override, which goes by the shared handle copy.
    if (!CWnd::IsWindow())
        return;
    UpdateData(false);
    ProgressSetPos(IDC_PROGRESS, progress);
    ShowPageProgress(progress);
    // The text is replaced only for a new version. A refresh for progress or title alone leaves
    // the reader's scroll position where it is.
    if (linesChanged) {
        m_shownLines = std::move(lines);
        if (auto* edit = GetItem<QPlainTextEdit>(IDC_RESULT_TEXT)) {
            QString text;
            for (const std::string& line : m_shownLines) {
                text += ToQt(line);
                text += QLatin1Char('\n');
            }
            edit->setPlainText(text);
            edit->moveCursor(QTextCursor::Start);
            edit->verticalScrollBar()->setValue(0);
            edit->horizontalScrollBar()->setValue(0);
        }
    }
    if (namesChanged) {
        if (auto window = m_results.lock())
            (*window)->UpdateTabCaption(this);
    }
    Invalidate();
}

void CResultDialog::OnClose()
{
    for (const std::string& name : m_tempFiles)
        std::remove(name.c_str());
    m_tempFiles.clear();
    StopServingThread();
    DestroyWindow();
}

// Also withdraws the handle, so later calls from the routine store their state but post nothing.
// The refresh flag is reset because a message still queued for this window may never be handled,
// and a flag left set would block refreshes for a later window.
void CResultDialog::OnDestroy()
{
    // However the window goes, its routine must not serve it any longer.
    StopServingThread();
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_hWndCopy = WindowHandle{};
    m_bRefreshPosted = false;
}

void CResultDialog::ShowFileError(const std::string& text)
{
    ShowMessageBox(GetSafeHwnd(), text, GetApplicationTitle(), MB_OK | MB_ICONWARNING);
}

void CResultDialog::ShowWriteError(const std::string& text)
{
    // A page the user asked to save is an output: a scripted session that
    // could not write it ends saying so.
    NoteWriteFailure();
    ShowFileError(text);
}

bool CResultDialog::AskSaveFile(std::string& fileName, bool& currentPage, int& firstRow, int& lastRow)
{
    CSaveToTextDlg dialog(this);
    dialog.m_bAllowAll = false;
    dialog.m_bAllowRange = false;
    if (dialog.DoModal() != IDOK)
        return false;
    fileName = dialog.m_strFileName;
    currentPage = true;
    firstRow = -1;
    lastRow = -1;
    return true;
}

// Writes m_shownLines, which belongs to the user-interface thread and so needs no lock; lines
// still waiting for a refresh are not included. The last three parameters have no use here, since
// a text page has nothing but its current text.
void CResultDialog::SaveToFile(const std::string& fileName, bool, int, int)
{
    // Written aside and renamed over an old file only once complete.
    CFileReplacement replacement;
    CTextFile file;
    std::string temporary;
    // Has its own try block so that a failure here is reported as not creating the file, while one
    // further down is reported as not writing it.
    try {
        temporary = replacement.Add(fileName);
    } catch (const CFileException& e) {
        ShowWriteError(FileErrorText("Unable to create the file", fileName, e));
        return;
    }
    if (!file.Open(temporary, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText)) {
        ShowWriteError(
            Format("Unable to create the file %s: %s", fileName.c_str(), std::strerror(file.GetLastError())));
        return;
    }
    // The file being written has a temporary name; errors should name the file the user chose.
    file.SetReportedName(fileName);
    try {
        for (const std::string& line : m_shownLines)
            file.WriteString(line + "\n");
        // Finish comes before Commit: if it throws, the handler reports the error and the rename
        // is not reached.
        file.Finish();
        replacement.Commit();
    } catch (const std::exception& e) {
        ShowWriteError(FileErrorText("Unable to write the file", fileName, e));
    }
}

// Both calls are virtual, so a matrix page offers its wider choice and saves its rows through this
// same method.
void CResultDialog::OnSaveText()
{
    std::string name;
    bool current = true;
    int first = -1, last = -1;
    if (AskSaveFile(name, current, first, last))
        SaveToFile(name, current, first, last);
}

void CResultDialog::OnPrint()
{
    std::string name;
    try {
        name = CTemporaryFiles::Instance().NewFileName("PRN", ".TXT");
    } catch (const std::exception& e) {
        ShowFileError(Format("Unable to print: %s", e.what()));
        return;
    }
    // Listed before it is written, so that OnClose also removes a file that was only partly
    // written.
    m_tempFiles.push_back(name);
    // Passing true for the current page matters on a matrix page: its SaveToFile then writes here
    // and now. Any other choice would hand the work to the routine, and the file could be read
    // below before it was filled.
    SaveToFile(name, true, -1, -1);

    // What is printed is what the file holds.
    std::vector<std::string> lines;
    CTextFile file;
    if (file.Open(name, CTextFile::modeRead | CTextFile::typeText)) {
        std::string line;
        while (file.ReadString(line))
            lines.push_back(line);
    }
    std::string error;
    std::string title;
    {
        // Another thread may call SetNames meanwhile, so the name is copied under the lock, which
        // is released before the print dialog opens.
        std::lock_guard<std::mutex> guard(m_stateMutex);
        title = m_strLongName.empty() ? name : m_strLongName;
    }
    if (GetCommonDialogs().PrintText(GetSafeHwnd(), title, lines, error) || error.empty())
        return; // printed, or the user cancelled the print dialog
    ShowMessageBox(GetSafeHwnd(), Format("Unable to print %s (error code: %d)\n%s", name.c_str(), kPrintErrorCode, error.c_str()),
                   GetApplicationTitle(), MB_OK | MB_ICONWARNING);
}

// ---------------------------------------------------------------------------
// CResultButtons

CResultButtons::CResultButtons() : CResultDialog(IDD_RESULT_BUTTONS)
{
    // The routine receives a button index counted from 0: the third button, id 1340, sends 1340 -
    // 1338 = 2.
    MapCommandRange(IDC_RESULT_BUTTON1, IDC_RESULT_BUTTON4, BN_CLICKED,
                    [this](unsigned id) { PostToThread(WM_CALC_SHOW_GRAPH, id - IDC_RESULT_BUTTON1); });
}

// A null caption is stored as an empty string, because a std::string must not be assigned a null
// pointer; OnInitDialog hides the buttons whose caption is empty.
void CResultButtons::SetButtonCaptions(const char* first, const char* second, const char* third, const char* fourth)
{
    const char* texts[4] = {first, second, third, fourth};
    for (int i = 0; i < 4; ++i)
        m_captions[static_cast<std::size_t>(i)] = texts[i] ? texts[i] : "";
}

bool CResultButtons::Create(QWidget* parent)
{
    return CResultDialog::Create(IDD_RESULT_BUTTONS, parent);
}

bool CResultButtons::OnInitDialog()
{
    m_bHasButtons = false;
    for (const std::string& caption : m_captions)
        m_bHasButtons = m_bHasButtons || !caption.empty();
    for (int i = 0; i < 4; ++i) {
        const std::string& caption = m_captions[static_cast<std::size_t>(i)];
        SetDlgItemText(IDC_RESULT_BUTTON1 + i, caption);
        ShowItem(IDC_RESULT_BUTTON1 + i, !caption.empty());
    }
    // Without buttons the text box goes down to the bottom.
    if (QWidget* button = GetDlgItem(IDC_RESULT_BUTTON1); button && button->parentWidget())
        button->parentWidget()->setVisible(m_bHasButtons);
    return CResultDialog::OnInitDialog();
}

// ---------------------------------------------------------------------------
// CMatrixResultDlg

CMatrixResultDlg::CMatrixResultDlg() : CResultDialog(IDD_MATRIX_PAGE)
{
    MapCommand(IDC_GO, BN_CLICKED, [this] { OnGo(); });
    MapMessage(WM_MATRIX_SET_RANGES, [this](WPARAM, LPARAM lParam) -> LRESULT {
        if (lParam) {
            // A record sent in lParam now belongs to this handler and is freed when the block
            // ends, even if OnSetRanges throws. It must therefore have been made with new.
            std::unique_ptr<CMatrixRanges> record(reinterpret_cast<CMatrixRanges*>(lParam));
            OnSetRanges(*record);
        } else {
            // A message without a record means the ranges are in m_pendingRanges. If several such
            // messages are queued, each applies the newest ranges.
            CMatrixRanges ranges;
            {
                // The lock covers only the copy: OnSetRanges locks m_stateMutex itself, and a
                // std::mutex locked twice by one thread would deadlock.
                std::lock_guard<std::mutex> guard(m_stateMutex);
                ranges = m_pendingRanges;
            }
            OnSetRanges(ranges);
        }
        return 0;
    });
}

bool CMatrixResultDlg::Create(QWidget* parent)
{
    return CResultDialog::Create(IDD_MATRIX_PAGE, parent);
}

bool CMatrixResultDlg::OnInitDialog()
{
    // Done before the base method, whose ApplyState writes the slider positions through
    // UpdateData. With the range 1 to 1 the sliders cannot move until real ranges arrive.
    for (int id : {IDC_ROW_SLIDER, IDC_COLUMN_SLIDER}) {
        SliderSetRange(id, 1, 1);
        SliderSetPos(id, 1);
    }
    if (auto* grid = GetItem<QSlider>(IDC_ROW_SLIDER); grid && grid->parentWidget())
        grid->parentWidget()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const bool result = CResultDialog::OnInitDialog();
    // Ranges the routine sent before the window existed (their message had
    // no window to go to); the window's handle is known from here on, so
    // later ranges arrive by message.
    CMatrixRanges pending;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        pending = m_pendingRanges;
    }
    OnSetRanges(pending);
    return result;
}

void CMatrixResultDlg::DoDataExchange(CDataExchange* dx)
{
    CResultDialog::DoDataExchange(dx);
    DDX_Slider(dx, IDC_ROW_SLIDER, m_nRowPos);
    DDX_Slider(dx, IDC_COLUMN_SLIDER, m_nColumnPos);
}

// The chosen position must be stored before the message is posted, because the routine reads it
// back through GetRowWindow when it handles the request. m_nRowPos and m_nColumnPos are the
// user-interface copies; m_nFirstRow and m_nFirstColumn are the shared ones.
void CMatrixResultDlg::OnGo()
{
    if (!UpdateData(true))
        return;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_nFirstRow = m_nRowPos;
        m_nFirstColumn = m_nColumnPos;
    }
    // The page has two base classes, so the address of its CResultPageLink part can differ from
    // this. The receiver must cast the value back to CResultPageLink*, the type it was converted
    // from.
    PostToThread(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(static_cast<CResultPageLink*>(this)));
}

// The flags are captured by value and the page through its life token, so the caller does not wait
// and the work does nothing if the page or its window has gone by the time it runs.
void CMatrixResultDlg::EnableSliders(bool rows, bool columns)
{
    std::weak_ptr<CResultDialog*> life = LifeToken();
    RunOnUiThread([life, rows, columns] {
        auto page = life.lock();
        if (!page || !(*page)->CWnd::IsWindow())
            return;
        (*page)->EnableItem(IDC_ROW_SLIDER, rows);
        (*page)->EnableItem(IDC_COLUMN_SLIDER, columns);
    });
}

void CMatrixResultDlg::PostSliderRanges(int rowMin, int rowMax, int columnMin, int columnMax)
{
    // The ranges stay with the page: a message that never arrives (the
    // window went first) loses nothing.
    WindowHandle window;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        // The window of rows goes back to the start at once, not when the message is handled, so a
        // routine that calls GetRowWindow straight after this gets 1 and 1.
        m_nFirstRow = 1;
        m_nFirstColumn = 1;
        m_pendingRanges = {rowMin, rowMax, columnMin, columnMax};
        window = m_hWndCopy;
    }
    ::PostMessage(window, WM_MATRIX_SET_RANGES, 0, 0);
}

void CMatrixResultDlg::OnSetRanges(const CMatrixRanges& ranges)
{
    const std::pair<int, int> limits[] = {{ranges.rowMin, ranges.rowMax}, {ranges.columnMin, ranges.columnMax}};
    const int ids[] = {IDC_ROW_SLIDER, IDC_COLUMN_SLIDER};
    for (int i = 0; i < 2; ++i) {
        const auto [low, high] = limits[i];
        SliderSetRange(ids[i], low, high);
        // Spaces the tics so that there are about twenty at most, and at least one unit apart: 1
        // to 200 gives 219 / 20 = 10, while 1 to 1 gives 20 / 20 = 1. The added 20 keeps the
        // result from being 0 on short ranges.
        SliderSetTicFreq(ids[i], (high - low + 20) / 20);
        SliderSetPos(ids[i], low);
    }
    // The members must follow the sliders, otherwise the UpdateData call at the end would push the
    // old positions back into them.
    m_nRowPos = ranges.rowMin;
    m_nColumnPos = ranges.columnMin;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_nFirstRow = 1;
        m_nFirstColumn = 1;
    }
    UpdateData(false);
}

// Both values are read under one lock, so a Go pressed meanwhile cannot produce a new row paired
// with an old column.
void CMatrixResultDlg::GetRowWindow(int& firstRow, int& firstColumn) const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    firstRow = m_nFirstRow;
    firstColumn = m_nFirstColumn;
}

bool CMatrixResultDlg::AskSaveFile(std::string& fileName, bool& currentPage, int& firstRow, int& lastRow)
{
    CSaveToTextDlg dialog(this);
    dialog.m_bAllowAll = true;
    dialog.m_bAllowRange = true;
    if (dialog.DoModal() != IDOK)
        return false;
    fileName = dialog.m_strFileName;
    // For "Save all" the rows come out as 0 and -1, which the dialog's ApplyChoice filled in; for
    // a range they are the numbers typed.
    currentPage = dialog.m_nChoice == 0;
    firstRow = dialog.m_nStartRow;
    lastRow = dialog.m_nEndRow;
    return true;
}

void CMatrixResultDlg::SaveToFile(const std::string& fileName, bool currentPage, int firstRow, int lastRow)
{
    if (currentPage) {
        CResultDialog::SaveToFile(fileName, currentPage, firstRow, lastRow);
        return;
    }
    // The request owns both the file and its replacement, because the routine goes on writing
    // after this method has returned; local objects, as in the base method, would end too early.
    auto request = std::make_unique<CSaveRowsRequest>();
    request->file = std::make_unique<CTextFile>();
    std::string temporary;
    try {
        temporary = request->replacement.Add(fileName);
    } catch (const CFileException& e) {
        ShowWriteError(FileErrorText("Unable to create the file", fileName, e));
        return;
    }
    if (!request->file->Open(temporary, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText)) {
        ShowWriteError(
            Format("Unable to create the file %s: %s", fileName.c_str(), std::strerror(request->file->GetLastError())));
        return;
    }
    request->file->SetReportedName(fileName);
    request->firstRow = firstRow;
    request->lastRow = lastRow;
    // The routine writes and closes the file; one that cannot take it any
    // more leaves no file behind.
    CCalcThread* thread = GetServingThread();
    // Ownership of the request passes on with the move, so the page must not touch the file after
    // this call.
    PostSaveRowsRequest(thread, std::move(request));
}

// ---------------------------------------------------------------------------
// CSaveToTextDlg

CSaveToTextDlg::CSaveToTextDlg(CWnd* parent) : CDialog(IDD_SAVE_TO_TEXT, parent)
{
    RegisterResultTemplates();
    MapCommandRange(IDC_SAVE_CURRENT, IDC_SAVE_RANGE, BN_CLICKED, [this](unsigned) { OnChoice(); });
    MapCommand(IDC_SAVE_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
}

bool CSaveToTextDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    EnableItem(IDC_SAVE_ALL, m_bAllowAll);
    EnableItem(IDC_SAVE_RANGE, m_bAllowRange);
    ApplyChoice();
    return true;
}

void CSaveToTextDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_SAVE_FILE, m_strFileName);
    DDX_Radio(dx, IDC_SAVE_CURRENT, m_nChoice);
    DDX_Text(dx, IDC_START_ROW, m_nStartRow);
    DDX_Text(dx, IDC_END_ROW, m_nEndRow);
}

// Reads the whole dialog first, because ApplyChoice writes all fields back: without this a file
// name just typed would be overwritten by the old one. If the fields cannot be read, nothing
// changes.
void CSaveToTextDlg::OnChoice()
{
    if (!UpdateData(true))
        return;
    ApplyChoice();
}

// The row fields accept input only for an allowed range. Choosing all rows stores 0 and -1 in
// them; the other choices keep the numbers, so going from all to range starts with 0 and -1 on
// show.
void CSaveToTextDlg::ApplyChoice()
{
    const bool range = m_bAllowRange && m_nChoice == 2;
    EnableItem(IDC_START_ROW, range);
    EnableItem(IDC_END_ROW, range);
    if (m_nChoice == 1) {
        m_nStartRow = 0;
        m_nEndRow = -1;
    }
    UpdateData(false);
}

void CSaveToTextDlg::OnBrowse()
{
    // Takes over what has been typed, so that the file dialog starts from that name and the final
    // UpdateData does not undo the other fields. Cancelling the file dialog leaves this one as it
    // was.
    if (!UpdateData(true))
        return;
    FileDialogRequest request;
    request.title = "Save As";
    request.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    request.initialName = m_strFileName;
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    std::string path;
    if (!GetCommonDialogs().SaveFile(GetSafeHwnd(), request, path))
        return;
    m_strFileName = ApplyDefaultExtension(path, ".txt");
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// CWaitDlg

CWaitDlg::CWaitDlg() : CDialog(IDD_WAIT, nullptr)
{
    RegisterResultTemplates();
}

// Returns null when the window cannot be made, so callers must test the result before using it.
std::unique_ptr<CWaitDlg> ShowWaitDialog(const std::string& text)
{
    auto dialog = std::make_unique<CWaitDlg>();
    if (!dialog->Create(IDD_WAIT, static_cast<QWidget*>(nullptr))) {
        dialog->DestroyWindow();
        return nullptr;
    }
    dialog->SetWindowText(text);
    QWidget* window = dialog->GetWidget();
    // Without an active window the position is left alone. Otherwise half the spare width and
    // height is added to the corner: a front window at left 100 and 800 wide puts a 320 wide
    // dialog at 100 + 480 / 2 = 340.
    if (QWidget* front = QApplication::activeWindow(); front && front != window) {
        const QRect frame = front->geometry();
        window->move(frame.left() + (frame.width() - window->width()) / 2, frame.top() + (frame.height() - window->height()) / 2);
    }
    dialog->ProgressSetRange(IDC_PROGRESS, 0, 100);
    dialog->ShowWindow(SW_SHOW);
    return dialog;
}
