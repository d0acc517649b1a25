#include "routines/interpolation/page/Interpolation1Dlg.h"

#include "routines/interpolation/InterpolationRoutines.h"
#include "data/formats/InputFileSet.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/KernelFunctions.h"

namespace {

const char* const kFiles[] = {"Primary", "Secondary", nullptr};
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kSquareUnits[] = {"Square Miles", "Square Nautical miles", "Square Feet", "Square Kilometers",
                                    "Square Meters", nullptr};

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

int Index(auto value)
{
    return static_cast<int>(value);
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
    const CInterpolation1Settings& f = m_fields;
    FillCombo(IDC_SINGLE_FILE, kFiles, Index(f.single.file));
    FillCombo(IDC_RATIO_FILE_ONE, kFiles, Index(f.ratio.fileOne));
    FillCombo(IDC_SINGLE_METHOD, GetKernelNames(), Index(f.single.kernel.kernel));
    FillCombo(IDC_RATIO_METHOD, GetKernelNames(), Index(f.ratio.kernel.kernel));
    FillCombo(IDC_SINGLE_BANDWIDTH, GetBandwidthNames(false), Index(f.single.kernel.bandwidth));
    FillCombo(IDC_RATIO_BANDWIDTH, GetBandwidthNames(true), Index(f.ratio.kernel.bandwidth));
    for (unsigned id : {IDC_SINGLE_UNIT, IDC_RATIO_UNIT_ONE, IDC_RATIO_UNIT_TWO})
        FillCombo(static_cast<int>(id), kUnits, 0);
    FillCombo(IDC_SINGLE_OUT_UNIT, kSquareUnits, Index(f.single.kernel.outUnit));
    FillCombo(IDC_RATIO_OUT_UNIT, kSquareUnits, Index(f.ratio.kernel.outUnit));
    FillCombo(IDC_SINGLE_CALCULATE, GetDensityCalculationNames(), Index(f.single.calculation));
    FillCombo(IDC_RATIO_CALCULATE, GetDensityComparisonNames(), Index(f.ratio.comparison));
    m_fields.secondFileText = f.ratio.fileOne == InputFile::Primary ? "Secondary" : "Primary";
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
    ExchangeFields(dx, CInterpolation1Settings::Fields(), m_fields);
    if (filling)
        m_bCopying = wasCopying;
}

bool CInterpolation1Dlg::LoadParameters(const std::string& file)
{
    if (!m_ratioOutput->LoadParameters(this, "ratioout_", file))
        return false;
    if (!m_singleOutput->LoadParameters(this, "singleout_", file))
        return false;
    LoadFields(*this, file, CInterpolation1Settings::Fields(), m_fields);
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
    return SaveFields(*this, file, CInterpolation1Settings::Fields(), m_fields);
}

bool CInterpolation1Dlg::AskGridDefined() const
{
    return GetOwner() && GetOwner()->IsReferenceGridDefined();
}

bool CInterpolation1Dlg::FileHasColumn(int file, int slot) const
{
    return GetOwner() && GetOwner()->IsInputVariableAssigned(file, slot);
}

void CInterpolation1Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    CInterpolation1Settings& f = m_fields;
    f.hasPrimaryFile = primaryX && primaryY;
    f.hasSecondaryFile = secondaryX && secondaryY;
    f.singleFileEnabled = f.hasPrimaryFile && f.hasSecondaryFile;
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
    const bool hasPri = f.hasPrimaryFile, hasSec = f.hasSecondaryFile;
    const bool single = m_bGridDefined && (hasPri || hasSec);
    const bool dual = m_bGridDefined && hasPri && hasSec;
    if (!single)
        f.calcSingle = false;
    if (!dual)
        f.calcRatio = false;
    // The single's file: the other one when the chosen one has no X and Y.
    if (f.single.file == InputFile::Primary && !hasPri && hasSec)
        f.single.file = InputFile::Secondary;
    else if (f.single.file == InputFile::Secondary && !hasSec && hasPri)
        f.single.file = InputFile::Primary;
    const int first = f.ratio.fileOne == InputFile::Secondary ? 1 : 0;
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
    CKernelRatioSettings& r = f.ratio;
    weighting(Index(f.single.file), f.single.useWeight, f.single.useIntensity, IDC_SINGLE_WEIGHT, IDC_SINGLE_INTENSITY,
              f.calcSingle);
    weighting(first, r.useWeight, r.useIntensity, IDC_RATIO_WEIGHT, IDC_RATIO_INTENSITY, f.calcRatio);
    weighting(second, r.useWeightTwo, r.useIntensityTwo, IDC_RATIO_WEIGHT_TWO, IDC_RATIO_INTENSITY_TWO, f.calcRatio);
    CopyFirstInterval();
    if (!IsWindow())
        return;
    UpdateData(false);
    EnableItem(IDC_KERNEL_SINGLE, single);
    EnableItem(IDC_KERNEL_RATIO, dual);
    const bool s = f.calcSingle;
    EnableItem(IDC_SINGLE_FILE, s && f.singleFileEnabled);
    for (unsigned id : {IDC_SINGLE_METHOD, IDC_SINGLE_BANDWIDTH, IDC_SINGLE_OUT_UNIT, IDC_SINGLE_CALCULATE, IDC_SINGLE_SAVE})
        EnableItem(static_cast<int>(id), s);
    const bool fixed = f.single.kernel.IsFixed();
    EnableItem(IDC_SINGLE_MIN_SAMPLE, s && !fixed);
    EnableItem(IDC_SINGLE_INTERVAL, s && fixed);
    EnableItem(IDC_SINGLE_UNIT, s && fixed);
    const bool d = f.calcRatio;
    for (unsigned id : {IDC_RATIO_FILE_ONE, IDC_RATIO_METHOD, IDC_RATIO_BANDWIDTH, IDC_RATIO_OUT_UNIT, IDC_RATIO_CALCULATE,
                        IDC_RATIO_SAVE})
        EnableItem(static_cast<int>(id), d);
    EnableItem(IDC_RATIO_FILE_TWO, false);
    EnableItem(IDC_RATIO_MIN_SAMPLE, d && !r.kernel.IsFixed());
    EnableItem(IDC_RATIO_INTERVAL_ONE, d && r.kernel.IsFixed());
    EnableItem(IDC_RATIO_UNIT_ONE, d && r.kernel.IsFixed());
    EnableItem(IDC_RATIO_INTERVAL_TWO, d && r.kernel.bandwidth == Bandwidth::Variable);
    EnableItem(IDC_RATIO_UNIT_TWO, d && r.kernel.bandwidth == Bandwidth::Variable);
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
    m_fields.secondFileText = m_fields.ratio.fileOne == InputFile::Primary ? "Secondary" : "Primary";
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
    if (CopyFirstInterval())
        UpdateData(false);
    m_bCopying = false;
}

