#pragma once
// The travel-demand page tests' fixture: the main dialog with every page,
// zone tables made in the test's folder and declared as input files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup/PrimaryFilePage.h"
#include "data/formats/DbfFile.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TripGenCalibrateDlg.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/PageHelpers.h"
#include "tests/support/PageTest.h"

namespace traveldemand_test {
// A choice as its combo numbers it.
template <class Choice>
constexpr int Index(Choice choice)
{
    return static_cast<int>(choice);
}


inline void MakeTable(const std::string& path, const std::vector<std::string>& fields)
{
    MakeIntegerTable(path, fields);
}

class TravelDemandPageTest : public MainDialogPageTest {
protected:
    using Page = CTripGenCalibrateDlg;

    // A travel-demand page (inside the tab's groups), its tabs clicked as a
    // user clicks them.
    template <class TabPage>
    static TabPage* OpenTabPage(CMainDlg& dlg, unsigned templateId)
    {
        EXPECT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1100, 720);
        dlg.GetWidget()->show();
        Pump(30);
        auto* page = dynamic_cast<TabPage*>(dlg.FindTabPage(templateId));
        QWidget* widget = FindPageWidget(dlg.GetWidget(), TabPage::kCaption);
        EXPECT_NE(widget, nullptr);
        if (widget) {
            EXPECT_TRUE(SelectPageTabs(widget));
        }
        Pump(20);
        return page;
    }

    static void Show(Page* page, bool secondary = false)
    {
        page->EnableControls(true, true, false, false, false, secondary, secondary);
    }
    static void Tick(CDialog* page, int box, bool on = true)
    {
        page->CheckDlgButton(box, on ? BST_CHECKED : BST_UNCHECKED);
        page->NotifyCommand(static_cast<unsigned>(box), BN_CLICKED);
    }
    static void Choose(CDialog* page, int combo, int entry)
    {
        page->ComboSetCurSel(combo, entry);
        page->NotifyCommand(static_cast<unsigned>(combo), CBN_SELCHANGE);
    }
    static void Pick(CDialog* page, int list, const std::string& name)
    {
        for (int i = 0; i < page->ListGetCount(list); ++i)
            if (page->ListGetText(list, i) == name) {
                page->ListSetCurSel(list, i);
                page->NotifyCommand(static_cast<unsigned>(list), LBN_SELCHANGE);
            }
    }
    static void Press(CDialog* page, int button) { page->NotifyCommand(static_cast<unsigned>(button), BN_CLICKED); }
    // A main dialog whose primary file is a zone table, the page shown and
    // "Calibrate model" ticked.
    Page* OpenTicked(CMainDlg& dlg, const std::vector<std::string>& fields = {"X", "Y", "CRIMES", "POP", "INCOME"})
    {
        const std::string table = folder / "zones.dbf";
        MakeTable(table, fields);
        Page* page = OpenTabPage<Page>(dlg, IDD_TRIP_CALIBRATE);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        SetInputTable(dlg, 0, table);
        Show(page);
        Tick(page, IDC_TG_CALIBRATE);
        return page;
    }
};
} // namespace traveldemand_test
using namespace traveldemand_test;
