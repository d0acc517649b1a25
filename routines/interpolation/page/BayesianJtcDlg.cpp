/*
 * Builds and runs the settings page for the Bayesian journey-to-crime routines. The control layout
 * is registered as a page template, a list of rules decides which controls are enabled, and the
 * constructor ties control events to handlers. Handlers write into the shared record m_fields and,
 * where a rule depends on the change, run the rules again. The trip and filter lists are refilled
 * from the named tables on loading, on showing and after browsing, so that each stored column
 * index has its matching name. For a run, the record is copied and completed with the choices held
 * by three sub-dialogs.
 */
#include "routines/interpolation/page/BayesianJtcDlg.h"

#include <algorithm>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QLayout>
#include <QRadioButton>
#include <cctype>

#include "app/shell/FieldExchange.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/page/JtcGraphDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"
#include "routines/interpolation/BayesJtcCore.h"
#include "routines/interpolation/InterpolationRoutines.h"

namespace {
// The position in this list is the method's number: EnablingRules casts the same index to
// BayesMethod, so reordering the captions would attach them to other methods.
const char* const kMethods[16] = {"Use P(Jtc) estimate",
                                  "Use P(O| Jtc) estimate",
                                  "Weighted average of P(Jtc) and P(O| Jtc) (must sum to 1.0)",
                                  "Use product of P(Jtc) and P(O| Jtc) estimate",
                                  "Use general P(O) estimate",
                                  "Use Bayesian risk estimate",
                                  "Use P(Jtc)*F1 estimate",
                                  "Use P(O|Jtc)*F1 estimate",
                                  "Use \"Product\"*F1 estimate",
                                  "Use \"Bayesian Risk\"*F1 estimate",
                                  "Use P(Jtc)*F1*F2 estimate",
                                  "Use P(O|Jtc)*F1*F2 estimate",
                                  "Use \"Product\"*F1*F2 estimate",
                                  "Use \"Bayesian Risk\"*F1*F2 estimate",
                                  "Use F1 estimate only",
                                  "Use F1* F2 estimate only"};
// Both this list and the names below are indexed by the BJ_ column constants, so they must keep
// the same order as ColumnIndex and ColumnName.
const char* const kColumnLabels[BJ_COLUMN_COUNT] = {"Orig_ID:", " Orig_X:", " Orig_Y:", "Dest_ID:", "Dest_X:", "Dest_Y:",
                                                    "Observed number of origin-destination trips:"};
// The column each trip list preselects (letter case ignored).
const char* const kPreselect[BJ_COLUMN_COUNT] = {"ORIGIN", "ORIGINX", "ORIGINY", "DEST", "DESTX", "DESTY", "FREQ"};
// Captions and patterns alternate, separated by bars, and a double bar ends the list.
const char* const kTableFilter = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";

// These helpers count upwards from a first id, so the ids of a series must be consecutive and in
// list order. ParamId(1), for example, is the id after IDC_BJ_PARAM1.
int ParamId(int i) { return static_cast<int>(IDC_BJ_PARAM1) + i; }
int LabelId(int i) { return static_cast<int>(IDC_BJ_LABEL1) + i; }
int ColumnId(int c) { return static_cast<int>(IDC_BJ_COLUMN_FIRST) + c; }
int MethodId(int m) { return static_cast<int>(IDC_BJ_METHOD_FIRST) + m; }
// Each filter owns a run of six ids, from BJF_CHECK at 0 to BJF_INTENSITY at 5. FilterId(1, BJF_X)
// is therefore IDC_BJ_F2 + 3.
int FilterId(int filter, int which) { return static_cast<int>(filter == 0 ? IDC_BJ_F1 : IDC_BJ_F2) + which; }

// Compares byte by byte, so "destx" equals "DESTX" but not "DESTX ".
bool SameName(const std::string& a, const std::string& b)
{
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has, and would run past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast is needed because toupper is undefined for negative values, which a
               // plain char may hold for letters outside ASCII.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The grid layout the widget stands in (within its parent's layout).
QGridLayout* GridHolding(QWidget* widget)
{
    // A stack of layouts still to search, which replaces recursion: a layout is taken off, tested,
    // and its nested layouts are put on.
    std::vector<QLayout*> layouts;
    // A widget without a parent or whose parent has no layout leaves the stack empty, and the
    // result is null.
    if (widget && widget->parentWidget() && widget->parentWidget()->layout())
        layouts.push_back(widget->parentWidget()->layout());
    while (!layouts.empty()) {
        QLayout* layout = layouts.back();
        layouts.pop_back();
        // indexOf finds direct items of a layout and not those of nested ones, hence the walk
        // through the inner layouts.
        if (auto* grid = qobject_cast<QGridLayout*>(layout); grid && grid->indexOf(widget) >= 0)
            return grid;
        // An item that holds a widget or a spacer returns null from layout() and is passed over.
        for (int i = 0; i < layout->count(); ++i)
            if (QLayout* inner = layout->itemAt(i)->layout())
                layouts.push_back(inner);
    }
    return nullptr;
}

void RegisterBayesianJtcTemplate()
{
    RegisterPageTemplate(IDD_BAYESIAN_JTC, [](CTemplateBuilder& b) {
        // The two routines' ticks in one row; the likely origin's outputs
        // stand beside its methods.
        b.BeginRow();
        b.Check(IDC_BJ_DIAGNOSTICS, "Diagnostics for Journey to crime methods");
        b.Button(IDC_BJ_SELECT_OFFENDERS, "Select serial offender calibration file");
        b.Spacing(16);
        b.Check(IDC_BJ_ESTIMATE, "Estimate likely origin location of a serial offender");
        b.Stretch();
        b.End();
        b.BeginGroup(-1, "Distance decay function");
        b.Row({ctl::Radio(IDC_BJ_FORMULA, "Use mathematical formula", true),
            ctl::Label("Distribution:", IDC_BJ_FUNCTION_LABEL), ctl::Combo(IDC_BJ_FUNCTION),
            ctl::Label("Unit:", IDC_BJ_UNIT_LABEL), ctl::Combo(IDC_BJ_UNIT)});
        // The formula's parameters in one row, the trips' columns in two and
        // the methods in four columns: the page fits a 768-pixel screen.
        b.BeginGrid(8);
        // Four pairs of label and edit fill the eight columns in one row. The labels start empty
        // because their text depends on the chosen function.
        for (int i = 0; i < 4; ++i) {
            b.Label("", LabelId(i));
            b.Edit(ParamId(i));
        }
        b.End();
        b.BeginRow();
        b.Radio(IDC_BJ_CALIBRATED, "Use already-calibrated distance function");
        b.Edit(IDC_BJ_CALIBRATION_FILE);
        b.Button(IDC_BJ_BROWSE, "Browse");
        b.Button(IDC_BJ_GRAPH, "Graph");
        b.End();
        b.End();
        b.BeginGroup(-1, "Observed origin-destination trips");
        b.BeginRow();
        b.Label("Observed trip file:", IDC_BJ_TRIP_LABEL);
        b.Edit(IDC_BJ_TRIP_FILE);
        b.Button(IDC_BJ_TRIP_BROWSE, "Browse");
        b.End();
        // Seven pairs take 14 cells of a grid eight wide: four pairs in the first row, three in
        // the second.
        b.BeginGrid(8);
        for (int c = 0; c < BJ_COLUMN_COUNT; ++c) {
            b.Label(kColumnLabels[c]);
            b.Combo(ColumnId(c))->setMinimumWidth(110);
        }
        b.End();
        b.End();
        b.BeginGroup(-1, "Filters");
        for (int f = 0; f < 2; ++f) {
            b.BeginRow();
            b.Check(FilterId(f, BJF_CHECK), f == 0 ? "Filter 1" : "Filter 2");
            b.Edit(FilterId(f, BJF_FILE));
            b.Button(FilterId(f, BJF_BROWSE), "Browse");
            b.Label("X:");
            b.Combo(FilterId(f, BJF_X));
            b.Label("Y:");
            b.Combo(FilterId(f, BJF_Y));
            b.Label("Intensity:");
            b.Combo(FilterId(f, BJF_INTENSITY));
            b.End();
        }
        b.End();
        b.BeginGroup(-1, "Method");
        // Four rows of four methods; the likely origin's outputs close the
        // last two rows.
        b.BeginGrid(5);
        // Kept so that the grid can be found again through one of its widgets once it has been
        // filled.
        QRadioButton* first = nullptr;
        for (int m = 0; m < 16; ++m) {
            QRadioButton* radio = b.Radio(MethodId(m), kMethods[m], m == 0);
            first = first ? first : radio;
            // The fifth cell of each row must be filled to keep the methods aligned. After methods
            // 3 and 7 it is skipped, after 11 and 15 it holds a button, so 16 methods and 4 extra
            // cells make 4 rows of 5.
            if (m == 11)
                b.Button(IDC_BJ_SAVE_OUTPUT, "Save output to");
            else if (m == 15)
                b.Button(IDC_BJ_SAVE_ACCUMULATOR, "Save accumulator matrix");
            else if (m % 4 == 3)
                b.Skip();
        }
        b.End();
        // The methods' columns closer together than the page's other rows'
        // (the long captions leave room enough between them).
        if (QGridLayout* grid = GridHolding(first))
            grid->setHorizontalSpacing(2);
        b.BeginRow();
        b.Label("Jtc Wt:", IDC_BJ_JTC_WEIGHT_LABEL);
        b.Edit(IDC_BJ_JTC_WEIGHT);
        b.Label("O Wt:", IDC_BJ_OD_WEIGHT_LABEL);
        b.Edit(IDC_BJ_OD_WEIGHT);
        b.Stretch();
        b.End();
        b.End();
    });
}
} // namespace

const char* const CBayesianJtcDlg::kCaption = "Bayesian Journey-to-Crime Estimation";

// Both routines need the grid and a file with X and Y, and each waits for
// the other to be unticked (a tick without data is kept); the formula's and
// the calibrated curve's controls wait for their choice, the likely
// origin's methods for it (those of the filters for their filters, method 2
// and its weights come only from parameter files), the second filter for
// the first's table.
CRecordPage<CBayesianJtcSettings>::Rules CBayesianJtcDlg::EnablingRules()
{
    using S = CBayesianJtcSettings;
    // The rules outlive this function, so the lambdas capture these helpers by value; capturing
    // them by reference would leave the rules with dangling references.
    const auto usable = [](const CPageData& d) { return (d.primaryXY || d.secondaryXY) && d.referenceGrid; };
    const auto whenUsable = [usable](const S&, const CPageData& d) { return usable(d); };
    const auto formula = [](const S& s) { return s.useFormula == JtcDecayForm::Formula; };
    const auto calibrated = [](const S& s, const CPageData&) { return s.useFormula == JtcDecayForm::Calibrated; };
    const auto estimate = Ticked(&S::estimateOrigin);
    const auto never = [](const S&, const CPageData&) { return false; };
    const auto f1 = [](const S& s) { return s.filter[0].on; };
    // The second filter counts only together with the first: a tick left on filter 2 has no effect
    // on the rules while filter 1 is off.
    const auto f2 = [](const S& s) { return s.filter[0].on && s.filter[1].on; };
    // The two routines' rules each test the other's tick, which gives the mutual exclusion. The
    // accumulator button also needs a method other than Jtc, and the second filter's tick box
    // needs the first filter on with a file name, whereas the second filter's own controls need
    // both ticks.
    Rules rules {
        EnableWhen<S>(IDC_BJ_CALIBRATION_FILE, calibrated),
        EnableWhen<S>(IDC_BJ_BROWSE, calibrated),
        EnableWhen<S>(IDC_BJ_GRAPH,
            [calibrated](const S& s, const CPageData& d) { return calibrated(s, d) && !s.calibrationFile.empty(); }),
        EnableWhen<S>(
            IDC_BJ_DIAGNOSTICS, [usable](const S& s, const CPageData& d) { return usable(d) && !s.estimateOrigin; }),
        EnableWhen<S>(IDC_BJ_ESTIMATE, [usable](const S& s, const CPageData& d) { return usable(d) && !s.calcWeight; }),
        EnableWhen<S>(
            IDC_BJ_SELECT_OFFENDERS, [](const S& s, const CPageData&) { return s.calcWeight && !s.estimateOrigin; }),
        EnableWhen<S>(IDC_BJ_SAVE_OUTPUT, estimate),
        EnableWhen<S>(IDC_BJ_SAVE_ACCUMULATOR,
            [](const S& s, const CPageData&) { return s.estimateOrigin && s.method != BayesMethod::Jtc; }),
        EnableWhen<S>(MethodId(static_cast<int>(BayesMethod::Average)), never),
        EnableWhen<S>(FilterId(0, BJF_CHECK), whenUsable),
        EnableWhen<S>(FilterId(1, BJF_CHECK),
            [f1](const S& s, const CPageData&) { return f1(s) && !s.filter[0].fileName.empty(); }),
    };
    for (int id : {IDC_BJ_FUNCTION, IDC_BJ_FUNCTION_LABEL, IDC_BJ_UNIT, IDC_BJ_UNIT_LABEL})
        rules.push_back(EnableWhen<S>(id, [formula](const S& s, const CPageData&) { return formula(s); }));
    // A function with fewer than four parameters leaves the remaining labels empty, and that empty
    // label is what disables the matching edit.
    for (std::size_t i = 0; i < 4; ++i)
        for (int id : {ParamId(static_cast<int>(i)), LabelId(static_cast<int>(i))})
            rules.push_back(EnableWhen<S>(
                id, [formula, i](const S& s, const CPageData&) { return formula(s) && !s.labels[i].empty(); }));
    // A method waits for the filters it multiplies by.
    for (int m = 0; m < kBayesMethodCount; ++m) {
        const BayesMethod method = static_cast<BayesMethod>(m);
        // This method already has its rule above; going on would add a second, contradictory rule
        // for the same control.
        if (method == BayesMethod::Average)
            continue;
        // The second filter is tested first because the condition f2 includes f1. Testing filter 0
        // first would enable a method that multiplies by both filters as soon as the first is
        // ticked.
        if (BayesMethodNeedsFilter(method, 1))
            rules.push_back(
                EnableWhen<S>(MethodId(m), [f2](const S& s, const CPageData&) { return s.estimateOrigin && f2(s); }));
        else if (BayesMethodNeedsFilter(method, 0))
            rules.push_back(
                EnableWhen<S>(MethodId(m), [f1](const S& s, const CPageData&) { return s.estimateOrigin && f1(s); }));
        else
            rules.push_back(EnableWhen<S>(MethodId(m), estimate));
    }
    for (int id : {IDC_BJ_JTC_WEIGHT, IDC_BJ_OD_WEIGHT, IDC_BJ_JTC_WEIGHT_LABEL, IDC_BJ_OD_WEIGHT_LABEL})
        rules.push_back(EnableWhen<S>(id, never));
    // The tick boxes are left out here: they have their own rules above, since a box that waited
    // for its own tick could never be ticked.
    for (int which : {BJF_FILE, BJF_BROWSE, BJF_X, BJF_Y, BJF_INTENSITY}) {
        rules.push_back(EnableWhen<S>(FilterId(0, which), [f1](const S& s, const CPageData&) { return f1(s); }));
        rules.push_back(EnableWhen<S>(FilterId(1, which), [f2](const S& s, const CPageData&) { return f2(s); }));
    }
    for (int id : {IDC_BJ_TRIP_LABEL, IDC_BJ_TRIP_FILE, IDC_BJ_TRIP_BROWSE})
        rules.push_back(EnableWhen<S>(id, whenUsable));
    for (int c = 0; c < BJ_COLUMN_COUNT; ++c)
        rules.push_back(EnableWhen<S>(ColumnId(c), whenUsable));
    return rules;
}

// EnablingRules is static because it runs while the base class is being constructed, before this
// class's members exist. The body then creates the three sub-dialogs, which the handlers, Blocks
// and MakeRunSettings dereference without a check.
CBayesianJtcDlg::CBayesianJtcDlg(CPageOwner* owner) : CRecordPage(IDD_BAYESIAN_JTC, kCaption, owner, EnablingRules())
{
    // The grid is asked again, as the Journey-to-Crime page does: a grid
    // defined after the pages were made (a parameter file) counts.
    m_askGridWhenShown = true;
    RegisterBayesianJtcTemplate();
    m_output = MakeOutputSelector(this, 30, "Bayesian Journey to Crime");
    m_accumulator = MakeOutputSelector(this, 128, "Accumulator matrix");
    m_offenders = std::make_unique<CBayJtcSelectDataDlg>(this);
    // The first function with its defaults from the start, so that a page
    // shown for the first time changes nothing that was loaded.
    ChooseFunction(static_cast<int>(m_fields.function));
    MapCommand(IDC_BJ_DIAGNOSTICS, BN_CLICKED, [this] { OnDiagnostics(); });
    MapCommand(IDC_BJ_ESTIMATE, BN_CLICKED, [this] { OnEstimate(); });
    MapCommand(IDC_BJ_SELECT_OFFENDERS, BN_CLICKED, [this] { m_offenders->DoModal(); });
    // These controls feed the rules directly, so a click on one has to run them again.
    for (int id : {IDC_BJ_FORMULA, IDC_BJ_CALIBRATED, IDC_BJ_F1, IDC_BJ_F2})
        ReapplyOn(id);
    for (int m = 0; m < 16; ++m)
        ReapplyOn(MethodId(m));
    MapCommand(IDC_BJ_FUNCTION, CBN_SELCHANGE, [this] { OnFunction(); });
    MapCommand(IDC_BJ_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    // The graph waits for a calibration file's name as it is typed.
    MapCommand(IDC_BJ_CALIBRATION_FILE, EN_CHANGE, [this] {
        // Reads this one field rather than calling UpdateData, so that a keystroke does not run
        // the whole exchange, which may also rewrite the slope's text.
        m_fields.calibrationFile = GetDlgItemText(IDC_BJ_CALIBRATION_FILE);
        ApplyEnabling();
    });
    MapCommand(IDC_BJ_GRAPH, BN_CLICKED, [this] { OnGraph(); });
    MapCommand(IDC_BJ_TRIP_BROWSE, BN_CLICKED, [this] { OnTripBrowse(); });
    // The loop counter is captured by value, since the handler runs long after the loop has ended.
    for (int c = 0; c < BJ_COLUMN_COUNT; ++c)
        MapCommand(static_cast<unsigned>(ColumnId(c)), CBN_SELCHANGE, [this, c] { OnColumn(c); });
    for (int f = 0; f < 2; ++f) {
        MapCommand(static_cast<unsigned>(FilterId(f, BJF_BROWSE)), BN_CLICKED, [this, f] { OnFilterBrowse(f); });
        for (int which : {BJF_X, BJF_Y, BJF_INTENSITY})
            MapCommand(static_cast<unsigned>(FilterId(f, which)), CBN_SELCHANGE, [this, f, which] { OnFilterColumn(f, which); });
    }
    MapCommand(IDC_BJ_SAVE_OUTPUT, BN_CLICKED, [this] { OnSaveOutput(); });
    MapCommand(IDC_BJ_SAVE_ACCUMULATOR, BN_CLICKED, [this] { m_accumulator->DoModal(); });
}

// Defined here rather than in the header, where CBayJtcSelectDataDlg is only declared: the
// unique_ptr needs the complete type to delete it.
CBayesianJtcDlg::~CBayesianJtcDlg() = default;

// Gives access to the stored index of a trip column by its BJ_ number, so that loops can treat the
// seven fields alike. The reference points into m_fields and can be assigned through. The number
// is not checked and must lie in 0..6.
int& CBayesianJtcDlg::ColumnIndex(int column)
{
    CBayesianJtcSettings& f = m_fields;
    int* indexes[BJ_COLUMN_COUNT] = {&f.originId, &f.originX, &f.originY, &f.destId, &f.destX, &f.destY, &f.trips};
    return *indexes[column];
}

// The counterpart of ColumnIndex for the names. The two arrays must list the columns in the same
// order, or an index would be stored with another column's name.
std::string& CBayesianJtcDlg::ColumnName(int column)
{
    CBayesianJtcSettings& f = m_fields;
    std::string* names[BJ_COLUMN_COUNT] = {&f.originIdName, &f.originXName, &f.originYName, &f.destIdName,
                                           &f.destXName,    &f.destYName,   &f.tripsName};
    return *names[column];
}

// The lists are filled before the record is written to the controls, since a selection needs its
// entries to exist. ShowColumnChoices then sets the column selections from the stored indexes, and
// the rules run last, on the finished state.
bool CBayesianJtcDlg::OnInitDialog()
{
    // A page shown for the first time keeps what it was loaded with.
    FillCombo(IDC_BJ_FUNCTION, GetDecayFunctionNames(), static_cast<int>(m_fields.function));
    FillCombo(IDC_BJ_UNIT, GetJtcUnitNames(), static_cast<int>(m_fields.unit));
    ShowItem(MethodId(static_cast<int>(BayesMethod::Average)), false);
    for (int id : {IDC_BJ_JTC_WEIGHT, IDC_BJ_OD_WEIGHT, IDC_BJ_JTC_WEIGHT_LABEL, IDC_BJ_OD_WEIGHT_LABEL})
        ShowItem(id, false);
    const bool result = CChildDlg::OnInitDialog();
    // False keeps the loaded column indexes; true would replace them with the usual names'
    // positions.
    FillTripColumns(false);
    FillFilterColumns(0);
    FillFilterColumns(1);
    UpdateData(false);
    ShowColumnChoices();
    ApplyEnabling();
    return result;
}

// Changes the record without touching the window, so the constructor can call it. Callers that
// want the new labels and defaults shown must call UpdateData(false) afterwards.
void CBayesianJtcDlg::ChooseFunction(int index)
{
    // An index of -1, as from a list without a selection, becomes 0, and one past the end becomes
    // the last function.
    index = std::clamp(index, 0, kDecayFunctionCount - 1);
    m_fields.function = static_cast<DecayFunctionType>(index);
    for (int i = 0; i < 4; ++i) {
        // The label lookup counts parameters from 1, the defaults from 0.
        m_fields.labels[i] = GetDecayParameterLabel(index, i + 1);
        m_fields.param[i] = DecayFunctionDefaults(index)[i];
    }
}

// Serves both directions: the field table moves values between record and controls, and the sign
// correction below applies only when reading from the controls.
void CBayesianJtcDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    CBayesianJtcSettings& f = m_fields;
    ExchangeFields(dx, CBayesianJtcSettings::Fields(), f);
    // The linear slope falls with distance.
    if (dx->m_bSaveAndValidate && f.function == DecayFunctionType::Linear && f.param[1] > 0.0) {
        // An entered slope of 0.5 becomes -0.5 in the record, and the edit is rewritten to show
        // the value in use. A slope of zero or below passes unchanged, so repeated reads do not
        // flip the sign back.
        f.param[1] = -f.param[1];
        SetDlgItemText(ParamId(1), std::to_string(f.param[1]));
    }
}

void CBayesianJtcDlg::ShowColumnChoices()
{
    // A parameter file can be loaded before the page has a window; the indexes then wait in the
    // record until OnInitDialog shows them.
    if (!IsWindow())
        return;
    for (int c = 0; c < BJ_COLUMN_COUNT; ++c)
        ComboSetCurSel(ColumnId(c), ColumnIndex(c));
    for (int k = 0; k < 2; ++k) {
        ComboSetCurSel(FilterId(k, BJF_X), m_fields.filter[k].x);
        ComboSetCurSel(FilterId(k, BJF_Y), m_fields.filter[k].y);
        ComboSetCurSel(FilterId(k, BJF_INTENSITY), m_fields.filter[k].intensity);
    }
}

// The tick must be read into the record first, as the test below looks at the new state. Clearing
// the other routine needs both the field and the check box: with the field alone, the next
// UpdateData(true) would read the old tick back.
void CBayesianJtcDlg::OnDiagnostics()
{
    UpdateData(true);
    if (m_fields.calcWeight) {
        m_fields.estimateOrigin = false;
        CheckDlgButton(IDC_BJ_ESTIMATE, BST_UNCHECKED);
    }
    ApplyEnabling();
}

// Mirrors OnDiagnostics. Unticking changes nothing in the other routine, but the rules then make
// its box available again.
void CBayesianJtcDlg::OnEstimate()
{
    UpdateData(true);
    if (m_fields.estimateOrigin) {
        m_fields.calcWeight = false;
        CheckDlgButton(IDC_BJ_DIAGNOSTICS, BST_UNCHECKED);
    }
    ApplyEnabling();
}

void CBayesianJtcDlg::OnFunction()
{
    // Saves the pending edits before the function changes. Read after ChooseFunction instead, the
    // old parameters still in the edits would overwrite the new defaults.
    UpdateData(true);
    ChooseFunction(ComboGetCurSel(IDC_BJ_FUNCTION));
    UpdateData(false);
    ApplyEnabling();
}

void CBayesianJtcDlg::OnBrowse()
{
    FileDialogRequest request;
    request.filter = kTableFilter;
    request.mustExist = true;
    std::string path;
    // Cancelling the dialog leaves the record and the edit as they were.
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        m_fields.calibrationFile = path;
        SetDlgItemText(IDC_BJ_CALIBRATION_FILE, path);
    }
}