bool CInterpolation1Dlg::CopyFirstInterval()
{
    CKernelRatioSettings& r = m_fields.ratio;
    if (r.kernel.bandwidth != Bandwidth::Fixed)
        return false;
    r.intervalTwo = r.kernel.interval;
    r.unitTwo = r.kernel.intervalUnit;
    return true;
}

void CInterpolation1Dlg::OnSave(bool ratio)
{
    CPageOwner* owner = GetOwner();
    CSaveOutputDlg& selector = ratio ? *m_ratioOutput : *m_singleOutput;
    selector.SetReferenceGrid(owner ? owner->GetReferenceGrid() : nullptr);
    selector.EnableKml(owner && owner->HasSphericalCoordinates());
    selector.DoModal();
}

std::shared_ptr<const CRoutineSettings> CInterpolation1Dlg::MakeRunSettings(const CRunContext& context)
{
    auto settings = std::make_shared<CInterpolation1Settings>(m_fields);
    // The grid as the Reference File page defines it now.
    m_bGridDefined = AskGridDefined();
    settings->single.referenceDefined = settings->ratio.referenceDefined = m_bGridDefined;
    // KML layers are written for spherical data only.
    settings->single.output = m_singleOutput->GetRunSelection(context);
    settings->ratio.output = m_ratioOutput->GetRunSelection(context);
    return settings;
}

CPageRegistration CInterpolation1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_INTERPOLATION1;
    page.create = [](CPageOwner* owner) { return std::make_unique<CInterpolation1Dlg>(owner); };
    page.rows = Interpolation1Rows();
    return page;
}
