#include "routines/regression/page/Regression1Dlg.h"

#include <algorithm>
#include <cctype>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/CoordinateSettings.h"
#include "app/shell/MainDlg.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
const char* const kDependentTypes[] = {"Skewed (Poisson)", "Normal (OLS)", "Binomial Probit", "Binomial Logit (logistic)",
                                       nullptr};
// The dispersion lists by dependent type.
const std::vector<std::string> kDispersionPoisson = {"Gamma", "Poisson", "Poisson with linear correction", "Lognormal"};
const std::vector<std::string> kDispersionNormal = {"Gamma",  "Poisson",   "Poisson with linear correction",
                                                    "Normal", "Lognormal", ""};
const std::vector<std::string> kDispersionBinomial = {"Gamma", "Poisson", "Poisson with linear correction", "Lognormal",
                                                      ""};
const char* const kMethods[] = {"Maximum likelihood (MLE)", "Markov Chain Monte Carlo (MCMC)", nullptr};
const char* const kSpatialModels[] = {"None", "CAR", "SAR", nullptr};
const char* const kTestProcedures[] = {"Fixed", "Backward elimination", nullptr};
const char* const kPToRemove[] = {"0.1", "0.05", "0.01", "0.001", nullptr};
const char* const kDataTableFilter =
    "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
// The block sampling thresholds that a change of the spatial term sets.
constexpr int kThresholdCar = 6000;
constexpr int kThresholdOther = 2100;

const std::vector<std::string>& DispersionList(int dependentType)
{
    switch (dependentType) {
    case SR_DEP_NORMAL:
        return kDispersionNormal;
    case SR_DEP_PROBIT:
    case SR_DEP_LOGIT:
        return kDispersionBinomial;
    default:
        return kDispersionPoisson;
    }
}

void VariableLists(CTemplateBuilder& b, const char* caption, int left, int add, int remove, int right)
{
    b.BeginColumn();
    b.Label(caption);
    b.BeginRow();
    b.List(left);
    b.BeginColumn();
    b.Stretch();
    b.Button(add, "Add to");
    b.Button(remove, "Remove");
    b.Stretch();
    b.End();
    b.List(right);
    b.End();
    b.End();
}

void RegisterRegression1Template()
{
    static const bool registered = RegisterDialogTemplate(IDD_REGRESSION1, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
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
        b.BeginRow();
        VariableLists(b, "Dependent variable:", IDC_SR_DEP_LEFT, IDC_SR_DEP_ADD, IDC_SR_DEP_REMOVE, IDC_SR_DEP_RIGHT);
        VariableLists(b, "Independent variables:", IDC_SR_IND_LEFT, IDC_SR_IND_ADD, IDC_SR_IND_REMOVE, IDC_SR_IND_RIGHT);
        b.End();
        b.BeginGrid(6);
        b.Label("Type of dependent variable:");
        b.Combo(IDC_SR_DEPTYPE);
        b.Label("Type of dispersion estimate:");
        b.Combo(IDC_SR_DISPERSION);
        b.Label("Type of estimation method:");
        b.Combo(IDC_SR_METHOD);
        b.Label("Spatial autocorrelation estimate:");
        b.Combo(IDC_SR_SPATIAL);
        b.Label("Type of test procedure:");
        b.Combo(IDC_SR_TEST);
        b.Label("P-to-remove:");
        b.Combo(IDC_SR_PTOREMOVE, true);
        b.End();
        b.BeginGroup(-1, "MCMC");
        b.BeginRow();
        b.Check(IDC_SR_INTERCEPT, "Calculate intercept");
        b.Check(IDC_SR_EXPANDED, "Expanded output");
        b.Check(IDC_SR_EXPOSURE, "Calculate exposure/offset ");
        b.Combo(IDC_SR_EXPOSURE_VAR);
        b.Stretch();
        b.End();
        b.BeginGrid(6);
        b.Label("Number of iterations:");
        b.Edit(IDC_SR_ITERATIONS);
        b.Label("Average block Size:");
        b.Edit(IDC_SR_BLOCKSIZE);
        b.Label("Burn in:");
        b.Edit(IDC_SR_BURNIN);
        b.Label("Block sampling threshold:");
        b.Edit(IDC_SR_THRESHOLD);
        b.Label("Number of samples drawn:");
        b.Edit(IDC_SR_SAMPLES);
        b.Skip();
        b.Button(IDC_SR_ADVANCED, "Advanced options");
        b.End();
        b.BeginRow();
        b.Check(IDC_SR_OUTPUTPHI, "Output Phi values if sample size smaller than block sampling threshold ");
        b.Label("ID:");
        b.Combo(IDC_SR_IDVAR);
        b.Button(IDC_SR_SAVEPHI, "Save phi");
        b.Stretch();
        b.End();
        b.End();
        b.BeginRow();
        b.Button(IDC_SR_SAVEOUTPUT, "Save output ");
        b.Button(IDC_SR_SAVECOEFF, "Save estimated coefficients");
        b.Stretch();
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}
} // namespace

