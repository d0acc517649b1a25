#include "app/results/GraphDlg.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include "platform/ui/AxisTicks.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/PaintedCanvas.h"
#include "platform/ui/QtDialogs.h"

namespace {
constexpr int kCanvasId = 1270;
// The y title's band at the window's left edge, and where the y axis's
// numbers begin (they end 10 pixels before the plotting area).
constexpr int kYTitleLeft = 2;
constexpr int kYTitleWidth = 18;
constexpr int kYNumbersLeft = kYTitleLeft + kYTitleWidth + 2;

// A label whose text reads upwards, turned a quarter to the left, centred in
// its rectangle (the y axis's title beside its numbers).
class CTurnedLabel : public QLabel {
public:
    QSize sizeHint() const override { return QLabel::sizeHint().transposed(); }
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint().transposed(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.translate(0, height());
        painter.rotate(-90);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, height());
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, shown);
    }
};

void RegisterGraphTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_GRAPH, {"Graph", false, [](CTemplateBuilder& b) {
        // Placed by the window itself: the plotting area has fixed margins.
        b.Free();
        b.Label("", IDC_GRAPH_TITLE);
        b.Label("", IDC_GRAPH_XLABEL);
        b.Custom(IDC_GRAPH_YLABEL, new CTurnedLabel);
        b.Label("", IDC_GRAPH_LEGEND);
        b.Button(IDOK, "OK", true);
    }});
    (void)registered;
}

// Graph windows opened by ShowGraphWindow (user-interface thread).
std::vector<std::unique_ptr<CGraphDlg>>& OpenWindows()
{
    static std::vector<std::unique_ptr<CGraphDlg>> windows;
    return windows;
}
} // namespace

CGraphDlg::CGraphDlg(CWnd* parent) : CDialog(IDD_GRAPH, parent)
{
    RegisterGraphTemplate();
}

CGraphDlg::~CGraphDlg()
{
    DestroyWindow();
}

