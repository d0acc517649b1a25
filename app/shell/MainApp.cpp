#include "app/shell/MainApp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "app/scripting/DdeServer.h"
#include "app/shell/MainDlg.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/SyncFactories.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/UiApplication.h"

namespace {
std::mutex g_versionMutex;
std::string& VersionString()
{
    static std::string version = "unknown";
    return version;
}

// The release date: December 1, 2026.
constexpr int kReleaseYear = 2026;
constexpr int kReleaseMonth = 12;
constexpr int kReleaseDay = 1;

// Eats every mouse button event of the program for a double click's time:
// the click that dismissed the splash (or the second half of a double
// click) does not reach the window beneath it.
class CClickSwallower : public QObject {
public:
    static void Start()
    {
        auto* swallower = new CClickSwallower;
        qApp->installEventFilter(swallower);
        QTimer::singleShot(QApplication::doubleClickInterval(), swallower, [swallower] { swallower->deleteLater(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return false;
        // Counted in time, not in events handled: a loop that did not run
        // meanwhile does not make it last longer.
        return std::chrono::steady_clock::now() < m_end;
    }

private:
    const std::chrono::steady_clock::time_point m_end
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(QApplication::doubleClickInterval());
};
} // namespace

// ---------------------------------------------------------------------------
// Version

std::string FormatFileVersion(std::uint32_t mostSignificant, std::uint32_t leastSignificant)
{
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%02u", mostSignificant >> 16, mostSignificant & 0xFFFFu, leastSignificant >> 16, leastSignificant & 0xFFFFu);
    return text;
}

bool GetBuildFileVersion(std::uint32_t& mostSignificant, std::uint32_t& leastSignificant)
{
#if defined(ZENTRAFEL_VERSION_MAJOR) && defined(ZENTRAFEL_VERSION_MINOR) && defined(ZENTRAFEL_VERSION_PATCH) && defined(ZENTRAFEL_VERSION_TWEAK)
    const std::uint32_t major = ZENTRAFEL_VERSION_MAJOR, minor = ZENTRAFEL_VERSION_MINOR;
    const std::uint32_t patch = ZENTRAFEL_VERSION_PATCH, tweak = ZENTRAFEL_VERSION_TWEAK;
    mostSignificant = ((major & 0xFFFFu) << 16) | (minor & 0xFFFFu);
    leastSignificant = ((patch & 0xFFFFu) << 16) | (tweak & 0xFFFFu);
    return true;
#else
    mostSignificant = leastSignificant = 0;
    return false;
#endif
}

std::string GetVersionString()
{
    std::lock_guard<std::mutex> guard(g_versionMutex);
    return VersionString();
}

void SetVersionString(const std::string& version)
{
    std::lock_guard<std::mutex> guard(g_versionMutex);
    VersionString() = version;
}

std::string GetReleaseDateText()
{
    // English month names whatever the user's locale: the date is part of
    // the program's own text.
    static const char* const months[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
    char text[64];
    std::snprintf(text, sizeof text, "%s %d, %d", months[kReleaseMonth - 1], kReleaseDay, kReleaseYear);
    return text;
}

// ---------------------------------------------------------------------------
// Temporary files and paths

void MakeTempFileName(std::string& name)
{
    name = CTemporaryFiles::Instance().NewFileName("ztf", ".tmp");
}

void SplitPathParts(const std::string& path, std::string& folder, std::string& name, std::string& extension)
{
    SplitPath(path, folder, name, extension);
    while (!folder.empty() && IsPathSeparator(folder.back()))
        folder.pop_back();
}

// ---------------------------------------------------------------------------
// About boxes

void RegisterAboutTemplates()
{
    static const bool about = RegisterDialogTemplate(IDD_ABOUTBOX, {"About Zentrafel", false, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.Label("Zentrafel", IDC_ABOUT_NAME);
        b.Label("Point-Pattern Statistics\nfor Mapped Events", IDC_ABOUT_SUBTITLE);
        b.Spacing(12);
        b.Label("Spatial statistics on the locations of incidents", IDC_ABOUT_CREDIT1);
        b.Label("for crime analysts and researchers", IDC_ABOUT_CREDIT2);
        b.Label("Vellacore", IDC_ABOUT_CREDIT3);
        b.Label("Built with Qt for Linux", IDC_ABOUT_CREDIT4);
        b.Spacing(12);
        b.Label("", IDC_ABOUT_VERSION);
        b.Label("", IDC_ABOUT_DATE);
        b.End();
    }});
    static const bool plain = RegisterDialogTemplate(IDD_VERSION_BOX, {"About Zentrafel", false, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginRow();
        auto* icon = new QLabel;
        icon->setPixmap(LoadAppIcon().pixmap(32, 32));
        b.Custom(-1, icon);
        b.Label("", IDC_VERSION_LINE);
        b.End();
        b.Button(IDOK, "OK", true);
        b.End();
    }});
    (void)about;
    (void)plain;
}

CAboutDlg::CAboutDlg(unsigned timeoutMs, CWnd* parent)
    : CDialog(IDD_ABOUTBOX, parent), m_strVersion("Version " + GetVersionString()), m_strDate(GetReleaseDateText()), m_nTimeout(timeoutMs)
{
    RegisterAboutTemplates();
}

bool CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetItemFont(IDC_ABOUT_NAME, m_fontTitle);
    SetItemTextColor(IDC_ABOUT_NAME, RGB(255, 0, 0));
    SetItemFont(IDC_ABOUT_SUBTITLE, m_fontSubtitle);
    SetItemTextColor(IDC_ABOUT_SUBTITLE, RGB(0, 0, 255));
    SetItemFont(IDC_ABOUT_CREDIT1, m_fontCredit);
    SetItemFont(IDC_ABOUT_CREDIT2, m_fontCredit);
    SetItemFont(IDC_ABOUT_CREDIT3, m_fontText1);
    SetItemFont(IDC_ABOUT_CREDIT4, m_fontText1);
    SetDlgItemText(IDC_ABOUT_VERSION, m_strVersion);
    SetItemFont(IDC_ABOUT_VERSION, m_fontText2);
    SetItemTextColor(IDC_ABOUT_VERSION, RGB(255, 0, 255));
    SetDlgItemText(IDC_ABOUT_DATE, m_strDate);
    SetItemFont(IDC_ABOUT_DATE, m_fontText3);
    if (m_nTimeout != 0)
        SetTimer(ID_ABOUT_TIMER, m_nTimeout);
    // A client of the scripting service that connects closes the box.
    if (CDdeSvrThread* thread = GetDdeServerThread())
        thread->SetSplash(GetSafeHwnd());
    return true;
}

void CAboutDlg::OnTimer(unsigned id)
{
    if (id == ID_ABOUT_TIMER) {
        KillTimer(ID_ABOUT_TIMER);
        PostMessage(WM_CLOSE);
    }
}

bool CAboutDlg::PreWidgetEvent(QEvent* event)
{
    // A click anywhere on the box closes it. The rest of that click (its
    // release, a double click's second half) is eaten for a double click's
    // time, so that none of it reaches the window beneath.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!m_bClosing) {
            m_bClosing = true;
            CClickSwallower::Start();
            PostMessage(WM_CLOSE);
        }
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return CDialog::PreWidgetEvent(event);
    }
}