const char* const CRegression1Dlg::kCaption = "Regression I";

CRegression1Dlg::CRegression1Dlg(CPageOwner* owner)
    : CChildDlg(IDD_REGRESSION1, kCaption, owner)
{
    RegisterRegression1Template();
    // The three tables are written as dBase tables only.
    auto selector = [this](const char* caption) {
        auto dlg = std::make_unique<CSaveOutputDlg>(this);
        dlg->SetFormats(OUTPUT_DBF, 0);
        dlg->SetCaption(caption);
        return dlg;
    };
    m_pResultOutput = selector("Save output");
    m_pCoefficientOutput = selector("Save estimated coefficients");
    m_pPhiOutput = selector("Save phi");
    m_pSpatialDlg = std::make_unique<CSpatialRegParamDlg>(this);
    m_pSpatialDlg->SetDefaultAlpha();
    SyncSpatialParams();

    MapCommand(IDC_SR_CALIBRATE, BN_CLICKED, [this] { OnCalibrateModel(); });
    MapCommand(IDC_SR_DATAFILE, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(IDC_SR_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_SR_DIAGNOSTICS, BN_CLICKED, [this] { OnDiagnostics(); });
    MapCommand(IDC_SR_DEP_LEFT, LBN_SELCHANGE, [this] { OnDependentSelected(); });
    MapCommand(IDC_SR_IND_LEFT, LBN_SELCHANGE, [this] { OnIndependentSelected(); });
    MapCommand(IDC_SR_DEP_ADD, BN_CLICKED, [this] { OnDependentAdd(); });
    MapCommand(IDC_SR_DEP_REMOVE, BN_CLICKED, [this] { OnDependentRemove(); });
    MapCommand(IDC_SR_IND_ADD, BN_CLICKED, [this] { OnIndependentAdd(); });
    MapCommand(IDC_SR_IND_REMOVE, BN_CLICKED, [this] { OnIndependentRemove(); });
    MapCommand(IDC_SR_DEPTYPE, CBN_SELCHANGE, [this] { OnDependentTypeChanged(); });
    MapCommand(IDC_SR_DISPERSION, CBN_SELCHANGE, [this] { OnDispersionChanged(); });
    MapCommand(IDC_SR_METHOD, CBN_SELCHANGE, [this] { OnEstimationMethodChanged(); });
    MapCommand(IDC_SR_SPATIAL, CBN_SELCHANGE, [this] { OnSpatialModelChanged(); });
    MapCommand(IDC_SR_TEST, CBN_SELCHANGE, [this] { OnTestProcedureChanged(); });
    MapCommand(IDC_SR_EXPOSURE, BN_CLICKED, [this] { OnExposure(); });
    MapCommand(IDC_SR_EXPOSURE_VAR, CBN_SELCHANGE, [this] { OnExposureVariableChanged(); });
    MapCommand(IDC_SR_OUTPUTPHI, BN_CLICKED, [this] { OnOutputPhi(); });
    MapCommand(IDC_SR_IDVAR, CBN_SELCHANGE, [this] { OnIdVariableChanged(); });
    MapCommand(IDC_SR_ADVANCED, BN_CLICKED, [this] { OnAdvancedOptions(); });
    MapCommand(IDC_SR_SAVEPHI, BN_CLICKED, [this] { m_pPhiOutput->DoModal(); });
    MapCommand(IDC_SR_SAVEOUTPUT, BN_CLICKED, [this] { m_pResultOutput->DoModal(); });
    MapCommand(IDC_SR_SAVECOEFF, BN_CLICKED, [this] { m_pCoefficientOutput->DoModal(); });
}

CRegression1Dlg::~CRegression1Dlg() = default;

std::string CRegression1Dlg::GetIndependentVariable(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_independentList.size()))
        return std::string();
    return m_independentList[static_cast<std::size_t>(i)];
}

std::vector<std::string> CRegression1Dlg::GetDataFileEntries() const
{
    if (m_nOtherIndex == 2)
        return {"Primary", "Secondary", "Other"};
    return {"Primary", "Other"};
}

