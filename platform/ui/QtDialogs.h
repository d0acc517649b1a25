#pragma once
// The common dialogs on Qt (what the program installs), and the host
// services that data code uses, marshalled to the user-interface thread.
#include <memory>
#include <string>

#include "platform/HostServices.h"
#include "platform/ui/CommonDialogs.h"

class QWidget;

class QtCommonDialogs : public CommonDialogs {
public:
    int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) override;
    bool OpenFile(WindowHandle owner, const FileDialogRequest& request, std::string& path) override;
    bool SaveFile(WindowHandle owner, const FileDialogRequest& request, std::string& path) override;
    bool BrowseFolder(WindowHandle owner, const std::string& title, std::string& folder) override;
    bool ChooseColor(WindowHandle owner, COLORREF& colour, bool fullOpen) override;
    bool PrintText(WindowHandle owner, const std::string& title, const std::vector<std::string>& lines, std::string& error) override;
    bool PrintImage(WindowHandle owner, const std::string& title, const ImageData& image, std::string& error) override;

    // Prints into this PDF file without asking (empty: the print dialog asks).
    void SetPrintToFile(const std::string& pdfPath) { m_printToFile = pdfPath; }

private:
    std::string m_printToFile;
};

// The widget of a window handle (null for none or a window that is gone).
QWidget* WidgetFromHandle(WindowHandle window);

// HostServices for the running program. Message boxes go through the common
// dialogs on the user-interface thread (another thread waits for the answer);
// warnings, the wait window and progress are posted and never block the
// caller.
class QtHostServices : public HostServices {
public:
    QtHostServices();
    ~QtHostServices() override;

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    void Warning(const std::string& text) override;
    void BeginWait(const std::string& text) override;
    void EndWait() override;
    void Progress(const std::string& caption, int percent) override;
    void EndProgress() override;

    // For tests: what the windows show now (user-interface thread).
    bool IsWaitShown() const;
    std::string WaitText() const;
    bool IsProgressShown() const;
    int ProgressValue() const;
    std::string ProgressCaption() const;

    struct Windows;

private:
    std::shared_ptr<Windows> m_windows;
};
