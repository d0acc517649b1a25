// The lists of the settings pages clicked with the mouse, with the example
// settings loaded (their lists filled from the examples' data): the item
// clicked stays selected once the page has handled the click, and what the
// page keeps and saves for a run follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/ControlClicks.h"
#include "tests/support/ExamplePageTest.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SessionFiles.h"

namespace fs = std::filesystem;

namespace {
using PageListClickTest = ExamplePageTest;
} // namespace

TEST_F(PageListClickTest, EveryFilledListKeepsTheItemClicked)
{
    // The examples that fill the lists of the data-setup, regression,
    // discrete-choice and prediction pages.
    std::set<std::string> reached;
    for (const char* example : {"choice", "prediction", "travel_predict", "choice_predict"}) {
        SCOPED_TRACE(example);
        CMainDlg dlg;
        Open(dlg);
        ASSERT_TRUE(dlg.LoadParameters((m_copy / "examples" / (std::string(example) + ".param")).string()));
        // Two data files on the data-setup pages.
        for (const char* title : {"Primary File", "Secondary File"}) {
            CChildDlg* page = dlg.FindPage(title);
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(page->DdePoke(CDdePokeItem("File", "AddDbfFile|" + (m_copy / "examples" / "bayes_filter1.dbf").string())), 1);
        }
        Pump(20);
        for (CChildDlg* page : AllSettingsPages(dlg)) {
            if (!Show(dlg, page->GetTitle()))
                continue;
            for (int id : page->GetControlIds()) {
                auto* list = qobject_cast<QListWidget*>(page->GetDlgItem(id));
                if (!list || !list->isVisible() || !list->isEnabled() || list->count() < 2)
                    continue;
                for (const int row : {list->count() - 1, 1}) {
                    const std::string name = page->ListGetText(id, row);
                    ASSERT_TRUE(ClickListItem(list, row)) << page->GetTitle() << " " << id;
                    Pump(10);
                    EXPECT_EQ(page->ListGetCurSel(id), row) << page->GetTitle() << ", list " << id << ": " << name;
                    EXPECT_EQ(list->currentRow(), row) << page->GetTitle() << ", list " << id;
                    ASSERT_NE(list->item(row), nullptr);
                    EXPECT_TRUE(list->item(row)->isSelected()) << page->GetTitle() << ", list " << id;
                }
                reached.insert(page->GetTitle());
            }
            // The data files' list: a file clicked can be edited and removed.
            if (page->GetTitle() == "Primary File" || page->GetTitle() == "Secondary File") {
                auto* files = page->GetItem<QListWidget>(IDC_PF_FILE_LIST);
                ASSERT_GE(files->count(), 2) << page->GetTitle();
                for (int row = 1; row < files->count(); ++row) {
                    ASSERT_TRUE(ClickListItem(files, row));
                    EXPECT_TRUE(page->IsItemEnabled(IDC_PF_EDIT)) << page->GetTitle() << " file " << row;
                    EXPECT_TRUE(page->IsItemEnabled(IDC_PF_REMOVE)) << page->GetTitle() << " file " << row;
                }
                if (page->GetTitle() == "Primary File" && std::string(example) == "choice") {
                    ASSERT_TRUE(ClickListItem(files, 2));
                    SaveScreenshot(dlg.GetWidget(), "primary-file-second-file-clicked");
                }
                // "Remove" takes the file clicked (the one added last), not another.
                const int count = files->count();
                const std::string added = page->ListGetText(IDC_PF_FILE_LIST, count - 1);
                std::vector<std::string> kept;
                for (int row = 0; row + 1 < count; ++row)
                    kept.push_back(page->ListGetText(IDC_PF_FILE_LIST, row));
                ASSERT_TRUE(ClickListItem(files, count - 1));
                QTest::mouseClick(page->GetItem<QPushButton>(IDC_PF_REMOVE), Qt::LeftButton);
                Pump(10);
                std::vector<std::string> left;
                for (int row = 0; row < files->count(); ++row)
                    left.push_back(page->ListGetText(IDC_PF_FILE_LIST, row));
                EXPECT_EQ(left, kept) << page->GetTitle() << " after removing " << added;
                ASSERT_TRUE(ClickListItem(files, 0));
                EXPECT_FALSE(page->IsItemEnabled(IDC_PF_EDIT)) << page->GetTitle() << " <None>";
            }
        }
    }
    // The lists named in the report of the fault were all reached.
    for (const char* title : {"Primary File", "Secondary File", "Discrete Choice I", "Discrete Choice II", "Regression II",
             "Make prediction"})
        EXPECT_EQ(reached.count(title), 1u) << title;
}
