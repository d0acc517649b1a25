// The graph window: its messages, its geometry when resized, and a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QPushButton>
#include <QTimer>

#include "app/results/GraphDlg.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/description/CalcRipleyK.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// A Moran correlogram with its two envelopes, over the bins' distances.
CGraphData MoranCorrelogram(const std::vector<double>& bins, const std::vector<double>& low,
    const std::vector<double>& value, const std::vector<double>& high)
{
    CGraphData graph;
    graph.SetTitle("Moran Correlogram ");
    graph.SetXLabel("Distance Interval");
    graph.SetYLabel("I value");
    graph.SetScatter(0);
    graph.SetThirdCurve(1);
    graph.SetLegend("I value: blue\nI(B)2.5: red\nI(B)97.5: green\n");
    graph.SetData(static_cast<int>(bins.size()), low.data(), value.data(), bins.data(), high.data());
    return graph;
}

// The graph's window, opened as a routine opens it, at 720 by 520 (none
// when it does not open).
CGraphDlg* OpenWindow(const CGraphData& graph)
{
    ShowGraphWindow(graph);
    if (GetOpenGraphWindows().size() != 1u)
        return nullptr;
    CGraphDlg* window = GetOpenGraphWindows()[0];
    window->GetWidget()->resize(720, 520);
    Pump(50);
    return window;
}
} // namespace

TEST(CGraphDlg, NothingToDrawIsToldAndNoWindowOpens)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    const double x[] = {1, 2, 3};
    const double same[] = {2, 2, 2};

    CGraphDlg dialog;
    EXPECT_FALSE(dialog.SetData(1, x, x, x, nullptr));
    EXPECT_FALSE(dialog.SetData(3, same, same, x, nullptr));
    const auto requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "Not enough data to make a graph.");
    EXPECT_EQ(requests[1].text, "All data points are the same, unable to graph.");

    CGraphData graph;
    graph.SetData(3, same, same, x, nullptr);
    ShowGraphWindow(graph);
    EXPECT_TRUE(GetOpenGraphWindows().empty());
    EXPECT_EQ(dialogs.Count("message"), 3);
    // A graph never filled shows nothing at all.
    ShowGraphWindow(CGraphData());
    EXPECT_EQ(dialogs.Count("message"), 3);
}

