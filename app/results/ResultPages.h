#pragma once
// The pages of the results window, one per running routine, and the small
// dialogs that go with them.
//
// A page is a child dialog on the user-interface thread, owned by its routine
// (through CResultPageLink, whose operations other threads call). What the
// routine hands over (lines, title line, progress) is kept under the page's
// own guard and shown when the window handles its refresh message; the
// routine never waits for the window. The page reaches its routine thread by
// posting thread messages to it: the stop request and the quit message when
// it closes, graph requests from its buttons, row requests from its sliders.
//
//  - CResultDialog: the report in a fixed-pitch read-only text box, with a
//    title line and a progress bar; it prints itself and saves itself as text.
//  - CResultButtons: the same with up to four buttons that ask the routine
//    for graphs.
//  - CMatrixResultDlg: the same with a row slider, a column slider and Go,
//    for routines that show a window of rows.
//  - CSaveToTextDlg: "Save To Text File" (file name, current page, all rows
//    or a range of rows).
//  - CWaitDlg: the modeless "please wait" window with a progress bar.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/ResultPageLink.h"
#include "platform/ui/Dialog.h"

class CResultDialog;

// What a result page asks of the results window that holds it.
class CResultPageHost {
public:
    virtual ~CResultPageHost() = default;
    // Takes the page off the window (it is closing).
    virtual void RemovePage(CResultDialog* page) = 0;
    // Shows the page's title line as its tab's caption again.
    virtual void UpdateTabCaption(CResultDialog* page) = 0;
};
class QFont;

// The font of a report: the family at the pixel size when the face it
// matches is fixed-pitch, else the system's fixed-pitch font at that size,
// else the first installed family whose face is fixed-pitch.
QFont ResultPageFont(const std::string& family, int pixelSize);

// Templates and controls.
enum : unsigned {
    IDD_RESULT_PAGE = 134,
    IDD_MATRIX_PAGE = 140,
    IDD_SAVE_TO_TEXT = 157,
    IDD_WAIT = 168,
    IDD_RESULT_BUTTONS = 178,

    IDC_PROGRESS = 1031,
    IDC_RESULT_TEXT = 1059,
    IDC_COLUMN_SLIDER = 1066,
    IDC_ROW_SLIDER = 1067,
    IDC_RESULT_TITLE = 1068,
    IDC_GO = 1069,
    IDC_SAVE_FILE = 1141,
    IDC_SAVE_BROWSE = 1142,
    IDC_SAVE_CURRENT = 1186,
    IDC_SAVE_ALL = 1187,
    IDC_SAVE_RANGE = 1188,
    IDC_START_ROW = 1189,
    IDC_END_ROW = 1190,
    IDC_RESULT_BUTTON1 = 1338,
    IDC_RESULT_BUTTON4 = 1341,
};

// The record of WM_MATRIX_SET_RANGES (freed by the page).
struct CMatrixRanges {
    int rowMin = 1;
    int rowMax = 1;
    int columnMin = 1;
    int columnMax = 1;
};

// Registers the templates of the pages and dialogs (done by their constructors).
void RegisterResultTemplates();

class CResultDialog : public CPropertyPage, public CResultPageLink {
public:
    CResultDialog();
    ~CResultDialog() override;

    // --- operations pages override, in this order ---
    using CDialog::Create;
    bool Create(unsigned templateId, QWidget* parent) override;
    // The page's own template.
    virtual bool Create(QWidget* parent);
    void SetNames(const std::string& shortName, const std::string& longName) override;
    std::string GetShortName() const override;
    void SetRoutineClass(const std::string& routineClass) override;
    std::string GetRoutineClass() const;
    // Asks where to save: the text page offers only its own text (current
    // page true, rows -1 and -1). False when the user cancelled.
    virtual bool AskSaveFile(std::string& fileName, bool& currentPage, int& firstRow, int& lastRow);
    // Writes every line shown, each followed by a new line, to a new text
    // file (CR LF).
    virtual void SaveToFile(const std::string& fileName, bool currentPage, int firstRow, int lastRow);

    // --- what the routine hands over (any thread, never waits) ---
    void SetServingThread(CCalcThread* thread) override;
    void SetLines(std::vector<std::string> lines) override;
    void SetStatusText(const std::string& text, bool fromLongName) override;
    std::string GetTitleLine() const override;
    void Refresh() override;
    void SetProgress(int percent) override;
    bool IsWindow() const override;
    bool Close() override;
    void ShowGraph(const CGraphData& graph) override;
    // Frees the page on the user-interface thread.
    void Release() override;

