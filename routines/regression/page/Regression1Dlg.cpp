#include "routines/regression/page/Regression1Dlg.h"

#include <utility>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/common/page/RegressionFieldListPageImpl.h"

template class CRegressionFieldListPage<CRegressionSettings>;

namespace {
const char* const kDataTableFilter
    = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";

// The block's controls that show no option (the others are bound by the
// record's field table).
const CRegressionPageButtons kButtons {
    .dataFile = IDC_SR_DATAFILE,
    .depLeft = IDC_SR_DEP_LEFT,
    .depAdd = IDC_SR_DEP_ADD,
    .depRemove = IDC_SR_DEP_REMOVE,
    .depRight = IDC_SR_DEP_RIGHT,
    .indLeft = IDC_SR_IND_LEFT,
    .indAdd = IDC_SR_IND_ADD,
    .indRemove = IDC_SR_IND_REMOVE,
    .indRight = IDC_SR_IND_RIGHT,
    .advanced = IDC_SR_ADVANCED,
    .savePhi = IDC_SR_SAVEPHI,
    .saveOutput = IDC_SR_SAVEOUTPUT,
    .saveCoeff = IDC_SR_SAVECOEFF,
};

// The candidates alphabetical, "Add to" takes the selection, the Output Phi
// box waits for CAR.
const CRegressionPageStyle kStyle = [] {
    CRegressionPageStyle style;
    style.sortCandidates = true;
    style.addReadsSelection = true;
    style.keepNameWithoutEntry = true;
    style.dispersionEmptyEntry = true;
    style.phiNeedsCar = true;
    style.exposureCaption = "Calculate exposure/offset ";
    style.phiCaption = "Output Phi values if sample size smaller than block sampling threshold ";
    return style;
}();

// The "Other" table's path and "Browse": while the page is active and
// "Other" is chosen.
std::vector<CEnableRule<CRegressionSettings>> OtherTableRules()
{
    std::vector<CEnableRule<CRegressionSettings>> rules;
    for (int id : {IDC_SR_OTHERFILE, IDC_SR_BROWSE})
        rules.push_back(EnableWhen<CRegressionSettings>(id, [](const CRegressionSettings& s, const CPageData& d) {
            return s.calibrateModel && d.primaryXY && s.dataFileIndex == s.otherIndex;
        }));
    return rules;
}

void Regression1FirstRow(CTemplateBuilder& b)
{
    b.BeginRow();
    b.Check(IDC_SR_CALIBRATE, "Calibrate model");
    b.Spacing(16);
    b.Label("Data file:");
    b.Combo(IDC_SR_DATAFILE);
    b.Edit(IDC_SR_OTHERFILE);
    b.Button(IDC_SR_BROWSE, "Browse");
    b.Spacing(16);
    b.Check(IDC_SR_DIAGNOSTICS, "Diagnostics");
    b.End();
}
} // namespace

const char* const CRegression1Dlg::kCaption = "Regression I";

CRegression1Dlg::CRegression1Dlg(CPageOwner* owner)
    : CRegressionFieldListPage(IDD_REGRESSION1, kCaption, owner, kButtons, kStyle, OtherTableRules())
{
    static const bool registered = (RegisterTemplate(IDD_REGRESSION1, kButtons, kStyle, Regression1FirstRow), true);
    (void)registered;
    Setup();
    MapCommand(IDC_SR_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
}

CRegression1Dlg::~CRegression1Dlg() = default;

std::vector<std::string> CRegression1Dlg::GetDataFileEntries() const
{
    if (m_fields.otherIndex == 2)
        return {"Primary", "Secondary", "Other"};
    return {"Primary", "Other"};
}

bool CRegression1Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    InitModelCombos(4);
    Refresh();
    return true;
}

void CRegression1Dlg::FillDataFileList()
{
    if (IsWindow())
        FillCombo(IDC_SR_DATAFILE, GetDataFileEntries(), m_fields.dataFileIndex);
}

// ---------------------------------------------------------------------------
// The data table and its fields

void CRegression1Dlg::FillFromTable()
{
    if (ListTableFields(m_fields.dataFileName))
        Refresh();
}

