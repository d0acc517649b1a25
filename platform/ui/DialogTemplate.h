#pragma once
// Dialog templates: for each template id (or name) a caption and a builder
// that makes the template's controls with their ids and captions. Positions
// are not given: the builder arranges the controls in Qt layouts (columns,
// rows, grids and group boxes), so every dialog and page is readable at its
// natural size.
//
//     RegisterDialogTemplate(157, {"Save To Text File", false, [](CTemplateBuilder& b) {
//         b.BeginRow(); b.Edit(1141); b.Button(1142, "Browse"); b.End();
//         b.Radio(1186, "Save current page", true); ...
//     }});
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class CDialog;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QString;
class QRadioButton;
class QSlider;
class QWidget;
class CTabControlWidget;

class CTemplateBuilder;

struct CDialogTemplate {
    std::string caption;
    // A child template (settings pages, pages of tab controls): no frame of its own.
    bool child = false;
    std::function<void(CTemplateBuilder&)> build;
};

// Static texts read '&' as the toolkit reads mnemonics: "&ID:" shows "ID:"
// (underlined when the label has a buddy, the control after it in the
// template), "&&" shows "&". The text as given stays the label's text.
void SetStaticText(QLabel* label, const QString& text);
QString GetStaticText(const QLabel* label);
// The text as shown: each '&' before a character dropped, "&&" made "&".
QString RemoveMnemonics(const QString& text);

// Registers the template; false (and nothing changes) when the id is taken
// (by a template other than a stand-in).
bool RegisterDialogTemplate(unsigned id, CDialogTemplate dialogTemplate);
// A template that stands in for one not registered (yet): the first
// registration of the id by RegisterDialogTemplate replaces it. False when
// the id has a template already.
bool RegisterStandInTemplate(unsigned id, CDialogTemplate dialogTemplate);
bool RegisterDialogTemplate(const std::string& name, CDialogTemplate dialogTemplate);
// A settings page's template (a child template without a caption): the
// controls `body` adds stand in a column that a stretch closes at its foot.
// The first call registers it; later calls change nothing.
void RegisterPageTemplate(unsigned id, std::function<void(CTemplateBuilder&)> body);
const CDialogTemplate* FindDialogTemplate(unsigned id);
const CDialogTemplate* FindDialogTemplate(const std::string& name);
// The ids and names registered so far, in order (for tests that go over
// every template).
std::vector<unsigned> GetDialogTemplateIds();
std::vector<std::string> GetDialogTemplateNames();

// Edit styles.
enum : unsigned {
    ES_READONLY = 0x0800,
    ES_PASSWORD = 0x0020,
    ES_NUMBER = 0x2000,
};

// One control of a table of controls (CTemplateBuilder::Row, GroupRow and
// Grid): the control the builder's call of the same name makes, with the
// same arguments (Skip: empty grid cells).
struct CControlSpec {
    enum class Kind { Label, Button, Check, Radio, Edit, Combo, List, Skip };
    Kind kind = Kind::Skip;
    int id = -1;
    std::string caption;
    // Edit: its style; Skip: the cells left empty.
    unsigned style = 0;
    // Button: the default button; Radio: begins a group; Combo: editable.
    bool flag = false;
};

namespace ctl {
inline CControlSpec Label(std::string caption, int id = -1)
{
    return {CControlSpec::Kind::Label, id, std::move(caption), 0, false};
}
inline CControlSpec Button(int id, std::string caption, bool isDefault = false)
{
    return {CControlSpec::Kind::Button, id, std::move(caption), 0, isDefault};
}
inline CControlSpec Check(int id, std::string caption)
{
    return {CControlSpec::Kind::Check, id, std::move(caption), 0, false};
}
inline CControlSpec Radio(int id, std::string caption, bool startsGroup = false)
{
    return {CControlSpec::Kind::Radio, id, std::move(caption), 0, startsGroup};
}
inline CControlSpec Edit(int id, unsigned style = 0)
{
    return {CControlSpec::Kind::Edit, id, {}, style, false};
}
inline CControlSpec Combo(int id, bool editable = false)
{
    return {CControlSpec::Kind::Combo, id, {}, 0, editable};
}
inline CControlSpec List(int id)
{
    return {CControlSpec::Kind::List, id, {}, 0, false};
}
inline CControlSpec Skip(int cells = 1)
{
    return {CControlSpec::Kind::Skip, -1, {}, static_cast<unsigned>(cells), false};
}
} // namespace ctl

