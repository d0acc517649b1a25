#include "routines/hotspots/page/HotSpotParamsDlgs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/shell/ChildDlg.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/common/KernelFunctions.h"
#include "routines/hotspots/page/HotSpotFieldExchange.h"

const char* const kMeasureUnitList[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};

namespace {
const char* const kAreaUnitList[] = {"Square Mile", "Square Nautical mile", "Square Foot", "Square Kilometer",
                                     "Square Meter", nullptr};
const char* const kBandwidthList[] = {"Adaptive", "Fixed Interval", nullptr};

std::string Trimmed(const std::string& text)
{
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const auto e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

void RegisterTemplates()
{
    static const bool registered = [] {
        RegisterDialogTemplate(IDD_RISK_PARAMS, {CRiskParamsDlg::kCaption, false, [](CTemplateBuilder& b) {
            b.BeginGrid(2);
            b.Label("File to be interpolated:");
            b.Combo(IDC_RISK_SOURCE);
            b.Label("Method of interpolation:");
            b.Combo(IDC_RISK_METHOD);
            b.Label("Choice of bandwidth:");
            b.Combo(IDC_RISK_BANDWIDTH);
            b.Label("Minimum sample size:");
            b.Edit(IDC_RISK_MIN_SAMPLE);
            b.Label("Interval:");
            b.BeginRow();
            b.Edit(IDC_RISK_INTERVAL);
            b.Combo(IDC_RISK_UNIT);
            b.End();
            b.Label("Output unit: points per");
            b.Combo(IDC_RISK_OUT_UNIT);
            b.Label("Sensitivity");
            b.Edit(IDC_RISK_SENSITIVITY);
            b.End();
            b.BeginRow();
            b.Stretch();
            b.Button(IDOK, "OK", true);
            b.Button(IDCANCEL, "Cancel");
            b.End();
        }});
        RegisterDialogTemplate(IDD_STAC_PARAMS, {CStacParamsDlg::kCaption, false, [](CTemplateBuilder& b) {
            b.Check(IDC_STAC_CONVERT, "Convert sperical data to projected before performing calculations");
            b.BeginGrid(2);
            b.Label("Search radius:");
            b.Edit(IDC_STAC_RADIUS);
            b.Label("Unit:");
            b.Combo(IDC_STAC_RADIUS_UNIT);
            b.Label("Minimum points per cluster:");
            b.Edit(IDC_STAC_MIN_POINTS);
            b.Label("Simulation runs:");
            b.Edit(IDC_STAC_SIMULATIONS);
            b.End();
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
            b.BeginRow();
            b.Stretch();
            b.Button(IDOK, "OK", true);
            b.Button(IDCANCEL, "Cancel");
            b.End();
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
    if (!ParseIntField(Trimmed(dx->m_pDlgWnd->GetDlgItemText(id)), 0, 4294967295LL, parsed))
        dx->FailWith("Please enter a positive integer.");
    value = static_cast<unsigned>(parsed);
}

void DDX_HotSpotInt(CDataExchange* dx, int id, int& value)
{
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
        return;
    }
    long long parsed = 0;
    if (!ParseIntField(Trimmed(dx->m_pDlgWnd->GetDlgItemText(id)), -2147483647LL - 1, 2147483647LL, parsed))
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
    const std::string text = Trimmed(dx->m_pDlgWnd->GetDlgItemText(id));
    char* end = nullptr;
    errno = 0;
    const double parsed = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || errno == ERANGE || !std::isfinite(parsed))
        dx->FailWith("Please enter a number.");
    value = parsed;
}

// --- Risk parameters ------------------------------------------------------------

const char* const CRiskParamsDlg::kCaption = "Risk parameters";

CRiskParamsDlg::CRiskParamsDlg(CWnd* parent) : CAppDialog(IDD_RISK_PARAMS, parent)
{
    RegisterTemplates();
    MapCommand(IDC_RISK_BANDWIDTH, CBN_SELCHANGE, [this] {
        m_params.bandwidth = std::max(0, ComboGetCurSel(IDC_RISK_BANDWIDTH));
        ApplyBandwidthRule();
    });
}

bool CRiskParamsDlg::LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
{
    if (!page)
        return false;
    CRiskParams& p = m_params;
    p.interval = page->ReadDoubleParam(file, prefix + "interval", p.interval);
    p.minSample = page->ReadDoubleParam(file, prefix + "minsample", p.minSample);
    p.bandwidth = page->ReadIntParam(file, prefix + "bandwidth", p.bandwidth);
    p.method = page->ReadIntParam(file, prefix + "method", p.method);
    p.outUnit = page->ReadIntParam(file, prefix + "outunit", p.outUnit);
    p.sensitivity = static_cast<unsigned>(page->ReadIntParam(file, prefix + "sensitivity", static_cast<int>(p.sensitivity)));
    p.source = page->ReadIntParam(file, prefix + "source", p.source);
    p.unit = page->ReadIntParam(file, prefix + "unit", p.unit);
    return true;
}

bool CRiskParamsDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    if (!page)
        return false;
    const CRiskParams& p = m_params;
    return page->WriteDoubleParam(file, prefix + "interval", p.interval) &&
           page->WriteDoubleParam(file, prefix + "minsample", p.minSample) &&
           page->WriteIntParam(file, prefix + "bandwidth", p.bandwidth) &&
           page->WriteIntParam(file, prefix + "method", p.method) &&
           page->WriteIntParam(file, prefix + "outunit", p.outUnit) &&
           page->WriteIntParam(file, prefix + "sensitivity", static_cast<int>(p.sensitivity)) &&
           page->WriteIntParam(file, prefix + "source", p.source) && page->WriteIntParam(file, prefix + "unit", p.unit);
}

bool CRiskParamsDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    // Without a secondary file with X and Y only the primary file can be
    // interpolated.
    if (!m_bSecondaryXY)
        m_params.source = 0;
    else if (m_params.source > 1)
        m_params.source = 1;
    else if (m_params.source < 0)
        m_params.source = 0;
    static const char* const sources[] = {"Primary", "Secondary", nullptr};
    FillComboN(IDC_RISK_SOURCE, sources, m_bSecondaryXY ? 2 : 1, m_params.source);
    FillCombo(IDC_RISK_METHOD, GetKernelNames(), m_params.method);
    FillCombo(IDC_RISK_BANDWIDTH, kBandwidthList, m_params.bandwidth);
    FillCombo(IDC_RISK_UNIT, kMeasureUnitList, m_params.unit);
    FillCombo(IDC_RISK_OUT_UNIT, kAreaUnitList, m_params.outUnit);
    UpdateData(false);
    ApplyBandwidthRule();
    return true;
}

void CRiskParamsDlg::DoDataExchange(CDataExchange* dx)
{
    CAppDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_RISK_SOURCE, m_params.source);
    DDX_CBIndex(dx, IDC_RISK_METHOD, m_params.method);
    DDX_CBIndex(dx, IDC_RISK_BANDWIDTH, m_params.bandwidth);
    DDX_HotSpotNumber(dx, IDC_RISK_MIN_SAMPLE, m_params.minSample);
    DDX_HotSpotNumber(dx, IDC_RISK_INTERVAL, m_params.interval);
    DDX_CBIndex(dx, IDC_RISK_UNIT, m_params.unit);
    DDX_CBIndex(dx, IDC_RISK_OUT_UNIT, m_params.outUnit);
    DDX_HotSpotUnsigned(dx, IDC_RISK_SENSITIVITY, m_params.sensitivity);
}

void CRiskParamsDlg::ApplyBandwidthRule()
{
    const bool adaptive = m_params.bandwidth == 0;
    EnableItem(IDC_RISK_MIN_SAMPLE, adaptive);
    EnableItem(IDC_RISK_INTERVAL, !adaptive);
    EnableItem(IDC_RISK_UNIT, !adaptive);
}

// --- STAC Parameters ---------------------------------------------------------------

const char* const CStacParamsDlg::kCaption = "STAC Parameters";

CStacParamsDlg::CStacParamsDlg(CWnd* parent) : CAppDialog(IDD_STAC_PARAMS, parent)
{
    RegisterTemplates();
}

bool CStacParamsDlg::LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
{
    if (!page)
        return false;
    LoadPrefixedFields(*page, file, prefix, CStacParams::Fields(), m_params);
    return true;
}

bool CStacParamsDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    return page && SavePrefixedFields(*page, file, prefix, CStacParams::Fields(), m_params);
}

bool CStacParamsDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    FillCombo(IDC_STAC_RADIUS_UNIT, kMeasureUnitList, static_cast<int>(m_params.searchRadiusUnit));
    EnableItem(IDC_STAC_CONVERT, m_bSpherical);
    SliderSetRange(IDC_STAC_ELLIPSE, 1, 3);
    SliderSetPos(IDC_STAC_ELLIPSE, std::clamp(m_params.ellipseStdDev, 1, 3));
    UpdateData(false);
    return true;
}

void CStacParamsDlg::DoDataExchange(CDataExchange* dx)
{
    CAppDialog::DoDataExchange(dx);
    ExchangeHotSpotFields(dx, CStacParams::Fields(), m_params);
}
