#pragma once
// The base of the program's top-level dialogs (the main dialog, the results
// window and the modeless dialogs): the application icon, the About item of
// the window menu, and fitting into the work area of the screen.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QIcon>

#include "platform/ui/Dialog.h"

// Resources of the program.
enum : unsigned {
    IDR_MAINFRAME = 128, // the application icon
    IDS_ABOUTBOX = 101, // "&About Zentrafel..."
    IDM_ABOUTBOX = 16, // the About item of the window menu
};

// The string resource with the id (empty when there is none).
std::string LoadResourceString(unsigned id);
// The application icon.
QIcon LoadAppIcon();

class CAppDialog : public CDialog {
public:
    CAppDialog(const std::string& templateName, CWnd* parent);
    CAppDialog(unsigned templateId, CWnd* parent);
    CAppDialog();

    bool OnInitDialog() override;
    // Window-menu commands: 16..31 open the About box; others are ignored.
    virtual void OnSysCommand(unsigned id, LPARAM lParam);

    // Posts only when the window exists.
    bool PostMessageIfWindow(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
    void FillComboFromList(int id, const char* const* list, int selection) { FillCombo(id, list, selection); }
    void FillComboFromArray(int id, const char* const* array, int count, int selection) { FillComboN(id, array, count, selection); }

    // The items appended to the window menu (id 0 is a separator). Qt has no
    // window menu of its own: they are offered by the dialog's context menu.
    const std::vector<std::pair<unsigned, std::string>>& GetSystemMenuItems() const { return m_systemMenu; }
    const QIcon& GetIcon() const { return m_hIcon; }

    // What the About item runs (the application sets it; empty: nothing).
    static void SetAboutBoxHandler(std::function<void()> handler);

protected:
    bool PreWidgetEvent(QEvent* event) override;

private:
    QIcon m_hIcon;
    std::vector<std::pair<unsigned, std::string>> m_systemMenu;
};
