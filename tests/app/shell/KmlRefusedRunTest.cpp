// A KML layer chosen with the mouse while the data were longitude and
// latitude, the data then made projected with the mouse and Compute clicked:
// the run's report names the layer's file as not written, with the reason,
// and an earlier file of that name is left as it was, the line saying it is
// not this run's. The pages whose outputs are tables offer no KML at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "app/calc/OutputSelection.h"
#include "app/results/MainResultDlg.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/setup/SaveOutputDlg.h"
#include "app/shell/MainDlg.h"
#include "platform/ui/TabCtrl.h"
#include "routines/description/page/DistanceAnalysis1Dlg.h"
#include "routines/description/page/SpatialAutocorrelationDlg.h"
#include "routines/description/page/SpatialDistributionDlg.h"
#include "routines/hotspots/page/TimeSeriesDlg.h"
#include "tests/support/ControlClicks.h"
#include "tests/support/ExamplePageTest.h"
#include "tests/support/Screenshots.h"

namespace fs = std::filesystem;

namespace {
class KmlRefusedRunTest : public ExamplePageTest {
protected:
    // Clicks a radio button of the Primary File page's coordinate system.
    static void ClickCoordinates(CMainDlg& dlg, int id)
    {
        ASSERT_TRUE(Show(dlg, "Primary File"));
        CChildDlg* page = dlg.FindPage("Primary File");
        ASSERT_NE(page, nullptr);
        auto* radio = page->GetItem<QAbstractButton>(id);
        ASSERT_NE(radio, nullptr);
        ClickButton(radio);
        Pump(10);
    }
    // Presses the button that opens the selector and, in the dialog it
    // opens, clicks the entry of the format and types the file name, then
    // clicks OK. The entries the dialog offered come back in `offered`.
    static void ChooseOutput(CChildDlg& page, int button, CSaveOutputDlg& selector, const std::string& format,
        const std::string& file, std::vector<std::string>* offered = nullptr)
    {
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            if (!PumpUntil([&] { return selector.IsWindow() && selector.GetWidget()->isVisible(); }))
                return;
            auto* list = selector.GetItem<QListWidget>(IDC_OUTPUT_FORMATS);
            int row = -1;
            for (int i = 0; i < list->count(); ++i) {
                if (offered)
                    offered->push_back(list->item(i)->text().toStdString());
                if (list->item(i)->text().toStdString() == format)
                    row = i;
            }
            if (row < 0 || !ClickListItem(list, row)) {
                ClickButton(selector.GetItem<QPushButton>(IDCANCEL));
                return;
            }
            auto* edit = selector.GetItem<QLineEdit>(IDC_OUTPUT_FILE);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QString::fromStdString(file));
            QTest::mouseClick(selector.GetItem<QPushButton>(IDOK), Qt::LeftButton);
            chosen = true;
        });
        auto* open = page.GetItem<QAbstractButton>(button);
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(open->isEnabled());
        ClickButton(open);
        Pump(10);
        if (offered == nullptr) {
            ASSERT_TRUE(chosen) << format << " was not offered";
        }
    }
    static QWidget* ResultsWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<CMainResultDlg*>(WndFromWidget(w)) && w->isVisible())
                return w;
        return nullptr;
    }
    // The text of every report page of the results window.
    static std::string ReportTexts()
    {
        std::string text;
        if (QWidget* window = ResultsWindow())
            for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
                text += edit->toPlainText().toStdString() + "\n";
        return text;
    }
};
} // namespace