void CRegression1Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_SR_CALIBRATE, m_bCalibrate);
    DDX_Check(dx, IDC_SR_DIAGNOSTICS, m_bDiagnostics);
    DDX_Text(dx, IDC_SR_OTHERFILE, m_strOtherFile);
    DDX_CBIndex(dx, IDC_SR_DEPTYPE, m_nDepType);
    DDX_CBIndex(dx, IDC_SR_DISPERSION, m_nDispersion);
    DDX_CBIndex(dx, IDC_SR_METHOD, m_nMethod);
    DDX_CBIndex(dx, IDC_SR_SPATIAL, m_nSpatial);
    DDX_CBIndex(dx, IDC_SR_TEST, m_nTest);
    DDX_CBString(dx, IDC_SR_PTOREMOVE, m_strPToRemove);
    DDX_Check(dx, IDC_SR_INTERCEPT, m_bIntercept);
    DDX_Check(dx, IDC_SR_EXPANDED, m_bExpanded);
    DDX_Check(dx, IDC_SR_EXPOSURE, m_bExposure);
    DDX_CBIndex(dx, IDC_SR_EXPOSURE_VAR, m_nExposureIndex);
    DDX_Text(dx, IDC_SR_ITERATIONS, m_nIterations);
    DDX_Text(dx, IDC_SR_BLOCKSIZE, m_nBlockSize);
    DDX_Text(dx, IDC_SR_BURNIN, m_nBurnIn);
    DDX_Text(dx, IDC_SR_THRESHOLD, m_nThreshold);
    DDX_Text(dx, IDC_SR_SAMPLES, m_nSamples);
    DDX_Check(dx, IDC_SR_OUTPUTPHI, m_bOutputPhi);
    DDX_CBIndex(dx, IDC_SR_IDVAR, m_nIdIndex);
}

bool CRegression1Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Everything but the texts waits for the page's rules.
    for (int id : GetControlIds())
        EnableItem(id, false);
    FillCombo(IDC_SR_DEPTYPE, kDependentTypes, m_nDepType);
    FillCombo(IDC_SR_METHOD, kMethods, m_nMethod);
    FillCombo(IDC_SR_SPATIAL, kSpatialModels, m_nSpatial);
    FillCombo(IDC_SR_TEST, kTestProcedures, m_nTest);
    FillCombo(IDC_SR_PTOREMOVE, kPToRemove, 2);
    Refresh();
    return true;
}

bool CRegression1Dlg::ReadControls()
{
    return !IsWindow() || UpdateData(true);
}

void CRegression1Dlg::Refresh()
{
    if (!IsWindow())
        return;
    FillDataFileList();
    FillDispersionList();
    ShowLists();
    UpdateData(false);
}

void CRegression1Dlg::FillDataFileList()
{
    if (IsWindow())
        FillCombo(IDC_SR_DATAFILE, GetDataFileEntries(), m_nFileIndex);
}

void CRegression1Dlg::FillDispersionList()
{
    if (IsWindow())
        FillCombo(IDC_SR_DISPERSION, DispersionList(m_nDepType), m_nDispersion);
}

void CRegression1Dlg::ShowLists()
{
    if (!IsWindow())
        return;
    // The left lists alphabetical without regard to case, the combos in
    // field order, the right lists in the order the names were added.
    std::vector<std::string> sorted = m_fields;
    std::stable_sort(sorted.begin(), sorted.end(), LessIgnoringCase);
    const std::string dependentName = m_strDependentName;
    const std::string independentName = m_strIndependentName;
    ListResetContent(IDC_SR_DEP_LEFT);
    ListResetContent(IDC_SR_IND_LEFT);
    for (const std::string& name : sorted) {
        ListAddString(IDC_SR_DEP_LEFT, name);
        ListAddString(IDC_SR_IND_LEFT, name);
    }
    FillCombo(IDC_SR_EXPOSURE_VAR, m_fields, m_nExposureIndex);
    FillCombo(IDC_SR_IDVAR, m_fields, m_nIdIndex);
    ListResetContent(IDC_SR_DEP_RIGHT);
    for (const std::string& name : m_dependentList)
        ListAddString(IDC_SR_DEP_RIGHT, name);
    ListResetContent(IDC_SR_IND_RIGHT);
    for (const std::string& name : m_independentList)
        ListAddString(IDC_SR_IND_RIGHT, name);
    // The names last picked stay picked.
    const auto at = [&sorted](const std::string& name) {
        const auto found = std::find(sorted.begin(), sorted.end(), name);
        return found == sorted.end() ? -1 : static_cast<int>(found - sorted.begin());
    };
    if (!dependentName.empty())
        ListSetCurSel(IDC_SR_DEP_LEFT, at(dependentName));
    if (!independentName.empty())
        ListSetCurSel(IDC_SR_IND_LEFT, at(independentName));
    m_strDependentName = dependentName;
    m_strIndependentName = independentName;
}

// ---------------------------------------------------------------------------
// The data table and its fields

std::string CRegression1Dlg::InputTablePath(int fileSet) const
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    auto* page = main ? dynamic_cast<CPrimaryFilePage*>(main->GetPage(fileSet)) : nullptr;
    if (!page)
        return std::string();
    // The file that holds X, then Y: the Y file wins.
    std::string path;
    std::string column;
    for (int slot : {0, 1})
        page->GetSelector().GetVariableNames(slot, path, column);
    return path;
}

