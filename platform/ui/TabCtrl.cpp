/*
 * Two layers make up a tab control: a widget that pairs a QTabBar with its own list of captions,
 * and a thin view that forwards to that widget while it exists. The bar holds the escaped text it
 * draws and the list holds the captions as given, so both must change together and keep the same
 * order. Selection changes made by code are hidden from the owner by a flag; only the rest reach
 * the handler. Changes that can alter the size of the tabs end by placing the bar again.
 */
#include "platform/ui/TabCtrl.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "platform/ui/Wnd.h"

namespace {
// Only the bar gets this form: "R&D" goes in as "R&&D" and is drawn as "R&D". The caption list
// keeps the plain text.
QString Escaped(const std::string& caption)
{
    // Shown as written: "&" is no mnemonic on a tab.
    return ToQt(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}
} // namespace

std::string CutCaption(const std::string& text, int maxChars)
{
    // A negative limit means no limit, while 0 gives an empty string.
    if (maxChars < 0)
        return text;
    std::size_t i = 0;
    int chars = 0;
    while (i < text.size() && chars < maxChars) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the sequence: 0xC3 >> 5 is 6, so two bytes. Cutting
        // "Größe" to 3 characters takes 1 + 1 + 2 = 4 bytes and keeps the "ö" whole. A byte that
        // can start no sequence counts as one character, so the loop still moves on.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence broken off at the end of the text is taken as far as it goes, which keeps i
        // within the string.
        if (i + len > text.size())
            len = text.size() - i;
        i += len;
        ++chars;
    }
    return text.substr(0, i);
}

CTabControlWidget::CTabControlWidget(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this))
{
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    m_bar->setUsesScrollButtons(true);
    // QTabBar emits currentChanged for changes made by code as well, so the flag decides whether
    // the owner hears of it.
    QObject::connect(m_bar, &QTabBar::currentChanged, this, [this](int) {
        if (!m_programmatic && m_onSelChange)
            m_onSelChange();
    });
    PlaceBar();
}

int CTabControlWidget::InsertTab(int index, const std::string& caption)
{
    // A position out of range appends instead of failing.
    if (index < 0 || index > Count())
        index = Count();
    // The first tab put into an empty bar becomes current and emits the signal before its caption
    // is in the list; the flag keeps the handler from running in that state.
    m_programmatic = true;
    int at = m_bar->insertTab(index, Escaped(caption));
    m_programmatic = false;
    m_captions.insert(m_captions.begin() + at, caption);
    PlaceBar();
    update();
    return at;
}

bool CTabControlWidget::RemoveTab(int index)
{
    if (index < 0 || index >= Count())
        return false;
    // Removing the current tab makes the bar choose another one, which must not look like a user's
    // click.
    m_programmatic = true;
    m_bar->removeTab(index);
    m_programmatic = false;
    m_captions.erase(m_captions.begin() + index);
    PlaceBar();
    return true;
}

void CTabControlWidget::RemoveAll()
{
    // Going from the last tab down means no remaining index shifts.
    while (Count() > 0)
        RemoveTab(Count() - 1);
}

int CTabControlWidget::Count() const
{
    return static_cast<int>(m_captions.size());
}

std::string CTabControlWidget::Caption(int index) const
{
    return (index >= 0 && index < Count()) ? m_captions[static_cast<std::size_t>(index)] : std::string();
}

bool CTabControlWidget::SetCaption(int index, const std::string& caption)
{
    if (index < 0 || index >= Count())
        return false;
    m_captions[static_cast<std::size_t>(index)] = caption;
    m_bar->setTabText(index, Escaped(caption));
    PlaceBar();
    return true;
}

int CTabControlWidget::Current() const
{
    return Count() == 0 ? -1 : m_bar->currentIndex();
}

bool CTabControlWidget::SetCurrent(int index)
{
    if (index < 0 || index >= Count())
        return false;
    m_programmatic = true;
    m_bar->setCurrentIndex(index);
    m_programmatic = false;
    return true;
}

void CTabControlWidget::SetTextColor(int index, const QColor& colour)
{
    if (index >= 0 && index < Count())
        m_bar->setTabTextColor(index, colour);
}

QColor CTabControlWidget::TextColor(int index) const
{
    return m_bar->tabTextColor(index);
}

void CTabControlWidget::SetVertical(bool vertical)
{
    m_vertical = vertical;
    m_bar->setShape(vertical ? QTabBar::RoundedWest : QTabBar::RoundedNorth);
    PlaceBar();
}