void CBayesianJtcDlg::OnGraph()
{
    UpdateData(true);
    CJtcGraphDlg graph(this);
    // The graph opens only if the file could be loaded.
    if (graph.Load(m_fields.calibrationFile, 0, "Likelihood"))
        graph.DoModal();
}

void CBayesianJtcDlg::OnSaveOutput()
{
    // Set again on each opening, because the coordinate system may have changed since the last
    // one. Without an owner, KML output is off.
    m_output->EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    m_output->DoModal();
}

// Refills the seven lists and brings the stored names into line with the indexes. With preselect
// each index is chosen anew; without it the indexes stay as they are. It also works without a
// window, updating just the record.
void CBayesianJtcDlg::FillTripColumns(bool preselect)
{
    CDataFileInfo info;
    // With no file named, or one that cannot be described, the function goes on with no columns,
    // which empties the lists and names.
    if (m_fields.tripFile.empty() || !info.DescribeDbf(m_fields.tripFile))
        info.m_columnNames.clear();
    const std::vector<std::string>& names = info.m_columnNames;
    for (int c = 0; c < BJ_COLUMN_COUNT; ++c) {
        if (IsWindow()) {
            ComboResetContent(ColumnId(c));
            for (const std::string& name : names)
                ComboAddString(ColumnId(c), name);
        }
        int& index = ColumnIndex(c);
        if (preselect) {
            // Starts from the fallback: the first column, or -1 for an empty table. With columns
            // ID, destx and DESTY, DESTX gets index 1, DESTY gets 2, and ORIGIN, which is missing,
            // stays at 0.
            index = names.empty() ? -1 : 0;
            for (std::size_t i = 0; i < names.size(); ++i)
                if (SameName(names[i], kPreselect[c])) {
                    index = static_cast<int>(i);
                    // The first match wins when two columns have the same name apart from case.
                    break;
                }
        }
        // An index outside the table gives an empty name but is itself kept. An index of 5 in a
        // table of 3 columns, for instance, stays 5 with no name.
        ColumnName(c) = index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(index)] : std::string();
        if (IsWindow())
            ComboSetCurSel(ColumnId(c), index);
    }
}