void CRegression1Dlg::FillFromTable()
{
    if (m_strDataFile == m_strPrevDataFile)
        return;
    m_fields.clear();
    m_dependentList.clear();
    m_independentList.clear();
    m_strDependentName.clear();
    m_strIndependentName.clear();
    m_nIndependentCount = 0;
    m_nExposureIndex = -1;
    m_strExposureVar.clear();
    m_nIdIndex = -1;
    m_strIdVar.clear();
    EnableItem(IDC_SR_DEP_REMOVE, false);
    EnableItem(IDC_SR_IND_REMOVE, false);
    // Only the field names are read: a read-only table serves as well.
    m_fields = CDbfFile::ReadFieldNames(m_strDataFile);
    m_strPrevDataFile = m_strDataFile;
    Refresh();
}

void CRegression1Dlg::OnDataFileChanged()
{
    const int entry = IsWindow() ? ComboGetCurSel(IDC_SR_DATAFILE) : m_nFileIndex;
    if (entry == 0) {
        m_strDataFile = InputTablePath(0);
        m_nFileIndex = 0;
        m_strOtherFile.clear();
    } else if (entry == 1 && m_nOtherIndex == 2) {
        m_strDataFile = InputTablePath(1);
        m_nFileIndex = 1;
        m_strOtherFile.clear();
    } else if (entry == 1 || entry == 2) {
        // "Other": the table browsed last (none until one is chosen).
        m_nFileIndex = entry;
        m_strDataFile = m_strOtherFile;
    }
    const bool other = IsActive() && m_nFileIndex == m_nOtherIndex;
    EnableItem(IDC_SR_OTHERFILE, other);
    EnableItem(IDC_SR_BROWSE, other);
    if (IsWindow())
        SetDlgItemText(IDC_SR_OTHERFILE, m_strOtherFile);
    FillFromTable();
}

void CRegression1Dlg::OnBrowse()
{
    FileDialogRequest request;
    request.filter = kDataTableFilter;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    request.initialName = m_strOtherFile;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    m_strOtherFile = path;
    if (IsWindow())
        SetDlgItemText(IDC_SR_OTHERFILE, m_strOtherFile);
    LoadOtherFileFields();
}

void CRegression1Dlg::LoadOtherFileFields()
{
    if (m_strOtherFile.empty())
        return;
    m_strDataFile = m_strOtherFile;
    FillFromTable();
}

// ---------------------------------------------------------------------------
// Variables

void CRegression1Dlg::OnDependentSelected()
{
    const int selection = ListGetCurSel(IDC_SR_DEP_LEFT);
    if (selection >= 0)
        m_strDependentName = ListGetText(IDC_SR_DEP_LEFT, selection);
}

void CRegression1Dlg::OnIndependentSelected()
{
    const int selection = ListGetCurSel(IDC_SR_IND_LEFT);
    if (selection >= 0)
        m_strIndependentName = ListGetText(IDC_SR_IND_LEFT, selection);
}

void CRegression1Dlg::OnDependentAdd()
{
    // What the list shows selected is what is added.
    if (IsWindow())
        OnDependentSelected();
    m_dependentList.clear();
    // No empty entry: an empty list is what tells that nothing is chosen.
    if (!m_strDependentName.empty())
        m_dependentList.push_back(m_strDependentName);
    EnableItem(IDC_SR_DEP_REMOVE, !m_strDependentName.empty());
    ShowLists();
}

void CRegression1Dlg::OnDependentRemove()
{
    m_dependentList.clear();
    EnableItem(IDC_SR_DEP_REMOVE, false);
    ShowLists();
}

void CRegression1Dlg::OnIndependentAdd()
{
    if (IsWindow())
        OnIndependentSelected();
    if (!m_strIndependentName.empty() &&
        std::find(m_independentList.begin(), m_independentList.end(), m_strIndependentName) == m_independentList.end())
        m_independentList.push_back(m_strIndependentName);
    m_nIndependentCount = static_cast<int>(m_independentList.size());
    EnableItem(IDC_SR_IND_REMOVE, m_nIndependentCount > 0);
    ShowLists();
}

void CRegression1Dlg::OnIndependentRemove()
{
    const int selection = IsWindow() ? ListGetCurSel(IDC_SR_IND_RIGHT) : -1;
    if (selection >= 0 && selection < static_cast<int>(m_independentList.size()))
        m_independentList.erase(m_independentList.begin() + selection);
    m_nIndependentCount = static_cast<int>(m_independentList.size());
    EnableItem(IDC_SR_IND_REMOVE, m_nIndependentCount > 0);
    ShowLists();
}

void CRegression1Dlg::OnExposureVariableChanged()
{
    if (IsWindow())
        m_nExposureIndex = ComboGetCurSel(IDC_SR_EXPOSURE_VAR);
    if (m_nExposureIndex >= 0 && m_nExposureIndex < static_cast<int>(m_fields.size()))
        m_strExposureVar = m_fields[static_cast<std::size_t>(m_nExposureIndex)];
}