CVersionBoxDlg::CVersionBoxDlg(CWnd* parent) : CDialog(IDD_VERSION_BOX, parent)
{
    RegisterAboutTemplates();
}

bool CVersionBoxDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_VERSION_LINE, "Zentrafel Version " + GetVersionString());
    return true;
}

void ShowAboutBox(unsigned timeoutMs)
{
    CAboutDlg about(timeoutMs);
    about.DoModal();
    if (CDdeSvrThread* thread = GetDdeServerThread())
        thread->SetSplash(WindowHandle{});
}

// ---------------------------------------------------------------------------
// The application

void StopDdeThread(CDdeSvrThread& thread, unsigned timeoutMs)
{
    thread.Quit();
    // The thread may be waiting for this thread to finish a request: events
    // keep being handled while it ends.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!thread.Join(50)) {
        if (std::chrono::steady_clock::now() > end)
            return;
        CUiApplication::ProcessEvents();
    }
}

CMainApp::CMainApp() = default;

CMainApp::~CMainApp()
{
    CTemporaryFiles::Instance().DeleteAll();
}

int CMainApp::Run(int& argc, char** argv)
{
    {
        CUiApplication ui(argc, argv);
        QtCommonDialogs dialogs;
        QtHostServices host;
        SetCommonDialogs(&dialogs);
        SetHostServices(&host);
        CAppDialog::SetAboutBoxHandler([] { ShowAboutBox(0); });
        InitInstance();
        CAppDialog::SetAboutBoxHandler(nullptr);
        SetHostServices(nullptr);
        SetCommonDialogs(nullptr);
    }
    m_freeing.Wait();
    return 0;
}

bool CMainApp::InitInstance()
{
    ThreadSeedRandom(static_cast<unsigned>(std::time(nullptr)));
    std::uint32_t ms = 0, ls = 0;
    if (GetBuildFileVersion(ms, ls))
        SetVersionString(FormatFileVersion(ms, ls));

    // The scripting service's thread waits for the main dialog.
    auto ddeThread = std::make_unique<CDdeSvrThread>();
    if (!ddeThread->CreateThread(true))
        ddeThread.reset();
    auto mainDlg = std::make_unique<CMainDlg>();
    if (ddeThread) {
        ddeThread->SetMainDialog(mainDlg.get());
        SetDdeServerThread(ddeThread.get());
        ddeThread->ResumeThread();
    }
    ShowAboutBox(m_splashTimeout);

    if (mainDlg->Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)))
        SetMainWindow(mainDlg->GetSafeHwnd());
    mainDlg->DoModal();
    SetMainWindow(WindowHandle{});

    if (ddeThread) {
        StopDdeThread(*ddeThread);
        SetDdeServerThread(nullptr);
        // A thread that did not end in time is abandoned: its object must
        // outlive it.
        if (!ddeThread->HasEnded())
            static_cast<void>(ddeThread.release());
    }

    DeleteSyncObjects();
    // The data sets (a million records are tens of megabytes, each record
    // destroyed and its pages given back) are freed on a thread of their own
    // while the main dialog and the windows are taken down; nothing reads
    // them once the run and the scripting service have ended.
    // (Where no thread can be started, here.)
    m_freeing.Wait();
    try {
        auto sets = std::make_shared<std::vector<std::unique_ptr<CPointSet>>>(mainDlg->TakeDataSets());
        m_freeing = CExecutor::Start(1, [sets](int) { sets->clear(); });
    } catch (const std::exception&) {
    }
    mainDlg.reset();
    return false;
}
