#include "routines/interpolation/page/Interpolation1Dlg.h"

#include "app/setup/ReferenceFilePage.h"
#include "app/shell/MainDlg.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/KernelFunctions.h"

namespace {

const char* const kFiles[] = {"Primary", "Secondary", nullptr};
const char* const kSingleBandwidths[] = {"Adaptive", "Fixed Interval", nullptr};
const char* const kRatioBandwidths[] = {"Adaptive", "Fixed Interval", "Variable Interval", nullptr};
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kSquareUnits[] = {"Square Miles", "Square Nautical miles", "Square Feet", "Square Kilometers",
                                    "Square Meters", nullptr};
const char* const kCalculations[] = {"Absolute Densities", "Relative densities", "Probabilities", nullptr};
const char* const kComparisons[] = {"Ratio of densities",
                                    "Log ratio of densities",
                                    "Absolute differences in densities",
                                    "Relative differences in densities",
                                    "Absolute sum of densities",
                                    "Relative sum of densities",
                                    nullptr};

void RegisterInterpolation1Template()
{
    static const bool registered = RegisterDialogTemplate(IDD_INTERPOLATION1, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginGrid(4);
        b.Label("Kernel density estimate:");
        b.Check(IDC_KERNEL_SINGLE, "Single");
        b.Check(IDC_KERNEL_RATIO, "Dual");
        b.Skip();

        b.Skip();
        b.Label("File to be interpolated:");
        b.Label("First file:");
        b.Label("Second file:");

        b.Skip();
        b.Combo(IDC_SINGLE_FILE);
        b.Combo(IDC_RATIO_FILE_ONE);
        b.Edit(IDC_RATIO_FILE_TWO);

        b.Label("Method of interpolation:");
        b.Combo(IDC_SINGLE_METHOD);
        b.Combo(IDC_RATIO_METHOD);
        b.Skip();

        b.Label("Choice of bandwidth:");
        b.Combo(IDC_SINGLE_BANDWIDTH);
        b.Combo(IDC_RATIO_BANDWIDTH);
        b.Skip();

        b.Label("Minimum sample size:");
        b.Edit(IDC_SINGLE_MIN_SAMPLE);
        b.Edit(IDC_RATIO_MIN_SAMPLE);
        b.Skip();

        b.Label("Interval:");
        b.Edit(IDC_SINGLE_INTERVAL);
        b.Edit(IDC_RATIO_INTERVAL_ONE);
        b.Edit(IDC_RATIO_INTERVAL_TWO);

        b.Label("Interval unit:");
        b.Combo(IDC_SINGLE_UNIT);
        b.Combo(IDC_RATIO_UNIT_ONE);
        b.Combo(IDC_RATIO_UNIT_TWO);

        b.Label("Use intensity variable:");
        b.Check(IDC_SINGLE_INTENSITY, "");
        b.Check(IDC_RATIO_INTENSITY, "");
        b.Check(IDC_RATIO_INTENSITY_TWO, "");

        b.Label("Use weighting variable:");
        b.Check(IDC_SINGLE_WEIGHT, "");
        b.Check(IDC_RATIO_WEIGHT, "");
        b.Check(IDC_RATIO_WEIGHT_TWO, "");

        b.Label("Area units: points per");
        b.Combo(IDC_SINGLE_OUT_UNIT);
        b.Combo(IDC_RATIO_OUT_UNIT);
        b.Skip();

        b.Label("Output units:");
        b.Combo(IDC_SINGLE_CALCULATE);
        b.Combo(IDC_RATIO_CALCULATE);
        b.Skip();

        b.Label("Output:");
        b.Button(IDC_SINGLE_SAVE, "Save result to...");
        b.Button(IDC_RATIO_SAVE, "Save result to...");
        b.Skip();
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}

int Bool(bool value)
{
    return value ? 1 : 0;
}

} // namespace

const char* const CInterpolation1Dlg::kCaption = "Interpolation I";

CInterpolation1Dlg::CInterpolation1Dlg(CPageOwner* owner) : CChildDlg(IDD_INTERPOLATION1, kCaption, owner)
{
    RegisterInterpolation1Template();
    m_singleOutput = std::make_unique<CSaveOutputDlg>(this);
    m_singleOutput->SetFormats(382, 0);
    m_singleOutput->SetCaption("Kernel Density Estimate (Single)");
    m_ratioOutput = std::make_unique<CSaveOutputDlg>(this);
    m_ratioOutput->SetFormats(382, 0);
    m_ratioOutput->SetCaption("Kernel Density Estimate (Ratio)");
    m_bGridDefined = AskGridDefined();
    for (unsigned id : {IDC_KERNEL_SINGLE, IDC_KERNEL_RATIO, IDC_SINGLE_INTENSITY, IDC_SINGLE_WEIGHT, IDC_RATIO_INTENSITY,
                        IDC_RATIO_WEIGHT, IDC_RATIO_INTENSITY_TWO, IDC_RATIO_WEIGHT_TWO})
        MapCommand(id, BN_CLICKED, [this] { Refresh(); });
    MapCommand(IDC_SINGLE_BANDWIDTH, CBN_SELCHANGE, [this] { Refresh(); });
    MapCommand(IDC_SINGLE_FILE, CBN_SELCHANGE, [this] { OnSingleFile(); });
    MapCommand(IDC_RATIO_FILE_ONE, CBN_SELCHANGE, [this] { OnRatioFileOne(); });
    MapCommand(IDC_RATIO_BANDWIDTH, CBN_SELCHANGE, [this] { OnRatioBandwidth(); });
    MapCommand(IDC_RATIO_INTERVAL_ONE, EN_CHANGE, [this] { OnRatioIntervalOne(); });
    MapCommand(IDC_RATIO_UNIT_ONE, CBN_SELCHANGE, [this] { OnRatioIntervalOne(); });
    MapCommand(IDC_SINGLE_SAVE, BN_CLICKED, [this] { OnSave(false); });
    MapCommand(IDC_RATIO_SAVE, BN_CLICKED, [this] { OnSave(true); });
}

CInterpolation1Dlg::~CInterpolation1Dlg() = default;

bool CInterpolation1Dlg::OnInitDialog()
{
    // The lists first: the base exchanges the fields with the controls.
    FillCombo(IDC_SINGLE_FILE, kFiles, m_fields.singleFile);
    FillCombo(IDC_RATIO_FILE_ONE, kFiles, m_fields.ratioFileOne);
    FillCombo(IDC_SINGLE_METHOD, GetKernelNames(), m_fields.singleMethod);
    FillCombo(IDC_RATIO_METHOD, GetKernelNames(), m_fields.ratioMethod);
    FillCombo(IDC_SINGLE_BANDWIDTH, kSingleBandwidths, m_fields.singleBandwidth);
    FillCombo(IDC_RATIO_BANDWIDTH, kRatioBandwidths, m_fields.ratioBandwidth);
    for (unsigned id : {IDC_SINGLE_UNIT, IDC_RATIO_UNIT_ONE, IDC_RATIO_UNIT_TWO})
        FillCombo(static_cast<int>(id), kUnits, 0);
    FillCombo(IDC_SINGLE_OUT_UNIT, kSquareUnits, m_fields.singleOutUnit);
    FillCombo(IDC_RATIO_OUT_UNIT, kSquareUnits, m_fields.ratioOutUnit);
    FillCombo(IDC_SINGLE_CALCULATE, kCalculations, m_fields.singleCalculate);
    FillCombo(IDC_RATIO_CALCULATE, kComparisons, m_fields.ratioCalculate);
    m_strSecondFile = m_fields.ratioFileOne == 0 ? "Secondary" : "Primary";
    const bool result = CChildDlg::OnInitDialog();
    UpdateData(false);
    ApplyEnabling();
    return result;
}

void CInterpolation1Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    // Filling the controls raises their change notifications: the copying
    // of the first interval waits until every control holds its field.
    const bool filling = !dx->m_bSaveAndValidate;
    const bool wasCopying = m_bCopying;
    if (filling)
        m_bCopying = true;
    CInterpolation1Settings& f = m_fields;
    DDX_Check(dx, IDC_KERNEL_SINGLE, f.calcSingle);
    DDX_CBIndex(dx, IDC_SINGLE_FILE, f.singleFile);
    DDX_CBIndex(dx, IDC_SINGLE_METHOD, f.singleMethod);
    DDX_CBIndex(dx, IDC_SINGLE_BANDWIDTH, f.singleBandwidth);
    DDX_Text(dx, IDC_SINGLE_MIN_SAMPLE, f.singleMinSample);
    DDX_Text(dx, IDC_SINGLE_INTERVAL, f.singleInterval);
    DDX_CBIndex(dx, IDC_SINGLE_UNIT, f.singleUnit);
    DDX_Check(dx, IDC_SINGLE_INTENSITY, f.singleIntensity);
    DDX_Check(dx, IDC_SINGLE_WEIGHT, f.singleWeight);
    DDX_CBIndex(dx, IDC_SINGLE_OUT_UNIT, f.singleOutUnit);
    DDX_CBIndex(dx, IDC_SINGLE_CALCULATE, f.singleCalculate);
    DDX_Check(dx, IDC_KERNEL_RATIO, f.calcRatio);
    DDX_CBIndex(dx, IDC_RATIO_FILE_ONE, f.ratioFileOne);
    DDX_Text(dx, IDC_RATIO_FILE_TWO, m_strSecondFile);
    DDX_CBIndex(dx, IDC_RATIO_METHOD, f.ratioMethod);
    DDX_CBIndex(dx, IDC_RATIO_BANDWIDTH, f.ratioBandwidth);
    DDX_Text(dx, IDC_RATIO_MIN_SAMPLE, f.ratioMinSample);
    DDX_Text(dx, IDC_RATIO_INTERVAL_ONE, f.ratioIntervalOne);
    DDX_Text(dx, IDC_RATIO_INTERVAL_TWO, f.ratioIntervalTwo);
    DDX_CBIndex(dx, IDC_RATIO_UNIT_ONE, f.ratioUnitOne);
    DDX_CBIndex(dx, IDC_RATIO_UNIT_TWO, f.ratioUnitTwo);
    DDX_Check(dx, IDC_RATIO_INTENSITY, f.ratioIntensity);
    DDX_Check(dx, IDC_RATIO_WEIGHT, f.ratioWeight);
    DDX_Check(dx, IDC_RATIO_INTENSITY_TWO, f.ratioIntensityTwo);
    DDX_Check(dx, IDC_RATIO_WEIGHT_TWO, f.ratioWeightTwo);
    DDX_CBIndex(dx, IDC_RATIO_OUT_UNIT, f.ratioOutUnit);
    DDX_CBIndex(dx, IDC_RATIO_CALCULATE, f.ratioCalculate);
    if (filling)
        m_bCopying = wasCopying;
}