void CRegression1Dlg::OnIdVariableChanged()
{
    if (IsWindow())
        m_nIdIndex = ComboGetCurSel(IDC_SR_IDVAR);
    if (m_nIdIndex >= 0 && m_nIdIndex < static_cast<int>(m_fields.size()))
        m_strIdVar = m_fields[static_cast<std::size_t>(m_nIdIndex)];
}

// ---------------------------------------------------------------------------
// The model and the enabling rules

void CRegression1Dlg::ApplyForcedChoices(bool fromDispersion)
{
    // An index that the new type's list does not hold becomes its first entry.
    if (m_nDispersion < 0 || m_nDispersion >= static_cast<int>(DispersionList(m_nDepType).size()))
        m_nDispersion = 0;
    switch (m_nDepType) {
    case SR_DEP_POISSON:
        if (m_nDispersion == 1 || m_nDispersion == 2) {
            m_nMethod = SR_METHOD_MLE;
            m_nSpatial = SR_SPATIAL_NONE;
        } else if (m_nDispersion == 3) {
            m_nMethod = SR_METHOD_MCMC;
        }
        break;
    case SR_DEP_NORMAL:
        m_nDispersion = 3;
        break;
    case SR_DEP_PROBIT:
        m_nDispersion = 4;
        m_nMethod = SR_METHOD_MLE;
        m_nSpatial = SR_SPATIAL_NONE;
        break;
    case SR_DEP_LOGIT:
        if (!fromDispersion)
            m_nDispersion = 4;
        else if (m_nDispersion == 0)
            m_nMethod = SR_METHOD_MCMC;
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
    UpdateModelControls();
    OnEstimationMethodChanged();
}

void CRegression1Dlg::OnDispersionChanged()
{
    if (!ReadControls())
        return;
    ApplyForcedChoices(true);
    Refresh();
    UpdateModelControls();
    OnEstimationMethodChanged();
}

void CRegression1Dlg::UpdateModelControls()
{
    const bool active = IsActive();
    EnableItem(IDC_SR_DISPERSION, active);
    EnableItem(IDC_SR_METHOD, active);
    EnableItem(IDC_SR_SPATIAL, active);
    const bool chosen = m_nMethod != SR_METHOD_MLE || m_nSpatial != SR_SPATIAL_NONE;
    switch (m_nDepType) {
    case SR_DEP_NORMAL:
        EnableItem(IDC_SR_DISPERSION, active && m_nDispersion != 3);
        break;
    case SR_DEP_LOGIT:
        EnableItem(IDC_SR_DISPERSION, active && m_nDispersion != 4);
        break;
    case SR_DEP_PROBIT:
        EnableItem(IDC_SR_DISPERSION, active && chosen);
        EnableItem(IDC_SR_METHOD, active && chosen);
        break;
    case SR_DEP_POISSON:
        if (m_nDispersion == 1 || m_nDispersion == 2) {
            EnableItem(IDC_SR_METHOD, active && chosen);
            EnableItem(IDC_SR_SPATIAL, active && chosen);
        } else if (m_nDispersion == 3) {
            const bool free = !(m_nMethod == SR_METHOD_MCMC && m_nSpatial == SR_SPATIAL_NONE);
            EnableItem(IDC_SR_METHOD, active && free);
            EnableItem(IDC_SR_SPATIAL, active && free);
        }
        break;
    default:
        break;
    }
    EnableItem(IDC_SR_SPATIAL, m_nMethod == SR_METHOD_MCMC && active);
    EnableItem(IDC_SR_TEST, active && m_nMethod == SR_METHOD_MLE);
}

void CRegression1Dlg::OnEstimationMethodChanged()
{
    if (!ReadControls())
        return;
    const bool active = IsActive();
    const bool mcmc = m_nMethod == SR_METHOD_MCMC;
    EnableItem(IDC_SR_EXPOSURE, active && mcmc && m_nDepType != SR_DEP_NORMAL);
    for (int id : {IDC_SR_ITERATIONS, IDC_SR_BLOCKSIZE, IDC_SR_BURNIN, IDC_SR_THRESHOLD, IDC_SR_SAMPLES,
                   IDC_SR_ADVANCED, IDC_SR_EXPANDED, IDC_SR_INTERCEPT})
        EnableItem(id, active && mcmc);
    EnableItem(IDC_SR_OUTPUTPHI, active && mcmc && m_nSpatial == SR_SPATIAL_CAR);
    if (!mcmc) {
        m_nSpatial = SR_SPATIAL_NONE;
        EnableItem(IDC_SR_SPATIAL, false);
        EnableItem(IDC_SR_TEST, active);
    } else {
        m_nTest = SR_TEST_FIXED;
        EnableItem(IDC_SR_SPATIAL, active);
        EnableItem(IDC_SR_TEST, false);
    }
    Refresh();
    ApplyPToRemoveRule();
    ApplyPhiRule();
}

void CRegression1Dlg::OnSpatialModelChanged()
{
    if (!ReadControls())
        return;
    m_nThreshold = m_nSpatial == SR_SPATIAL_CAR ? kThresholdCar : kThresholdOther;
    EnableItem(IDC_SR_OUTPUTPHI, IsActive() && m_nMethod == SR_METHOD_MCMC && m_nSpatial == SR_SPATIAL_CAR);
    ApplyPhiRule();
    Refresh();
}

void CRegression1Dlg::OnTestProcedureChanged()
{
    // Like the other handlers, the controls are read first: a box that does
    // not parse stops here with its message.
    if (!ReadControls())
        return;
    if (IsWindow() && ComboGetCurSel(IDC_SR_TEST) >= 0)
        m_nTest = ComboGetCurSel(IDC_SR_TEST);
    ApplyPToRemoveRule();
}

void CRegression1Dlg::ApplyPToRemoveRule()
{
    EnableItem(IDC_SR_PTOREMOVE, m_bCalibrate && m_nTest == SR_TEST_BACKWARD && m_bPrimaryXY);
}

void CRegression1Dlg::ApplyPhiRule()
{
    const bool phi = m_bCalibrate && m_bOutputPhi && m_bPrimaryXY && m_nMethod == SR_METHOD_MCMC;
    EnableItem(IDC_SR_IDVAR, phi);
    EnableItem(IDC_SR_SAVEPHI, phi);
}

void CRegression1Dlg::OnExposure()
{
    if (!ReadControls())
        return;
    EnableItem(IDC_SR_EXPOSURE_VAR, m_bCalibrate && m_bExposure);
}

void CRegression1Dlg::OnOutputPhi()
{
    if (!ReadControls())
        return;
    ApplyPhiRule();
}

void CRegression1Dlg::OnDiagnostics()
{
    ReadControls();
}

void CRegression1Dlg::ApplyCalibrateRules()
{
    const bool active = IsActive();
    for (int id : {IDC_SR_DATAFILE, IDC_SR_DEP_LEFT, IDC_SR_DEP_RIGHT, IDC_SR_IND_LEFT, IDC_SR_IND_RIGHT,
                   IDC_SR_DEP_ADD, IDC_SR_IND_ADD, IDC_SR_DEPTYPE, IDC_SR_DISPERSION, IDC_SR_SPATIAL, IDC_SR_METHOD,
                   IDC_SR_DIAGNOSTICS, IDC_SR_SAVEOUTPUT, IDC_SR_SAVECOEFF})
        EnableItem(id, active);
    EnableItem(IDC_SR_TEST, active && m_nMethod == SR_METHOD_MLE);
    ApplyPToRemoveRule();
    // What follows the page's state as well.
    EnableItem(IDC_SR_DEP_REMOVE, active && !m_dependentList.empty());
    EnableItem(IDC_SR_IND_REMOVE, active && m_nIndependentCount > 0);
    const bool other = active && m_nFileIndex == m_nOtherIndex;
    EnableItem(IDC_SR_OTHERFILE, other);
    EnableItem(IDC_SR_BROWSE, other);
    EnableItem(IDC_SR_EXPOSURE_VAR, m_bCalibrate && m_bExposure);
    ApplyPhiRule();
}

CTripCalibrateLink* CRegression1Dlg::FindTripCalibratePage() const
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    return main ? main->FindPageLink<CTripCalibrateLink>() : nullptr;
}

