// What a user meets on every settings page at the main window's first size:
// each control's text fits its control and no static text shows its
// mnemonic's '&'. Pictures of three pages are left in the build folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "app/shell/MainDlg.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/PageTest.h"
#include "tests/support/TextFit.h"

namespace {
class PageTextsTest : public MainDialogPageTest {
protected:
    // The main dialog at the size it opens with on a screen large enough
    // (the offscreen screen is narrower: the window is fitted to it first).
    static void Open(CMainDlg& dlg)
    {
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1200, 720);
        dlg.GetWidget()->show();
        Pump(30);
    }
    // Shows the page as a user reaches it: its tab and those above it clicked.
    static void Show(CMainDlg& dlg, CChildDlg* page)
    {
        QWidget* widget = FindPageWidget(dlg.GetWidget(), page->GetTitle());
        ASSERT_NE(widget, nullptr) << page->GetTitle();
        EXPECT_TRUE(SelectPageTabs(widget)) << page->GetTitle();
        Pump(20);
    }
    // Static texts that show an '&' a mnemonic should have taken.
    static std::vector<std::string> Ampersands(QWidget* root)
    {
        std::vector<std::string> shown;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            const QString text = label->buddy() ? RemoveMnemonics(label->text()) : label->text();
            if (label->isVisibleTo(root) && text.contains(u'&') && !GetStaticText(label).contains(QStringLiteral("&&")))
                shown.push_back(text.toStdString());
        }
        return shown;
    }
    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string out;
        for (const std::string& line : lines)
            out += "\n    " + line;
        return out;
    }
};
} // namespace

TEST_F(PageTextsTest, EveryControlsTextFitsOnEveryPage)
{
    CMainDlg dlg;
    Open(dlg);
    const std::vector<CChildDlg*> pages = AllSettingsPages(dlg);
    EXPECT_GE(pages.size(), 35u);
    for (CChildDlg* page : pages) {
        Show(dlg, page);
        ASSERT_NE(page->GetWidget(), nullptr) << page->GetTitle();
        // Nothing stands beyond the window's right edge.
        EXPECT_FALSE(page->IsHorizontalBarShown()) << page->GetTitle();
        const std::vector<std::string> cut = TextsThatDoNotFit(page->GetWidget());
        EXPECT_TRUE(cut.empty()) << page->GetTitle() << ":" << Joined(cut);
        const std::vector<std::string> ampersands = Ampersands(page->GetWidget());
        EXPECT_TRUE(ampersands.empty()) << page->GetTitle() << ":" << Joined(ampersands);
    }
    dlg.Cleanup();
}

TEST_F(PageTextsTest, PicturesOfThreePages)
{
    CMainDlg dlg;
    Open(dlg);
    const std::pair<const char*, const char*> shots[] = {
        {"Interpolation II", "page-interpolation-2.png"},
        {"Time Series Forecasting", "page-time-series-forecasting.png"},
        {"Regression I", "page-regression-1.png"},
    };
    for (const auto& [title, file] : shots) {
        CChildDlg* page = dlg.FindPage(title);
        ASSERT_NE(page, nullptr) << title;
        Show(dlg, page);
        EXPECT_TRUE(TextsThatDoNotFit(page->GetWidget()).empty()) << title;
        EXPECT_TRUE(Ampersands(page->GetWidget()).empty()) << title;
        const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/" + file;
        ASSERT_TRUE(dlg.SaveWindowImage(path)) << path;
        EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull()) << path;
    }
    // The forecasting page's output choices, at the foot of the page.
    CChildDlg* forecasting = dlg.FindPage("Time Series Forecasting");
    Show(dlg, forecasting);
    if (QScrollArea* area = forecasting->GetScrollArea())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    Pump(20);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/page-time-series-forecasting-output.png";
    ASSERT_TRUE(dlg.SaveWindowImage(path)) << path;
    dlg.Cleanup();
}