    // --- user-interface thread ---
    // The lines the text box shows now, and the title line it shows.
    const std::vector<std::string>& GetShownLines() const { return m_shownLines; }
    std::string GetShownTitle() const;
    // The temporary files made for printing (deleted when the page closes).
    const std::vector<std::string>& GetTempFiles() const { return m_tempFiles; }
    // Posts a thread message to the routine that serves the page; false
    // when there is none (any more).
    bool PostToThread(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
    CCalcThread* GetServingThread() const;
    // The results window the page is in (set when it is added).
    void SetResultsWindow(std::weak_ptr<CResultPageHost*> window) { m_results = std::move(window); }
    // The page object's lifetime, for work queued to the user-interface thread.
    std::weak_ptr<CResultDialog*> LifeToken() const { return m_life; }

protected:
    explicit CResultDialog(unsigned templateId);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Deletes the print files, stops the routine (its thread is posted the
    // quit message) and destroys the window.
    void OnClose() override;
    void OnDestroy() override;
    // WM_RESULT_REFRESH: shows the title line, the progress and (when they
    // changed) the lines, scrolled back to the first.
    virtual void ApplyState();
    // Shows the page's own progress bar only while it has a value.
    void ShowPageProgress(int percent);
    // WM_RESULT_PRINT and WM_RESULT_SAVE_TEXT.
    virtual void OnPrint();
    virtual void OnSaveText();
    // Asks the serving thread to stop and to quit, once.
    void StopServingThread();
    // Called with m_stateMutex held.
    void PostRefreshLocked();
    WindowHandle GetHandleCopy() const;
    void ShowFileError(const std::string& text);
    // The same for a file the page could not save (noted as an output not
    // written).
    void ShowWriteError(const std::string& text);

    // Members, in order (the controls are reached by their ids).
    std::string m_strTitle; // the title line, shown in IDC_RESULT_TITLE (UI copy)
    std::vector<std::string> m_shownLines;
    CFontSpec m_font;
    std::string m_strShortName; // guarded by m_stateMutex
    std::string m_strLongName;  // guarded by m_stateMutex
    std::string m_routineClass; // guarded by m_stateMutex
    std::vector<std::string> m_tempFiles;

    mutable std::mutex m_stateMutex;
    // Shared with other threads (m_stateMutex).
    std::string m_sharedTitle;
    std::vector<std::string> m_pendingLines;
    unsigned long long m_linesVersion = 0;
    int m_nProgress = 0;
    bool m_bRefreshPosted = false;
    bool m_bNamesChanged = false;
    WindowHandle m_hWndCopy;

private:
    mutable std::mutex m_threadMutex;
    CCalcThread* m_pThread = nullptr; // guarded by m_threadMutex
    unsigned long long m_shownVersion = 0;
    std::weak_ptr<CResultPageHost*> m_results;
    std::shared_ptr<CResultDialog*> m_life;
};

class CResultButtons : public CResultDialog {
public:
    CResultButtons();

    // Captions of the four buttons (none or empty: no button). Set before
    // the window is made; they take effect when it is initialised.
    void SetButtonCaptions(const char* first, const char* second = nullptr, const char* third = nullptr,
                           const char* fourth = nullptr);
    void SetButtonCaptions(const std::array<std::string, 4>& captions) { m_captions = captions; }
    bool HasButtons() const { return m_bHasButtons; }

    using CResultDialog::Create;
    bool Create(QWidget* parent) override;

protected:
    bool OnInitDialog() override;

private:
    bool m_bHasButtons = false;
    std::array<std::string, 4> m_captions;
};

class CMatrixResultDlg : public CResultDialog {
public:
    CMatrixResultDlg();

    using CResultDialog::Create;
    bool Create(QWidget* parent) override;
    // Both "Save all" and "Save range" are offered.
    bool AskSaveFile(std::string& fileName, bool& currentPage, int& firstRow, int& lastRow) override;
    // The current page as text; all rows or a range go to the routine, which
    // writes them into the file opened here (WM_CALC_SAVE_ROWS). When the
    // routine cannot take them the file is closed and deleted.
    void SaveToFile(const std::string& fileName, bool currentPage, int firstRow, int lastRow) override;

    // Any thread.
    bool IsMatrixPage() const override { return true; }
    void EnableSliders(bool rows, bool columns) override;
    void PostSliderRanges(int rowMin, int rowMax, int columnMin, int columnMax) override;
    void GetRowWindow(int& firstRow, int& firstColumn) const override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Go: the slider positions become the first row and column, and the
    // routine is asked to show its rows (WM_CALC_SHOW_ROWS with this page).
    void OnGo();
    // WM_MATRIX_SET_RANGES.
    void OnSetRanges(const CMatrixRanges& ranges);

private:
    int m_nRowPos = 1;
    int m_nColumnPos = 1;
    // Guarded by m_stateMutex.
    int m_nFirstRow = 1;
    int m_nFirstColumn = 1;
    CMatrixRanges m_pendingRanges;
};

class CSaveToTextDlg : public CDialog {
public:
    explicit CSaveToTextDlg(CWnd* parent = nullptr);

    std::string m_strFileName;
    int m_nStartRow = -1;
    int m_nEndRow = -1;
    int m_nChoice = 0; // 0 current page, 1 all, 2 range
    bool m_bAllowAll = false;
    bool m_bAllowRange = false;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnChoice();
    void OnBrowse();
    void ApplyChoice();
};

class CWaitDlg : public CDialog {
public:
    CWaitDlg();
};

// Makes and shows the modeless wait window with the caption, centred over
// the window in front, its bar ranging 0..100; none when it cannot be made.
// The caller closes it by letting it go. User-interface thread only.
std::unique_ptr<CWaitDlg> ShowWaitDialog(const std::string& text);
