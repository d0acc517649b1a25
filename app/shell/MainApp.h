#pragma once
// The application object: start-up and shut-down of the program, the About
// box, the version string, temporary file names, the path splitter and the
// helpers that keep the program's few persistent settings under its registry
// key ("SOFTWARE\Vellacore\Zentrafel").
#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/AppDialog.h"
#include "app/shell/AppRegistry.h"
#include "platform/Executor.h"

class CDdeSvrThread;
class CMainDlg;
class CUiApplication;

// Templates and controls of the About boxes.
enum : unsigned {
    IDD_VERSION_BOX = 100, // the plain box: icon, version line, OK
    IDD_ABOUTBOX = 139, // the splash and About box
    IDC_ABOUT_NAME = 1064,
    IDC_ABOUT_SUBTITLE = 1116,
    IDC_ABOUT_CREDIT1 = 1121,
    IDC_ABOUT_CREDIT2 = 1122,
    IDC_ABOUT_CREDIT3 = 1128,
    IDC_ABOUT_CREDIT4 = 1129,
    IDC_ABOUT_DATE = 1135,
    IDC_ABOUT_VERSION = 1136,
    IDC_VERSION_LINE = 1137,
    ID_ABOUT_TIMER = 101,
};


// --- version and release date ---
// "%u.%u.%u.%02u" from the halves of the file version's most and least
// significant words (1.0.2.1 gives "1.0.2.01").
std::string FormatFileVersion(std::uint32_t mostSignificant, std::uint32_t leastSignificant);
// The file version this program was built with (its project version); false
// when the build gave none.
bool GetBuildFileVersion(std::uint32_t& mostSignificant, std::uint32_t& leastSignificant);
// "unknown" until start-up reads the version.
std::string GetVersionString();
void SetVersionString(const std::string& version);
// The release date, as the About box shows it ("December 1, 2026").
std::string GetReleaseDateText();

// --- temporary files, paths ---
// A new empty file in the temporary folder with the program's prefix; deleted
// when the application object is destroyed (or the process ends).
void MakeTempFileName(std::string& name);
// Folder (drive and folders, without the closing separators), name and
// extension (with its dot). Both "/" and "\" separate folders.
void SplitPathParts(const std::string& path, std::string& folder, std::string& name, std::string& extension);

// --- About boxes ---
class CAboutDlg : public CDialog {
public:
    // timeoutMs 0: stays until clicked or closed.
    explicit CAboutDlg(unsigned timeoutMs = 0, CWnd* parent = nullptr);

    const std::string& GetVersionText() const { return m_strVersion; }
    const std::string& GetDateText() const { return m_strDate; }
    unsigned GetTimeout() const { return m_nTimeout; }

    bool OnInitDialog() override;
    void OnTimer(unsigned id) override;

protected:
    bool PreWidgetEvent(QEvent* event) override;

private:
    std::string m_strVersion;
    std::string m_strDate;
    CFontSpec m_fontTitle{"Arial", -50, true, true};
    CFontSpec m_fontSubtitle{"Arial", -25, true, false};
    CFontSpec m_fontCredit{"Arial", -20, true, false};
    CFontSpec m_fontText1{"Arial", -20, false, false};
    CFontSpec m_fontText2{"Arial", -20, false, false};
    CFontSpec m_fontText3{"Arial", -20, false, false};
    CFontSpec m_fontItalic{"Arial", -20, false, true};
    unsigned m_nTimeout;
    bool m_bClosing = false; // closed by a click
};

// The plain box on template 100: the icon, a version line and OK.
class CVersionBoxDlg : public CDialog {
public:
    explicit CVersionBoxDlg(CWnd* parent = nullptr);
    bool OnInitDialog() override;
};

// Shows the About box modally (timeoutMs 0: no time-out).
void ShowAboutBox(unsigned timeoutMs);
void RegisterAboutTemplates();

// Asks the scripting service's thread to end and waits for it at most the
// time given (30 s at shut-down), handling events meanwhile.
void StopDdeThread(CDdeSvrThread& thread, unsigned timeoutMs = 30000);

class CMainApp {
public:
    CMainApp();
    // Deletes the temporary files handed out.
    ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // The life of the program: the user interface, then InitInstance.
    int Run(int& argc, char** argv);
    // Start-up, the modal main dialog and shut-down; returns false (the
    // program then ends without a message loop of its own).
    bool InitInstance();

    // The splash time-out at start-up (20 s).
    void SetSplashTimeout(unsigned timeoutMs) { m_splashTimeout = timeoutMs; }

private:
    unsigned m_splashTimeout = 20000;
    // Frees the last data sets while the windows are taken down at the end.
    CWorkerCrew m_freeing;
};
