#pragma once
// The fixture of the main dialog's tests driven by mouse and keys on the
// committed examples: the examples copied into the test's folder and made
// the working folder (they name their data relative to the repository), the
// main dialog opened at the size it opens with, and a page's tabs selected
// as a person clicks them.
#include <filesystem>
#include <string>

#include <QWidget>

#include "app/shell/MainDlg.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/PageTest.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/UiTestHelpers.h"

class ExamplePageTest : public MainDialogPageTest {
protected:
    void SetUp() override
    {
        MainDialogPageTest::SetUp();
        m_previousFolder = std::filesystem::current_path();
        m_copy = CopyCommittedExamples(folder, std::filesystem::path(ZENTRAFEL_TEST_DATA) / "../..");
        std::filesystem::current_path(m_copy);
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_previousFolder);
        MainDialogPageTest::TearDown();
    }
    static void Open(CMainDlg& dlg)
    {
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1200, 720);
        dlg.GetWidget()->show();
        Pump(20);
    }
    // Selects the tabs of the page of the title; false when there is none.
    static bool Show(CMainDlg& dlg, const std::string& title)
    {
        QWidget* widget = FindPageWidget(dlg.GetWidget(), title);
        if (!widget || !SelectPageTabs(widget))
            return false;
        Pump(10);
        return true;
    }
    std::filesystem::path m_previousFolder;
    std::filesystem::path m_copy;
};
