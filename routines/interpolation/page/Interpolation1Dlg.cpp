/*
 * Lays out and runs the settings page for two kernel density estimates, one of a single file and
 * one that pairs two files. The page works on one record, m_fields: handlers read the controls
 * into it, FitToData adjusts it to the files and grid the owner reports, then it is shown again
 * and the enabling rules run. Reading must precede fitting, and fitting must precede showing, or
 * typed input is lost and outdated ticks stay on screen. At a run, MakeRunSettings hands over a
 * copy of the record with the outputs and the grid state filled in.
 */
#include "routines/interpolation/page/Interpolation1Dlg.h"

#include "routines/interpolation/InterpolationRoutines.h"
#include "data/formats/InputFileSet.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/KernelFunctions.h"

namespace {

// List positions are the numeric values of InputFile, because Index casts the stored file straight
// to a position. Reordering the names would show the wrong file; the nullptr ends the list.
const char* const kFiles[] = {"Primary", "Secondary", nullptr};
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
// Selected by the numeric value of outUnit, so the order is fixed by that enumeration and not free
// to be sorted.
const char* const kSquareUnits[] = {"Square Miles", "Square Nautical miles", "Square Feet", "Square Kilometers",
                                    "Square Meters", nullptr};

void RegisterInterpolation1Template()
{
    RegisterPageTemplate(IDD_INTERPOLATION1, [](CTemplateBuilder& b) {
        // Four columns: row label, single estimate, dual's first file, dual's second file. Cells
        // fill in order, so a row with fewer controls pads with Skip; leaving one out would shift
        // what follows by a cell.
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
        // An edit box rather than a list, since the second file follows from the first and is
        // merely displayed.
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
    });
}

// Turns an enumerator into a list position. This holds as long as the enumerators count from 0 in
// the order of the names they select.
int Index(auto value)
{
    return static_cast<int>(value);
}

// Whether the file has a weight (an intensity) column, as the page data hold
// it (FitToData).
bool HasWeight(const CPageData& d, InputFile file)
{
    return file == InputFile::Secondary ? d.secondaryWeight : d.primaryWeight;
}
bool HasIntensity(const CPageData& d, InputFile file)
{
    return file == InputFile::Secondary ? d.secondaryIntensity : d.primaryIntensity;
}
// The dual estimate stores just its first file; the second is derived here. With fileOne
// Secondary, the boxes for the second file are judged by the primary's columns.
InputFile Other(InputFile file)
{
    return file == InputFile::Secondary ? InputFile::Primary : InputFile::Secondary;
}

} // namespace

const char* const CInterpolation1Dlg::kCaption = "Interpolation I";