int CTabControlWidget::RowHeight() const
{
    QSize hint = m_bar->sizeHint();
    int extent = m_vertical ? hint.width() : hint.height();
    // An empty bar has no useful size hint, so the height is estimated from the font: height 15
    // and ascent 12 give 15 + 2 * 2 + 4 = 23.
    if (Count() == 0 || extent <= 0) {
        QFontMetrics metrics(m_bar->font());
        extent = metrics.height() > 0 ? metrics.height() + 2 * (metrics.height() - metrics.ascent() > 0 ? 2 : 1) + 4 : 18;
    }
    return extent > 0 ? extent : 18;
}

int CTabControlWidget::RowCount() const
{
    // Tabs that do not fit scroll in one row.
    return Count() > 0 ? 1 : 0;
}

QSize CTabControlWidget::sizeHint() const
{
    QSize bar = m_bar->sizeHint();
    return m_vertical ? QSize(bar.width() + 200, bar.height()) : QSize(bar.width(), bar.height() + 200);
}

QSize CTabControlWidget::minimumSizeHint() const
{
    return QSize(60, RowHeight() + 20);
}

void CTabControlWidget::PlaceBar()
{
    const int extent = RowHeight();
    if (m_vertical)
        m_bar->setGeometry(0, 0, extent, height());
    else
        m_bar->setGeometry(0, 0, width(), extent);
}

void CTabControlWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceBar();
}

void CTabControlWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    const int extent = RowHeight();
    if (m_vertical) {
        // The frame starts 2 pixels under the bar, so the tabs, painted later as a child widget,
        // cover its edge and seem joined to the page. With an extent of 24 it starts at 22 and
        // still reaches the far side.
        option.rect = QRect(extent - 2, 0, width() - extent + 2, height());
        option.shape = QTabBar::RoundedWest;
    } else {
        option.rect = QRect(0, extent - 2, width(), height() - extent + 2);
        option.shape = QTabBar::RoundedNorth;
    }
    option.tabBarSize = m_bar->size();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

// ---------------------------------------------------------------------------

bool CTabCtrl::Attach(QWidget* control)
{
    // A widget of another kind leaves an earlier attachment as it was.
    auto* tab = dynamic_cast<CTabControlWidget*>(control);
    if (!tab)
        return false;
    m_control = tab;
    return true;
}

int CTabCtrl::InsertItem(int index, const std::string& caption)
{
    if (!m_control)
        return -1;
    int at = m_control->InsertTab(index, caption);
    OnItemsChanged();
    return at;
}

bool CTabCtrl::DeleteItem(int index)
{
    bool ok = m_control && m_control->RemoveTab(index);
    if (ok)
        OnItemsChanged();
    return ok;
}

bool CTabCtrl::DeleteAllItems()
{
    if (!m_control)
        return false;
    m_control->RemoveAll();
    // Subclasses are told once for the whole clearing, not once a tab.
    OnItemsChanged();
    return true;
}

int CTabCtrl::GetItemCount() const
{
    return m_control ? m_control->Count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    return m_control ? m_control->Current() : -1;
}

int CTabCtrl::SetCurSel(int index)
{
    if (!m_control || index < 0 || index >= m_control->Count())
        return -1;
    // Read before the change, since the caller gets the old selection back.
    int previous = m_control->Current();
    m_control->SetCurrent(index);
    return previous;
}

std::string CTabCtrl::GetItemText(int index, int maxChars) const
{
    // A bad index gives an empty caption, which the cut leaves empty.
    return m_control ? CutCaption(m_control->Caption(index), maxChars) : std::string();
}

bool CTabCtrl::SetItemText(int index, const std::string& caption)
{
    return m_control && m_control->SetCaption(index, caption);
}

int CTabCtrl::GetRowCount() const
{
    return m_control ? m_control->RowCount() : 0;
}

int CTabCtrl::GetRowHeight() const
{
    return m_control ? m_control->RowHeight() : 18;
}

bool CTabCtrl::IsVertical() const
{
    return m_control && m_control->IsVertical();
}

CRect CTabCtrl::GetClientRect() const
{
    return m_control ? CRect(0, 0, m_control->width(), m_control->height()) : CRect();
}

void CTabCtrl::MoveWindow(int x, int y, int width, int height)
{
    if (m_control)
        m_control->setGeometry(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void CTabCtrl::Invalidate()
{
    if (m_control) {
        m_control->update();
        m_control->TabBar()->update();
    }
}

void CTabCtrl::SetFont(const QFont& font)
{
    if (m_control) {
        // The font goes to the bar, whose row height follows from it, so the bar has to be placed
        // again before repainting.
        m_control->TabBar()->setFont(font);
        m_control->PlaceBar();
        m_control->update();
    }
}

void CTabCtrl::ApplyTextColor(int index, COLORREF colour)
{
    if (m_control)
        m_control->SetTextColor(index, QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)), static_cast<int>(GetBValue(colour))));
}