void CRegression1Dlg::OnDataFileChanged()
{
    CRegressionSettings& f = m_fields;
    const int entry = IsWindow() ? ComboGetCurSel(IDC_SR_DATAFILE) : f.dataFileIndex;
    if (entry == 0) {
        f.dataFileName = InputTablePath(0, true);
        f.dataFileIndex = 0;
        f.otherFile.clear();
    } else if (entry == 1 && f.otherIndex == 2) {
        f.dataFileName = InputTablePath(1, true);
        f.dataFileIndex = 1;
        f.otherFile.clear();
    } else if (entry == 1 || entry == 2) {
        // "Other": the table browsed last (none until one is chosen).
        f.dataFileIndex = entry;
        f.dataFileName = f.otherFile;
    }
    if (IsWindow())
        SetDlgItemText(IDC_SR_OTHERFILE, f.otherFile);
    FillFromTable();
    ApplyEnabling();
}

void CRegression1Dlg::OnBrowse()
{
    FileDialogRequest request;
    request.filter = kDataTableFilter;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    request.initialName = m_fields.otherFile;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    m_fields.otherFile = path;
    if (IsWindow())
        SetDlgItemText(IDC_SR_OTHERFILE, m_fields.otherFile);
    LoadOtherFileFields();
}

void CRegression1Dlg::LoadOtherFileFields()
{
    if (m_fields.otherFile.empty())
        return;
    m_fields.dataFileName = m_fields.otherFile;
    FillFromTable();
}

// ---------------------------------------------------------------------------
// The model and the enabling rules

void CRegression1Dlg::ApplyForcedChoices(bool fromDispersion)
{
    CRegressionSettings& f = m_fields;
    // An index that the new type's list does not hold becomes its first entry.
    if (GetDispersion() < 0 || GetDispersion() >= static_cast<int>(DispersionList(f.dependentType).size()))
        f.dispersion = Dispersion::Gamma;
    switch (f.dependentType) {
    case DependentType::Poisson:
        if (f.dispersion == Dispersion::Poisson || f.dispersion == Dispersion::PoissonLinear) {
            f.estimationMethod = EstimationMethod::Mle;
            f.spatialModel = SpatialTerm::None;
        } else if (f.dispersion == Dispersion::NormalError) {
            f.estimationMethod = EstimationMethod::Mcmc;
        }
        break;
    case DependentType::Normal:
        f.dispersion = Dispersion::NormalError;
        break;
    case DependentType::Probit:
        f.dispersion = Dispersion::Last;
        f.estimationMethod = EstimationMethod::Mle;
        f.spatialModel = SpatialTerm::None;
        break;
    case DependentType::Logit:
        if (!fromDispersion)
            f.dispersion = Dispersion::Last;
        else if (f.dispersion == Dispersion::Gamma)
            f.estimationMethod = EstimationMethod::Mcmc;
        break;
    default:
        break;
    }
}

void CRegression1Dlg::OnDependentTypeChanged()
{
    if (!ReadControls())
        return;
    ApplyForcedChoices(false);
    Refresh();
    OnMethodChanged();
}

void CRegression1Dlg::OnDispersionChanged()
{
    if (!ReadControls())
        return;
    ApplyForcedChoices(true);
    Refresh();
    OnMethodChanged();
}

void CRegression1Dlg::OnMethodChanged()
{
    if (!ReadControls())
        return;
    MethodForcedChoices();
    Refresh();
    ApplyEnabling();
}

void CRegression1Dlg::OnSpatialChanged()
{
    if (!ReadControls())
        return;
    SpatialThresholdRule();
    Refresh();
    ApplyEnabling();
}

void CRegression1Dlg::OnTestProcedureChanged()
{
    // Like the other handlers, the controls are read first: a box that does
    // not parse stops here with its message.
    if (!ReadControls())
        return;
    if (IsWindow() && ComboGetCurSel(IDC_SR_TEST) >= 0)
        m_fields.testProcedure = static_cast<TestProcedure>(ComboGetCurSel(IDC_SR_TEST));
    ApplyEnabling();
}

CTripCalibrateLink* CRegression1Dlg::FindTripCalibratePage() const
{
    return GetOwner() ? GetOwner()->FindPageLink<CTripCalibrateLink>() : nullptr;
}