bool CInterpolation1Dlg::LoadParameters(const std::string& file)
{
    if (!m_ratioOutput->LoadParameters(this, "ratioout_", file))
        return false;
    if (!m_singleOutput->LoadParameters(this, "singleout_", file))
        return false;
    CInterpolation1Settings& f = m_fields;
    auto flag = [&](const char* key, bool& value) { value = ReadIntParam(file, key, Bool(value)) != 0; };
    flag("CalcKernelRatio", f.calcRatio);
    flag("CalcKernelSingle", f.calcSingle);
    flag("HasPriFile", m_bHasPri);
    flag("HasSecFile", m_bHasSec);
    flag("KernelRatioIntensity", f.ratioIntensity);
    flag("KernelRatioIntensityTwo", f.ratioIntensityTwo);
    flag("KernelRatioWeight", f.ratioWeight);
    flag("KernelRatioWeightTwo", f.ratioWeightTwo);
    flag("KernelSingleEnableFile", m_bEnableFile);
    flag("KernelSingleIntensity", f.singleIntensity);
    flag("KernelSingleWeight", f.singleWeight);
    f.ratioIntervalOne = ReadDoubleParam(file, "KernelRatioIntervalOne", f.ratioIntervalOne);
    f.ratioIntervalTwo = ReadDoubleParam(file, "KernelRatioIntervalTwo", f.ratioIntervalTwo);
    f.ratioMinSample = ReadDoubleParam(file, "KernelRatioMinSample", f.ratioMinSample);
    f.singleInterval = ReadDoubleParam(file, "KernelSingleInterval", f.singleInterval);
    f.singleMinSample = ReadDoubleParam(file, "KernelSingleMinSample", f.singleMinSample);
    f.ratioBandwidth = ReadIntParam(file, "KernelRatioBandwidth", f.ratioBandwidth);
    f.ratioCalculate = ReadIntParam(file, "KernelRatioCalculate", f.ratioCalculate);
    f.ratioFileOne = ReadIntParam(file, "KernelRatioFileOne", f.ratioFileOne);
    f.ratioMethod = ReadIntParam(file, "KernelRatioMethod", f.ratioMethod);
    f.ratioOutUnit = ReadIntParam(file, "KernelRatioOutUnit", f.ratioOutUnit);
    f.ratioUnitOne = ReadIntParam(file, "KernelRatioUnitOne", f.ratioUnitOne);
    f.ratioUnitTwo = ReadIntParam(file, "KernelRatioUnitTwo", f.ratioUnitTwo);
    f.singleBandwidth = ReadIntParam(file, "KernelSingleBandwidth", f.singleBandwidth);
    f.singleCalculate = ReadIntParam(file, "KernelSingleCalculate", f.singleCalculate);
    f.singleFile = ReadIntParam(file, "KernelSingleFile", f.singleFile);
    f.singleMethod = ReadIntParam(file, "KernelSingleMethod", f.singleMethod);
    f.singleOutUnit = ReadIntParam(file, "KernelSingleOutUnit", f.singleOutUnit);
    f.singleUnit = ReadIntParam(file, "KernelSingleUnit", f.singleUnit);
    m_strSecondFile = ReadParam(file, "KernelRatioFileTwo", m_strSecondFile);
    if (IsWindow()) {
        UpdateData(false);
        ApplyEnabling();
    }
    return true;
}