// The single estimate needs the grid and a file with X and Y, the dual the
// grid and both; each one's options wait for its tick, the minimum sample
// and the intervals for their bandwidth, the weight and intensity boxes for
// their file's columns. The second file's name is never edited.
CRecordPage<CInterpolation1Settings>::Rules CInterpolation1Dlg::EnablingRules()
{
    using S = CInterpolation1Settings;
    const auto single = Ticked(&S::calcSingle);
    const auto dual = Ticked(&S::calcRatio);
    // The two bandwidth tests are captured by value in the rules below, because the rules are used
    // after this function and its locals are gone.
    const auto singleFixed = [](const S& s) { return s.single.kernel.IsFixed(); };
    const auto dualFixed = [](const S& s) { return s.ratio.kernel.IsFixed(); };
    Rules rules {
        EnableWhen<S>(IDC_KERNEL_SINGLE,
            [](const S& s, const CPageData& d) { return d.referenceGrid && (s.hasPrimaryFile || s.hasSecondaryFile); }),
        EnableWhen<S>(IDC_KERNEL_RATIO,
            [](const S& s, const CPageData& d) { return d.referenceGrid && s.hasPrimaryFile && s.hasSecondaryFile; }),
        EnableWhen<S>(
            IDC_SINGLE_FILE, [](const S& s, const CPageData&) { return s.calcSingle && s.singleFileEnabled; }),
        EnableWhen<S>(IDC_SINGLE_MIN_SAMPLE,
            [singleFixed](const S& s, const CPageData&) { return s.calcSingle && !singleFixed(s); }),
        EnableWhen<S>(IDC_RATIO_FILE_TWO, [](const S&, const CPageData&) { return false; }),
        EnableWhen<S>(
            IDC_RATIO_MIN_SAMPLE, [dualFixed](const S& s, const CPageData&) { return s.calcRatio && !dualFixed(s); }),
        EnableWhen<S>(IDC_SINGLE_WEIGHT,
            [](const S& s, const CPageData& d) { return s.calcSingle && HasWeight(d, s.single.file); }),
        EnableWhen<S>(IDC_SINGLE_INTENSITY,
            [](const S& s, const CPageData& d) { return s.calcSingle && HasIntensity(d, s.single.file); }),
        EnableWhen<S>(IDC_RATIO_WEIGHT,
            [](const S& s, const CPageData& d) { return s.calcRatio && HasWeight(d, s.ratio.fileOne); }),
        EnableWhen<S>(IDC_RATIO_INTENSITY,
            [](const S& s, const CPageData& d) { return s.calcRatio && HasIntensity(d, s.ratio.fileOne); }),
        EnableWhen<S>(IDC_RATIO_WEIGHT_TWO,
            [](const S& s, const CPageData& d) { return s.calcRatio && HasWeight(d, Other(s.ratio.fileOne)); }),
        EnableWhen<S>(IDC_RATIO_INTENSITY_TWO,
            [](const S& s, const CPageData& d) { return s.calcRatio && HasIntensity(d, Other(s.ratio.fileOne)); }),
    };
    for (int id : {IDC_SINGLE_METHOD, IDC_SINGLE_BANDWIDTH, IDC_SINGLE_OUT_UNIT, IDC_SINGLE_CALCULATE, IDC_SINGLE_SAVE})
        rules.push_back(EnableWhen<S>(id, single));
    // The interval opens on the same test that closes the minimum sample size, so while the single
    // estimate is ticked exactly one of the two can be edited.
    for (int id : {IDC_SINGLE_INTERVAL, IDC_SINGLE_UNIT})
        rules.push_back(
            EnableWhen<S>(id, [singleFixed](const S& s, const CPageData&) { return s.calcSingle && singleFixed(s); }));
    for (int id : {IDC_RATIO_FILE_ONE, IDC_RATIO_METHOD, IDC_RATIO_BANDWIDTH, IDC_RATIO_OUT_UNIT, IDC_RATIO_CALCULATE,
             IDC_RATIO_SAVE})
        rules.push_back(EnableWhen<S>(id, dual));
    for (int id : {IDC_RATIO_INTERVAL_ONE, IDC_RATIO_UNIT_ONE})
        rules.push_back(
            EnableWhen<S>(id, [dualFixed](const S& s, const CPageData&) { return s.calcRatio && dualFixed(s); }));
    // The second interval opens for the Variable bandwidth alone. For Fixed, CopyFirstInterval
    // overwrites it with the first, so an entry made there would be lost.
    for (int id : {IDC_RATIO_INTERVAL_TWO, IDC_RATIO_UNIT_TWO})
        rules.push_back(EnableWhen<S>(id, [](const S& s, const CPageData&) {
            return s.calcRatio && s.ratio.kernel.bandwidth == Bandwidth::Variable;
        }));
    return rules;
}