void CRegression1Dlg::OnCalibrateModel()
{
    if (!ReadControls())
        return;
    ApplyCalibrateRules();
    OnEstimationMethodChanged();
    // The travel-demand page changes its box without calling back.
    if (CTripCalibrateLink* other = FindTripCalibratePage())
        other->SetCalibrateLocked(m_bCalibrate);
    Refresh();
}

void CRegression1Dlg::SetCalibrateMode(bool locked)
{
    m_bLocked = locked;
    if (locked) {
        m_bCalibrate = false;
        EnableItem(IDC_SR_CALIBRATE, false);
    } else if (m_bCalibrate) {
        EnableItem(IDC_SR_CALIBRATE, m_bPrimaryXY);
    }
    Refresh();
    // A cleared box leaves the page inactive.
    ApplyCalibrateRules();
}

void CRegression1Dlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_bPrimaryXY = primaryX && primaryY;
    EnableItem(IDC_SR_CALIBRATE, m_bPrimaryXY && !m_bLocked);
    if (m_bPrimaryXY) {
        m_nOtherIndex = secondaryX && secondaryY ? 2 : 1;
        // Nothing chosen yet, or an entry the list no longer has: the primary
        // file's table, as the list shows it.
        if (m_nFileIndex < 0 || m_nFileIndex > m_nOtherIndex)
            m_nFileIndex = 0;
        FillDataFileList();
    }
    OnDataFileChanged();
    OnCalibrateModel();
    OnDependentTypeChanged();
    OnDispersionChanged();
    OnEstimationMethodChanged();
    OnTestProcedureChanged();
}

