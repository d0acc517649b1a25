// The pages that are tallest fit the main window at the size it opens with,
// which fits a 1366 x 768 screen with its window frame and a panel: no
// scroll bar, and the output controls in view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "app/shell/MainDlg.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/PageTest.h"
#include "tests/support/Screenshots.h"

namespace {
// The screen the pages are made for, and what the window frame (title bar)
// and a desktop panel take of its height.
constexpr int kScreenHeight = 768;
constexpr int kWindowChrome = 48;

class PageFitTest : public MainDialogPageTest {};
} // namespace

TEST_F(PageFitTest, TheTallestPagesFitA768PixelScreenWithoutScrolling)
{
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
    QWidget* window = dlg.GetWidget();
    // The size the window opens with on a screen large enough (the offscreen
    // screen is smaller: the window is given its size again once shown).
    EXPECT_LE(window->height(), kScreenHeight - kWindowChrome);
    const QSize opened(1200, 720);
    window->show();
    window->resize(opened);
    Pump(30);
    ASSERT_EQ(window->size(), opened);
    for (const char* title : {"Time Series Forecasting", "Bayesian Journey-to-Crime Estimation", "Discrete Choice I",
             "Calibrate model"}) {
        SCOPED_TRACE(title);
        CChildDlg* page = nullptr;
        for (const CMainDlg::RegisteredPage& registered : dlg.GetRegisteredPages())
            if (registered.page && registered.page->GetTitle() == title)
                page = registered.page;
        ASSERT_NE(page, nullptr);
        QWidget* widget = FindPageWidget(window, title);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(SelectPageTabs(widget));
        Pump(20);
        SaveScreenshot(window, std::string("page-fits-768-") + (title[0] == 'T' ? "time-series" : title[0] == 'B' ? "bayesian-jtc" : title[0] == 'D' ? "discrete-choice-1" : "calibrate-model"));
        EXPECT_FALSE(page->IsVerticalBarShown());
        EXPECT_FALSE(page->IsHorizontalBarShown());
        // Every output button lies whole inside the window.
        int outputs = 0;
        for (QAbstractButton* button : page->GetWidget()->findChildren<QAbstractButton*>()) {
            const std::string text = button->text().toStdString();
            if (text.rfind("Save", 0) != 0 || !button->isVisibleTo(window))
                continue;
            ++outputs;
            const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
            EXPECT_GE(at.top(), 0) << text;
            EXPECT_LE(at.bottom(), window->height()) << text;
            EXPECT_LE(at.right(), window->width()) << text;
            EXPECT_TRUE(button->visibleRegion().boundingRect().size() == button->size()) << text << " is cut";
        }
        EXPECT_GT(outputs, 0);
    }
}
