/*
 * Lets the user edit the CKernelParams held in the dialog. The template must be registered before
 * a window is built from it. Opening fills the lists, then copies the parameters into the
 * controls. DoDataExchange carries values both ways, and UpdateControls enables the inputs that
 * fit the two choices of bandwidth and bins. LoadParameters and SaveParameters move the same
 * members to and from a file through the owner page, without needing the window.
 */
#include "routines/interpolation/page/KernelParamsDlg.h"

#include <QComboBox>

#include "app/shell/ChildDlg.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/KernelFunctions.h"
#include "routines/interpolation/page/PairSelectDataDlg.h"

namespace {
// The position of a text in these lists is the number kept in CKernelParams and written by
// SaveParameters. Reordering a list would therefore change the meaning of keys already saved.
const char* const kBandwidths[] = {"Adaptive", "Fixed Interval", nullptr};
const char* const kCalculate[] = {"Absolute Densities", "Relative densities", "Probabilities", nullptr};
const char* const kPerUnit[] = {"Mile", "Nautical mile", "Foot", "Kilometer", "Meter", nullptr};
const char* const kBinsBy[] = {"Number of bins", "Distance between bins", nullptr};

void RegisterKernelParamsTemplate()
{
    // A local static is initialized once, so the template is registered on the first call and
    // later calls do nothing.
    static const bool registered = RegisterDialogTemplate(IDD_KERNEL_PARAMS, {"Kernel Parameters", false, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginGrid(2);
        b.Label("Method of interpolation:");
        b.Combo(IDC_KP_METHOD);
        b.Label("Choice of bandwidth:");
        b.Combo(IDC_KP_BANDWIDTH);
        b.Label("Minimum sample size:");
        b.Edit(IDC_KP_MIN_SAMPLE);
        b.Label("Interval:");
        b.Edit(IDC_KP_INTERVAL);
        b.Label("Unit:");
        b.Combo(IDC_KP_INTERVAL_UNIT);
        b.Label("Output units:");
        b.Combo(IDC_KP_CALCULATE);
        b.Label("Distance units: points per");
        b.Combo(IDC_KP_OUT_UNIT);
        b.Label("Specify interpolation bins by:");
        b.Combo(IDC_KP_BINS_BY);
        b.Label("Number of bins:");
        b.Edit(IDC_KP_NUM_BINS);
        b.Label("Distance:");
        b.Edit(IDC_KP_BIN_DISTANCE);
        b.Label("Unit:");
        b.Combo(IDC_KP_BIN_DISTANCE_UNIT);
        b.End();
        b.BeginRow();
        b.Stretch();
        b.Button(IDOK, "OK", true);
        b.Button(IDCANCEL, "Cancel");
        b.End();
        b.End();
    }});
    (void)registered;
}

// Registers while the program's static objects are set up. The constructor calls the function
// again, which covers a dialog constructed before this line has run.
const bool kTemplateRegistered = (RegisterKernelParamsTemplate(), true);
} // namespace

CKernelParamsDlg::CKernelParamsDlg(CWnd* parent) : CAppDialog(IDD_KERNEL_PARAMS, parent)
{
    RegisterKernelParamsTemplate();
    // These two lists decide which inputs apply. UpdateControls reads m_params and not the
    // controls, so the new selection has to be fetched with UpdateData(true) first.
    for (unsigned id : {IDC_KP_BANDWIDTH, IDC_KP_BINS_BY})
        MapCommand(id, CBN_SELCHANGE, [this] {
            UpdateData(true);
            UpdateControls();
        });
}

CKernelParamsDlg::~CKernelParamsDlg()
{
    // The window goes while the members of this class still exist, as its handlers capture this.
    DestroyWindow();
}

std::string CKernelParamsDlg::GetCalculateName() const
{
    // Index 1 gives "Relative densities". The range test keeps -1 and the closing nullptr at index
    // 3 from being turned into a string; both give an empty name.
    return m_params.calculate >= 0 && m_params.calculate <= 2 ? kCalculate[m_params.calculate] : std::string();
}

// The two resets come before the lists are filled, so they replace whatever LoadParameters or the
// owner had put into those members.
bool CKernelParamsDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    // Every opening starts from an adaptive bandwidth and absolute densities.
    m_params.bandwidthChoice = 0;
    m_params.calculate = 0;
    FillCombo(IDC_KP_METHOD, GetKernelNames(), m_params.kernel);
    FillCombo(IDC_KP_BANDWIDTH, kBandwidths, m_params.bandwidthChoice);
    FillCombo(IDC_KP_CALCULATE, kCalculate, m_params.calculate);
    FillCombo(IDC_KP_INTERVAL_UNIT, GetJtcUnitNames(), m_params.intervalUnit);
    FillCombo(IDC_KP_OUT_UNIT, kPerUnit, m_params.outUnit);
    FillCombo(IDC_KP_BINS_BY, kBinsBy, m_params.binsBy);
    FillCombo(IDC_KP_BIN_DISTANCE_UNIT, GetJtcUnitNames(), m_params.binDistanceUnit);
    // Needs the filled lists, since the exchange selects entries by index. UpdateControls follows
    // to match the enabled inputs to those choices.
    UpdateData(false);
    UpdateControls();
    return true;
}