// ---------------------------------------------------------------------------
// The spatial parameters

void CRegression1Dlg::SyncSpatialParams()
{
    m_spatialParams = m_pSpatialDlg->GetParams();
    const auto* coordinates = dynamic_cast<const CCoordinateSettings*>(GetOwner());
    m_spatialParams.coordinateType = coordinates ? coordinates->GetCoordinateIndex() : 0;
    m_spatialParams.dataUnit = coordinates ? coordinates->GetDataUnitIndex() : 0;
}

void CRegression1Dlg::OnAdvancedOptions()
{
    m_pSpatialDlg->DoModal();
    // Whatever way the dialog ended, its values are the page's.
    SyncSpatialParams();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CRegression1Dlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    if (!m_pCoefficientOutput->SaveParameters(this, "SRsaveestimateparamout_", file))
        return false;
    if (!m_pResultOutput->SaveParameters(this, "SRsaveoutputout_", file))
        return false;
    bool ok = WriteIntParam(file, "SRcalimodel", m_bCalibrate ? 1 : 0);
    ok = ok && WriteIntParam(file, "SRskewness", m_bDiagnostics ? 1 : 0);
    ok = ok && WriteIntParam(file, "SRfilenum", m_nOtherIndex);
    ok = ok && WriteIntParam(file, "SRlinkfunc", m_nDepType);
    ok = ok && WriteIntParam(file, "SRautoestimate", m_nSpatial);
    ok = ok && WriteIntParam(file, "SRdispersionestimate", m_nDispersion);
    ok = ok && WriteIntParam(file, "SRtestprocedure", m_nTest);
    ok = ok && WriteIntParam(file, "SRestimationmethod", m_nMethod);
    ok = ok && WriteIntParam(file, "SRfileindex", m_nFileIndex);
    ok = ok && WriteParam(file, "SRdependvarlist", m_strDependentName);
    ok = ok && WriteParam(file, "SRpvaluebackward", m_strPToRemove);
    ok = ok && WriteParam(file, "SRotherfilename", m_strOtherFile);
    ok = ok && WriteIntParam(file, "SRindependvarnum", m_nIndependentCount);
    for (int i = 0; ok && i < m_nIndependentCount; ++i)
        ok = WriteParam(file, "CTDindependvarname" + std::to_string(i), GetIndependentVariable(i));
    ok = ok && WriteIntParam(file, "SRiternum", m_nIterations);
    ok = ok && WriteIntParam(file, "SRblocksize", m_nBlockSize);
    ok = ok && WriteIntParam(file, "SRburnin", m_nBurnIn);
    ok = ok && WriteIntParam(file, "SRblockthreshod", m_nThreshold);
    ok = ok && WriteIntParam(file, "SRsamplenum", m_nSamples);
    ok = ok && WriteIntParam(file, "SRexpandedoutput", m_bExpanded ? 1 : 0);
    ok = ok && WriteIntParam(file, "SRcalcintercept", m_bIntercept ? 1 : 0);
    ok = ok && WriteIntParam(file, "SRcalcExposure", m_bExposure ? 1 : 0);
    ok = ok && WriteIntParam(file, "SRvvar", m_nExposureIndex);
    return ok;
}

