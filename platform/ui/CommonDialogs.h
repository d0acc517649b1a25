#pragma once
// Message boxes, file, folder and colour dialogs and printing, behind one
// interface that can be replaced: the program installs the Qt dialogs; tests
// and scripted sessions install answers of their own. No Qt in this header.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HostServices.h"
#include "platform/ui/Geometry.h"
#include "platform/Messages.h"

// The program's name, the caption of its message boxes.
std::string GetApplicationTitle();
void SetApplicationTitle(const std::string& title);

struct FileDialogRequest {
    std::string title;
    // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"
    std::string filter;
    // Added to a chosen name that has no extension (".txt" or "txt").
    std::string defaultExtension;
    // The name (or folder) the dialog starts with.
    std::string initialName;
    bool overwritePrompt = false;
    bool hideReadOnly = true;
    bool mustExist = false;
    // When set, receives the position (from 0) of the filter the user had
    // chosen when the dialog ended with OK.
    int* chosenFilter = nullptr;
};

// An image as 32-bit pixels 0xAARRGGBB, row by row from the top.
struct ImageData {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class CommonDialogs {
public:
    virtual ~CommonDialogs() = default;
    // On the user-interface thread; the owner window may be none.
    virtual int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) = 0;
    virtual bool OpenFile(WindowHandle owner, const FileDialogRequest& request, std::string& path) = 0;
    virtual bool SaveFile(WindowHandle owner, const FileDialogRequest& request, std::string& path) = 0;
    virtual bool BrowseFolder(WindowHandle owner, const std::string& title, std::string& folder) = 0;
    // fullOpen: the dialog opens with its custom colours shown.
    virtual bool ChooseColor(WindowHandle owner, COLORREF& colour, bool fullOpen) = 0;
    // Prints lines of text (a fixed-pitch font) or an image; false with a
    // reason when nothing was printed (a cancelled print dialog gives an
    // empty reason).
    virtual bool PrintText(WindowHandle owner, const std::string& title, const std::vector<std::string>& lines, std::string& error) = 0;
    virtual bool PrintImage(WindowHandle owner, const std::string& title, const ImageData& image, std::string& error) = 0;
};

// The dialogs in force (never null: until others are installed, the scripted
// ones with empty queues, which answer every question with its default).
CommonDialogs& GetCommonDialogs();
// The open-file dialog of the dialogs in force with the filter, starting
// from `initial`, the read-only box hidden: the chosen path, empty when
// cancelled.
std::string ChooseFileToOpen(WindowHandle owner, const std::string& filter, const std::string& initial);
// Installs dialogs (null restores the default); returns the previous ones.
CommonDialogs* SetCommonDialogs(CommonDialogs* dialogs);
// Dialogs that take precedence over those installed with SetCommonDialogs
// (null: none). A scripted session answers every dialog itself, whatever the
// program installs after it started.
CommonDialogs* SetSessionCommonDialogs(CommonDialogs* dialogs);

// Answers from queues and records every request. Without a queued answer a
// message box gets its default (OK, or Yes), file, folder and colour dialogs
// are cancelled and printing fails with "No printer".
class ScriptedDialogs : public CommonDialogs {
public:
    struct Request {
        std::string kind; // "message", "open", "save", "folder", "colour", "printtext", "printimage"
        std::string text; // message text, title or filter
        std::string caption;
        unsigned type = 0;
        FileDialogRequest file;
        std::vector<std::string> lines;
        int imageWidth = 0;
        int imageHeight = 0;
    };
    struct Answer {
        bool ok = false;
        std::string text; // path or folder
        COLORREF colour = 0;
        int filter = 0; // the filter chosen in a file dialog
    };

    int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) override;
    bool OpenFile(WindowHandle owner, const FileDialogRequest& request, std::string& path) override;
    bool SaveFile(WindowHandle owner, const FileDialogRequest& request, std::string& path) override;
    bool BrowseFolder(WindowHandle owner, const std::string& title, std::string& folder) override;
    bool ChooseColor(WindowHandle owner, COLORREF& colour, bool fullOpen) override;
    bool PrintText(WindowHandle owner, const std::string& title, const std::vector<std::string>& lines, std::string& error) override;
    bool PrintImage(WindowHandle owner, const std::string& title, const ImageData& image, std::string& error) override;

    void QueueMessageAnswer(int answer);
    // For the next file or folder dialog (ok false: cancelled).
    void QueueFileAnswer(bool ok, const std::string& path = std::string());
    // The same, with the position of the filter chosen in a file dialog.
    void QueueFileAnswer(bool ok, const std::string& path, int filter);
    void QueueColourAnswer(bool ok, COLORREF colour = 0);
    void QueuePrintAnswer(bool ok);

    std::vector<Request> Requests() const;
    int Count(const std::string& kind) const;
    void Clear();

private:
    bool NextFile(Answer& answer);

    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::deque<int> m_messageAnswers;
    std::deque<Answer> m_fileAnswers;
    std::deque<Answer> m_colourAnswers;
    std::deque<bool> m_printAnswers;
};

// Installs dialogs for the life of a scope.
class ScopedCommonDialogs {
public:
    explicit ScopedCommonDialogs(CommonDialogs* dialogs) : m_previous(SetCommonDialogs(dialogs)) {}
    ~ScopedCommonDialogs() { SetCommonDialogs(m_previous); }
    ScopedCommonDialogs(const ScopedCommonDialogs&) = delete;
    ScopedCommonDialogs& operator=(const ScopedCommonDialogs&) = delete;

private:
    CommonDialogs* m_previous;
};

// Shows a message box through the dialogs in force, from any thread (another
// thread waits for the answer; it must hold no named lock).
int ShowMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type);
// The same with the program's title as caption.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);

// "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||" as Qt's name filters:
// "Text Files (*.txt)", "All Files (*.*)" (patterns separated by ";" become
// blanks; a description without its patterns gets them added).
std::vector<std::string> ConvertFileFilter(const std::string& filter);
// The name with the default extension added when it has none (a dot is put
// in front of an extension given without one). Named apart from the path
// helper of the data layer, which programs link together with this one.
std::string ApplyDefaultExtension(const std::string& path, const std::string& extension);
