/*
 * Turns a calibration file into a curve with axes, tick marks and labels. Load reads, checks and
 * scales the data and builds the texts; it has to succeed before the window opens, because
 * OnInitDialog just copies those texts to the labels. PlaceControls derives the plot size from the
 * window size, and Paint maps the points to pixels with it. The distances stay in metres, and the
 * unit factor is applied for the ticks and the texts.
 */
#include "routines/common/page/JtcGraphDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include "data/DataPoint.h"
#include "data/UnitNames.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/PaintedCanvas.h"
#include "routines/common/DecayCalibration.h"
#include "routines/common/DecayFunction.h"

namespace {
// The upper left corner of the plot. PlaceControls and Paint both measure from it, which keeps the
// labels in line with the curve.
constexpr int kLeft = 40;
constexpr int kTop = 20;
// The canvas is not part of the template; OnInitDialog creates it and registers it under this id.
constexpr int kCanvasId = 1270;

void RegisterJtcGraphTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_JTC_GRAPH, {"Graph", false, [](CTemplateBuilder& b) {
        // Placed by the window itself: the plot has fixed margins.
        b.Free();
        b.Label("", IDC_JG_TITLE);
        b.Label("", IDC_JG_HLABEL);
        b.Label("", IDC_JG_VLABEL);
        b.Label("", IDC_JG_INFO);
        b.Button(IDOK, "OK", true);
    }});
    (void)registered;
}

const bool kTemplateRegistered = (RegisterJtcGraphTemplate(), true);

// The format must take one floating-point value and then one string, in that order. A result
// longer than 255 characters is cut.
std::string Format(const char* format, double value, const char* text)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value, text);
    return buffer;
}
} // namespace

CJtcGraphDlg::CJtcGraphDlg(CWnd* parent) : CDialog(IDD_JTC_GRAPH, parent)
{
    RegisterJtcGraphTemplate();
}

CJtcGraphDlg::~CJtcGraphDlg()
{
    // The window and its canvas go while the vectors that Paint reads still exist.
    DestroyWindow();
}

// The members change after the last check has passed, so a failed call leaves an earlier graph as
// it was.
bool CJtcGraphDlg::Load(const std::string& fileName, int outputUnit, const std::string& verticalLabel)
{
    std::vector<double> distances, densities;
    std::string error;
    double factor = 1.0;
    int sampleSize = 0, fileUnit = 0;
    const int bins = ReadCalibrationFile(fileName, distances, densities, sampleSize, error, factor, fileUnit);
    if (bins < 2) {
        AfxMessageBox(error.empty() ? std::string("Not enough data to make a graph.") : error, MB_OK | MB_ICONWARNING);
        return false;
    }
    distances.resize(static_cast<std::size_t>(bins));
    densities.resize(static_cast<std::size_t>(bins));
    std::string unitName = MeasureUnitName(outputUnit, false);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : unitName)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double metreFactor = 1.0;
    try {
        metreFactor = DistanceUnitFactor(DATA_METRES, outputUnit);
    } catch (const std::exception& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONWARNING);
        return false;
    }
    const auto [minX, maxX] = std::minmax_element(distances.begin(), distances.end());
    const auto [minY, maxY] = std::minmax_element(densities.begin(), densities.end());
    // Equal extremes would make a per-pixel step in Paint zero, and the points are divided by that
    // step.
    if (*minX == *maxX || *minY == *maxY) {
        AfxMessageBox(error.empty() ? std::string("All data points are the same, unable to graph.") : error,
                      MB_OK | MB_ICONWARNING);
        return false;
    }
    m_distances = std::move(distances);
    m_densities = std::move(densities);
    m_sampleSize = sampleSize;
    m_metreFactor = metreFactor;
    const double smallest = *std::min_element(m_distances.begin(), m_distances.end());
    const double largest = *std::max_element(m_distances.begin(), m_distances.end());
    // The range in output units: distances from 500 to 10500 metres with a factor of 1000 give 10.
    const double range = (largest - smallest) / m_metreFactor;
    GraphTick(range, m_tick, m_decimals);
    m_ticks.clear();
    // The tick at the start counts too. A range of 10 with a tick of 2 gives 6 marks, 0 to 10; a
    // range of 9 gives 4 + 1 = 5, the last at 8.
    const int count = static_cast<int>(range / m_tick) + 1;
    for (int i = 0; i < count; ++i)
        m_ticks.push_back(i * m_tick * m_metreFactor);
    char format[128];
    // The format is made in two passes. With one decimal this writes "%.1f %s" into the text, and
    // Format then fills in the tick and the unit name.
    std::snprintf(format, sizeof format, "Distance (one tick-mark equals %%.%df %%s)", m_decimals);
    m_strHorizontal = Format(format, m_tick, unitName.c_str());
    m_strVertical.clear();
    // One character to a line makes the label run down beside the axis: "abc" becomes three lines.
    for (std::size_t i = 0; i < verticalLabel.size(); ++i) {
        if (i > 0)
            m_strVertical += '\n';
        m_strVertical += verticalLabel[i];
    }
    const double lowY = *std::min_element(m_densities.begin(), m_densities.end());
    const double highY = *std::max_element(m_densities.begin(), m_densities.end());
    char info[512];
    // The distances are turned back into output units here; the densities are shown as read.
    std::snprintf(info, sizeof info, "Min X:  %f\nMax X:  %f\nMin Y:  %f\nMax Y:  %f\nSample size: %d", smallest / m_metreFactor,
                  largest / m_metreFactor, lowY, highY, m_sampleSize);
    m_strInfo = info;
    // Paint recomputes the pixels when their number differs from the number of points, so a new
    // file with as many bins would otherwise keep the old curve.
    m_pixelX.clear();
    m_pixelY.clear();
    return true;
}

