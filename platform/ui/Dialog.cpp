/*
 * Builds dialogs and child pages as Qt widgets from registered templates, runs them modally or
 * modelessly, and lets callers reach the controls by numeric id. Creation finds a template, makes
 * the host window, lets the template's builder register controls in an id map, and then calls
 * OnInitDialog to show the members in them. Control signals come back through NotifyCommand as
 * WM_COMMAND, which OnCommand turns into OnOK or OnCancel; these end in EndDialog, whose code
 * DoModal returns. The id helpers look controls up in the map and fall back to doing nothing or a
 * neutral result when the id is missing or has another type.
 */
#include "platform/ui/Dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include "platform/ui/DataExchange.h"
#include "platform/ui/TabCtrl.h"

namespace {
// Sets a widget's text whatever kind of control it is.
void SetText(QWidget* w, const QString& text)
{
    // qobject_cast gives null for a null widget, so a missing control falls through every branch
    // and nothing happens.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        SetStaticText(label, text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A fixed list can show only its own entries: text that matches none makes findText return
        // -1, which leaves the box without a selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    } else if (w)
        w->setWindowTitle(text);
}

// The counterpart of SetText. A label gives back the text it was given, '&' included, even while
// it shows the text without it. A null widget gives an empty string.
QString GetText(const QWidget* w)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->toPlainText();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return GetStaticText(label);
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->currentText();
    return w ? w->windowTitle() : QString();
}
} // namespace

CDialog::CDialog(unsigned templateId, CWnd* parent) : m_pParentWnd(parent), m_templateId(templateId)
{
}

// A non-empty name takes precedence over the id when DoModal has to make the window itself.
CDialog::CDialog(const std::string& templateName, CWnd* parent) : m_pParentWnd(parent), m_templateId(0), m_templateName(templateName)
{
}

CDialog::~CDialog()
{
    CDialog::DestroyWindow();
}

bool CDialog::DestroyWindow()
{
    // Controls of the window no longer reach this object.
    m_alive.reset();
    // Ids stop resolving here, before the window goes, so the helpers find no control even if a
    // widget outlives this call.
    m_controls.clear();
    return CWnd::DestroyWindow();
}

bool CDialog::Create(unsigned templateId, QWidget* parent)
{
    m_templateId = templateId;
    return CreateFromTemplate(FindDialogTemplate(templateId), parent);
}

bool CDialog::Create(const std::string& templateName, QWidget* parent)
{
    m_templateName = templateName;
    return CreateFromTemplate(FindDialogTemplate(templateName), parent);
}

bool CDialog::CreateFromTemplate(const CDialogTemplate* dialogTemplate, QWidget* parent)
{
    // One object holds one window at a time: a second Create fails until DestroyWindow. An id or
    // name that is not registered arrives here as a null template.
    if (IsWindow() || !dialogTemplate)
        return false;
    // A child needs a parent to sit in. Without one, a child template or a forced child becomes a
    // top-level dialog, and the scrolling option has no effect.
    const bool child = (m_forceChild || dialogTemplate->child) && parent;
    QWidget* window = nullptr;
    QWidget* content = nullptr;
    if (child && m_scrolling) {
        // Here the scroll area is the window and a plain widget inside it holds the controls. In
        // the other two cases the window and the content are the same widget.
        auto* area = new CWndWidget<QScrollArea>(this, parent);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        content = new QWidget;
        area->setWidget(content);
        // The page's own background shows through, as it would without the bars.
        area->viewport()->setAutoFillBackground(false);
        // This has to follow setWidget, which turns the content's background filling on.
        content->setAutoFillBackground(false);
        m_scroll = area;
        window = area;
    } else if (child) {
        window = new CWndWidget<QWidget>(this, parent);
        content = window;
    } else {
        auto* dialog = new CWndWidget<QDialog>(this, parent);
        dialog->setModal(false);
        window = dialog;
        content = dialog;
    }
    m_content = content;
    // The token must exist before the template builds: the builder gives each control's notifier a
    // weak reference to it. Made later, those references would be empty and the controls'
    // notifications would be dropped.
    m_alive = std::make_shared<CDialog*>(this);
    AttachWidget(window);
    window->setWindowTitle(ToQt(dialogTemplate->caption));
    if (dialogTemplate->build) {
        CTemplateBuilder builder(*this, content);
        dialogTemplate->build(builder);
    }
    // expandedTo takes the larger value in each direction: a hint of 90 x 200 becomes 120 x 200. A
    // child's size is left to its parent.
    if (!child)
        window->resize(window->sizeHint().expandedTo(QSize(120, 60)));
    // The return value is not used. The window is tested again afterwards because an override may
    // have destroyed it.
    OnInitDialog();
    return IsWindow();
}