void CRegression1Dlg::OnCalibrateModel()
{
    if (!ReadControls())
        return;
    OnMethodChanged();
    // The travel-demand page changes its box without calling back.
    if (CTripCalibrateLink* other = FindTripCalibratePage())
        other->SetCalibrateLocked(m_fields.calibrateModel);
    Refresh();
    ApplyEnabling();
}

void CRegression1Dlg::SetCalibrateMode(bool locked)
{
    m_data.runLocked = locked;
    if (locked)
        m_fields.calibrateModel = false;
    Refresh();
    // A cleared box leaves the page inactive; a freed box is open again
    // while X and Y are declared.
    ApplyEnabling();
}

void CRegression1Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_data.primaryXY = primaryX && primaryY;
    if (m_data.primaryXY) {
        m_fields.otherIndex = secondaryX && secondaryY ? 2 : 1;
        // Nothing chosen yet, or an entry the list no longer has: the primary
        // file's table, as the list shows it.
        if (m_fields.dataFileIndex < 0 || m_fields.dataFileIndex > m_fields.otherIndex)
            m_fields.dataFileIndex = 0;
        FillDataFileList();
    }
    OnDataFileChanged();
    OnCalibrateModel();
    OnDependentTypeChanged();
    OnDispersionChanged();
    OnMethodChanged();
    OnTestProcedureChanged();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CRegression1Dlg::SaveFirst(const std::string& file)
{
    return SaveSelectors(file);
}

bool CRegression1Dlg::LoadParameters(const std::string& file)
{
    if (!LoadSelectors(file))
        return false;
    using S = CRegressionSettings;
    // The keys of the data table first: the table decides which names the
    // other keys can give. The "Other" entry's index takes only an entry
    // "Other" can be (0: a page that never had data saved it, and the list
    // is not known), and the data file's index an entry of the list it
    // makes (or none, -1); the load's summary names either when it does not.
    const int heldOther = m_fields.otherIndex;
    LoadFields(*this, file,
        FieldsOfMembers(S::Fields(), &S::calibrateModel, &S::diagnostics, &S::dataFileIndex, &S::otherIndex), m_fields);
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::otherIndex), 0, 2, heldOther, m_fields.otherIndex);
    if (m_fields.otherIndex == 0)
        m_fields.otherIndex = heldOther;
    if (m_fields.otherIndex == 0) {
        // Neither the file nor the page knows the list: the one the data
        // setup declares (as the page takes it when shown).
        RecomputeDataFlags();
        if (m_bPrimaryX && m_bPrimaryY)
            m_fields.otherIndex = m_bSecondaryX && m_bSecondaryY ? 2 : 1;
    }
    if (m_fields.otherIndex > 0)
        KeepToEntries(
            *this, KeyOfMember(S::Fields(), &S::dataFileIndex), -1, m_fields.otherIndex, 0, m_fields.dataFileIndex);
    Refresh();
    OnDataFileChanged();
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::otherFile), m_fields);
    const int index = m_fields.dataFileIndex;
    if (!m_fields.otherFile.empty() && (index == 2 || (index == 1 && m_fields.otherIndex == 1)))
        LoadOtherFileFields();
    LoadFields(*this, file,
        FieldsExceptMembers(S::Fields(), &S::calibrateModel, &S::diagnostics, &S::dataFileIndex, &S::otherIndex,
            &S::otherFile, &S::independentVariables),
        m_fields);
    // The list shows the loaded name picked before it is added (the name
    // picked earlier in the same table would otherwise be added instead).
    ShowLists();
    OnDependentAdd();
    LoadIndependentList(file);
    Refresh();
    OnCalibrateModel();
    OnExposure();
    OnExposureVariableChanged();
    OnDependentTypeChanged();
    OnDispersionChanged();
    OnMethodChanged();
    OnTestProcedureChanged();
    return true;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CRegression1Dlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<CRegressionSettings>(m_fields);
    CompleteRunSettings(*s);
    return s;
}

CPageRegistration CRegression1Dlg::Registration(CRegressionModelClasses spatialClasses)
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_REGRESSION1;
    page.create = [](CPageOwner* owner) { return std::make_unique<CRegression1Dlg>(owner); };
    page.rows = RegressionRows(std::move(spatialClasses));
    return page;
}
