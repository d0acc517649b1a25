#pragma once
// The Regression I page tests' fixture: the main dialog with its pages, a
// dBase table maker and a stand-in for the travel-demand page "Calibrate
// model".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QPushButton>
#include <QTimer>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
#include "app/shell/PlaceholderPage.h"
#include "app/shell/RoutineTable.h"
#include "data/formats/DbfFile.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/regression/page/Regression1Dlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/PageHelpers.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace regression_test {
using Page = CRegression1Dlg;

inline void MakeTable(const std::string& path, const std::vector<std::string>& fields)
{
    MakeIntegerTable(path, fields);
}

inline std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The place of the travel-demand page "Calibrate model" in the tab tree, and
// the Regression I page's index in the main dialog's page list.
inline constexpr unsigned kTripCalibrateTemplate = 182;
inline constexpr int kRegression1Index = 16;

// The travel-demand page "Calibrate model" as far as the lock goes: a box
// of its own whose click tells the Regression I page.
class FakeTripCalibratePage : public CPlaceholderPage, public CTripCalibrateLink {
public:
    explicit FakeTripCalibratePage(CPageOwner* owner)
        : CPlaceholderPage(kTripCalibrateTemplate, "Calibrate model", owner), m_main(owner)
    {
    }
    void SetCalibrateLocked(bool locked) override
    {
        ++lockCalls;
        this->locked = locked;
        if (locked) {
            ticked = false;
            enabled = false;
        } else if (ticked) {
            enabled = true;
        }
    }
    // The user clicks the box.
    void Click()
    {
        if (!enabled)
            return;
        ticked = !ticked;
        if (auto* page = m_main->FindPageLink<CRegressionCalibrateLink>())
            page->SetCalibrateMode(ticked);
    }
    bool ticked = false;
    bool enabled = true;
    bool locked = false;
    int lockCalls = 0;

private:
    CPageOwner* m_main;
};

class Regression1Test : public MainDialogPageTest {
protected:
    static Page* Open(CMainDlg& dlg) { return OpenPage<Page>(dlg, 1200, 800); }
    static void Show(Page* page, bool secondary = false)
    {
        page->EnableControls(true, true, false, false, false, secondary, secondary);
    }
    static void Tick(Page* page)
    {
        page->CheckDlgButton(IDC_SR_CALIBRATE, BST_CHECKED);
        page->NotifyCommand(IDC_SR_CALIBRATE, BN_CLICKED);
    }
    static void Choose(Page* page, int combo, int entry)
    {
        page->ComboSetCurSel(combo, entry);
        page->NotifyCommand(static_cast<unsigned>(combo), CBN_SELCHANGE);
    }
    static void Pick(Page* page, int list, const std::string& name)
    {
        for (int i = 0; i < page->ListGetCount(list); ++i)
            if (page->ListGetText(list, i) == name)
                page->ListSetCurSel(list, i);
    }
};
} // namespace regression_test
using namespace regression_test;