bool CInterpolation1Dlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    if (!m_ratioOutput->SaveParameters(this, "ratioout_", file))
        return false;
    if (!m_singleOutput->SaveParameters(this, "singleout_", file))
        return false;
    const CInterpolation1Settings& f = m_fields;
    bool ok = true;
    auto flag = [&](const char* key, bool value) { ok = ok && WriteIntParam(file, key, Bool(value)); };
    auto real = [&](const char* key, double value) { ok = ok && WriteDoubleParam(file, key, value); };
    auto integer = [&](const char* key, int value) { ok = ok && WriteIntParam(file, key, value); };
    flag("CalcKernelRatio", f.calcRatio);
    flag("CalcKernelSingle", f.calcSingle);
    flag("HasPriFile", m_bHasPri);
    flag("HasSecFile", m_bHasSec);
    flag("KernelRatioIntensity", f.ratioIntensity);
    flag("KernelRatioIntensityTwo", f.ratioIntensityTwo);
    flag("KernelRatioWeight", f.ratioWeight);
    flag("KernelRatioWeightTwo", f.ratioWeightTwo);
    flag("KernelSingleEnableFile", m_bEnableFile);
    flag("KernelSingleIntensity", f.singleIntensity);
    flag("KernelSingleWeight", f.singleWeight);
    real("KernelRatioIntervalOne", f.ratioIntervalOne);
    real("KernelRatioIntervalTwo", f.ratioIntervalTwo);
    real("KernelRatioMinSample", f.ratioMinSample);
    real("KernelSingleInterval", f.singleInterval);
    real("KernelSingleMinSample", f.singleMinSample);
    integer("KernelRatioBandwidth", f.ratioBandwidth);
    integer("KernelRatioCalculate", f.ratioCalculate);
    integer("KernelRatioFileOne", f.ratioFileOne);
    integer("KernelRatioMethod", f.ratioMethod);
    integer("KernelRatioOutUnit", f.ratioOutUnit);
    integer("KernelRatioUnitOne", f.ratioUnitOne);
    integer("KernelRatioUnitTwo", f.ratioUnitTwo);
    integer("KernelSingleBandwidth", f.singleBandwidth);
    integer("KernelSingleCalculate", f.singleCalculate);
    integer("KernelSingleFile", f.singleFile);
    integer("KernelSingleMethod", f.singleMethod);
    integer("KernelSingleOutUnit", f.singleOutUnit);
    integer("KernelSingleUnit", f.singleUnit);
    ok = ok && WriteParam(file, "KernelRatioFileTwo", m_strSecondFile);
    return ok;
}