TEST_F(KmlRefusedRunTest, AKmlLayerChosenForDataNowProjectedIsNamedInTheReport)
{
    const fs::path layers = m_copy / "output" / "demo" / "layers";
    fs::create_directories(layers);
    const std::string earlier = (layers / "CHullcity.kml").string();
    {
        std::ofstream out(earlier, std::ios::binary);
        out << "an earlier hull";
    }
    CMainDlg dlg;
    Open(dlg);
    // The six routines of the demo on the incidents in feet.
    ASSERT_TRUE(dlg.LoadParameters((m_copy / "examples" / "demo.param").string()));
    Pump(10);
    ClickCoordinates(dlg, IDC_PF_SPHERICAL);
    ASSERT_EQ(dlg.GetCoordinateType(), COORD_SPHERICAL);
    ASSERT_TRUE(Show(dlg, CSpatialDistributionDlg::kCaption));
    auto* page = dynamic_cast<CSpatialDistributionDlg*>(dlg.FindPage(CSpatialDistributionDlg::kCaption));
    ASSERT_NE(page, nullptr);
    ChooseOutput(*page, CSpatialDistributionDlg::ButtonId(CSpatialDistributionDlg::CONVEX_HULL),
        page->GetSelector(CSpatialDistributionDlg::CONVEX_HULL), "Google 'KML'", (layers / "city.kml").string());
    ASSERT_EQ(page->GetSelector(CSpatialDistributionDlg::CONVEX_HULL).GetFormatCode(), 16);
    ClickCoordinates(dlg, IDC_PF_PROJECTED);
    ASSERT_EQ(dlg.GetCoordinateType(), COORD_PROJECTED);

    ClickButton(dlg.GetItem<QAbstractButton>(IDC_COMPUTE));
    const std::string line = "    File not written.......: '" + earlier
        + "' (KML holds longitude and latitude only, and the data are projected; " + kEarlierFileLeft + ")";
    const bool shown = PumpUntil([&] { return ReportTexts().find(line) != std::string::npos; }, 120000);
    EXPECT_TRUE(shown) << ReportTexts();
    // The earlier file is as it was.
    std::ifstream in(earlier, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier hull");
    // The other routines' layers go in place once the whole run is done.
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(layers / "MCharrowgate.shp"); }, 120000));

    if (QWidget* window = ResultsWindow()) {
        // The convex hull's tab, clicked, for the picture.
        if (auto* tabs = window->findChild<CTabControlWidget*>()) {
            QTabBar* bar = tabs->TabBar();
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i).contains("Hull", Qt::CaseInsensitive)) {
                    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                    Pump(20);
                }
        }
        // The report's end brought into view with the mouse; its lines
        // wrapped at the window's width for the picture (the line is longer
        // than the screen is wide).
        window->resize(1300, 720);
        Pump(20);
        for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
            if (edit->isVisible()) {
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                Pump(20);
                // The scroll bar's arrow clicked until the end is in view.
                QScrollBar* bar = edit->verticalScrollBar();
                for (int click = 0; click < 40 && bar->value() < bar->maximum(); ++click)
                    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 4));
                Pump(20);
            }
        SaveScreenshot(window, "kml-refused-report");
        window->close();
    }
    PumpUntil([&] { return dlg.GetRunController() == nullptr; }, 30000);
    dlg.Cleanup();
}

// The pages whose outputs are tables (Distance Analysis I, the
// autocorrelation page, Time Series) offer no KML in their dialogs, even for
// longitude and latitude, so none can be chosen there and dropped; a
// parameter file that names a format such a selector never writes reads as
// none, and the load's summary says so.
TEST_F(KmlRefusedRunTest, TablePagesOfferNoKmlAndALoadedOneIsSaid)
{
    struct Case {
        const char* title;
        const char* prefix;
        int button;
    };
    const Case cases[] = {
        {CDistanceAnalysis1Dlg::kCaption, "nnaout_", IDC_DA1_SAVE_NNA},
        {CSpatialAutocorrelationDlg::kCaption, CSpatialAutocorrelationSettings::kSelectorPrefixes[0], 0},
        {CTimeSeriesDlg::kCaption, "IDsaveoutput_", 0},
    };
    CMainDlg dlg;
    Open(dlg);
    ASSERT_TRUE(dlg.LoadParameters((m_copy / "examples" / "demo.param").string()));
    ClickCoordinates(dlg, IDC_PF_SPHERICAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(Show(dlg, c.title));
        CChildDlg* page = dlg.FindPage(c.title);
        ASSERT_NE(page, nullptr);
        if (c.button != 0) {
            auto* dialogPage = dynamic_cast<CDistanceAnalysis1Dlg*>(page);
            ASSERT_NE(dialogPage, nullptr);
            // Its routine ticked, its "Save result to..." opens the dialog.
            ClickButton(page->GetItem<QAbstractButton>(IDC_DA1_CALC_NNA));
            std::vector<std::string> offered;
            ChooseOutput(*page, c.button, dialogPage->GetSelector(0), "Google 'KML'", "/tmp/none.kml", &offered);
            EXPECT_EQ(offered, (std::vector<std::string> {"<None>", "dBase 'DBF'"}));
        }
        const std::string file = folder / "kml.param";
        {
            std::ofstream out(file, std::ios::binary);
            out << "[" << c.title << "]\r\n"
                << c.prefix << "filetype=16\r\n"
                << c.prefix << "filename=/tmp/layer.kml\r\n";
        }
        ASSERT_TRUE(page->LoadParameters(file));
        const std::string summary = page->DropTicksAfterLoad();
        const std::string said = std::string(c.title) + ": " + c.prefix + "filetype=16 is none of 0, ";
        EXPECT_NE(summary.find(said), std::string::npos) << summary;
        EXPECT_NE(summary.find("; 0 was taken."), std::string::npos) << summary;
    }
    dlg.Cleanup();
}