// Unlike the trip columns, nothing is preselected: the stored indexes are kept, even when another
// file is chosen, and the names are looked up again in the new table.
void CBayesianJtcDlg::FillFilterColumns(int filter)
{
    CBayJtcFilter& f = m_fields.filter[filter];
    const std::vector<std::string> names = f.fileName.empty() ? std::vector<std::string>() : CDbfFile::ReadFieldNames(f.fileName);
    // Handles one of the three lists: refills it if there is a window, then sets the name through
    // the reference to match the index.
    auto fill = [&](int which, int index, std::string& name) {
        if (IsWindow()) {
            ComboResetContent(FilterId(filter, which));
            for (const std::string& n : names)
                ComboAddString(FilterId(filter, which), n);
            ComboSetCurSel(FilterId(filter, which), index);
        }
        name = index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(index)] : std::string();
    };
    fill(BJF_X, f.x, f.xName);
    fill(BJF_Y, f.y, f.yName);
    fill(BJF_INTENSITY, f.intensity, f.intensityName);
}

void CBayesianJtcDlg::OnTripBrowse()
{
    FileDialogRequest request;
    request.filter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
    request.mustExist = true;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    // Comes before the path is stored, because it reads the controls and the edit still shows the
    // old file; the other way round, the new path could be overwritten. FillTripColumns follows
    // the assignment, since it opens the file named in the record.
    UpdateData(true);
    m_fields.tripFile = path;
    SetDlgItemText(IDC_BJ_TRIP_FILE, path);
    FillTripColumns(true);
}