bool CJtcGraphDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QWidget* window = GetWidget();
    auto* canvas = new CPaintedCanvas<CJtcGraphDlg>(AliveToken());
    canvas->setParent(GetContentWidget());
    RegisterControl(kCanvasId, canvas);
    // The canvas covers the whole window, so it has to lie behind the labels and the button.
    canvas->lower();
    canvas->show();
    window->setWindowTitle(ToQt(m_strTitle));
    SetDlgItemText(IDC_JG_TITLE, m_strTitle);
    SetDlgItemText(IDC_JG_HLABEL, m_strHorizontal);
    SetDlgItemText(IDC_JG_VLABEL, m_strVertical);
    SetDlgItemText(IDC_JG_INFO, m_strInfo);
    if (auto* title = GetItem<QLabel>(IDC_JG_TITLE)) {
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
    }
    if (auto* label = GetItem<QLabel>(IDC_JG_HLABEL))
        label->setAlignment(Qt::AlignCenter);
    if (auto* label = GetItem<QLabel>(IDC_JG_VLABEL))
        label->setAlignment(Qt::AlignCenter);
    if (auto* label = GetItem<QLabel>(IDC_JG_INFO))
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At this size the plot still measures 300 by 205 pixels, after the margins of 60 and 95.
    window->setMinimumSize(360, 300);
    window->resize(640, 480);
    // Sets the plot size before the first paint, whether or not the resize above has already
    // reported a size.
    PlaceControls(window->width(), window->height());
    return true;
}

void CJtcGraphDlg::OnSize(int, int cx, int cy)
{
    // The pixels follow the new size at the next paint.
    m_pixelX.clear();
    m_pixelY.clear();
    PlaceControls(cx, cy);
}

