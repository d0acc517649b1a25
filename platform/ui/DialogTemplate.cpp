#include "platform/ui/DialogTemplate.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QVariant>
#include <QtMath>

#include "platform/ui/Dialog.h"
#include "platform/ui/TabCtrl.h"

namespace {
std::mutex g_templatesMutex;
std::map<unsigned, CDialogTemplate>& ById()
{
    static std::map<unsigned, CDialogTemplate> templates;
    return templates;
}
std::map<std::string, CDialogTemplate>& ByName()
{
    static std::map<std::string, CDialogTemplate> templates;
    return templates;
}
// The ids whose template is a stand-in until the real one is registered.
std::set<unsigned>& StandIns()
{
    static std::set<unsigned> ids;
    return ids;
}
} // namespace

bool RegisterDialogTemplate(unsigned id, CDialogTemplate dialogTemplate)
{
    std::lock_guard<std::mutex> guard(g_templatesMutex);
    const auto it = ById().find(id);
    if (it == ById().end())
        return ById().emplace(id, std::move(dialogTemplate)).second;
    if (StandIns().erase(id) == 0)
        return false;
    // The real template takes the stand-in's place (in place: a pointer to
    // it stays valid).
    it->second = std::move(dialogTemplate);
    return true;
}

bool RegisterStandInTemplate(unsigned id, CDialogTemplate dialogTemplate)
{
    std::lock_guard<std::mutex> guard(g_templatesMutex);
    const bool added = ById().emplace(id, std::move(dialogTemplate)).second;
    if (added)
        StandIns().insert(id);
    return added;
}

void RegisterPageTemplate(unsigned id, std::function<void(CTemplateBuilder&)> body)
{
    // A taken id keeps its template (RegisterDialogTemplate changes nothing).
    RegisterDialogTemplate(id, {"", true, [body = std::move(body)](CTemplateBuilder& b) {
                                    b.BeginColumn();
                                    body(b);
                                    b.Stretch();
                                    b.End();
                                }});
}

bool RegisterDialogTemplate(const std::string& name, CDialogTemplate dialogTemplate)
{
    std::lock_guard<std::mutex> guard(g_templatesMutex);
    return ByName().emplace(name, std::move(dialogTemplate)).second;
}

const CDialogTemplate* FindDialogTemplate(unsigned id)
{
    std::lock_guard<std::mutex> guard(g_templatesMutex);
    auto it = ById().find(id);
    return it == ById().end() ? nullptr : &it->second;
}

const CDialogTemplate* FindDialogTemplate(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_templatesMutex);
    auto it = ByName().find(name);
    return it == ByName().end() ? nullptr : &it->second;
}

std::vector<unsigned> GetDialogTemplateIds()
{
    std::lock_guard<std::mutex> guard(g_templatesMutex);
    std::vector<unsigned> ids;
    for (const auto& entry : ById())
        ids.push_back(entry.first);
    return ids;
}

std::vector<std::string> GetDialogTemplateNames()
{
    std::lock_guard<std::mutex> guard(g_templatesMutex);
    std::vector<std::string> names;
    for (const auto& entry : ByName())
        names.push_back(entry.first);
    return names;
}

// ---------------------------------------------------------------------------