void CBayesianJtcDlg::OnFilterBrowse(int filter)
{
    FileDialogRequest request;
    request.filter = kTableFilter;
    request.mustExist = true;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    // As for the trip file, pending edits are read before the new path is stored.
    UpdateData(true);
    m_fields.filter[filter].fileName = path;
    SetDlgItemText(FilterId(filter, BJF_FILE), path);
    FillFilterColumns(filter);
    // Needed because the second filter's tick box waits for the first filter's file name, which
    // has just been set.
    ApplyEnabling();
}

// Keeps index and name together when the user picks a column; no selection stores -1 and an empty
// name.
void CBayesianJtcDlg::OnColumn(int column)
{
    const int index = ComboGetCurSel(ColumnId(column));
    ColumnIndex(column) = index;
    ColumnName(column) = index >= 0 ? ComboGetLBText(ColumnId(column), index) : std::string();
}

// The X and Y lists are tested by number, and a change in any other list is taken as the
// intensity's.
void CBayesianJtcDlg::OnFilterColumn(int filter, int which)
{
    CBayJtcFilter& f = m_fields.filter[filter];
    const int index = ComboGetCurSel(FilterId(filter, which));
    const std::string name = index >= 0 ? ComboGetLBText(FilterId(filter, which), index) : std::string();
    if (which == BJF_X) {
        f.x = index;
        f.xName = name;
    } else if (which == BJF_Y) {
        f.y = index;
        f.yName = name;
    } else {
        f.intensity = index;
        f.intensityName = name;
    }
}