bool CRegression1Dlg::LoadParameters(const std::string& file)
{
    if (!m_pCoefficientOutput->LoadParameters(this, "SRsaveestimateparamout_", file))
        return false;
    if (!m_pResultOutput->LoadParameters(this, "SRsaveoutputout_", file))
        return false;
    m_bCalibrate = ReadIntParam(file, "SRcalimodel", m_bCalibrate ? 1 : 0) != 0;
    m_bDiagnostics = ReadIntParam(file, "SRskewness", m_bDiagnostics ? 1 : 0) != 0;
    m_nFileIndex = ReadIntParam(file, "SRfileindex", m_nFileIndex);
    const int otherIndex = ReadIntParam(file, "SRfilenum", m_nOtherIndex);
    if (otherIndex == 1 || otherIndex == 2)
        m_nOtherIndex = otherIndex;
    Refresh();
    OnDataFileChanged();
    m_strOtherFile = ReadParam(file, "SRotherfilename", m_strOtherFile);
    if (!m_strOtherFile.empty() && (m_nFileIndex == 2 || (m_nFileIndex == 1 && m_nOtherIndex == 1)))
        LoadOtherFileFields();
    m_nDepType = ReadIntParam(file, "SRlinkfunc", m_nDepType);
    m_nSpatial = ReadIntParam(file, "SRautoestimate", m_nSpatial);
    m_nDispersion = ReadIntParam(file, "SRdispersionestimate", m_nDispersion);
    m_nTest = ReadIntParam(file, "SRtestprocedure", m_nTest);
    m_nMethod = ReadIntParam(file, "SRestimationmethod", m_nMethod);
    m_strDependentName = ReadParam(file, "SRdependvarlist", m_strDependentName);
    m_strPToRemove = ReadParam(file, "SRpvaluebackward", m_strPToRemove);
    OnDependentAdd();
    const int count = ReadIntParam(file, "SRindependvarnum", m_nIndependentCount);
    EnableItem(IDC_SR_IND_REMOVE, count > 0);
    if (count > 0) {
        m_independentList.clear();
        for (int i = 0; i < count; ++i)
            m_independentList.push_back(ReadParam(file, "CTDindependvarname" + std::to_string(i), std::string()));
        m_nIndependentCount = count;
    }
    m_nIterations = ReadIntParam(file, "SRiternum", m_nIterations);
    m_nBlockSize = ReadIntParam(file, "SRblocksize", m_nBlockSize);
    m_nBurnIn = ReadIntParam(file, "SRburnin", m_nBurnIn);
    m_nThreshold = ReadIntParam(file, "SRblockthreshod", m_nThreshold);
    m_nSamples = ReadIntParam(file, "SRsamplenum", m_nSamples);
    m_bExpanded = ReadIntParam(file, "SRexpandedoutput", m_bExpanded ? 1 : 0) != 0;
    m_bIntercept = ReadIntParam(file, "SRcalcintercept", m_bIntercept ? 1 : 0) != 0;
    m_bExposure = ReadIntParam(file, "SRcalcExposure", m_bExposure ? 1 : 0) != 0;
    m_nExposureIndex = ReadIntParam(file, "SRvvar", m_nExposureIndex);
    Refresh();
    OnCalibrateModel();
    OnExposure();
    OnExposureVariableChanged();
    OnDependentTypeChanged();
    OnDispersionChanged();
    OnEstimationMethodChanged();
    OnTestProcedureChanged();
    return true;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CRegression1Dlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<CRegressionSettings>();
    s->calibrateModel = m_bCalibrate;
    s->diagnostics = m_bDiagnostics;
    s->estimationMethod = m_nMethod;
    s->dependentType = m_nDepType;
    s->dispersion = m_nDispersion;
    s->spatialModel = m_nSpatial;
    s->testProcedure = m_nTest;
    s->pToRemove = m_strPToRemove;
    s->dataFileIndex = m_nFileIndex;
    s->dataFileName = m_strDataFile;
    s->dependentVariable = GetDependentVariable();
    s->independentVariables = m_independentList;
    s->iterations = m_nIterations;
    s->blockSize = m_nBlockSize;
    s->burnIn = m_nBurnIn;
    s->blockThreshold = m_nThreshold;
    s->samplesDrawn = m_nSamples;
    s->expandedOutput = m_bExpanded;
    s->intercept = m_bIntercept;
    s->exposure = m_bExposure;
    s->outputPhi = m_bOutputPhi;
    s->exposureVariable = m_strExposureVar;
    s->idVariable = m_strIdVar;
    s->resultOutput = m_pResultOutput->GetSelection();
    s->coefficientOutput = m_pCoefficientOutput->GetSelection();
    s->phiOutput = m_pPhiOutput->GetSelection();
    s->spatialParams = m_spatialParams;
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    if (auto* primary = main ? dynamic_cast<CPrimaryFilePage*>(main->GetPage(0)) : nullptr) {
        std::string path;
        primary->GetSelector().GetVariableNames(VAR_X, path, s->xColumn);
        primary->GetSelector().GetVariableNames(VAR_Y, path, s->yColumn);
        s->xMissingRule = primary->GetMissingValueText(VAR_X);
        s->yMissingRule = primary->GetMissingValueText(VAR_Y);
    }
    return s;
}

CPageRegistration CRegression1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_REGRESSION1;
    page.create = [](CMainDlg* owner) { return std::make_unique<CRegression1Dlg>(owner); };
    page.rows.push_back(CRoutineRow{SR_ROW_REGRESSION, "CCalcRegressionTripGeneration",
                                    [](const CRoutineSettings& settings, const CRunContext&) {
                                        const auto* s = dynamic_cast<const CRegressionSettings*>(&settings);
                                        return s ? RegressionRowClass(*s) : std::string();
                                    }});
    page.rows.push_back(CRoutineRow{SR_ROW_DIAGNOSTICS, "CCalcRegressionSkewness",
                                    [](const CRoutineSettings& settings, const CRunContext&) {
                                        const auto* s = dynamic_cast<const CRegressionSettings*>(&settings);
                                        return s ? DiagnosticsRowClass(*s) : std::string();
                                    }});
    return page;
}