namespace {
// The text given, kept while the label shows it without its mnemonics.
constexpr const char* kGivenText = "zentrafelGivenText";

// A combo box as wide as its widest entry, from 14 to 40 characters: each
// choice of a list shows whole, and long entries (file names) do not widen
// the page beyond reason. The width follows the entries as they change, like
// QComboBox::AdjustToContents, but the box keeps Qt's default policy: that
// policy would make every box's popup list (a frame, a view and its scroll
// bars) as soon as it is set, and the pages hold hundreds of boxes whose
// lists are seldom opened. The widest entry's width is kept until the
// entries, the font or the style change.
class CTemplateComboBox : public QComboBox {
public:
    explicit CTemplateComboBox(QWidget* parent) : QComboBox(parent)
    {
        QAbstractItemModel* entries = model();
        auto changed = [this] { EntriesChanged(); };
        QObject::connect(entries, &QAbstractItemModel::rowsInserted, this, changed);
        QObject::connect(entries, &QAbstractItemModel::rowsRemoved, this, changed);
        QObject::connect(entries, &QAbstractItemModel::dataChanged, this, changed);
        QObject::connect(entries, &QAbstractItemModel::modelReset, this, changed);
    }
    QSize sizeHint() const override { return Bounded(ContentsHint()); }
    // Layouts give no less: the box's own minimum is worked out once, before
    // the entries come.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_textWidth.reset();
        QComboBox::changeEvent(event);
    }

private:
    static constexpr int kShortest = 14;
    static constexpr int kLongest = 40;

    void EntriesChanged()
    {
        m_textWidth.reset();
        updateGeometry();
    }

    // The entries' widest text (with its icon), or 7 characters when there
    // are none; whether an entry has an icon.
    struct TextWidth {
        int width = -1;
        bool icon = false;
    };

    // What QComboBox::sizeHint gives under AdjustToContents: the widest
    // entry, a line high, with the style's frame and arrow.
    QSize ContentsHint() const
    {
        const QFontMetrics metrics = fontMetrics();
        const QSize icons = iconSize();
        if (!m_textWidth) {
            TextWidth widest;
            const int entries = count();
            if (entries == 0)
                widest.width = 7 * metrics.horizontalAdvance(QLatin1Char('x'));
            for (int i = 0; i < entries; ++i) {
                int width = metrics.boundingRect(itemText(i)).width();
                if (!itemIcon(i).isNull()) {
                    widest.icon = true;
                    width += icons.width() + 4;
                }
                widest.width = std::max(widest.width, width);
            }
            m_textWidth = widest;
        }
        QSize size(m_textWidth->width, 0);
        if (minimumContentsLength() > 0)
            size.setWidth(std::max(size.width(),
                minimumContentsLength() * metrics.horizontalAdvance(QLatin1Char('X'))
                    + (m_textWidth->icon ? icons.width() + 4 : 0)));
        if (!placeholderText().isEmpty())
            size.setWidth(std::max(size.width(), metrics.boundingRect(placeholderText()).width()));
        size.setHeight(std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
        if (m_textWidth->icon)
            size.setHeight(std::max(size.height(), icons.height() + 2));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, size, this);
    }

    QSize Bounded(QSize size) const
    {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const int character = fontMetrics().horizontalAdvance(QLatin1Char('x'));
        auto boxFor = [&](int characters) {
            return style()
                ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(characters * character, size.height()), this)
                .width();
        };
        size.setWidth(std::clamp(size.width(), boxFor(kShortest), boxFor(kLongest)));
        return size;
    }

    mutable std::optional<TextWidth> m_textWidth;
};

// A static text of a grid of several label-control pairs to a row (a row
// grows with every pair): one line as long as there is room, wrapped at its
// blanks when the layout has less, so that the page stays within its window
// rather than pushing the controls beside the text out of sight.
class CStaticLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override
    {
        if (!wordWrap())
            return QLabel::sizeHint();
        // A wrapping label would ask for a narrow, squarer shape.
        const QMargins margins = contentsMargins();
        const int flags = buddy() ? Qt::TextShowMnemonic : 0;
        const int width = fontMetrics().size(flags, text()).width() + margins.left() + margins.right() + 2 * margin();
        return QSize(width, heightForWidth(width));
    }
};

// A '&' before a character other than '&'.
bool HasMnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return true;
        ++i;
    }
    return false;
}
} // namespace