TEST(CGraphDlg, ModalUseAndResizing)
{
    std::vector<double> x, y;
    for (int i = 0; i < 12; ++i) {
        x.push_back(i * 0.5);
        y.push_back(std::cos(i * 0.5));
    }
    CGraphDlg dialog;
    dialog.SetTitle("Likelihood");
    dialog.SetYLabel("L");
    dialog.SetLegend("L: red\n");
    ASSERT_TRUE(dialog.SetData(12, y.data(), y.data(), x.data(), nullptr));
    QTimer::singleShot(0, [&] {
        QWidget* window = dialog.GetWidget();
        const int margins = CGraphLayout::kLeft + CGraphLayout::kRightMargin;
        EXPECT_EQ(dialog.GetLayout().width, window->width() - margins);
        const int before = dialog.GetLayout().pointX.back();
        window->resize(window->width() + 200, window->height() + 100);
        EXPECT_EQ(dialog.GetLayout().width, window->width() - margins);
        EXPECT_EQ(dialog.GetLayout().pointX.back(), before + 200);
        EXPECT_EQ(dialog.GetLayout().tickY.size(), 11u);
        // The legend shows the range of y once, however often it is laid out.
        EXPECT_EQ(dialog.GetDlgItemText(IDC_GRAPH_LEGEND), "L: red\nMin Y:  -0.990\nMax Y:  1.000");
        EXPECT_EQ(dialog.GetDlgItemText(IDC_GRAPH_YLABEL), "L");
        dialog.GetItem<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(CGraphDlg, PictureOfACorrelogramWithEnvelopes)
{
    std::vector<double> bins, value, low, high;
    for (int k = 1; k <= 15; ++k) {
        const double d = k * 1250.0;
        bins.push_back(d);
        value.push_back(0.42 * std::exp(-k / 4.0) - 0.03);
        low.push_back(-0.05 - 0.2 / k);
        high.push_back(0.05 + 0.2 / k);
    }
    const CGraphData graph = MoranCorrelogram(bins, low, value, high);
    ASSERT_EQ(graph.GetStatus(), CGraphData::GRAPH_READY);
    CGraphDlg* window = OpenWindow(graph);
    ASSERT_NE(window, nullptr);
    const CGraphLayout& layout = window->GetLayout();
    EXPECT_TRUE(layout.hasZeroLine);
    ASSERT_FALSE(layout.labelX.empty());
    EXPECT_EQ(layout.labelX.front(), CGraphLayout::kLeft);
    EXPECT_LE(layout.labelX.back(), CGraphLayout::kLeft + layout.width);

    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/graph-window.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window->SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The curves are drawn: red, blue and green pixels in the plotting area.
    int red = 0, blue = 0, green = 0;
    for (int y = CGraphLayout::kTop; y < layout.bottom; ++y) {
        for (int x = CGraphLayout::kLeft; x < CGraphLayout::kLeft + layout.width; ++x) {
            const QRgb c = image.pixel(x, y);
            red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
            blue += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
            green += qGreen(c) > 120 && qRed(c) < 60 && qBlue(c) < 60;
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
    EXPECT_GT(green, 100);
    CloseGraphWindows();
}

// The y axis's title reads upwards, turned, in a band of its own left of the
// axis's numbers (not one letter a line over them); the picture is left in
// the build folder (graph-y-title.png).
TEST(CGraphDlg, TheYTitleIsTurnedBesideTheNumbers)
{
    std::vector<double> bins, value, low, high;
    for (int k = 1; k <= 12; ++k) {
        bins.push_back(k * 1000.0);
        value.push_back(0.5 * std::exp(-k / 3.0) - 0.0125 * k);
        low.push_back(-0.05 - 0.1 / k);
        high.push_back(0.05 + 0.1 / k);
    }
    CGraphDlg* window = OpenWindow(MoranCorrelogram(bins, low, value, high));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetDlgItemText(IDC_GRAPH_YLABEL), "I value");
    const CGraphLayout& layout = window->GetLayout();
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/graph-y-title.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window->SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    const double scale = image.devicePixelRatio();
    // The dark pixels left of the numbers' column: the title's.
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < static_cast<int>(21 * scale); ++px)
            if (qGray(image.pixel(px, py)) < 110) {
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                left = std::min(left, px);
                right = std::max(right, px);
            }
    ASSERT_GE(bottom, 0) << "no title drawn";
    QWidget* label = window->GetDlgItem(IDC_GRAPH_YLABEL);
    const int advance = label->fontMetrics().horizontalAdvance(QStringLiteral("I value"));
    // As long as the title's line is wide, as wide as a line is high.
    EXPECT_NEAR((bottom - top + 1) / scale, advance, 4.0);
    EXPECT_LE((right - left + 1) / scale, label->fontMetrics().height());
    // Centred on the plotting area.
    EXPECT_NEAR((top + bottom) / 2.0 / scale, CGraphLayout::kTop + layout.height / 2.0, 4.0);
    // The numbers are drawn, right of the title.
    int numbers = 0;
    for (int py = static_cast<int>(CGraphLayout::kTop * scale); py < static_cast<int>(layout.bottom * scale); ++py)
        for (int px = static_cast<int>(22 * scale); px < static_cast<int>((CGraphLayout::kLeft - 9) * scale); ++px)
            numbers += qGray(image.pixel(px, py)) < 100;
    EXPECT_GT(numbers, 100);
    CloseGraphWindows();
}

// A correlogram by distance bin: the x axis is numbered at the bin
// distances, the y axis at round values; the picture is left in the build
// folder (correlogram-graph.png) to look at.
TEST(CGraphDlg, TheAxesOfACorrelogramByBinAreNumbered)
{
    std::vector<double> bins, value, low, high;
    for (int k = 1; k <= 10; ++k) {
        bins.push_back(k * 3966.17);
        value.push_back(0.35 * std::exp(-k / 3.0) - 0.02);
        low.push_back(-0.04 - 0.12 / k);
        high.push_back(0.04 + 0.12 / k);
    }
    const CGraphData graph = MoranCorrelogram(bins, low, value, high);
    ASSERT_EQ(graph.GetStatus(), CGraphData::GRAPH_READY);

    const CAxisTicks x = AxisTicksX(graph);
    std::vector<std::string> xNumbers;
    for (double v : x.values)
        xNumbers.push_back(FormatTick(v, x.decimals));
    EXPECT_EQ(xNumbers,
        (std::vector<std::string> {
            "3966", "7932", "11899", "15865", "19831", "23797", "27763", "31729", "35696", "39662"}));
    const CAxisTicks y = AxisTicksY(graph);
    std::vector<std::string> yNumbers;
    for (double v : y.values)
        yNumbers.push_back(FormatTick(v, y.decimals));
    EXPECT_EQ(yNumbers, (std::vector<std::string> {"-0.15", "-0.10", "-0.05", "0.00", "0.05", "0.10", "0.15", "0.20"}));

    // A graph that is not by bin: round values on both axes.
    const double along[] = {0.0, 1.5, 4.0, 12.5};
    const double up[] = {2.0, 3.0, 2.5, 7.0};
    CGraphData curve;
    ASSERT_EQ(curve.SetData(4, up, up, along, nullptr), CGraphData::GRAPH_READY);
    EXPECT_EQ(AxisTicksX(curve).values, (std::vector<double> {0, 2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(AxisTicksY(curve).values, (std::vector<double> {2, 3, 4, 5, 6, 7}));

    CGraphDlg* window = OpenWindow(graph);
    ASSERT_NE(window, nullptr);
    const CGraphLayout& layout = window->GetLayout();
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/correlogram-graph.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window->SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    const double scale = image.devicePixelRatio();
    auto darkIn = [&](int left, int top, int right, int bottom) {
        int dark = 0;
        for (int py = static_cast<int>(top * scale); py < static_cast<int>(bottom * scale); ++py)
            for (int px = static_cast<int>(left * scale); px < static_cast<int>(right * scale); ++px)
                dark += qGray(image.pixel(px, py)) < 100;
        return dark;
    };
    // Numbers under the x axis, beside the y axis (left of its tick marks).
    EXPECT_GT(
        darkIn(CGraphLayout::kLeft - 20, layout.bottom + 10, CGraphLayout::kLeft + layout.width, layout.bottom + 22),
        100);
    EXPECT_GT(darkIn(22, CGraphLayout::kTop, CGraphLayout::kLeft - 9, layout.bottom), 100);
    CloseGraphWindows();
}

// Ripley's K drawn against the bins' distances (7.5 miles of example data
// in 100 bins, with its envelope): the x axis says "Distance (miles)", not
// "Distance Bin"; the picture is left in the build folder (ripley-graph.png) to look at.
TEST(CGraphDlg, RipleysGraphIsLabelledWithDistance)
{
    CRipleyKResult result;
    result.runs = 99;
    result.simulation.runs = 99;
    const double width = 39661.728949 / 5280.0 / 100.0;
    for (int b = 0; b < 100; ++b) {
        const double t = (b + 1) * width;
        const double l = 0.6 * std::sin(t / 2.0) + 0.25 * t;
        result.rows.push_back(CRipleyKRow {t, l, l - 0.4 - 0.02 * b, l + 0.3 + 0.015 * b, 0, 0, 0, 0});
    }
    CRipleyKSettings settings;
    settings.unit = MeasureUnit::Miles;
    const std::unique_ptr<CGraphData> graph = RipleyKGraph(settings, result, 0);
    EXPECT_EQ(graph->GetXLabel(), "Distance (miles)");
    EXPECT_EQ(graph->GetYLabel(), "L value (miles)");
    ASSERT_EQ(graph->GetStatus(), CGraphData::GRAPH_READY);
    CGraphDlg* window = OpenWindow(*graph);
    ASSERT_NE(window, nullptr);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/ripley-graph.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window->SaveWindowImage(path));
    CloseGraphWindows();
}