bool CInterpolation1Dlg::AskGridDefined() const
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    if (!main)
        return false;
    auto* reference = dynamic_cast<CReferenceFilePage*>(main->GetPage(PAGE_REFERENCE_FILE));
    return reference && reference->IsReferenceDefined();
}

bool CInterpolation1Dlg::FileHasColumn(int file, int slot) const
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    return main && main->IsInputVariableAssigned(file, slot);
}

void CInterpolation1Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_bHasPri = primaryX && primaryY;
    m_bHasSec = secondaryX && secondaryY;
    m_bEnableFile = m_bHasPri && m_bHasSec;
    if (IsWindow())
        UpdateData(true);
    ApplyEnabling();
}

void CInterpolation1Dlg::ApplyEnabling()
{
    // The Reference File page as it is now (a parameter file may have
    // changed it since this page was made).
    m_bGridDefined = AskGridDefined();
    CInterpolation1Settings& f = m_fields;
    const bool single = m_bGridDefined && (m_bHasPri || m_bHasSec);
    const bool dual = m_bGridDefined && m_bHasPri && m_bHasSec;
    if (!single)
        f.calcSingle = false;
    if (!dual)
        f.calcRatio = false;
    // The single's file: the other one when the chosen one has no X and Y.
    if (f.singleFile == 0 && !m_bHasPri && m_bHasSec)
        f.singleFile = 1;
    else if (f.singleFile == 1 && !m_bHasSec && m_bHasPri)
        f.singleFile = 0;
    const int first = f.ratioFileOne == 1 ? 1 : 0;
    const int second = 1 - first;
    auto weighting = [&](int file, bool& weight, bool& intensity, unsigned weightId, unsigned intensityId, bool on) {
        const bool hasWeight = FileHasColumn(file, VAR_WEIGHT);
        const bool hasIntensity = FileHasColumn(file, VAR_INTENSITY);
        if (!hasWeight)
            weight = false;
        if (!hasIntensity)
            intensity = false;
        if (IsWindow()) {
            EnableItem(static_cast<int>(weightId), on && hasWeight);
            EnableItem(static_cast<int>(intensityId), on && hasIntensity);
        }
    };
    weighting(f.singleFile, f.singleWeight, f.singleIntensity, IDC_SINGLE_WEIGHT, IDC_SINGLE_INTENSITY, f.calcSingle);
    weighting(first, f.ratioWeight, f.ratioIntensity, IDC_RATIO_WEIGHT, IDC_RATIO_INTENSITY, f.calcRatio);
    weighting(second, f.ratioWeightTwo, f.ratioIntensityTwo, IDC_RATIO_WEIGHT_TWO, IDC_RATIO_INTENSITY_TWO, f.calcRatio);
    if (f.ratioBandwidth == 1) {
        f.ratioIntervalTwo = f.ratioIntervalOne;
        f.ratioUnitTwo = f.ratioUnitOne;
    }
    if (!IsWindow())
        return;
    UpdateData(false);
    EnableItem(IDC_KERNEL_SINGLE, single);
    EnableItem(IDC_KERNEL_RATIO, dual);
    const bool s = f.calcSingle;
    EnableItem(IDC_SINGLE_FILE, s && m_bEnableFile);
    for (unsigned id : {IDC_SINGLE_METHOD, IDC_SINGLE_BANDWIDTH, IDC_SINGLE_OUT_UNIT, IDC_SINGLE_CALCULATE, IDC_SINGLE_SAVE})
        EnableItem(static_cast<int>(id), s);
    const bool fixed = f.singleBandwidth != 0;
    EnableItem(IDC_SINGLE_MIN_SAMPLE, s && !fixed);
    EnableItem(IDC_SINGLE_INTERVAL, s && fixed);
    EnableItem(IDC_SINGLE_UNIT, s && fixed);
    const bool d = f.calcRatio;
    for (unsigned id : {IDC_RATIO_FILE_ONE, IDC_RATIO_METHOD, IDC_RATIO_BANDWIDTH, IDC_RATIO_OUT_UNIT, IDC_RATIO_CALCULATE,
                        IDC_RATIO_SAVE})
        EnableItem(static_cast<int>(id), d);
    EnableItem(IDC_RATIO_FILE_TWO, false);
    EnableItem(IDC_RATIO_MIN_SAMPLE, d && f.ratioBandwidth == 0);
    EnableItem(IDC_RATIO_INTERVAL_ONE, d && f.ratioBandwidth != 0);
    EnableItem(IDC_RATIO_UNIT_ONE, d && f.ratioBandwidth != 0);
    EnableItem(IDC_RATIO_INTERVAL_TWO, d && f.ratioBandwidth == 2);
    EnableItem(IDC_RATIO_UNIT_TWO, d && f.ratioBandwidth == 2);
}