int CDialog::DoModal()
{
    // A window already made by Create is used as it is; otherwise it is made now, owned by the
    // top-level window around the parent, even when the parent is a page inside it.
    if (!IsWindow()) {
        QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
        if (parent)
            parent = parent->window();
        const CDialogTemplate* dialogTemplate = m_templateName.empty() ? FindDialogTemplate(m_templateId) : FindDialogTemplate(m_templateName);
        if (!CreateFromTemplate(dialogTemplate, parent))
            return -1;
    }
    // A window made as a child is no QDialog and has no loop to run.
    auto* dialog = dynamic_cast<QDialog*>(GetWidget());
    if (!dialog)
        return -1;
    // Set beforehand, so a loop that ends without EndDialog, such as when the window is destroyed,
    // counts as cancelled. The value exec returns is not used.
    m_result = IDCANCEL;
    m_modal = true;
    dialog->setWindowModality(m_parentModal ? Qt::WindowModal : Qt::ApplicationModal);
    {
        // The window may be destroyed while its loop runs (its parent
        // closed): exec then returns at once, and the widget goes when the
        // loop has ended.
        const CModalLoopScope loop;
        dialog->exec();
    }
    m_modal = false;
    const int result = m_result;
    // The controls are gone after this, so callers read the user's input from the members that
    // UpdateData filled, not from the controls.
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result)
{
    // Stored before done, which makes exec return in DoModal. EndDialog does not destroy the
    // window: DoModal does so for a modal dialog, while the owner of a modeless one calls
    // DestroyWindow.
    m_result = result;
    if (auto* dialog = dynamic_cast<QDialog*>(GetWidget()))
        dialog->done(result);
    else if (GetWidget())
        GetWidget()->hide();
}