void CJtcGraphDlg::PlaceControls(int width, int height)
{
    // The margins are 40 left and 20 right, 20 above and 75 below, so a window of 640 by 480 has a
    // plot of 580 by 385. The lower limit of 1 keeps the divisors in Paint from becoming zero or
    // negative.
    m_plotWidth = std::max(width - 60, 1);
    m_plotHeight = std::max(height - 95, 1);
    const int bottom = kTop + m_plotHeight;
    if (QWidget* canvas = GetDlgItem(kCanvasId)) {
        canvas->setGeometry(0, 0, width, height);
        canvas->update();
    }
    if (QWidget* title = GetDlgItem(IDC_JG_TITLE))
        title->setGeometry(kLeft, 0, m_plotWidth, 18);
    if (QWidget* label = GetDlgItem(IDC_JG_VLABEL))
        label->setGeometry(2, kTop, 24, m_plotHeight);
    if (QWidget* label = GetDlgItem(IDC_JG_HLABEL))
        label->setGeometry(kLeft, bottom + 10, m_plotWidth, 18);
    QWidget* ok = GetDlgItem(IDOK);
    const QSize okSize = ok ? ok->sizeHint() : QSize(80, 28);
    if (ok)
        ok->setGeometry(width - okSize.width() - 13, height - okSize.height() - 10, okSize.width(), okSize.height());
    // The ranges stand in the plot's upper right corner.
    if (QWidget* info = GetDlgItem(IDC_JG_INFO)) {
        const int infoWidth = 190;
        // Right-aligned in the plot: at a plot width of 580 the text starts at 40 + 580 - 190 =
        // 430. In a plot narrower than the text it starts at the left edge instead.
        info->setGeometry(std::max(kLeft, kLeft + m_plotWidth - infoWidth), kTop + 4, infoWidth, 80);
    }
}

void CJtcGraphDlg::Paint(QPainter& painter)
{
    const int width = m_plotWidth, height = m_plotHeight;
    const int bottom = kTop + height;
    const QPen black(Qt::black);
    painter.setPen(black);
    // The axes stand 5 pixels outside the plot, so the curve does not run over them at its
    // extremes.
    painter.drawLine(35, 15, 35, bottom + 10);
    painter.drawLine(30, bottom + 5, kLeft + width + 5, bottom + 5);
    // Ten marks from the top down; the bottom gets none. With a height of 385 the first three lie
    // at 20, 58 and 97.
    for (int i = 0; i < 10; ++i) {
        const int y = kTop + i * height / 10;
        painter.drawLine(33, y, 37, y);
    }
    // Without loaded data the axes are drawn alone.
    if (m_distances.size() < 2)
        return;
    const double smallX = *std::min_element(m_distances.begin(), m_distances.end());
    const double largeX = *std::max_element(m_distances.begin(), m_distances.end());
    const double smallY = *std::min_element(m_densities.begin(), m_densities.end());
    const double largeY = *std::max_element(m_densities.begin(), m_densities.end());
    const double perPixelX = (largeX - smallX) / width;
    const double perPixelY = (largeY - smallY) / height;
    for (double tick : m_ticks) {
        // Ticks are already measured from the smallest distance, so it is not subtracted again. At
        // 20 metres a pixel the tick at 5000 metres lies at 250 + 40 = 290.
        const int x = static_cast<int>(tick / perPixelX) + kLeft;
        painter.drawLine(x, bottom + 3, x, bottom + 7);
    }
    // The pixels are kept between paints; Load and OnSize empty them to force this step.
    if (m_pixelX.size() != m_distances.size()) {
        m_pixelX.clear();
        m_pixelY.clear();
        for (std::size_t i = 0; i < m_distances.size(); ++i) {
            m_pixelX.push_back(static_cast<int>((m_distances[i] - smallX) / perPixelX) + kLeft);
            // Pixel rows count downwards, so the height is taken from the bottom edge: the
            // smallest density lies on it and the largest at the top of the plot.
            m_pixelY.push_back(height + kTop - static_cast<int>((m_densities[i] - smallY) / perPixelY));
        }
    }
    QPen red(QColor(255, 0, 0));
    red.setWidth(2);
    painter.setPen(red);
    // The points are joined in the order of the file; nothing here sorts them by distance.
    for (std::size_t i = 1; i < m_pixelX.size(); ++i)
        painter.drawLine(m_pixelX[i - 1], m_pixelY[i - 1], m_pixelX[i], m_pixelY[i]);
}