QString RemoveMnemonics(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

void SetStaticText(QLabel* label, const QString& text)
{
    if (!label)
        return;
    // With a buddy the label draws the mnemonic itself; without one it would
    // show the '&', so it shows the text without.
    if (label->buddy() || !text.contains(u'&')) {
        label->setProperty(kGivenText, QVariant());
        label->setText(text);
    } else {
        label->setProperty(kGivenText, text);
        label->setText(RemoveMnemonics(text));
    }
}

QString GetStaticText(const QLabel* label)
{
    if (!label)
        return QString();
    const QVariant given = label->property(kGivenText);
    if (given.isValid() && label->text() == RemoveMnemonics(given.toString()))
        return given.toString();
    return label->text();
}

CTemplateBuilder::CTemplateBuilder(CDialog& dialog, QWidget* container) : m_dialog(dialog), m_container(container)
{
}

CTemplateBuilder::~CTemplateBuilder() = default;

QWidget* CTemplateBuilder::Container() const
{
    return m_container;
}

void CTemplateBuilder::Free()
{
    if (m_stack.empty())
        m_free = true;
}

void CTemplateBuilder::Push(QLayout* layout, QWidget* parent, int columns)
{
    Frame frame;
    frame.layout = layout;
    frame.grid = dynamic_cast<QGridLayout*>(layout);
    frame.parent = parent;
    frame.columns = columns;
    m_stack.push_back(frame);
}

void CTemplateBuilder::EnsureRoot()
{
    if (!m_stack.empty() || m_free)
        return;
    auto* root = new QVBoxLayout(m_container);
    root->setContentsMargins(11, 11, 11, 11);
    root->setSpacing(7);
    Push(root, m_container);
}

QWidget* CTemplateBuilder::Parent() const
{
    return m_stack.empty() ? m_container : m_stack.back().parent;
}

void CTemplateBuilder::Add(QWidget* widget, int id)
{
    EnsureRoot();
    if (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        if (frame.grid) {
            int span = m_span < 1 ? 1 : m_span;
            if (frame.column + span > frame.columns && frame.column > 0) {
                ++frame.row;
                frame.column = 0;
            }
            frame.grid->addWidget(widget, frame.row, frame.column, 1, span);
            frame.column += span;
            if (frame.column >= frame.columns) {
                ++frame.row;
                frame.column = 0;
            }
        } else if (frame.layout) {
            frame.layout->addWidget(widget);
        }
    }
    m_span = 1;
    if (id >= 0)
        m_dialog.RegisterControl(id, widget);
    // As a static text's mnemonic moves the focus to the next control that
    // takes it.
    if (widget->focusPolicy() != Qt::NoFocus && !m_pendingBuddies.empty()) {
        for (QLabel* label : m_pendingBuddies) {
            const QString text = GetStaticText(label);
            label->setBuddy(widget);
            SetStaticText(label, text);
        }
        m_pendingBuddies.clear();
    }
}

void CTemplateBuilder::BeginColumn()
{
    EnsureRoot();
    auto* layout = new QVBoxLayout;
    layout->setSpacing(7);
    auto* holder = new QWidget(Parent());
    holder->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    Add(holder, -1);
    Push(layout, holder);
}

void CTemplateBuilder::BeginRow()
{
    EnsureRoot();
    auto* layout = new QHBoxLayout;
    layout->setSpacing(7);
    auto* holder = new QWidget(Parent());
    holder->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    Add(holder, -1);
    Push(layout, holder);
}

void CTemplateBuilder::BeginGrid(int columns)
{
    EnsureRoot();
    auto* layout = new QGridLayout;
    layout->setHorizontalSpacing(7);
    layout->setVerticalSpacing(5);
    auto* holder = new QWidget(Parent());
    holder->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    Add(holder, -1);
    Push(layout, holder, columns < 1 ? 1 : columns);
}

void CTemplateBuilder::BeginGroup(int id, const std::string& caption, bool row)
{
    EnsureRoot();
    auto* box = new QGroupBox(ToQt(caption), Parent());
    QBoxLayout* layout = row ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : static_cast<QBoxLayout*>(new QVBoxLayout(box));
    layout->setSpacing(5);
    layout->setContentsMargins(9, 9, 9, 9);
    Add(box, id);
    Push(layout, box);
}

void CTemplateBuilder::End()
{
    if (!m_stack.empty() && m_stack.size() > 1)
        m_stack.pop_back();
}

void CTemplateBuilder::OkCancelRow()
{
    BeginRow();
    Stretch();
    Button(IDOK, "OK", true);
    Button(IDCANCEL, "Cancel");
    End();
}

void CTemplateBuilder::Row(std::initializer_list<CControlSpec> controls)
{
    BeginRow();
    for (const CControlSpec& control : controls)
        Control(control);
    Stretch();
    End();
}

void CTemplateBuilder::GroupRow(const std::string& caption, std::initializer_list<CControlSpec> controls)
{
    BeginGroup(-1, caption, true);
    for (const CControlSpec& control : controls)
        Control(control);
    Stretch();
    End();
}

void CTemplateBuilder::Grid(int columns, std::initializer_list<CControlSpec> controls)
{
    BeginGrid(columns);
    for (const CControlSpec& control : controls)
        Control(control);
    End();
}

void CTemplateBuilder::Control(const CControlSpec& control)
{
    using Kind = CControlSpec::Kind;
    switch (control.kind) {
    case Kind::Label:
        Label(control.caption, control.id);
        break;
    case Kind::Button:
        Button(control.id, control.caption, control.flag);
        break;
    case Kind::Check:
        Check(control.id, control.caption);
        break;
    case Kind::Radio:
        Radio(control.id, control.caption, control.flag);
        break;
    case Kind::Edit:
        Edit(control.id, control.style);
        break;
    case Kind::Combo:
        Combo(control.id, control.flag);
        break;
    case Kind::List:
        List(control.id);
        break;
    case Kind::Skip:
        Skip(static_cast<int>(control.style));
        break;
    }
}

void CTemplateBuilder::Stretch(int factor)
{
    EnsureRoot();
    if (m_stack.empty())
        return;
    if (auto* box = dynamic_cast<QBoxLayout*>(m_stack.back().layout))
        box->addStretch(factor);
}

void CTemplateBuilder::Spacing(int pixels)
{
    EnsureRoot();
    if (m_stack.empty())
        return;
    if (auto* box = dynamic_cast<QBoxLayout*>(m_stack.back().layout))
        box->addSpacing(pixels);
}

void CTemplateBuilder::Skip(int cells)
{
    EnsureRoot();
    if (m_stack.empty() || !m_stack.back().grid)
        return;
    Frame& frame = m_stack.back();
    for (int i = 0; i < cells; ++i) {
        if (++frame.column >= frame.columns) {
            ++frame.row;
            frame.column = 0;
        }
    }
}

void CTemplateBuilder::Span(int columns)
{
    m_span = columns;
}

std::function<void()> CTemplateBuilder::Notifier(int id, unsigned code) const
{
    // The dialog object may be gone before its widgets (they are deleted
    // later): the token tells.
    std::weak_ptr<CDialog*> alive = m_dialog.AliveToken();
    return [alive, id, code] {
        if (auto dialog = alive.lock())
            (*dialog)->NotifyCommand(static_cast<unsigned>(id), code);
    };
}

QPushButton* CTemplateBuilder::Button(int id, const std::string& caption, bool isDefault)
{
    auto* button = new QPushButton(ToQt(caption), Parent());
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    if (isDefault)
        m_dialog.SetDefID(id);
    QObject::connect(button, &QPushButton::clicked, button, Notifier(id, BN_CLICKED));
    Add(button, id);
    return button;
}

QCheckBox* CTemplateBuilder::Check(int id, const std::string& caption)
{
    auto* check = new QCheckBox(ToQt(caption), Parent());
    QObject::connect(check, &QCheckBox::clicked, check, Notifier(id, BN_CLICKED));
    Add(check, id);
    return check;
}

QRadioButton* CTemplateBuilder::Radio(int id, const std::string& caption, bool startsGroup)
{
    auto* radio = new QRadioButton(ToQt(caption), Parent());
    if (startsGroup || !m_radioGroup) {
        m_radioGroup = new QButtonGroup(m_container);
        m_radioGroup->setExclusive(true);
    }
    m_radioGroup->addButton(radio, id);
    QObject::connect(radio, &QRadioButton::clicked, radio, Notifier(id, BN_CLICKED));
    Add(radio, id);
    return radio;
}

QLabel* CTemplateBuilder::Label(const std::string& caption, int id)
{
    auto* label = new CStaticLabel(Parent());
    label->setTextFormat(Qt::PlainText);
    // A label beside one control, or placed by the dialog itself, keeps to
    // one line.
    label->setWordWrap(!m_stack.empty() && m_stack.back().grid && m_stack.back().columns > 2);
    SetStaticText(label, ToQt(caption));
    Add(label, id);
    if (HasMnemonic(GetStaticText(label)))
        m_pendingBuddies.push_back(label);
    return label;
}

QLineEdit* CTemplateBuilder::Edit(int id, unsigned style)
{
    auto* edit = new QLineEdit(Parent());
    edit->setReadOnly((style & ES_READONLY) != 0);
    if (style & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(80);
    QObject::connect(edit, &QLineEdit::textChanged, edit, Notifier(id, EN_CHANGE));
    QObject::connect(edit, &QLineEdit::editingFinished, edit, Notifier(id, EN_KILLFOCUS));
    Add(edit, id);
    return edit;
}

QPlainTextEdit* CTemplateBuilder::MultiLineEdit(int id, bool readOnly, bool fixedPitch)
{
    auto* edit = new QPlainTextEdit(Parent());
    edit->setReadOnly(readOnly);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (fixedPitch)
        edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, Notifier(id, EN_CHANGE));
    Add(edit, id);
    return edit;
}

QComboBox* CTemplateBuilder::Combo(int id, bool editable)
{
    auto* combo = new CTemplateComboBox(Parent());
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(combo, &QComboBox::activated, combo, [n = Notifier(id, CBN_SELCHANGE)](int) { n(); });
    if (editable)
        QObject::connect(combo, &QComboBox::editTextChanged, combo, [n = Notifier(id, CBN_EDITCHANGE)](const QString&) { n(); });
    Add(combo, id);
    return combo;
}

QListWidget* CTemplateBuilder::List(int id)
{
    auto* list = new QListWidget(Parent());
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection, not the current row, is what the dialog reads: a mouse
    // press makes the pressed item current before it selects it, so the
    // notification waits for the selection (a click, a key, a drag).
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, Notifier(id, LBN_SELCHANGE));
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [n = Notifier(id, LBN_DBLCLK)](QListWidgetItem*) { n(); });
    Add(list, id);
    return list;
}

QSlider* CTemplateBuilder::Slider(int id, bool vertical)
{
    auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, Parent());
    slider->setTickPosition(vertical ? QSlider::TicksRight : QSlider::TicksBelow);
    QObject::connect(slider, &QSlider::valueChanged, slider, [n = Notifier(id, SLN_CHANGE)](int) { n(); });
    Add(slider, id);
    return slider;
}

QProgressBar* CTemplateBuilder::Progress(int id)
{
    auto* bar = new QProgressBar(Parent());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    Add(bar, id);
    return bar;
}

CTabControlWidget* CTemplateBuilder::Tab(int id)
{
    auto* tab = new CTabControlWidget(Parent());
    tab->SetSelChangeHandler(Notifier(id, TCN_SELCHANGE));
    Add(tab, id);
    return tab;
}

QWidget* CTemplateBuilder::Custom(int id, QWidget* widget)
{
    widget->setParent(Parent());
    Add(widget, id);
    return widget;
}