void CInterpolation1Dlg::Refresh()
{
    UpdateData(true);
    ApplyEnabling();
}

void CInterpolation1Dlg::OnSingleFile()
{
    Refresh();
}

void CInterpolation1Dlg::OnRatioFileOne()
{
    UpdateData(true);
    m_strSecondFile = m_fields.ratioFileOne == 0 ? "Secondary" : "Primary";
    ApplyEnabling();
}

void CInterpolation1Dlg::OnRatioBandwidth()
{
    Refresh();
}

void CInterpolation1Dlg::OnRatioIntervalOne()
{
    // Setting the second interval's text raises no change of the first.
    if (m_bCopying)
        return;
    m_bCopying = true;
    UpdateData(true);
    if (m_fields.ratioBandwidth == 1) {
        m_fields.ratioIntervalTwo = m_fields.ratioIntervalOne;
        m_fields.ratioUnitTwo = m_fields.ratioUnitOne;
        UpdateData(false);
    }
    m_bCopying = false;
}

void CInterpolation1Dlg::OnSave(bool ratio)
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    CSaveOutputDlg& selector = ratio ? *m_ratioOutput : *m_singleOutput;
    selector.SetReferenceGrid(main ? main->GetDataSet(DATASET_REFERENCE) : nullptr);
    selector.EnableKml(main && main->GetCoordinateType() == 1);
    selector.DoModal();
}

std::shared_ptr<const CRoutineSettings> CInterpolation1Dlg::MakeRunSettings(const CRunContext& context)
{
    auto settings = std::make_shared<CInterpolation1Settings>(m_fields);
    // The grid as the Reference File page defines it now.
    m_bGridDefined = AskGridDefined();
    settings->referenceDefined = m_bGridDefined;
    // KML layers are written for spherical data only.
    settings->singleOutput = m_singleOutput->GetRunSelection(context);
    settings->ratioOutput = m_ratioOutput->GetRunSelection(context);
    return settings;
}

CPageRegistration CInterpolation1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_INTERPOLATION1;
    page.create = [](CMainDlg* owner) { return std::make_unique<CInterpolation1Dlg>(owner); };
    page.rows.push_back(SwitchRow<CInterpolation1Settings>(50, "CCalcKernelDensity", &CInterpolation1Settings::calcSingle));
    page.rows.push_back(SwitchRow<CInterpolation1Settings>(51, "CCalcKernelRatio", &CInterpolation1Settings::calcRatio));
    return page;
}