CInterpolation1Dlg::CInterpolation1Dlg(CPageOwner* owner)
    : CRecordPage(IDD_INTERPOLATION1, kCaption, owner, EnablingRules())
{
    m_takeControlsFirst = true;
    RegisterInterpolation1Template();
    // Both selectors are made with the page rather than on the first click of a save button,
    // because Blocks and MakeRunSettings dereference them whether or not they were ever opened.
    m_singleOutput = MakeOutputSelector(this, 382, "Kernel Density Estimate (Single)");
    m_ratioOutput = MakeOutputSelector(this, 382, "Kernel Density Estimate (Ratio)");
    // A tick can open or close other controls and can be refused by FitToData, so these boxes
    // share the full read, fit and show cycle.
    for (unsigned id : {IDC_KERNEL_SINGLE, IDC_KERNEL_RATIO, IDC_SINGLE_INTENSITY, IDC_SINGLE_WEIGHT, IDC_RATIO_INTENSITY,
                        IDC_RATIO_WEIGHT, IDC_RATIO_INTENSITY_TWO, IDC_RATIO_WEIGHT_TWO})
        MapCommand(id, BN_CLICKED, [this] { Refresh(); });
    for (unsigned id : {IDC_SINGLE_BANDWIDTH, IDC_SINGLE_FILE, IDC_RATIO_BANDWIDTH})
        MapCommand(id, CBN_SELCHANGE, [this] { Refresh(); });
    // The dual's first file needs its own handler: besides the usual refresh, the displayed name
    // of the second file has to change with it.
    MapCommand(IDC_RATIO_FILE_ONE, CBN_SELCHANGE, [this] { OnRatioFileOne(); });
    // Interval and unit share one handler because a fixed bandwidth copies the pair together.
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
    // Unlike the lists around it, this one takes no selection from the record; entry 0 is just a
    // starting point and says nothing about the stored units.
    for (unsigned id : {IDC_SINGLE_UNIT, IDC_RATIO_UNIT_ONE, IDC_RATIO_UNIT_TWO})
        FillCombo(static_cast<int>(id), kUnits, 0);
    FillCombo(IDC_SINGLE_OUT_UNIT, kSquareUnits, Index(f.single.kernel.outUnit));
    FillCombo(IDC_RATIO_OUT_UNIT, kSquareUnits, Index(f.ratio.kernel.outUnit));
    FillCombo(IDC_SINGLE_CALCULATE, GetDensityCalculationNames(), Index(f.single.calculation));
    FillCombo(IDC_RATIO_CALCULATE, GetDensityComparisonNames(), Index(f.ratio.comparison));
    // Set before the base call so that its exchange already has the name to show. With fileOne
    // Primary the text is "Secondary".
    m_fields.secondFileText = f.ratio.fileOne == InputFile::Primary ? "Secondary" : "Primary";
    const bool result = CChildDlg::OnInitDialog();
    // Fitting may untick an estimate or switch the file after the base has filled the controls,
    // hence the second UpdateData(false) and the rules after it.
    FitToData();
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
    // The former value is restored, not simply false: OnRatioIntervalOne raises the flag before
    // its own UpdateData(false), and clearing it here would lift that guard while the handler is
    // still running.
    const bool wasCopying = m_bCopying;
    if (filling)
        m_bCopying = true;
    ExchangeFields(dx, CInterpolation1Settings::Fields(), m_fields);
    if (filling)
        m_bCopying = wasCopying;
}

// Both selectors are of the same class, so each is paired with its own prefix to keep their keys
// apart in a parameter file.
std::vector<CPageBlock> CInterpolation1Dlg::Blocks()
{
    return {{*m_ratioOutput, CInterpolation1Settings::kRatioOutputPrefix},
        {*m_singleOutput, CInterpolation1Settings::kSingleOutputPrefix}};
}

void CInterpolation1Dlg::AfterLoad()
{
    // Without a window there is nothing to do yet, since OnInitDialog fits the record itself when
    // the page is first shown.
    if (IsWindow())
        FitToData();
}

bool CInterpolation1Dlg::FileHasColumn(int file, int slot) const
{
    // The file number is 0 for the primary and 1 for the secondary, as FitToData passes it. A page
    // without an owner reports no columns.
    return GetOwner() && GetOwner()->IsInputVariableAssigned(file, slot);
}

void CInterpolation1Dlg::OnDataDeclared()
{
    CInterpolation1Settings& f = m_fields;
    // The flags go into the record first because FitToData and the rules read them from there.
    // With X and Y in the secondary alone, the file list is closed (there is no choice to make)
    // and FitToData moves the single estimate to Secondary.
    f.hasPrimaryFile = m_data.primaryXY;
    f.hasSecondaryFile = m_data.secondaryXY;
    f.singleFileEnabled = f.hasPrimaryFile && f.hasSecondaryFile;
    FitToData();
}

