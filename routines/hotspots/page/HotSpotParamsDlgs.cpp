/*
 * Provides the two parameter dialogs of the hot-spot pages and the edit-box exchanges they share
 * with those pages. The Risk dialog is described as data: a form of rows, lists and hooks that the
 * common kernel dialog works from. The STAC dialog is a class of its own, whose record m_params is
 * filled by its page's load, shown and edited modally, and written back with the page. The
 * exchanges work in both directions: they print the value into the box, or parse the trimmed text
 * and refuse what doesn't fit.
 */
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "app/shell/ChildDlg.h"
#include "platform/StringTrim.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/common/ClampChoice.h"
#include "routines/common/KernelFunctions.h"
#include "routines/common/KernelParams.h"
#include "routines/hotspots/page/HotSpotFieldExchange.h"

const char* const kMeasureUnitList[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};

namespace {
// Follows the order of kMeasureUnitList, so one position means the same unit in both: the third
// entry is "Feet" there and "Square Foot" here. The closing nullptr marks the end and must stay
// last.
const char* const kAreaUnitList[] = {"Square Mile", "Square Nautical mile", "Square Foot", "Square Kilometer",
                                     "Square Meter", nullptr};

void RegisterTemplates()
{
    // The static initializer runs once, on the first STAC dialog made; later constructors find the
    // template already registered.
    static const bool registered = [] {
        RegisterDialogTemplate(IDD_STAC_PARAMS, {CStacParamsDlg::kCaption, false, [](CTemplateBuilder& b) {
            b.Check(IDC_STAC_CONVERT, "Convert sperical data to projected before performing calculations");
            b.Grid(2,
                {ctl::Label("Search radius:"), ctl::Edit(IDC_STAC_RADIUS), ctl::Label("Unit:"),
                    ctl::Combo(IDC_STAC_RADIUS_UNIT), ctl::Label("Minimum points per cluster:"),
                    ctl::Edit(IDC_STAC_MIN_POINTS), ctl::Label("Simulation runs:"), ctl::Edit(IDC_STAC_SIMULATIONS)});
            b.BeginRow();
            b.BeginGroup(-1, "Scan type");
            b.Radio(IDC_STAC_RECTANGULAR, "Rectangular", true);
            b.Radio(IDC_STAC_TRIANGULAR, "Triangular");
            b.End();
            b.BeginGroup(-1, "Boundary");
            b.Radio(IDC_STAC_FROM_DATA, "From data set", true);
            b.Radio(IDC_STAC_FROM_REFERENCE, "From reference file");
            b.End();
            b.End();
            b.Label("Number of standard deviations for the ellipses:");
            b.BeginRow();
            b.Label("1X");
            b.Slider(IDC_STAC_ELLIPSE);
            b.Label("2X");
            b.End();
            b.OkCancelRow();
        }});
        return true;
    }();
    (void)registered;
}
} // namespace

// --- exchanges ----------------------------------------------------------------

void DDX_HotSpotUnsigned(CDataExchange* dx, int id, unsigned& value)
{
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
        return;
    }
    long long parsed = 0;
    // The upper limit is the largest 32-bit unsigned value, so the cast below loses nothing. "-1",
    // "2.5" and an empty box get the message.
    if (!ParseIntField(TrimWhitespace(dx->m_pDlgWnd->GetDlgItemText(id)), 0, 4294967295LL, parsed))
        dx->FailWith("Please enter a positive integer.");
    value = static_cast<unsigned>(parsed);
}

// Checks in two steps so that the user gets the fitting message. With a largest of 100, "-3" fails
// the parse and asks for a positive integer, while "250" parses and is then refused with the range
// 0 to 100. That is why the parse itself allows values up to LLONG_MAX; parsing against the limit
// would give both the first message.
void DDX_HotSpotCount(CDataExchange* dx, int id, int& value, int largest)
{
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
        return;
    }
    long long parsed = 0;
    if (!ParseIntField(TrimWhitespace(dx->m_pDlgWnd->GetDlgItemText(id)), 0, LLONG_MAX, parsed))
        dx->FailWith("Please enter a positive integer.");
    if (parsed > largest)
        dx->FailWith("Please enter an integer between 0 and " + std::to_string(largest) + ".");
    value = static_cast<int>(parsed);
}

void DDX_HotSpotInt(CDataExchange* dx, int id, int& value)
{
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
        return;
    }
    long long parsed = 0;
    // The bounds are those of a 32-bit int, which makes the narrowing cast below exact. Negative
    // numbers are allowed here, unlike in the two exchanges above.
    if (!ParseIntField(TrimWhitespace(dx->m_pDlgWnd->GetDlgItemText(id)), -2147483647LL - 1, 2147483647LL, parsed))
        dx->FailWith("Please enter an integer.");
    value = static_cast<int>(parsed);
}