bool CDialog::OnInitDialog()
{
    // Members must have their starting values before the window is made, or a further
    // UpdateData(false) is needed to show them.
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    // When a value does not pass, the dialog stays open. OnCancel skips this exchange, so
    // cancelling leaves the members as they were.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnClose()
{
    // A dialog's close request is its Cancel command.
    NotifyCommand(IDCANCEL, BN_CLICKED);
}

bool CDialog::OnCommand(unsigned id, unsigned code)
{
    // The base class has the first say: a command it handles does not reach the OK and Cancel
    // defaults below.
    if (CWnd::OnCommand(id, code))
        return true;
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return true;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::NotifyCommand(unsigned id, unsigned code)
{
    if (!IsWindow())
        return;
    // The call is synchronous: the handler has run when this returns, and it may have destroyed
    // the window by then.
    WindowProc(WM_COMMAND, MAKEWPARAM(id, code), 0);
}

bool CDialog::PreWidgetEvent(QEvent* event)
{
    // Child pages leave Enter and Escape alone, so that the top-level window around them can act
    // on these keys.
    if (event->type() != QEvent::KeyPress || !GetWidget() || !GetWidget()->isWindow())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is not tested, so Shift+Enter works like Enter.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // Taking the key here sends Escape through OnCommand and OnCancel, as a click on Cancel would
    // go, instead of through QDialog's own reject.
    if (key->key() == Qt::Key_Escape) {
        NotifyCommand(IDCANCEL, BN_CLICKED);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QWidget* focus = QApplication::focusWidget();
        // A focused push button of this window wins over the default button.
        if (auto* button = qobject_cast<QPushButton*>(focus); button && GetWidget()->isAncestorOf(button)) {
            button->click();
            return true;
        }
        // Enter is a line break in a multi-line edit, so the key goes on to the widget.
        if (qobject_cast<QPlainTextEdit*>(focus))
            return false;
        // A default id without a control still sends its command, so Enter confirms a dialog that
        // has no OK button. When the default button is disabled, the key is consumed and nothing
        // happens.
        QWidget* def = GetDlgItem(m_defId);
        if (!def || def->isEnabled())
            NotifyCommand(static_cast<unsigned>(m_defId), BN_CLICKED);
        return true;
    }
    return false;
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    if (!IsWindow())
        return false;
    CDataExchange dx(this, saveAndValidate);
    // The exception leaves DoDataExchange at the field that fails: members exchanged before it may
    // already hold new values, while later ones keep their old ones. Exceptions of other types
    // pass on to the caller.
    try {
        DoDataExchange(&dx);
        dx.CheckPendingRange();
    } catch (const CUserException&) {
        return false;
    }
    return true;
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

QWidget* CDialog::GetContentWidget() const
{
    return m_content.data();
}

QScrollArea* CDialog::GetScrollArea() const
{
    return m_scroll.data();
}

CRect CDialog::GetClientRect() const
{
    // The viewport is the part left beside the scroll bars, so the result is the visible area and
    // not the full size of the content.
    if (m_scroll) {
        QWidget* viewport = m_scroll->viewport();
        return CRect(0, 0, viewport->width(), viewport->height());
    }
    return CWnd::GetClientRect();
}

// ---------------------------------------------------------------------------
// Controls

void CDialog::RegisterControl(int id, QWidget* widget)
{
    widget->setProperty("controlId", id);
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    // A second widget with the same id replaces the first here; the first stays in the window but
    // can no longer be reached by id. The map does not own the widgets: their Qt parents do.
    m_controls[id] = widget;
}

QWidget* CDialog::GetDlgItem(int id) const
{
    auto it = m_controls.find(id);
    // The entry is a QPointer, so a widget deleted on its own also gives null, as an unknown id
    // does.
    return it == m_controls.end() ? nullptr : it->second.data();
}

std::vector<int> CDialog::GetControlIds() const
{
    std::vector<int> ids;
    for (const auto& [id, widget] : m_controls)
        if (widget)
            ids.push_back(id);
    return ids;
}

void CDialog::EnableItem(int id, bool enable)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

bool CDialog::IsItemEnabled(int id) const
{
    QWidget* w = GetDlgItem(id);
    // A missing control counts as disabled. isEnabled is also false when a widget around the
    // control is disabled.
    return w && w->isEnabled();
}

void CDialog::ShowItem(int id, bool show)
{
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(show);
}

void CDialog::GotoDlgCtrl(int id)
{
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    // Selecting the text along with the focus lets the user type over it at once.
    w->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    if (m_scroll)
        m_scroll->ensureWidgetVisible(w);
}

void CDialog::SetItemFont(int id, const CFontSpec& spec)
{
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    QFont font(ToQt(spec.family));
    // Negative and positive heights both become a pixel size: -15 and 15 give 15, and 0 gives 12.
    font.setPixelSize(spec.height < 0 ? -spec.height : (spec.height > 0 ? spec.height : 12));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    w->setFont(font);
}

void CDialog::SetItemTextColor(int id, COLORREF colour)
{
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    QPalette palette = w->palette();
    // Different kinds of control draw their text with different palette roles, so the colour goes
    // into all three: WindowText for labels, ButtonText for buttons and Text for edits and lists.
    palette.setColor(QPalette::WindowText, QColor(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)), static_cast<int>(GetBValue(colour))));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    w->setPalette(palette);
}

// The builder's check and radio notifiers listen to clicked, which setChecked and setCheckState do
// not emit, so a change made here sends no BN_CLICKED.
void CDialog::CheckDlgButton(int id, int state)
{
    auto* button = GetItem<QAbstractButton>(id);
    if (!button)
        return;
    if (auto* check = qobject_cast<QCheckBox*>(button)) {
        // The third state stays available afterwards: the user's clicks then go through it too.
        if (state == BST_INDETERMINATE)
            check->setTristate(true);
        check->setCheckState(state == BST_CHECKED ? Qt::Checked : state == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
        return;
    }
    // An exclusive group keeps one button checked: clearing the last one
    // needs the group loosened for a moment.
    QButtonGroup* group = button->group();
    const bool exclusive = group && group->exclusive();
    if (exclusive && state == BST_UNCHECKED)
        group->setExclusive(false);
    button->setChecked(state != BST_UNCHECKED);
    if (exclusive && state == BST_UNCHECKED)
        group->setExclusive(true);
}

int CDialog::IsDlgButtonChecked(int id) const
{
    auto* button = GetItem<QAbstractButton>(id);
    if (!button)
        return BST_UNCHECKED;
    if (auto* check = qobject_cast<QCheckBox*>(button))
        return check->checkState() == Qt::Checked ? BST_CHECKED : check->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED;
    return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CDialog::CheckRadioButton(int first, int last, int check)
{
    // Ids without a control are skipped, so the range may have gaps. With 10..12 and check 11, 10
    // and 12 are cleared and 11 is set; with check 0, the three are cleared and none is set.
    for (int id = first; id <= last; ++id)
        if (id != check && GetDlgItem(id))
            CheckDlgButton(id, BST_UNCHECKED);
    if (check >= first && check <= last)
        CheckDlgButton(check, BST_CHECKED);
}

int CDialog::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(id) == BST_CHECKED)
            return id;
    return 0;
}

void CDialog::SetDlgItemText(int id, const std::string& text)
{
    // Signals are not blocked here, unlike in the combo and list helpers: a changed text in an
    // edit sends EN_CHANGE before this returns, so a handler that sets text itself can be entered
    // again.
    SetText(GetDlgItem(id), ToQt(text));
}

std::string CDialog::GetDlgItemText(int id) const
{
    return ToStd(GetText(GetDlgItem(id)));
}

void CDialog::SetDlgItemInt(int id, int value)
{
    SetDlgItemText(id, std::to_string(value));
}

int CDialog::GetDlgItemInt(int id, bool* ok) const
{
    long long value = 0;
    // The bounds are those of a 32-bit int, which makes the cast below lossless. A failure gives
    // 0, so a caller that must tell it from a real 0 has to pass ok.
    const bool parsed = GetDlgItem(id) && ParseIntField(GetDlgItemText(id), -2147483647LL - 1, 2147483647LL, value);
    if (ok)
        *ok = parsed;
    return parsed ? static_cast<int>(value) : 0;
}

void CDialog::FillCombo(int id, const char* const* list, int selection)
{
    int count = 0;
    // The count stops at the first null entry, and a null list counts as empty, which clears the
    // box.
    while (list && list[count])
        ++count;
    FillComboN(id, list, count, selection);
}

void CDialog::FillComboN(int id, const char* const* list, int count, int selection)
{
    std::vector<std::string> items;
    // A null entry becomes an empty item so that later entries keep their index: "a", null, "b"
    // with count 3 puts "b" at index 2.
    for (int i = 0; list && i < count; ++i)
        items.emplace_back(list[i] ? list[i] : "");
    FillCombo(id, items, selection);
}

void CDialog::FillCombo(int id, const std::vector<std::string>& list, int selection)
{
    auto* combo = GetItem<QComboBox>(id);
    if (!combo)
        return;
    // Keeps an editable box from sending CBN_EDITCHANGE while it is refilled. The model's own
    // signals are not blocked, so the template's combo box still learns that its entries changed
    // and adjusts its width.
    QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& item : list)
        combo->addItem(ToQt(item));
    // Set explicitly because Qt selects the first item added to an empty fixed list. A selection
    // outside the list leaves none.
    combo->setCurrentIndex(selection >= 0 && selection < combo->count() ? selection : -1);
}

