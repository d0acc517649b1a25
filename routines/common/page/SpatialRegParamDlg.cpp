/*
 * Asks for the starting values and distance decay settings of the spatial regressions in a modal
 * dialog built from a code template. All state sits in m_params: the field table moves the edit
 * boxes to and from it through UpdateData, while each list's handler stores the selected index
 * itself. The unit handlers read the boxes, take the new unit and write the boxes back, two of
 * them putting in a unit's default value on the way. The decay handler enables the inputs that the
 * chosen decay uses, and it also runs once when the dialog opens.
 */
#include "routines/common/page/SpatialRegParamDlg.h"

#include <QLabel>

#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
// The list index is stored as the unit in m_params and handed to the default functions, so the
// order here must agree with theirs. The null ends the list.
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
// The selected index is compared with the SR_DECAY_ constants in OnDecayChanged, so a new or moved
// entry must keep matching them.
const char* const kDecays[] = {"Negative exponential", "Restricted negative exponential", "Contiguity", nullptr};

void RegisterSpatialRegParamTemplate()
{
    // The function-local static makes the registration run once, however many dialogs are
    // constructed.
    static const bool registered = RegisterDialogTemplate(
        IDD_SPATIAL_REG_PARAM, {"Spatial regression parameter", false, [](CTemplateBuilder& b) {
                                    b.BeginColumn();
                                    b.Label("Initial Parameters Values");
                                    b.BeginRow();
                                    b.Label("Beta:");
                                    b.Edit(IDC_SRP_BETA);
                                    b.End();
                                    b.Label("(Add initial parameter values separated by commas, e.g. 0.5, 3, -0.74; "
                                            "Default is 0) ");
                                    // Every grid row must fill four cells: a label and its input,
                                    // then either a units label with its list or Skip(2). A row
                                    // left short would shift all the cells after it.
                                    b.BeginGrid(4);
                                    b.Label("Taupsi (error term):");
                                    b.Edit(IDC_SRP_TAUPSI);
                                    b.Skip(2);
                                    b.Label("Rho (global component):");
                                    b.Edit(IDC_SRP_RHO);
                                    b.Skip(2);
                                    b.Label("Tauphi (local component):");
                                    b.Edit(IDC_SRP_TAUPHI);
                                    b.Skip(2);
                                    // A dialog has room: the label keeps to one line.
 b.Label("Alpha (distance decay exponent):")->setWordWrap(false);
                                    b.Edit(IDC_SRP_ALPHA);
                                    b.Label("Units:");
                                    b.Combo(IDC_SRP_ALPHA_UNIT);
                                    b.Label("Distance decay (alpha):");
                                    b.Combo(IDC_SRP_DECAY);
                                    b.Skip(2);
                                    b.Label("Search distance:");
                                    b.Edit(IDC_SRP_SEARCH);
                                    b.Label("Units:");
                                    b.Combo(IDC_SRP_SEARCH_UNIT);
                                    // A dialog has room: the label keeps to one line.
 b.Label("Value for 0 distance between different records:")->setWordWrap(false);
                                    b.Edit(IDC_SRP_ZERO);
                                    b.Label("Units:");
                                    b.Combo(IDC_SRP_ZERO_UNIT);
                                    b.End();
                                    b.BeginRow();
                                    b.Stretch();
                                    b.Button(IDOK, "OK", true);
                                    b.End();
                                    b.End();
                                }});
    (void)registered;
}

// The dialog's edit boxes (the values are kept in no parameter file); the
// lists' selections are taken by their handlers.
const CFieldTable<SpatialRegParams>& SpatialRegParamControls()
{
    using P = SpatialRegParams;
    // The lists are absent here, so UpdateData never touches a decay or unit index; those change
    // only in the selection handlers.
    static const CFieldTable<P> table{
        Control(IDC_SRP_BETA, &P::betaText),          Control(IDC_SRP_TAUPSI, &P::taupsi),
        Control(IDC_SRP_RHO, &P::rho),                Control(IDC_SRP_TAUPHI, &P::tauphi),
        Control(IDC_SRP_ALPHA, &P::alpha),            Control(IDC_SRP_SEARCH, &P::searchDistance),
        Control(IDC_SRP_ZERO, &P::zeroDistanceValue),
    };
    return table;
}
} // namespace

const char* const CSpatialRegParamDlg::kCaption = "Spatial regression parameter";