void CKernelParamsDlg::DoDataExchange(CDataExchange* dx)
{
    // Edits m_params in place, so Params() shows the new values as soon as UpdateData(true) has
    // run.
    CKernelParams& p = m_params;
    DDX_CBIndex(dx, IDC_KP_METHOD, p.kernel);
    DDX_CBIndex(dx, IDC_KP_BANDWIDTH, p.bandwidthChoice);
    DDX_CBIndex(dx, IDC_KP_CALCULATE, p.calculate);
    DDX_Text(dx, IDC_KP_INTERVAL, p.interval);
    DDX_CBIndex(dx, IDC_KP_INTERVAL_UNIT, p.intervalUnit);
    DDX_Text(dx, IDC_KP_MIN_SAMPLE, p.minSample);
    DDX_CBIndex(dx, IDC_KP_OUT_UNIT, p.outUnit);
    DDX_CBIndex(dx, IDC_KP_BINS_BY, p.binsBy);
    DDX_Text(dx, IDC_KP_NUM_BINS, p.binCount);
    DDX_Text(dx, IDC_KP_BIN_DISTANCE, p.binDistance);
    DDX_CBIndex(dx, IDC_KP_BIN_DISTANCE_UNIT, p.binDistanceUnit);
}

void CKernelParamsDlg::UpdateControls()
{
    // Without a window there are no controls to enable.
    if (!IsWindow())
        return;
    // Index 0 means adaptive: the minimum sample size is open and the interval with its unit is
    // closed. Index 1 turns this round.
    const bool adaptive = m_params.bandwidthChoice == 0;
    EnableItem(IDC_KP_MIN_SAMPLE, adaptive);
    EnableItem(IDC_KP_INTERVAL, !adaptive);
    EnableItem(IDC_KP_INTERVAL_UNIT, !adaptive);
    const bool byNumber = m_params.binsBy == 0;
    EnableItem(IDC_KP_NUM_BINS, byNumber);
    EnableItem(IDC_KP_BIN_DISTANCE, !byNumber);
    EnableItem(IDC_KP_BIN_DISTANCE_UNIT, !byNumber);
}

// Returns false only for a null page, leaving m_params as it was. The controls are not refreshed
// here; opening the dialog does that.
bool CKernelParamsDlg::LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
{
    if (!page)
        return false;
    CKernelParams& p = m_params;
    p.binDistance = page->ReadDoubleParam(file, prefix + "IntervalDistance", p.binDistance);
    p.interval = page->ReadDoubleParam(file, prefix + "KernelInterval", p.interval);
    p.minSample = page->ReadDoubleParam(file, prefix + "KernelMinSample", p.minSample);
    p.binsBy = page->ReadIntParam(file, prefix + "IntervalChoice", p.binsBy);
    p.binDistanceUnit = page->ReadIntParam(file, prefix + "IntervalDistUnit", p.binDistanceUnit);
    p.bandwidthChoice = page->ReadIntParam(file, prefix + "KernelBandwidth", p.bandwidthChoice);
    p.calculate = page->ReadIntParam(file, prefix + "KernelCalculate", p.calculate);
    p.kernel = page->ReadIntParam(file, prefix + "KernelMethod", p.kernel);
    p.binCount = page->ReadIntParam(file, prefix + "KernelNumInterval", p.binCount);
    p.outUnit = page->ReadIntParam(file, prefix + "KernelOutUnit", p.outUnit);
    p.intervalUnit = page->ReadIntParam(file, prefix + "KernelUnit", p.intervalUnit);
    return true;
}

bool CKernelParamsDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    if (!page)
        return false;
    const CKernelParams& p = m_params;
    // The chain stops at the first write that fails, so keys before it are already written and
    // those after it are not.
    return page->WriteDoubleParam(file, prefix + "IntervalDistance", p.binDistance) &&
           page->WriteDoubleParam(file, prefix + "KernelInterval", p.interval) &&
           page->WriteDoubleParam(file, prefix + "KernelMinSample", p.minSample) &&
           page->WriteIntParam(file, prefix + "IntervalChoice", p.binsBy) &&
           page->WriteIntParam(file, prefix + "IntervalDistUnit", p.binDistanceUnit) &&
           page->WriteIntParam(file, prefix + "KernelBandwidth", p.bandwidthChoice) &&
           page->WriteIntParam(file, prefix + "KernelCalculate", p.calculate) &&
           page->WriteIntParam(file, prefix + "KernelMethod", p.kernel) &&
           page->WriteIntParam(file, prefix + "KernelNumInterval", p.binCount) &&
           page->WriteIntParam(file, prefix + "KernelOutUnit", p.outUnit) &&
           page->WriteIntParam(file, prefix + "KernelUnit", p.intervalUnit);
}