int CDialog::ComboAddString(int id, const std::string& text)
{
    auto* combo = GetItem<QComboBox>(id);
    if (!combo)
        return CB_ERR;
    QSignalBlocker block(combo);
    combo->addItem(ToQt(text));
    // Undoes Qt's automatic selection of the first item, so filling a box entry by entry does not
    // choose one for the user.
    if (!combo->isEditable() && combo->count() == 1)
        combo->setCurrentIndex(-1);
    return combo->count() - 1;
}

void CDialog::ComboResetContent(int id)
{
    if (auto* combo = GetItem<QComboBox>(id)) {
        QSignalBlocker block(combo);
        combo->clear();
    }
}

int CDialog::ComboGetCount(int id) const
{
    auto* combo = GetItem<QComboBox>(id);
    return combo ? combo->count() : CB_ERR;
}

int CDialog::ComboGetCurSel(int id) const
{
    auto* combo = GetItem<QComboBox>(id);
    return combo ? combo->currentIndex() : CB_ERR;
}

bool CDialog::ComboSetCurSel(int id, int index)
{
    auto* combo = GetItem<QComboBox>(id);
    if (!combo)
        return false;
    QSignalBlocker block(combo);
    // An index outside the list clears the selection and reports false, and so does -1;
    // ListSetCurSel reports true for -1.
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return false;
    }
    combo->setCurrentIndex(index);
    return true;
}

