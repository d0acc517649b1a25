#pragma once
// The fixture of the tabs' page tests: the settings file and the common
// dialogs of the test, and a page opened inside the main dialog as a user
// opens it (the main window shown, the page's tab selected).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "app/shell/MainDlg.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

// The settings file in a folder of the test's own, a folder for the test's
// files and the scripted common dialogs, for a user-interface test.
template <class Folder>
class ScriptedDialogsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryFolder(m_registry.Path());
        m_previous = SetCommonDialogs(&dialogs);
    }
    void TearDown() override
    {
        SetCommonDialogs(m_previous);
        SetRegistryFolder(std::string());
    }

    Folder m_registry;
    Folder folder;
    ScriptedDialogs dialogs;
    CommonDialogs* m_previous = nullptr;
};
using ScriptedDialogsTest = ScriptedDialogsFixture<TestFolder>;

// The same for a test of the main dialog: the page factories it was given
// are forgotten at the end.
template <class Folder>
class MainDialogFixture : public ScriptedDialogsFixture<Folder> {
protected:
    void TearDown() override
    {
        CMainDlg::ClearPageFactories();
        ScriptedDialogsFixture<Folder>::TearDown();
    }
};
using MainDialogTest = MainDialogFixture<TestFolder>;

class MainDialogPageTest : public MainDialogTest {
protected:
    // The page of the class, by its caption, shown in the main dialog.
    template <class Page>
    static Page* OpenPage(CMainDlg& dlg, int width = 1100, int height = 720)
    {
        EXPECT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(width, height);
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
};

// Every settings page of the main dialog, each once: the data-setup pages,
// the tabs' registered pages and the pages inside groups.
inline std::vector<CChildDlg*> AllSettingsPages(const CMainDlg& dlg)
{
    std::vector<CChildDlg*> pages;
    std::set<CChildDlg*> seen;
    auto add = [&](CChildDlg* page) {
        if (page && seen.insert(page).second)
            pages.push_back(page);
    };
    for (int i = 0; i < dlg.GetPageCount(); ++i)
        add(dlg.GetPage(i));
    for (const CMainDlg::RegisteredPage& registered : dlg.GetRegisteredPages())
        add(registered.page);
    for (CChildDlg* page : dlg.GetInnerGroupPages())
        add(page);
    return pages;
}