void CInterpolation1Dlg::FitToData()
{
    // The Reference File page and the files' columns as they are now (a
    // parameter file may have changed them since this page was shown).
    m_data.referenceGrid = GetOwner() && GetOwner()->IsReferenceGridDefined();
    m_data.primaryWeight = FileHasColumn(0, VAR_WEIGHT);
    m_data.primaryIntensity = FileHasColumn(0, VAR_INTENSITY);
    m_data.secondaryWeight = FileHasColumn(1, VAR_WEIGHT);
    m_data.secondaryIntensity = FileHasColumn(1, VAR_INTENSITY);
    CInterpolation1Settings& f = m_fields;
    // Taken from the record, where OnDataDeclared put them; the grid and the columns, by contrast,
    // were asked of the owner just above.
    const bool hasPri = f.hasPrimaryFile, hasSec = f.hasSecondaryFile;
    // Works one way: a tick is removed when its data are missing, but it is not set again when
    // they return.
    if (!(m_data.referenceGrid && (hasPri || hasSec)))
        f.calcSingle = false;
    if (!(m_data.referenceGrid && hasPri && hasSec))
        f.calcRatio = false;
    // The single's file: the other one when the chosen one has no X and Y.
    if (f.single.file == InputFile::Primary && !hasPri && hasSec)
        f.single.file = InputFile::Secondary;
    else if (f.single.file == InputFile::Secondary && !hasSec && hasPri)
        f.single.file = InputFile::Primary;
    // Must follow the choice of file above, as the ticks are judged by the file finally used. If
    // the single estimate has just moved to a secondary file without a weight column, useWeight is
    // cleared here.
    auto dropMissing = [this](InputFile file, bool& weight, bool& intensity) {
        if (!HasWeight(m_data, file))
            weight = false;
        if (!HasIntensity(m_data, file))
            intensity = false;
    };
    CKernelRatioSettings& r = f.ratio;
    dropMissing(f.single.file, f.single.useWeight, f.single.useIntensity);
    dropMissing(r.fileOne, r.useWeight, r.useIntensity);
    // The second set of ticks belongs to whichever file fileOne is not, so changing the first file
    // changes the columns both sets are checked against.
    dropMissing(Other(r.fileOne), r.useWeightTwo, r.useIntensityTwo);
    CopyFirstInterval();
}

void CInterpolation1Dlg::Refresh()
{
    // Controls are read first; otherwise UpdateData(false) would put the older record over what
    // the user has just changed.
    UpdateData(true);
    FitToData();
    UpdateData(false);
    ApplyEnabling();
}

void CInterpolation1Dlg::OnRatioFileOne()
{
    UpdateData(true);
    // Derived after the read, when fileOne holds the new choice, and before the record is shown
    // again.
    m_fields.secondFileText = m_fields.ratio.fileOne == InputFile::Primary ? "Secondary" : "Primary";
    FitToData();
    UpdateData(false);
    ApplyEnabling();
}

void CInterpolation1Dlg::OnRatioIntervalOne()
{
    // Setting the second interval's text raises no change of the first.
    if (m_bCopying)
        return;
    // Raised around both exchanges, because UpdateData(false) rewrites the first interval as well
    // and its change notice would lead back here.
    m_bCopying = true;
    UpdateData(true);
    // When nothing was copied the record holds just what the controls show, so rewriting them
    // while the user types is avoided.
    if (CopyFirstInterval())
        UpdateData(false);
    m_bCopying = false;
}

bool CInterpolation1Dlg::CopyFirstInterval()
{
    CKernelRatioSettings& r = m_fields.ratio;
    // Other bandwidths leave the second interval and unit as they are. For Fixed, a first interval
    // of 2 makes the second 2 as well, in the same unit.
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
    // Grid and KML choice are passed at each opening, since the setup pages may have changed them
    // since the last one. The selector keeps the result, which MakeRunSettings reads later.
    selector.SetReferenceGrid(owner ? owner->GetReferenceGrid() : nullptr);
    selector.EnableKml(owner && owner->HasSphericalCoordinates());
    selector.DoModal();
}

std::shared_ptr<const CRoutineSettings> CInterpolation1Dlg::MakeRunSettings(const CRunContext& context)
{
    // A copy of the record as it stands: the controls are not read here, and later edits on the
    // page do not reach a run that has already started.
    auto settings = std::make_shared<CInterpolation1Settings>(m_fields);
    // The grid as the Reference File page defines it now.
    m_data.referenceGrid = GetOwner() && GetOwner()->IsReferenceGridDefined();
    // One answer serves both estimates, so they cannot disagree about the grid within a run.
    settings->single.referenceDefined = settings->ratio.referenceDefined = m_data.referenceGrid;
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
    // The page is built when the factory is called, with the owner given then; registering alone
    // creates none.
    page.create = [](CPageOwner* owner) { return std::make_unique<CInterpolation1Dlg>(owner); };
    page.rows = Interpolation1Rows();
    return page;
}