// Pairs each sub-dialog with its own key prefix. The two output selectors are of the same class,
// so the prefix is what keeps their entries apart.
std::vector<CPageBlock> CBayesianJtcDlg::Blocks()
{
    return {{*m_output, CBayesianJtcSettings::kOutputPrefix},
        {*m_accumulator, CBayesianJtcSettings::kAccumulatorOutputPrefix},
        {*m_offenders, CBayesianJtcSettings::kOffenderDataPrefix}};
}

// Repairs a freshly loaded record, which may hold combinations the page itself would not allow: if
// both routines are on, the diagnostics win. ChooseFunction is not used for the labels, because it
// would replace the loaded parameters with defaults. An unknown function number leaves the labels
// alone.
void CBayesianJtcDlg::AfterLoad()
{
    CBayesianJtcSettings& f = m_fields;
    // The diagnostics and the likely origin exclude each other.
    if (f.calcWeight)
        f.estimateOrigin = false;
    // The labels follow the loaded function; the parameters stay as loaded.
    if (IsDecayFunction(f.function))
        for (int i = 0; i < 4; ++i)
            f.labels[i] = GetDecayParameterLabel(static_cast<int>(f.function), i + 1);
    // The column names come from the tables named.
    FillTripColumns(false);
    FillFilterColumns(0);
    FillFilterColumns(1);
    ShowColumnChoices();
}