void DDX_HotSpotNumber(CDataExchange* dx, int id, double& value)
{
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, FormatDoubleField(value));
        return;
    }
    const std::string text = TrimWhitespace(dx->m_pDlgWnd->GetDlgItemText(id));
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const double parsed = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    // Each test catches another kind of text: an empty box, for which strtod isn't called and end
    // stays null; "12abc", where end stops at the "a"; "1e999", which overflows; and "nan" or
    // "inf", which strtod accepts as numbers.
    if (text.empty() || !end || *end != '\0' || errno == ERANGE || !std::isfinite(parsed))
        dx->FailWith("Please enter a number.");
    value = parsed;
}

// --- Risk parameters ------------------------------------------------------------

const CKernelParamsForm<CRiskParams>& RiskParamsForm()
{
    using R = CRiskParams;
    // Built on the first call and kept for the rest of the program, so the reference handed out
    // stays valid for the dialogs made from it.
    static const CKernelParamsForm<R> form = [] {
        CKernelParamsForm<R> f;
        f.templateId = IDD_RISK_PARAMS;
        f.caption = "Risk parameters";
        f.rows = {{"File to be interpolated:", IDC_RISK_SOURCE},
                  {"Method of interpolation:", IDC_RISK_METHOD},
                  {"Choice of bandwidth:", IDC_RISK_BANDWIDTH},
                  {"Minimum sample size:", IDC_RISK_MIN_SAMPLE, true},
                  {"Interval:", IDC_RISK_INTERVAL, true, IDC_RISK_UNIT},
                  {"Output unit: points per", IDC_RISK_OUT_UNIT},
                  {"Sensitivity", IDC_RISK_SENSITIVITY, true}};
        f.fields = R::Fields();
        f.lists = {{IDC_RISK_METHOD, GetKernelNames()}, {IDC_RISK_BANDWIDTH, GetBandwidthNames(false)},
            {IDC_RISK_UNIT, kMeasureUnitList}, {IDC_RISK_OUT_UNIT, kAreaUnitList}};
        f.fileCombo = IDC_RISK_SOURCE;
        f.choices = {{IDC_RISK_BANDWIDTH, {IDC_RISK_MIN_SAMPLE}, {IDC_RISK_INTERVAL, IDC_RISK_UNIT}}};
        // Without a secondary file with X and Y only the primary file can be
        // interpolated.
        f.open = [](R& r, bool secondaryXY) {
            r.source
                = secondaryXY ? ClampChoice(r.source, InputFile::Primary, InputFile::Secondary) : InputFile::Primary;
        };
        // A field holding a double takes the number exchange. Anything else must hold an int, as
        // std::get throws otherwise. The count passes through a local unsigned because
        // DDX_HotSpotUnsigned needs a reference to one, and is then put back as an int so that the
        // field keeps its type.
        f.exchangeEdit = [](CDataExchange* dx, int control, FieldValue& value) {
            if (auto* d = std::get_if<double>(&value))
                return DDX_HotSpotNumber(dx, control, *d);
            unsigned count = static_cast<unsigned>(std::get<int>(value));
            DDX_HotSpotUnsigned(dx, control, count);
            value = static_cast<int>(count);
        };
        return f;
    }();
    return form;
}

// --- STAC Parameters ---------------------------------------------------------------

const char* const CStacParamsDlg::kCaption = "STAC Parameters";

CStacParamsDlg::CStacParamsDlg(CWnd* parent) : CAppDialog(IDD_STAC_PARAMS, parent)
{
    RegisterTemplates();
}

// The result tells just whether there was a page to load through. Missing keys leave their values
// and still give true, so they don't break the page's chain of loads.
bool CStacParamsDlg::LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
{
    if (!page)
        return false;
    LoadFields(*page, file, PrefixedFields(CStacParams::Fields(), prefix), m_params);
    return true;
}

bool CStacParamsDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    // The && keeps a null page from being dereferenced and reports it as a failed save.
    return page && SaveFields(*page, file, PrefixedFields(CStacParams::Fields(), prefix), m_params);
}

bool CStacParamsDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    FillCombo(IDC_STAC_RADIUS_UNIT, kMeasureUnitList, static_cast<int>(m_params.searchRadiusUnit));
    // m_bSpherical must have been set by the page before the dialog opens; it isn't looked at
    // again while the dialog is up.
    EnableItem(IDC_STAC_CONVERT, m_bSpherical);
    SliderSetRange(IDC_STAC_ELLIPSE, 1, 3);
    // ellipseStdDev is a slider position from 1 to 3, not the number of deviations: position 1
    // stands at the "1X" label and position 3 at "2X". A stored value outside the range shows at
    // the nearer end.
    SliderSetPos(IDC_STAC_ELLIPSE, std::clamp(m_params.ellipseStdDev, 1, 3));
    // Comes after the combo's entries and the slider's range, which the values shown here depend
    // on.
    UpdateData(false);
    return true;
}

void CStacParamsDlg::DoDataExchange(CDataExchange* dx)
{
    CAppDialog::DoDataExchange(dx);
    ExchangeHotSpotFields(dx, CStacParams::Fields(), m_params);
}