class CTemplateBuilder {
public:
    CTemplateBuilder(CDialog& dialog, QWidget* container);
    ~CTemplateBuilder();
    CTemplateBuilder(const CTemplateBuilder&) = delete;
    CTemplateBuilder& operator=(const CTemplateBuilder&) = delete;

    // --- arrangement ---
    // Controls placed by the dialog itself (no layout); only as the first call.
    void Free();
    void BeginColumn();
    void BeginRow();
    // Controls fill the cells left to right, `columns` to a row.
    void BeginGrid(int columns);
    // A group box with a caption (the box has the id, -1 for none); its
    // controls stand in a column, or in a row.
    void BeginGroup(int id, const std::string& caption, bool row = false);
    void End();
    void Stretch(int factor = 1);
    void Spacing(int pixels);
    // Grids: leaves cells empty; makes the next control span columns.
    void Skip(int cells = 1);
    void Span(int columns);
    // The dialog's closing row: "OK" (the default button, IDOK) and "Cancel"
    // (IDCANCEL) at its right end.
    void OkCancelRow();
    // Tables of controls: a row of them at its left end (a stretch closes
    // it), the same in a group box, a grid of them `columns` to a row.
    void Row(std::initializer_list<CControlSpec> controls);
    void GroupRow(const std::string& caption, std::initializer_list<CControlSpec> controls);
    void Grid(int columns, std::initializer_list<CControlSpec> controls);
    // The control the entry describes (the builder call of the same name).
    void Control(const CControlSpec& control);

    // --- controls ---
    QPushButton* Button(int id, const std::string& caption, bool isDefault = false);
    QCheckBox* Check(int id, const std::string& caption);
    // A radio button; startsGroup begins a new group (the buttons of a group
    // exclude each other and are numbered 0, 1, ... in the order added).
    QRadioButton* Radio(int id, const std::string& caption, bool startsGroup = false);
    QLabel* Label(const std::string& caption, int id = -1);
    QLineEdit* Edit(int id, unsigned style = 0);
    QPlainTextEdit* MultiLineEdit(int id, bool readOnly = false, bool fixedPitch = false);
    QComboBox* Combo(int id, bool editable = false);
    QListWidget* List(int id);
    QSlider* Slider(int id, bool vertical = false);
    QProgressBar* Progress(int id);
    CTabControlWidget* Tab(int id);
    // Any other widget as a control with the id (-1: no id).
    QWidget* Custom(int id, QWidget* widget);

    QWidget* Container() const;

private:
    struct Frame {
        QLayout* layout = nullptr; // null in a free container
        QGridLayout* grid = nullptr;
        QWidget* parent = nullptr;
        int columns = 0;
        int row = 0;
        int column = 0;
    };

    std::function<void()> Notifier(int id, unsigned code) const;
    void EnsureRoot();
    void Add(QWidget* widget, int id);
    void Push(QLayout* layout, QWidget* parent, int columns = 0);
    QWidget* Parent() const;

    CDialog& m_dialog;
    QWidget* m_container;
    std::vector<Frame> m_stack;
    bool m_free = false;
    // Labels with a mnemonic waiting for the next control that takes focus.
    std::vector<QLabel*> m_pendingBuddies;
    int m_span = 1;
    QButtonGroup* m_radioGroup = nullptr;
};