std::string CDialog::ComboGetLBText(int id, int index) const
{
    auto* combo = GetItem<QComboBox>(id);
    return (combo && index >= 0 && index < combo->count()) ? ToStd(combo->itemText(index)) : std::string();
}

int CDialog::ComboFindStringExact(int id, const std::string& text) const
{
    // findText gives -1 when nothing matches, the same value as CB_ERR.
    auto* combo = GetItem<QComboBox>(id);
    if (!combo)
        return CB_ERR;
    // Exact but without regard to letter case, as list searches go.
    return combo->findText(ToQt(text), Qt::MatchFixedString);
}

int CDialog::ListAddString(int id, const std::string& text)
{
    auto* list = GetItem<QListWidget>(id);
    if (!list)
        return LB_ERR;
    QSignalBlocker block(list);
    list->addItem(ToQt(text));
    return list->count() - 1;
}

int CDialog::ListInsertString(int id, int index, const std::string& text)
{
    auto* list = GetItem<QListWidget>(id);
    if (!list)
        return LB_ERR;
    QSignalBlocker block(list);
    // An index outside the list appends: with 3 entries, index 7 inserts at 3 and returns 3.
    // Callers should go by the returned index.
    if (index < 0 || index > list->count())
        index = list->count();
    list->insertItem(index, ToQt(text));
    return index;
}

bool CDialog::ListDeleteString(int id, int index)
{
    auto* list = GetItem<QListWidget>(id);
    if (!list || index < 0 || index >= list->count())
        return false;
    QSignalBlocker block(list);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(index);
    return true;
}

void CDialog::ListResetContent(int id)
{
    if (auto* list = GetItem<QListWidget>(id)) {
        QSignalBlocker block(list);
        list->clear();
    }
}

void CDialog::FillList(int id, const std::vector<std::string>& items, int selection)
{
    // Emptying the list also drops the old selection, so a selection outside the new items leaves
    // none.
    ListResetContent(id);
    for (const std::string& item : items)
        ListAddString(id, item);
    if (selection >= 0 && selection < static_cast<int>(items.size()))
        ListSetCurSel(id, selection);
}

