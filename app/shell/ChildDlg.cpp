/*
 * Runs what the settings pages have in common: parameter file values, DDE traffic, data flags,
 * scrolling and background. A poke is applied on the user-interface thread and its result is then
 * posted to the page, whose message handler brings the page forward and refreshes it. Showing the
 * page recomputes the flags from the owner and hands them to EnableControls before the controls
 * are filled; hiding it takes their contents back. Once m_bClosing is set, showing, hiding and
 * declaring data do nothing more to the page's data.
 */
#include "app/shell/ChildDlg.h"

#include <climits>
#include <cstdio>

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "platform/IniFile.h"
#include "platform/NumberText.h"

namespace {
void ConfigureBar(QScrollBar* bar, int pageExtent)
{
    bar->setSingleStep(5);
    // A page step moves by one visible extent; 50 stands in while the viewport has no size.
    bar->setPageStep(pageExtent > 0 ? pageExtent : 50);
}
} // namespace

CChildDlg::CChildDlg(unsigned templateId, const std::string& title, CPageOwner* owner)
    : CPropertyPage(templateId, title), m_pOwner(owner), m_title(title)
{
    EnableScrolling(true);
    // A wParam of 0 comes from the SELECT command and only shows the page; another value is a
    // poke's result and also refreshes it.
    MapMessage(WM_PAGE_DDE_UPDATE, [this](WPARAM wParam, LPARAM) -> LRESULT {
        if (m_pOwner)
            m_pOwner->ShowPageByTitle(m_title);
        if (wParam != 0)
            RefreshAfterDde(static_cast<int>(wParam));
        return 0;
    });
}

CChildDlg::~CChildDlg()
{
    // Set before the window goes, so that an OnShowWindow during its destruction returns at once.
    // The derived page is already destroyed here, and EnableControls is pure virtual in this
    // class.
    m_bClosing = true;
    DestroyWindow();
}

bool CChildDlg::Create(QWidget* parent)
{
    return CDialog::Create(GetTemplateId(), parent);
}

void CChildDlg::GetDdeItemHelp(std::string& text)
{
    text.clear();
}

int CChildDlg::DdePoke(const CDdePokeItem& item)
{
    LRESULT result = 0;
    // The page's settings are the user-interface thread's: the change is made
    // there, between the user's own actions.
    if (!CallOnUiThread(
            [&]() -> LRESULT {
                // Cleared for each poke, so that GetDdeRefusal does not give the reason of an
                // earlier one.
                m_ddeRefusal.clear();
                return ApplyDdeItem(item);
            },
            &result))
        return 0;
    // Posted, not called, so the client has its answer without waiting for the refresh. A rejected
    // poke posts nothing: a 0 would be taken for SELECT and bring the page forward.
    if (result != 0)
        PostMessage(WM_PAGE_DDE_UPDATE, static_cast<WPARAM>(result), 0);
    return static_cast<int>(result);
}

bool CChildDlg::DdeRequest(const std::string&, std::string& text)
{
    text.clear();
    return false;
}

bool CChildDlg::DdeExecute(const std::string& command)
{
    if (command != "SELECT")
        return false;
    PostMessage(WM_PAGE_DDE_UPDATE, 0, 0);
    return true;
}

bool CChildDlg::LoadParameters(const std::string&)
{
    return false;
}

bool CChildDlg::SaveParameters(const std::string&)
{
    return true;
}

void CChildDlg::OnHidePage()
{
}

void CChildDlg::OnHidePageAlt()
{
}

int CChildDlg::ApplyDdeItem(const CDdePokeItem&)
{
    return 0;
}

void CChildDlg::RefreshAfterDde(int)
{
}

void CChildDlg::SetClosing(bool closing)
{
    m_bClosing = closing;
}

void CChildDlg::HidePage(bool alternate)
{
    UpdateData(true);
    // The controls were stored by the line above. Hiding the window leads to OnShowWindow(false),
    // which would store them a second time without this flag.
    m_hiding = true;
    ShowWindow(SW_HIDE);
    m_hiding = false;
    if (alternate)
        OnHidePageAlt();
    else
        OnHidePage();
}

// ---------------------------------------------------------------------------
// Parameters

std::string CChildDlg::ReadParam(const std::string& file, const std::string& key, const std::string& defaultValue) const
{
    std::string value = ReadProfileString(m_title, key, defaultValue, file);
    if (value.size() > static_cast<std::size_t>(kParamBufferSize))
        value.resize(static_cast<std::size_t>(kParamBufferSize));
    return value;
}