CSpatialRegParamDlg::CSpatialRegParamDlg(CWnd* parent)
    : CAppDialog(IDD_SPATIAL_REG_PARAM, parent)
{
    RegisterSpatialRegParamTemplate();
    // Alpha before its owner sets it from the unit.
    m_params.alpha = -2.0;
    MapCommand(IDC_SRP_DECAY, CBN_SELCHANGE, [this] { OnDecayChanged(); });
    MapCommand(IDC_SRP_ALPHA_UNIT, CBN_SELCHANGE, [this] { OnAlphaUnitChanged(); });
    MapCommand(IDC_SRP_ZERO_UNIT, CBN_SELCHANGE, [this] { OnZeroDistanceUnitChanged(); });
    MapCommand(IDC_SRP_SEARCH_UNIT, CBN_SELCHANGE, [this] { OnSearchDistanceUnitChanged(); });
}

void CSpatialRegParamDlg::SetDefaultAlpha()
{
    // Changes m_params only. With the dialog open, UpdateData(false) must follow to show the
    // value, as OnAlphaUnitChanged does.
    DefaultAlphaForUnit(m_params.alphaUnit, m_params.alpha);
}

void CSpatialRegParamDlg::SetDefaultZeroDistance()
{
    DefaultZeroDistanceForUnit(m_params.zeroDistanceUnit, m_params.zeroDistanceValue);
}

void CSpatialRegParamDlg::DoDataExchange(CDataExchange* dx)
{
    CAppDialog::DoDataExchange(dx);
    // The same table serves both directions: dx decides whether the boxes are filled from m_params
    // or read into it.
    ExchangeFields(dx, SpatialRegParamControls(), m_params);
}

bool CSpatialRegParamDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    FillCombo(IDC_SRP_DECAY, kDecays, m_params.decay);
    FillCombo(IDC_SRP_ALPHA_UNIT, kUnits, m_params.alphaUnit);
    FillCombo(IDC_SRP_SEARCH_UNIT, kUnits, m_params.searchDistanceUnit);
    FillCombo(IDC_SRP_ZERO_UNIT, kUnits, m_params.zeroDistanceUnit);
    // The boxes must hold the stored values before OnDecayChanged runs, because it starts by
    // reading the boxes back into m_params.
    UpdateData(false);
    OnDecayChanged();
    return true;
}

void CSpatialRegParamDlg::OnDecayChanged()
{
    // When the boxes can't be read, the handler leaves the decay and the enabled inputs as they
    // were.
    if (!UpdateData(true))
        return;
    // A negative index means that nothing is selected; the earlier decay then stays in force.
    if (ComboGetCurSel(IDC_SRP_DECAY) >= 0)
        m_params.decay = ComboGetCurSel(IDC_SRP_DECAY);
    // The plain negative exponential has no search distance, contiguity no
    // alpha; the restricted negative exponential has both.
    const bool search = m_params.decay == SR_DECAY_RESTRICTED_NEGATIVE_EXPONENTIAL || m_params.decay == SR_DECAY_CONTIGUITY;
    const bool alpha = m_params.decay == SR_DECAY_NEGATIVE_EXPONENTIAL ||
                       m_params.decay == SR_DECAY_RESTRICTED_NEGATIVE_EXPONENTIAL;
    // Disabling an input does not clear its value in m_params, so it is there again when the user
    // returns to a decay that uses it.
    EnableItem(IDC_SRP_SEARCH, search);
    EnableItem(IDC_SRP_SEARCH_UNIT, search);
    EnableItem(IDC_SRP_ALPHA, alpha);
    EnableItem(IDC_SRP_ALPHA_UNIT, alpha);
}

void CSpatialRegParamDlg::OnAlphaUnitChanged()
{
    // Reads every box first, so that text typed in the others survives the UpdateData(false) at
    // the end, which rewrites them all.
    if (!UpdateData(true))
        return;
    if (ComboGetCurSel(IDC_SRP_ALPHA_UNIT) >= 0)
        m_params.alphaUnit = ComboGetCurSel(IDC_SRP_ALPHA_UNIT);
    // A unit change replaces the typed Alpha by the unit's default.
    SetDefaultAlpha();
    UpdateData(false);
}

void CSpatialRegParamDlg::OnZeroDistanceUnitChanged()
{
    if (!UpdateData(true))
        return;
    if (ComboGetCurSel(IDC_SRP_ZERO_UNIT) >= 0)
        m_params.zeroDistanceUnit = ComboGetCurSel(IDC_SRP_ZERO_UNIT);
    // The new unit has to be stored before this call, which picks the default by it. A value typed
    // for the old unit is overwritten.
    SetDefaultZeroDistance();
    UpdateData(false);
}

void CSpatialRegParamDlg::OnSearchDistanceUnitChanged()
{
    if (!UpdateData(true))
        return;
    if (ComboGetCurSel(IDC_SRP_SEARCH_UNIT) >= 0)
        m_params.searchDistanceUnit = ComboGetCurSel(IDC_SRP_SEARCH_UNIT);
    // No default is set and nothing is converted: a search distance of 5 stays 5 when the unit
    // goes from miles to kilometers.
    UpdateData(false);
}