int CDialog::ListGetCount(int id) const
{
    auto* list = GetItem<QListWidget>(id);
    return list ? list->count() : LB_ERR;
}

int CDialog::ListGetCurSel(int id) const
{
    auto* list = GetItem<QListWidget>(id);
    if (!list)
        return LB_ERR;
    QListWidgetItem* item = list->currentItem();
    // Qt can keep a current item that is no longer selected, so both are tested; otherwise a
    // cleared selection would still be reported.
    return (item && item->isSelected()) ? list->row(item) : LB_ERR;
}

bool CDialog::ListSetCurSel(int id, int index)
{
    auto* list = GetItem<QListWidget>(id);
    if (!list)
        return false;
    QSignalBlocker block(list);
    // Row and selection are both cleared. The result tells a wanted clearing from a bad index: in
    // a list of 3, -1 gives true and 9 gives false.
    if (index < 0 || index >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
        return index == -1;
    }
    list->setCurrentRow(index);
    return true;
}

std::string CDialog::ListGetText(int id, int index) const
{
    auto* list = GetItem<QListWidget>(id);
    return (list && index >= 0 && index < list->count()) ? ToStd(list->item(index)->text()) : std::string();
}

void CDialog::SliderSetRange(int id, int minimum, int maximum)
{
    if (auto* slider = GetItem<QSlider>(id)) {
        // A narrower range can move the position, which would otherwise send SLN_CHANGE as if the
        // user had dragged the slider.
        QSignalBlocker block(slider);
        slider->setRange(minimum, maximum);
    }
}

void CDialog::SliderSetPos(int id, int position)
{
    if (auto* slider = GetItem<QSlider>(id)) {
        QSignalBlocker block(slider);
        // Qt limits the value to the present range, so the range has to be set first: with Qt's
        // default range of 0 to 99, position 150 becomes 99 and stays there when the range is
        // widened later.
        slider->setValue(position);
    }
}

int CDialog::SliderGetPos(int id) const
{
    auto* slider = GetItem<QSlider>(id);
    return slider ? slider->value() : 0;
}

int CDialog::SliderGetRangeMin(int id) const
{
    auto* slider = GetItem<QSlider>(id);
    return slider ? slider->minimum() : 0;
}

int CDialog::SliderGetRangeMax(int id) const
{
    auto* slider = GetItem<QSlider>(id);
    return slider ? slider->maximum() : 0;
}

void CDialog::SliderSetTicFreq(int id, int frequency)
{
    if (auto* slider = GetItem<QSlider>(id))
        slider->setTickInterval(frequency);
}

int CDialog::SliderGetTicFreq(int id) const
{
    auto* slider = GetItem<QSlider>(id);
    return slider ? slider->tickInterval() : 0;
}

void CDialog::ProgressSetRange(int id, int minimum, int maximum)
{
    if (auto* bar = GetItem<QProgressBar>(id))
        bar->setRange(minimum, maximum);
}

void CDialog::ProgressSetPos(int id, int position)
{
    if (auto* bar = GetItem<QProgressBar>(id)) {
        // QProgressBar ignores a value outside its range, which would leave the bar at its old
        // position. With a range of 0 to 100, 150 is shown as 100.
        const int clamped = position < bar->minimum() ? bar->minimum() : (position > bar->maximum() ? bar->maximum() : position);
        bar->setValue(clamped);
    }
}

int CDialog::ProgressGetPos(int id) const
{
    auto* bar = GetItem<QProgressBar>(id);
    return bar ? bar->value() : 0;
}

// ---------------------------------------------------------------------------

CPropertyPage::CPropertyPage(unsigned templateId, const std::string& title) : CDialog(templateId, nullptr), m_pageTitle(title)
{
    // Set in the constructor because the flag is read when the window is made. The page becomes a
    // child even if its template does not ask for it, provided that Create gets a parent.
    SetChildWindow(true);
}