// Starts from a copy of the record, so later edits on the page do not change that copy. The values
// that m_fields does not hold, namely outputs and offender data, are then gathered from the
// sub-dialogs.
std::shared_ptr<const CRoutineSettings> CBayesianJtcDlg::MakeRunSettings(const CRunContext& context)
{
    auto settings = std::make_shared<CBayesianJtcSettings>(m_fields);
    // The main output is resolved against the run's context, whereas the accumulator's selection
    // is taken as it stands.
    settings->output = m_output->GetRunSelection(context);
    settings->accumulatorOutput = m_accumulator->GetSelection();
    settings->offenders = *m_offenders->BuildDataSource();
    settings->offenderCoordinateIndex = m_offenders->Fields().coordinateIndex;
    settings->offenderUnitIndex = m_offenders->Fields().unitIndex;
    // Fills the file and the column of the offender id through its last two arguments.
    m_offenders->GetSelector().GetVariableNames(PAIR_ORIGIN_ID, settings->offenderIdFile, settings->offenderIdColumn);
    settings->offenderOutputUnit = m_offenders->m_nOutputUnit;
    return settings;
}

CPageRegistration CBayesianJtcDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_BAYESIAN_JTC;
    // Captures nothing, so the registration can be kept and used to create a page for whichever
    // owner is passed in.
    page.create = [](CPageOwner* owner) { return std::make_unique<CBayesianJtcDlg>(owner); };
    page.rows = BayesianJtcRows();
    return page;
}