int CChildDlg::ReadIntParam(const std::string& file, const std::string& key, int defaultValue) const
{
    long long value = 0;
    // A number that does not fit an int, such as 3000000000, gives the default instead of a
    // wrapped value, as does text not read as a number.
    if (ReadIntegerText(ReadParam(file, key, std::string()), value) != IntegerText::Number || value < INT_MIN
        || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

double CChildDlg::ReadDoubleParam(const std::string& file, const std::string& key, double defaultValue) const
{
    double value = 0.0;
    return ScanDouble(ReadParam(file, key, std::string()), value) ? value : defaultValue;
}

bool CChildDlg::ReadBoolParam(const std::string& file, const std::string& key, bool defaultValue) const
{
    // Any integer other than 0 is true, so 2 reads as true.
    return ReadIntParam(file, key, defaultValue ? 1 : 0) != 0;
}

bool CChildDlg::WriteParam(const std::string& file, const std::string& key, const std::string& text) const
{
    return WriteProfileString(m_title, key, text, file);
}

bool CChildDlg::WriteIntParam(const std::string& file, const std::string& key, int value) const
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteParam(file, key, text);
}

bool CChildDlg::WriteDoubleParam(const std::string& file, const std::string& key, double value) const
{
    // "%lf" as the files have always held; a value that six decimals would
    // change is written with every digit it needs instead.
    char text[512];
    std::snprintf(text, sizeof text, "%lf", value);
    double back = 0.0;
    // The text is read back to see whether it kept the value. 0.5 stays "0.500000", but 0.0000001
    // would become "0.000000" and is written as "9.9999999999999995e-08"; 17 significant digits
    // restore any finite double.
    if (!ScanDouble(text, back) || back != value)
        std::snprintf(text, sizeof text, "%.17g", value);
    return WriteParam(file, key, text);
}

bool CChildDlg::WriteBoolParam(const std::string& file, const std::string& key, bool value) const
{
    return WriteParam(file, key, value ? "1" : "0");
}

// ---------------------------------------------------------------------------
// Window

bool CChildDlg::OnInitDialog()
{
    SetWindowText(m_title);
    CPropertyPage::OnInitDialog();
    // A colour set before the window existed was only remembered; now there is a content widget to
    // paint.
    if (m_backgroundBrush)
        SetBackgroundBrush(m_backgroundBrush);
    return true;
}

CRect CChildDlg::GetContentRect() const
{
    QWidget* content = GetContentWidget();
    if (!content)
        return CRect();
    if (QLayout* layout = content->layout()) {
        const QSize size = layout->minimumSize();
        return CRect(0, 0, size.width(), size.height());
    }
    // Without a layout the result is the union of the child widgets' rectangles. Children that are
    // windows themselves take no room in the page and are passed over.
    CRect bounds;
    for (QObject* child : content->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        const QRect r = widget->geometry();
        // The far edges are left plus width and top plus height, because QRect's right() and
        // bottom() are one less.
        bounds.UnionWith(CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
    }
    return bounds;
}

void CChildDlg::RecomputeDataFlags()
{
    m_bPrimaryX = m_bPrimaryY = m_bPrimaryIntensity = m_bPrimaryWeight = m_bPrimaryDirection = m_bPrimaryTime = false;
    m_bSecondaryX = m_bSecondaryY = m_bSecondaryIntensity = m_bSecondaryWeight = m_bSecondaryDirection = m_bSecondaryTime = false;
    if (!m_pOwner)
        return;
    // The variable numbers the owner is asked with; the first argument is 0 for the primary input
    // and 1 for the secondary.
    enum { X = 0, Y = 1, Weight = 2, Intensity = 3, Direction = 4, Time = 6 };
    m_bPrimaryDirection = m_pOwner->IsInputVariableAssigned(0, Direction);
    m_bSecondaryDirection = m_pOwner->IsInputVariableAssigned(1, Direction);
    if (m_bPrimaryDirection)
        return;
    m_bPrimaryX = m_pOwner->IsInputVariableAssigned(0, X);
    m_bPrimaryY = m_pOwner->IsInputVariableAssigned(0, Y);
    m_bPrimaryIntensity = m_pOwner->IsInputVariableAssigned(0, Intensity);
    m_bPrimaryWeight = m_pOwner->IsInputVariableAssigned(0, Weight);
    m_bPrimaryTime = m_pOwner->IsInputVariableAssigned(0, Time);
    m_bSecondaryX = m_pOwner->IsInputVariableAssigned(1, X);
    m_bSecondaryY = m_pOwner->IsInputVariableAssigned(1, Y);
    m_bSecondaryIntensity = m_pOwner->IsInputVariableAssigned(1, Intensity);
    m_bSecondaryWeight = m_pOwner->IsInputVariableAssigned(1, Weight);
    m_bSecondaryTime = m_pOwner->IsInputVariableAssigned(1, Time);
}

std::string CChildDlg::DropTicksAfterLoad()
{
    // The flags must be fresh before DropTicksWithoutData, which judges the ticks by them.
    RecomputeDataFlags();
    std::string lines = DropTicksWithoutData();
    // The cuts follow the dropped ticks, one to a line, with no empty first line when no tick was
    // dropped. They are then forgotten, so the next load's summary starts without them.
    for (const std::string& cut : m_valueCuts)
        lines += (lines.empty() ? "" : "\n") + cut;
    m_valueCuts.clear();
    return lines;
}

void CChildDlg::DeclareDataAfterLoad()
{
    if (m_bClosing)
        return;
    // Unlike OnShowWindow, this does not exchange data with the controls: settings change only
    // through what EnableControls does.
    RecomputeDataFlags();
    EnableControls(m_bPrimaryX, m_bPrimaryY, m_bPrimaryIntensity, m_bPrimaryWeight, m_bPrimaryDirection, m_bSecondaryX,
        m_bSecondaryY);
}

void CChildDlg::NoteValueCut(const std::string& line) const
{
    m_valueCuts.push_back(line);
}

void CChildDlg::NoteKeyRead(const std::string& key, CKeyRead read) const
{
    // A key read again replaces its earlier entry, so the map holds what the latest load noted.
    m_keysRead.insert_or_assign(key, std::move(read));
}

void CChildDlg::OnShowWindow(bool show)
{
    if (m_bClosing)
        return;
    if (show) {
        RecomputeDataFlags();
        EnableControls(m_bPrimaryX, m_bPrimaryY, m_bPrimaryIntensity, m_bPrimaryWeight, m_bPrimaryDirection, m_bSecondaryX, m_bSecondaryY);
        // Comes last, so that the controls also show what EnableControls changed in the settings.
        UpdateData(false);
    } else if (!m_hiding) {
        UpdateData(true);
    }
}

void CChildDlg::OnSize(int, int, int)
{
    QScrollArea* area = GetScrollArea();
    if (!area)
        return;
    // The scroll area has shown or hidden its bars for the new size; a shown
    // bar starts again at the origin.
    QScrollBar* horizontal = area->horizontalScrollBar();
    QScrollBar* vertical = area->verticalScrollBar();
    const QSize viewport = area->viewport()->size();
    ConfigureBar(horizontal, viewport.width());
    ConfigureBar(vertical, viewport.height());
    // isVisibleTo tells whether the bar would show within its area, even while the page itself is
    // hidden.
    if (horizontal->isVisibleTo(area))
        horizontal->setValue(0);
    if (vertical->isVisibleTo(area))
        vertical->setValue(0);
    // The positions as of this resize; GetScrollPosH and GetScrollPosV ask the bars themselves and
    // so follow later scrolling.
    m_nHScrollPos = horizontal->value();
    m_nVScrollPos = vertical->value();
}

int CChildDlg::GetScrollPosH() const
{
    QScrollArea* area = GetScrollArea();
    return area ? area->horizontalScrollBar()->value() : 0;
}

int CChildDlg::GetScrollPosV() const
{
    QScrollArea* area = GetScrollArea();
    return area ? area->verticalScrollBar()->value() : 0;
}

bool CChildDlg::IsHorizontalBarShown() const
{
    QScrollArea* area = GetScrollArea();
    return area && area->horizontalScrollBar()->isVisibleTo(area);
}

bool CChildDlg::IsVerticalBarShown() const
{
    QScrollArea* area = GetScrollArea();
    return area && area->verticalScrollBar()->isVisibleTo(area);
}

void CChildDlg::SetBackgroundBrush(std::optional<COLORREF> colour)
{
    m_backgroundBrush = colour;
    QWidget* content = GetContentWidget();
    if (!content)
        return;
    // An empty palette drops the page's own colour, and the content takes its parent's colours
    // again.
    if (!colour) {
        content->setAutoFillBackground(false);
        content->setPalette(QPalette());
        return;
    }
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(static_cast<int>(GetRValue(*colour)), static_cast<int>(GetGValue(*colour)), static_cast<int>(GetBValue(*colour))));
    content->setPalette(palette);
    // Qt paints the palette's Window colour behind a plain widget only with this on.
    content->setAutoFillBackground(true);
}

std::shared_ptr<const CRoutineSettings> CChildDlg::MakeRunSettings(const CRunContext&)
{
    return nullptr;
}