bool CGraphDlg::SetData(int n, const double* firstY, const double* secondY, const double* x, const double* thirdY)
{
    m_data.SetData(n, firstY, secondY, x, thirdY);
    if (!m_data.IsReady()) {
        AfxMessageBox(m_data.GetErrorText(), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void CGraphDlg::SetGraph(const CGraphData& data)
{
    m_data = data;
}

bool CGraphDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QWidget* window = GetWidget();
    auto* canvas = new CPaintedCanvas<CGraphDlg>(AliveToken());
    canvas->setParent(GetContentWidget());
    RegisterControl(kCanvasId, canvas);
    canvas->lower();
    canvas->show();
    window->setWindowTitle(ToQt(m_data.GetTitle().empty() ? std::string("Graph") : m_data.GetTitle()));
    SetDlgItemText(IDC_GRAPH_TITLE, m_data.GetTitle());
    SetDlgItemText(IDC_GRAPH_XLABEL, m_data.GetXLabel());
    SetDlgItemText(IDC_GRAPH_YLABEL, m_data.GetYLabel());
    // The legend with the range of y, once.
    SetDlgItemText(IDC_GRAPH_LEGEND, m_data.IsReady() ? m_data.GetLegendText() : m_data.GetLegend());
    if (auto* title = GetItem<QLabel>(IDC_GRAPH_TITLE)) {
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
    }
    if (auto* x = GetItem<QLabel>(IDC_GRAPH_XLABEL))
        x->setAlignment(Qt::AlignCenter);
    if (auto* legend = GetItem<QLabel>(IDC_GRAPH_LEGEND))
        legend->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window->setMinimumSize(320, 280);
    window->resize(640, 480);
    PlaceControls(window->width(), window->height());
    return true;
}

void CGraphDlg::OnSize(int, int cx, int cy)
{
    PlaceControls(cx, cy);
}

void CGraphDlg::PlaceControls(int width, int height)
{
    m_layout = CGraphLayout::Compute(m_data, width, height);
    const int left = CGraphLayout::kLeft;
    const int bottom = m_layout.bottom;
    if (QWidget* canvas = GetDlgItem(kCanvasId)) {
        canvas->setGeometry(0, 0, width, height);
        canvas->update();
    }
    if (QWidget* title = GetDlgItem(IDC_GRAPH_TITLE))
        title->setGeometry(left, 4, m_layout.width, 22);
    if (QWidget* x = GetDlgItem(IDC_GRAPH_XLABEL))
        x->setGeometry(left, bottom + 24, m_layout.width, 20);
    if (QWidget* y = GetDlgItem(IDC_GRAPH_YLABEL))
        y->setGeometry(kYTitleLeft, CGraphLayout::kTop, kYTitleWidth, m_layout.height);
    QWidget* ok = GetDlgItem(IDOK);
    const QSize okSize = ok ? ok->sizeHint() : QSize(80, 28);
    if (ok)
        ok->setGeometry(width - okSize.width() - 13, height - okSize.height() - 13, okSize.width(), okSize.height());
    if (QWidget* legend = GetDlgItem(IDC_GRAPH_LEGEND))
        legend->setGeometry(left, bottom + 48, std::max(width - left - okSize.width() - 39, 40), std::max(height - bottom - 56, 20));
}

CAxisTicks AxisTicksX(const CGraphData& data)
{
    const double width = BinWidth(data.GetX());
    if (width > 0.0)
        return BinTicks(data.GetMinX(), data.GetMaxX(), width);
    return RoundTicks(data.GetMinX(), data.GetMaxX());
}

CAxisTicks AxisTicksY(const CGraphData& data)
{
    return RoundTicks(data.GetMinY(), data.GetMaxY());
}

void CGraphDlg::Paint(QPainter& painter) const
{
    if (!m_data.IsReady() || m_data.GetCount() < 2)
        return;
    const CGraphLayout& l = m_layout;
    const int left = CGraphLayout::kLeft;
    const QPen red(Qt::red, 1), blue(Qt::blue, 1), green(QColor(0, 160, 0), 1), black(Qt::black, 1);
    painter.setBackgroundMode(Qt::TransparentMode);

    // Axes.
    painter.setPen(QPen(Qt::black, m_data.GetAxisWidth()));
    painter.drawLine(left - 5, 25, left - 5, l.bottom + 10);
    painter.drawLine(left - 10, l.bottom + 5, left + l.width + 5, l.bottom + 5);
    painter.setPen(black);

    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);

    // Tick marks with their numbers: round values on the y axis; on the x
    // axis the bin distances of a graph by bin, else round values.
    const double unitsX = (m_data.GetMaxX() - m_data.GetMinX()) / l.width;
    const double unitsY = (m_data.GetMaxY() - m_data.GetMinY()) / l.height;
    auto pixelX = [&](double x) { return static_cast<int>(left + (x - m_data.GetMinX()) / unitsX); };
    auto pixelY
        = [&](double y) { return static_cast<int>(CGraphLayout::kTop + l.height - (y - m_data.GetMinY()) / unitsY); };
    const CAxisTicks xTicks = AxisTicksX(m_data);
    const CAxisTicks yTicks = AxisTicksY(m_data);
    const QFontMetrics metrics = painter.fontMetrics();
    // The y axis's numbers end before its tick marks, right of its title.
    for (double v : yTicks.values) {
        const int y = pixelY(v);
        painter.drawLine(left - 8, y, left - 2, y);
        painter.drawText(QRect(kYNumbersLeft, y - 8, left - 10 - kYNumbersLeft, 16), Qt::AlignRight | Qt::AlignVCenter,
            ToQt(FormatTick(v, yTicks.decimals)));
    }
    // A number centred under its tick; one that would run past the right
    // edge of the window ends there, one that would run into the number
    // before it is left out (its tick mark stays).
    const int clientWidth = painter.device() ? painter.device()->width() : left + l.width + 20;
    int textEnd = -1000;
    for (double v : xTicks.values) {
        const int x = pixelX(v);
        painter.drawLine(x, l.bottom + 2, x, l.bottom + 8);
        const QString text = ToQt(FormatTick(v, xTicks.decimals));
        const int textWidth = metrics.horizontalAdvance(text);
        const int textX = std::max(0, std::min(x - textWidth / 2, clientWidth - textWidth - 2));
        if (textX < textEnd + 6)
            continue;
        painter.drawText(QRect(textX, l.bottom + 9, textWidth + 2, 14), Qt::AlignLeft | Qt::AlignTop, text);
        textEnd = textX + textWidth;
    }

    // The zero line, when 0 lies within the range of y (its number is a tick's).
    if (l.hasZeroLine)
        painter.drawLine(left, l.zeroY, left + l.width, l.zeroY);

    // Dotted lines (a correlogram's 1, 0 and -1, numbered by the ticks).
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    for (int y : l.guideY)
        painter.drawLine(left, y, left + l.width, y);

    // The curves.
    auto polyline = [&](int curve, const QPen& pen) {
        const std::vector<int>& ys = l.pointY[curve];
        if (ys.size() != l.pointX.size())
            return;
        QPolygon points;
        for (std::size_t i = 0; i < ys.size(); ++i)
            points << QPoint(l.pointX[i], ys[i]);
        painter.setPen(pen);
        painter.drawPolyline(points);
    };
    if (m_data.IsScatter()) {
        painter.setPen(red);
        for (std::size_t i = 0; i < l.pointX.size(); ++i)
            painter.drawEllipse(QPoint(l.pointX[i], l.pointY[0][i]), 2, 2);
    } else {
        polyline(0, red);
        polyline(1, blue);
        if (m_data.HasThirdCurve())
            polyline(2, green);
    }
}

void CGraphDlg::OnOK()
{
    if (m_modeless)
        CloseModeless();
    else
        CDialog::OnOK();
}

void CGraphDlg::OnCancel()
{
    if (m_modeless)
        CloseModeless();
    else
        CDialog::OnCancel();
}

void CGraphDlg::CloseModeless()
{
    DestroyWindow();
    // Freed later: this may be running inside one of its own handlers.
    CGraphDlg* self = this;
    RunOnUiThread([self] {
        auto& windows = OpenWindows();
        windows.erase(std::remove_if(windows.begin(), windows.end(), [self](const auto& w) { return w.get() == self; }),
                      windows.end());
    });
}

void ShowGraphWindow(const CGraphData& graph, WindowHandle owner)
{
    if (!IsUiThread()) {
        CGraphData copy = graph;
        RunOnUiThread([copy, owner] { ShowGraphWindow(copy, owner); });
        return;
    }
    if (!graph.IsReady()) {
        if (graph.GetStatus() != CGraphData::GRAPH_EMPTY)
            ShowMessageBox(owner, graph.GetErrorText(), GetApplicationTitle(), MB_OK | MB_ICONWARNING);
        return;
    }
    auto dialog = std::make_unique<CGraphDlg>();
    dialog->SetGraph(graph);
    dialog->m_modeless = true;
    QWidget* parent = WidgetFromHandle(owner);
    if (!dialog->Create(IDD_GRAPH, parent ? parent->window() : nullptr))
        return;
    dialog->ShowWindow(SW_SHOW);
    // Windows still open when the application goes are closed while it is
    // there (a window freed after it would crash the program at its end).
    static const bool closedAtEnd = [] {
        qAddPostRoutine(&CloseGraphWindows);
        return true;
    }();
    (void)closedAtEnd;
    OpenWindows().push_back(std::move(dialog));
}

std::vector<CGraphDlg*> GetOpenGraphWindows()
{
    std::vector<CGraphDlg*> out;
    for (const auto& window : OpenWindows())
        if (window->IsWindow())
            out.push_back(window.get());
    return out;
}

void CloseGraphWindows()
{
    OpenWindows().clear();
}
