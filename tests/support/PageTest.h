#pragma once
// The fixture of the tabs' page tests: the settings file and the common
// dialogs of the test, and a page opened inside the main dialog as a user
// opens it (the main window shown, the page's tab selected).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <QWidget>

#include "app/shell/MainDlg.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

class MainDialogPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryFolder(m_registry.Path());
        m_previous = SetCommonDialogs(&dialogs);
    }
    void TearDown() override
    {
        SetCommonDialogs(m_previous);
        CMainDlg::ClearPageFactories();
        SetRegistryFolder(std::string());
    }
    // The page of the class, by its caption, shown in the main dialog.
    template <class Page>
    static Page* OpenPage(CMainDlg& dlg)
    {
        EXPECT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1100, 720);
        dlg.GetWidget()->show();
        Pump(30);
        auto* page = dynamic_cast<Page*>(dlg.FindPage(Page::kCaption));
        dlg.ShowPage(dlg.FindPageIndex(Page::kCaption));
        Pump(20);
        return page;
    }
    static std::string ReadAll(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestFolder m_registry;
    TestFolder folder;
    ScriptedDialogs dialogs;
    CommonDialogs* m_previous = nullptr;
};
