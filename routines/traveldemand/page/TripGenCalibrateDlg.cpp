#include "routines/traveldemand/page/TripGenCalibrateDlg.h"

#include <algorithm>
#include <cctype>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/CoordinateSettings.h"
#include "app/shell/MainDlg.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"

namespace {
const char* const kModelTypes[] = {"Origin", "Destination", nullptr};
const char* const kMissingValues[] = {"<Blank>", "<None>", "0", "-1", "0,-1", "0,-1,9999", nullptr};
const char* const kDependentTypes[] = {"Skewed (Poisson)", "Normal (OLS)", nullptr};
const std::vector<std::string> kDispersionSkewed = {"Gamma", "Poisson", "Poisson with linear correction", "Lognormal"};
const std::vector<std::string> kDispersionNormal = {"Gamma", "Poisson", "Poisson with linear correction", "Normal",
                                                    "Lognormal"};
const char* const kMethods[] = {"Maximum likelihood (MLE)", "Markov Chain Monte Carlo (MCMC)", nullptr};
const char* const kSpatialModels[] = {"None", "CAR", "SAR", nullptr};
const char* const kTestProcedures[] = {"Fixed", "Backward elimination", nullptr};
const char* const kPToRemove[] = {"0.1", "0.05", "0.01", "0.001", nullptr};
// The block sampling thresholds a change of the spatial term sets.
constexpr int kThresholdCar = 6000;
constexpr int kThresholdOther = 2100;

const std::vector<std::string>& DispersionList(int dependentType)
{
    return dependentType == TG_DEP_NORMAL ? kDispersionNormal : kDispersionSkewed;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void VariableLists(CTemplateBuilder& b, const char* caption, int left, int add, int right, int remove)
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

void RegisterTripCalibrateTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_TRIP_CALIBRATE, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginRow();
        b.Check(IDC_TG_CALIBRATE, "Calibrate model");
        b.Spacing(16);
        b.Label("Data file:");
        b.Combo(IDC_TG_DATAFILE);
        b.Spacing(16);
        b.Label("Type of model:");
        b.Combo(IDC_TG_MODELTYPE);
        b.Spacing(16);
        b.Label("Missing values");
        b.Combo(IDC_TG_MISSING, true);
        b.Spacing(16);
        b.Check(IDC_TG_DIAGNOSTICS, "Diagnostics");
        b.Stretch();
        b.End();
        b.BeginRow();
        VariableLists(b, "Dependent variable:", IDC_TG_DEP_LEFT, IDC_TG_DEP_ADD, IDC_TG_DEP_RIGHT, IDC_TG_DEP_REMOVE);
        VariableLists(b, "Independent variables:", IDC_TG_IND_LEFT, IDC_TG_IND_ADD, IDC_TG_IND_RIGHT, IDC_TG_IND_REMOVE);
        b.End();
        b.BeginGrid(6);
        b.Label("Type of dependent variable:");
        b.Combo(IDC_TG_DEPTYPE);
        b.Label("Type of dispersion estimate:");
        b.Combo(IDC_TG_DISPERSION);
        b.Label("Type of estimation method:");
        b.Combo(IDC_TG_METHOD);
        b.Label("Spatial autocorrelation estimate:");
        b.Combo(IDC_TG_SPATIAL);
        b.Label("Type of test procedure:");
        b.Combo(IDC_TG_TEST);
        b.Label("P-to-remove:");
        b.Combo(IDC_TG_PTOREMOVE, true);
        b.End();
        b.BeginGroup(-1, "MCMC");
        b.BeginRow();
        b.Check(IDC_TG_INTERCEPT, "Calculate intercept");
        b.Check(IDC_TG_EXPANDED, "Expanded output");
        b.Check(IDC_TG_EXPOSURE, "Calculate exposure/offset");
        b.Combo(IDC_TG_EXPOSURE_VAR);
        b.Stretch();
        b.End();
        b.BeginGrid(6);
        b.Label("Number of iterations:");
        b.Edit(IDC_TG_ITERATIONS);
        b.Label("Average block Size:");
        b.Edit(IDC_TG_BLOCKSIZE);
        b.Label("Burn in:");
        b.Edit(IDC_TG_BURNIN);
        b.Label("Block sampling threshold:");
        b.Edit(IDC_TG_THRESHOLD);
        b.Label("Number of samples drawn:");
        b.Edit(IDC_TG_SAMPLES);
        b.Skip();
        b.Button(IDC_TG_ADVANCED, "Advanced options");
        b.End();
        b.BeginRow();
        b.Check(IDC_TG_OUTPUTPHI, "Output Phi values if sample size smaller than block sampling threshold");
        b.Label("ID:");
        b.Combo(IDC_TG_IDVAR);
        b.Button(IDC_TG_SAVEPHI, "Save phi");
        b.Stretch();
        b.End();
        b.End();
        b.BeginRow();
        b.Button(IDC_TG_SAVECOEFF, "Save estimated coefficients");
        b.Button(IDC_TG_SAVEOUTPUT, "Save output");
        b.Stretch();
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}
} // namespace

const char* const CTripGenCalibrateDlg::kCaption = "Calibrate model";

CTripGenCalibrateDlg::CTripGenCalibrateDlg(CPageOwner* owner)
    : CChildDlg(IDD_TRIP_CALIBRATE, kCaption, owner)
{
    RegisterTripCalibrateTemplate();
    // The three tables are dBase tables only.
    auto selector = [this](const char* caption) {
        auto dlg = std::make_unique<CSaveOutputDlg>(this);
        dlg->SetFormats(OUTPUT_DBF, 0);
        dlg->SetCaption(caption);
        return dlg;
    };
    m_pCoefficientOutput = selector("Save estimated coefficients");
    m_pResultOutput = selector("Save output");
    m_pPhiOutput = selector("Save phi");
    m_pSpatialDlg = std::make_unique<CSpatialRegParamDlg>(this);
    m_pSpatialDlg->SetDefaultAlpha();
    SyncSpatialParams();

    MapCommand(IDC_TG_CALIBRATE, BN_CLICKED, [this] { OnCalibrateModel(); });
    MapCommand(IDC_TG_DATAFILE, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(IDC_TG_MODELTYPE, CBN_SELCHANGE, [this] { ReadControls(); });
    MapCommand(IDC_TG_MISSING, CBN_SELCHANGE, [this] { OnMissingValuesChanged(); });
    MapCommand(IDC_TG_MISSING, CBN_EDITCHANGE, [this] { OnMissingValuesChanged(); });
    MapCommand(IDC_TG_DIAGNOSTICS, BN_CLICKED, [this] { ReadControls(); });
    MapCommand(IDC_TG_DEP_LEFT, LBN_SELCHANGE, [this] { OnDependentSelected(); });
    MapCommand(IDC_TG_IND_LEFT, LBN_SELCHANGE, [this] { OnIndependentSelected(); });
    MapCommand(IDC_TG_DEP_ADD, BN_CLICKED, [this] { OnDependentAdd(); });
    MapCommand(IDC_TG_DEP_REMOVE, BN_CLICKED, [this] { OnDependentRemove(); });
    MapCommand(IDC_TG_IND_ADD, BN_CLICKED, [this] { OnIndependentAdd(); });
    MapCommand(IDC_TG_IND_REMOVE, BN_CLICKED, [this] { OnIndependentRemove(); });
    MapCommand(IDC_TG_DEPTYPE, CBN_SELCHANGE, [this] { OnDependentTypeChanged(); });
    MapCommand(IDC_TG_DISPERSION, CBN_SELCHANGE, [this] { OnDispersionChanged(); });
    MapCommand(IDC_TG_METHOD, CBN_SELCHANGE, [this] { OnMethodChanged(); });
    MapCommand(IDC_TG_SPATIAL, CBN_SELCHANGE, [this] { OnSpatialChanged(); });
    MapCommand(IDC_TG_TEST, CBN_SELCHANGE, [this] { OnTestProcedureChanged(); });
    MapCommand(IDC_TG_PTOREMOVE, CBN_SELCHANGE, [this] { OnPToRemoveChanged(); });
    MapCommand(IDC_TG_EXPOSURE, BN_CLICKED, [this] { OnExposure(); });
    MapCommand(IDC_TG_EXPOSURE_VAR, CBN_SELCHANGE, [this] { OnExposureVariableChanged(); });
    MapCommand(IDC_TG_OUTPUTPHI, BN_CLICKED, [this] { OnOutputPhi(); });
    MapCommand(IDC_TG_IDVAR, CBN_SELCHANGE, [this] { OnIdVariableChanged(); });
    MapCommand(IDC_TG_ADVANCED, BN_CLICKED, [this] { OnAdvancedOptions(); });
    MapCommand(IDC_TG_SAVECOEFF, BN_CLICKED,
               [this] { OpenStageOutputSelector(*m_pCoefficientOutput, ProjectStage::TripGeneration); });
    MapCommand(IDC_TG_SAVEOUTPUT, BN_CLICKED,
               [this] { OpenStageOutputSelector(*m_pResultOutput, ProjectStage::TripGeneration); });
    MapCommand(IDC_TG_SAVEPHI, BN_CLICKED, [this] { m_pPhiOutput->DoModal(); });
}

CTripGenCalibrateDlg::~CTripGenCalibrateDlg() = default;

void CTripGenCalibrateDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_TG_CALIBRATE, m_bCalibrate);
    DDX_CBIndex(dx, IDC_TG_MODELTYPE, m_nModelType);
    DDX_Check(dx, IDC_TG_DIAGNOSTICS, m_bDiagnostics);
    DDX_CBIndex(dx, IDC_TG_DEPTYPE, m_nDepType);
    DDX_CBIndex(dx, IDC_TG_DISPERSION, m_nDispersion);
    DDX_CBIndex(dx, IDC_TG_METHOD, m_nMethod);
    DDX_CBIndex(dx, IDC_TG_SPATIAL, m_nSpatial);
    DDX_CBIndex(dx, IDC_TG_TEST, m_nTest);
    DDX_CBString(dx, IDC_TG_PTOREMOVE, m_strPToRemove);
    DDX_Check(dx, IDC_TG_INTERCEPT, m_bIntercept);
    DDX_Check(dx, IDC_TG_EXPANDED, m_bExpanded);
    DDX_Check(dx, IDC_TG_EXPOSURE, m_bExposure);
    DDX_CBIndex(dx, IDC_TG_EXPOSURE_VAR, m_nExposureIndex);
    DDX_Text(dx, IDC_TG_ITERATIONS, m_nIterations);
    DDX_Text(dx, IDC_TG_BURNIN, m_nBurnIn);
    DDX_Text(dx, IDC_TG_BLOCKSIZE, m_nBlockSize);
    DDX_Text(dx, IDC_TG_THRESHOLD, m_nThreshold);
    DDX_Text(dx, IDC_TG_SAMPLES, m_nSamples);
    DDX_Check(dx, IDC_TG_OUTPUTPHI, m_bOutputPhi);
    DDX_CBIndex(dx, IDC_TG_IDVAR, m_nIdIndex);
    if (dx->m_bSaveAndValidate) {
        m_strMissing = Trim(GetDlgItemText(IDC_TG_MISSING));
    } else {
        SetDlgItemText(IDC_TG_MISSING, m_strMissing);
    }
}

bool CTripGenCalibrateDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Everything waits for the page's rules.
    for (int id : GetControlIds())
        EnableItem(id, false);
    FillCombo(IDC_TG_MODELTYPE, kModelTypes, m_nModelType);
    FillCombo(IDC_TG_MISSING, kMissingValues, -1);
    FillCombo(IDC_TG_PTOREMOVE, kPToRemove, 2);
    FillCombo(IDC_TG_DEPTYPE, kDependentTypes, m_nDepType);
    FillCombo(IDC_TG_METHOD, kMethods, m_nMethod);
    FillCombo(IDC_TG_SPATIAL, kSpatialModels, m_nSpatial);
    FillCombo(IDC_TG_TEST, kTestProcedures, m_nTest);
    Show();
    return true;
}

bool CTripGenCalibrateDlg::ReadControls()
{
    return !IsWindow() || UpdateData(true);
}

void CTripGenCalibrateDlg::Show()
{
    if (!IsWindow())
        return;
    FillDataFileList();
    FillDispersionList();
    ShowLists();
    UpdateData(false);
}

void CTripGenCalibrateDlg::FillDataFileList()
{
    if (!IsWindow())
        return;
    if (m_nFileCount == 2)
        FillCombo(IDC_TG_DATAFILE, std::vector<std::string>{"Primary", "Secondary"}, m_nFileIndex);
    else
        FillCombo(IDC_TG_DATAFILE, std::vector<std::string>{"Primary"}, 0);
}

void CTripGenCalibrateDlg::FillDispersionList()
{
    if (IsWindow())
        FillCombo(IDC_TG_DISPERSION, DispersionList(m_nDepType), m_nDispersion);
}

void CTripGenCalibrateDlg::ShowLists()
{
    if (!IsWindow())
        return;
    const std::string independentName = m_strIndependentName;
    ListResetContent(IDC_TG_DEP_LEFT);
    ListResetContent(IDC_TG_IND_LEFT);
    for (const std::string& name : m_fields) {
        ListAddString(IDC_TG_DEP_LEFT, name);
        ListAddString(IDC_TG_IND_LEFT, name);
    }
    FillCombo(IDC_TG_EXPOSURE_VAR, m_fields, m_nExposureIndex);
    FillCombo(IDC_TG_IDVAR, m_fields, m_nIdIndex);
    ListResetContent(IDC_TG_DEP_RIGHT);
    for (const std::string& name : m_dependentList)
        ListAddString(IDC_TG_DEP_RIGHT, name);
    ListResetContent(IDC_TG_IND_RIGHT);
    for (const std::string& name : m_independentList)
        ListAddString(IDC_TG_IND_RIGHT, name);
    const auto at = [this](const std::string& name) {
        const auto found = std::find(m_fields.begin(), m_fields.end(), name);
        return found == m_fields.end() ? -1 : static_cast<int>(found - m_fields.begin());
    };
    if (!m_strDependentName.empty())
        ListSetCurSel(IDC_TG_DEP_LEFT, at(m_strDependentName));
    if (!independentName.empty())
        ListSetCurSel(IDC_TG_IND_LEFT, at(independentName));
    m_strIndependentName = independentName;
}

// ---------------------------------------------------------------------------
// The zone table and its fields

std::string CTripGenCalibrateDlg::InputTablePath(int fileSet) const
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    auto* page = main ? dynamic_cast<CPrimaryFilePage*>(main->GetPage(fileSet)) : nullptr;
    if (!page)
        return std::string();
    std::string path;
    std::string column;
    page->GetSelector().GetVariableNames(0, path, column);
    return path;
}

void CTripGenCalibrateDlg::DataFileRule()
{
    const std::string file = InputTablePath(m_nFileIndex == 1 ? 1 : 0);
    m_strDataFile = file;
    if (file == m_strListedFile)
        return;
    // Another table: every choice belonged to the one listed before.
    m_fields.clear();
    m_dependentList.clear();
    m_independentList.clear();
    m_nIndependentCount = 0;
    m_nExposureIndex = -1;
    m_strExposureVar.clear();
    m_nIdIndex = -1;
    m_strIdVar.clear();
    m_strDependentName.clear();
    m_strIndependentName.clear();
    EnableItem(IDC_TG_DIAGNOSTICS, false);
    EnableItem(IDC_TG_DEP_REMOVE, false);
    EnableItem(IDC_TG_IND_REMOVE, false);
    // Only the field names are read: a read-only table serves as well.
    m_fields = CDbfFile::ReadFieldNames(file);
    m_strListedFile = file;
    ShowLists();
}

void CTripGenCalibrateDlg::OnDataFileChanged()
{
    if (IsWindow()) {
        const int entry = ComboGetCurSel(IDC_TG_DATAFILE);
        if (entry >= 0)
            m_nFileIndex = entry;
    }
    DataFileRule();
}

// ---------------------------------------------------------------------------
// Variables

void CTripGenCalibrateDlg::OnDependentSelected()
{
    const int selection = IsWindow() ? ListGetCurSel(IDC_TG_DEP_LEFT) : -1;
    if (selection >= 0)
        m_strDependentName = ListGetText(IDC_TG_DEP_LEFT, selection);
}

void CTripGenCalibrateDlg::OnIndependentSelected()
{
    const int selection = IsWindow() ? ListGetCurSel(IDC_TG_IND_LEFT) : -1;
    if (selection >= 0)
        m_strIndependentName = ListGetText(IDC_TG_IND_LEFT, selection);
}

void CTripGenCalibrateDlg::OnDependentAdd()
{
    m_dependentList.clear();
    // An empty list is what tells that no dependent variable is chosen.
    if (!m_strDependentName.empty())
        m_dependentList.push_back(m_strDependentName);
    const bool chosen = IsActive() && !m_strDependentName.empty();
    EnableItem(IDC_TG_DIAGNOSTICS, chosen);
    EnableItem(IDC_TG_DEP_REMOVE, chosen);
    ShowLists();
}

void CTripGenCalibrateDlg::OnDependentRemove()
{
    // The kept name stays (it is what the parameter file holds); the
    // routines take the chosen box, now empty.
    m_dependentList.clear();
    EnableItem(IDC_TG_DEP_REMOVE, false);
    EnableItem(IDC_TG_DIAGNOSTICS, false);
    ShowLists();
}

void CTripGenCalibrateDlg::OnIndependentAdd()
{
    const std::string name = m_strIndependentName;
    const bool held = std::any_of(m_independentList.begin(), m_independentList.end(),
                                  [&name](const std::string& chosen) { return EqualIgnoringCase(chosen, name); });
    if (!name.empty() && !held)
        m_independentList.push_back(name);
    m_nIndependentCount = static_cast<int>(m_independentList.size());
    EnableItem(IDC_TG_IND_REMOVE, IsActive() && m_nIndependentCount > 0);
    ShowLists();
}

void CTripGenCalibrateDlg::OnIndependentRemove()
{
    const int selection = IsWindow() ? ListGetCurSel(IDC_TG_IND_RIGHT) : -1;
    if (selection >= 0 && selection < static_cast<int>(m_independentList.size()))
        m_independentList.erase(m_independentList.begin() + selection);
    m_nIndependentCount = static_cast<int>(m_independentList.size());
    EnableItem(IDC_TG_IND_REMOVE, IsActive() && m_nIndependentCount > 0);
    ShowLists();
}

void CTripGenCalibrateDlg::ExposureVariableRule()
{
    if (IsWindow())
        m_nExposureIndex = ComboGetCurSel(IDC_TG_EXPOSURE_VAR);
    m_strExposureVar = m_nExposureIndex >= 0 && m_nExposureIndex < static_cast<int>(m_fields.size())
                           ? m_fields[static_cast<std::size_t>(m_nExposureIndex)]
                           : std::string();
}

void CTripGenCalibrateDlg::OnExposureVariableChanged()
{
    ExposureVariableRule();
}

void CTripGenCalibrateDlg::OnIdVariableChanged()
{
    if (IsWindow())
        m_nIdIndex = ComboGetCurSel(IDC_TG_IDVAR);
    m_strIdVar = m_nIdIndex >= 0 && m_nIdIndex < static_cast<int>(m_fields.size())
                     ? m_fields[static_cast<std::size_t>(m_nIdIndex)]
                     : std::string();
}

void CTripGenCalibrateDlg::OnMissingValuesChanged()
{
    if (!IsWindow())
        return;
    const int entry = ComboGetCurSel(IDC_TG_MISSING);
    // A chosen entry is taken as listed, typed text as typed; both trimmed.
    m_strMissing = Trim(entry >= 0 && GetDlgItemText(IDC_TG_MISSING).empty() ? ComboGetLBText(IDC_TG_MISSING, entry)
                                                                           : GetDlgItemText(IDC_TG_MISSING));
}

void CTripGenCalibrateDlg::OnPToRemoveChanged()
{
    if (!IsWindow())
        return;
    const int entry = ComboGetCurSel(IDC_TG_PTOREMOVE);
    if (entry >= 0)
        m_strPToRemove = ComboGetLBText(IDC_TG_PTOREMOVE, entry);
}

// ---------------------------------------------------------------------------
// The model and the enabling rules

void CTripGenCalibrateDlg::CalibrateRule(bool tellRegressionPage)
{
    const bool active = IsActive();
    for (int id : {IDC_TG_DATAFILE, IDC_TG_MODELTYPE, IDC_TG_DEP_LEFT, IDC_TG_IND_LEFT, IDC_TG_DEP_RIGHT,
                   IDC_TG_IND_RIGHT, IDC_TG_DEP_ADD, IDC_TG_IND_ADD, IDC_TG_DEPTYPE, IDC_TG_SAVECOEFF,
                   IDC_TG_SAVEOUTPUT, IDC_TG_MISSING, IDC_TG_DISPERSION, IDC_TG_SPATIAL, IDC_TG_METHOD,
                   IDC_TG_DIAGNOSTICS})
        EnableItem(id, active);
    EnableItem(IDC_TG_PTOREMOVE, active && m_nTest == TG_TEST_BACKWARD);
    EnableItem(IDC_TG_TEST, active && m_nMethod == TG_METHOD_MLE);
    // What follows the choices as well.
    EnableItem(IDC_TG_DEP_REMOVE, active && !m_dependentList.empty());
    EnableItem(IDC_TG_IND_REMOVE, active && m_nIndependentCount > 0);
    MethodRule();
    if (!tellRegressionPage)
        return;
    // The Regression I page changes its box without calling back.
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    if (auto* other = main ? main->FindPageLink<CRegressionCalibrateLink>() : nullptr)
        other->SetCalibrateMode(m_bCalibrate);
}

void CTripGenCalibrateDlg::DependentTypeRule()
{
    if (m_nDepType == TG_DEP_NORMAL) {
        m_nDispersion = TG_DISPERSION_3;
    } else {
        if (m_nDispersion < 0 || m_nDispersion >= static_cast<int>(kDispersionSkewed.size()))
            m_nDispersion = TG_DISPERSION_GAMMA;
        if (m_nDispersion == TG_DISPERSION_3)
            m_nMethod = TG_METHOD_MCMC;
    }
    Show();
    EnablingRule();
    MethodRule();
}

void CTripGenCalibrateDlg::DispersionRule()
{
    if (m_nDepType == TG_DEP_POISSON) {
        const bool active = IsActive();
        switch (m_nDispersion) {
        case TG_DISPERSION_POISSON:
        case TG_DISPERSION_POISSON_LINEAR:
            m_nSpatial = TG_SPATIAL_NONE;
            m_nMethod = TG_METHOD_MLE;
            EnableItem(IDC_TG_SPATIAL, false);
            EnableItem(IDC_TG_METHOD, false);
            break;
        case TG_DISPERSION_3:
            m_nMethod = TG_METHOD_MCMC;
            EnableItem(IDC_TG_SPATIAL, active);
            EnableItem(IDC_TG_METHOD, false);
            break;
        default:
            EnableItem(IDC_TG_SPATIAL, active);
            EnableItem(IDC_TG_METHOD, active);
            break;
        }
        Show();
    }
    EnablingRule();
    MethodRule();
}

void CTripGenCalibrateDlg::EnablingRule()
{
    const bool active = IsActive();
    bool dispersion = active;
    bool method = active;
    if (m_nDepType == TG_DEP_NORMAL) {
        dispersion = active && m_nDispersion != TG_DISPERSION_3;
    } else {
        const bool poisson = m_nDispersion == TG_DISPERSION_POISSON || m_nDispersion == TG_DISPERSION_POISSON_LINEAR;
        if ((poisson && m_nMethod == TG_METHOD_MLE && m_nSpatial == TG_SPATIAL_NONE) ||
            (m_nDispersion == TG_DISPERSION_3 && m_nMethod == TG_METHOD_MCMC && m_nSpatial == TG_SPATIAL_NONE))
            method = false;
    }
    EnableItem(IDC_TG_DISPERSION, dispersion);
    EnableItem(IDC_TG_METHOD, method);
    EnableItem(IDC_TG_SPATIAL, active && m_nMethod == TG_METHOD_MCMC);
    EnableItem(IDC_TG_TEST, active && m_nMethod == TG_METHOD_MLE);
}

void CTripGenCalibrateDlg::MethodRule()
{
    const bool active = IsActive();
    const bool mcmc = m_nMethod == TG_METHOD_MCMC;
    EnableItem(IDC_TG_EXPOSURE, active && mcmc && m_nDepType == TG_DEP_POISSON);
    for (int id : {IDC_TG_ITERATIONS, IDC_TG_BLOCKSIZE, IDC_TG_BURNIN, IDC_TG_THRESHOLD, IDC_TG_SAMPLES,
                   IDC_TG_ADVANCED, IDC_TG_EXPANDED, IDC_TG_INTERCEPT, IDC_TG_OUTPUTPHI})
        EnableItem(id, active && mcmc);
    if (!mcmc) {
        m_nSpatial = TG_SPATIAL_NONE;
        EnableItem(IDC_TG_SPATIAL, false);
        EnableItem(IDC_TG_TEST, active);
    } else {
        m_nTest = TG_TEST_FIXED;
        EnableItem(IDC_TG_TEST, false);
        EnableItem(IDC_TG_SPATIAL, active);
    }
    if (IsWindow()) {
        ComboSetCurSel(IDC_TG_SPATIAL, m_nSpatial);
        ComboSetCurSel(IDC_TG_TEST, m_nTest);
    }
    TestProcedureRule();
    ExposureRule();
    PhiRule();
}

void CTripGenCalibrateDlg::TestProcedureRule()
{
    EnableItem(IDC_TG_PTOREMOVE, IsActive() && m_nTest == TG_TEST_BACKWARD);
}

void CTripGenCalibrateDlg::SpatialRule()
{
    m_nThreshold = m_nSpatial == TG_SPATIAL_CAR ? kThresholdCar : kThresholdOther;
    if (IsWindow())
        SetDlgItemInt(IDC_TG_THRESHOLD, m_nThreshold);
}

void CTripGenCalibrateDlg::ExposureRule()
{
    EnableItem(IDC_TG_EXPOSURE_VAR, IsActive() && m_bExposure);
}

void CTripGenCalibrateDlg::PhiRule()
{
    const bool phi = IsActive() && m_nMethod == TG_METHOD_MCMC && m_bOutputPhi;
    EnableItem(IDC_TG_IDVAR, phi);
    EnableItem(IDC_TG_SAVEPHI, phi);
}

void CTripGenCalibrateDlg::OnCalibrateModel()
{
    if (!ReadControls())
        return;
    CalibrateRule(true);
}

void CTripGenCalibrateDlg::OnDependentTypeChanged()
{
    if (!ReadControls())
        return;
    DependentTypeRule();
}

void CTripGenCalibrateDlg::OnDispersionChanged()
{
    if (!ReadControls())
        return;
    DispersionRule();
}

void CTripGenCalibrateDlg::OnMethodChanged()
{
    if (!ReadControls())
        return;
    MethodRule();
    EnablingRule();
}

void CTripGenCalibrateDlg::OnSpatialChanged()
{
    if (!ReadControls())
        return;
    SpatialRule();
    EnablingRule();
}

void CTripGenCalibrateDlg::OnTestProcedureChanged()
{
    if (!ReadControls())
        return;
    TestProcedureRule();
}

void CTripGenCalibrateDlg::OnExposure()
{
    if (!ReadControls())
        return;
    ExposureRule();
}

void CTripGenCalibrateDlg::OnOutputPhi()
{
    if (!ReadControls())
        return;
    PhiRule();
}

void CTripGenCalibrateDlg::SetCalibrateLocked(bool locked)
{
    m_bLocked = locked;
    if (locked) {
        m_bCalibrate = false;
        EnableItem(IDC_TG_CALIBRATE, false);
    } else if (m_bCalibrate) {
        EnableItem(IDC_TG_CALIBRATE, m_bUsable);
    }
    if (IsWindow()) {
        UpdateData(false);
        // A cleared box leaves the page inactive.
        CalibrateRule(false);
    }
}

void CTripGenCalibrateDlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_bUsable = primaryX && primaryY;
    EnableItem(IDC_TG_CALIBRATE, m_bUsable && !m_bLocked);
    if (m_bUsable && secondaryX && secondaryY) {
        m_nFileCount = 2;
    } else if (m_bUsable) {
        m_nFileCount = 1;
        m_nFileIndex = 0;
    }
    FillDataFileList();
    DataFileRule();
    CalibrateRule(true);
    DependentTypeRule();
    DispersionRule();
    MethodRule();
    TestProcedureRule();
}

// ---------------------------------------------------------------------------
// The spatial parameters

void CTripGenCalibrateDlg::SyncSpatialParams()
{
    m_spatialParams = m_pSpatialDlg->GetParams();
    const auto* coordinates = dynamic_cast<const CCoordinateSettings*>(GetOwner());
    m_spatialParams.coordinateType = coordinates ? coordinates->GetCoordinateIndex() : 0;
    m_spatialParams.dataUnit = coordinates ? coordinates->GetDataUnitIndex() : 0;
}

void CTripGenCalibrateDlg::OnAdvancedOptions()
{
    m_pSpatialDlg->DoModal();
    // However the dialog ended, its values are the page's.
    SyncSpatialParams();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CTripGenCalibrateDlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    if (!m_pCoefficientOutput->SaveParameters(this, "CTDsaveestimateparamout_", file))
        return false;
    if (!m_pResultOutput->SaveParameters(this, "CTDsaveoutputout_", file))
        return false;
    bool ok = WriteIntParam(file, "CTDcalimodel", m_bCalibrate ? 1 : 0);
    ok = ok && WriteIntParam(file, "CTDfileindex", m_nFileIndex);
    ok = ok && WriteIntParam(file, "CTDfilenum", m_nFileCount);
    ok = ok && WriteIntParam(file, "CTDmodeltype", m_nModelType);
    ok = ok && WriteParam(file, "CTDfilter", m_strMissing);
    ok = ok && WriteParam(file, "CTDdependvarlist", m_strDependentName);
    ok = ok && WriteIntParam(file, "CTDdispersiondiag", m_bDiagnostics ? 1 : 0);
    ok = ok && WriteIntParam(file, "CTDindependvarnum", m_nIndependentCount);
    for (int i = 0; ok && i < m_nIndependentCount && i < static_cast<int>(m_independentList.size()); ++i)
        ok = WriteParam(file, "CTDindependvarname" + std::to_string(i), m_independentList[static_cast<std::size_t>(i)]);
    ok = ok && WriteIntParam(file, "CTDlinkfunc", m_nDepType);
    ok = ok && WriteIntParam(file, "CTDdispersionestimate", m_nDispersion);
    ok = ok && WriteIntParam(file, "CTDestimationmethod", m_nMethod);
    ok = ok && WriteIntParam(file, "CTDautoestimate", m_nSpatial);
    ok = ok && WriteIntParam(file, "CTDtestprocedure", m_nTest);
    ok = ok && WriteParam(file, "CTDpvalue", m_strPToRemove);
    ok = ok && WriteIntParam(file, "CTDcalcintercept", m_bIntercept ? 1 : 0);
    ok = ok && WriteIntParam(file, "CTDexpandedoutput", m_bExpanded ? 1 : 0);
    ok = ok && WriteIntParam(file, "CTDcalcExposure", m_bExposure ? 1 : 0);
    ok = ok && WriteIntParam(file, "CTDvvar", m_nExposureIndex);
    ok = ok && WriteIntParam(file, "CTDiternum", m_nIterations);
    ok = ok && WriteIntParam(file, "CTDburnin", m_nBurnIn);
    ok = ok && WriteIntParam(file, "CTDblocksize", m_nBlockSize);
    ok = ok && WriteIntParam(file, "CTDblockthreshold", m_nThreshold);
    ok = ok && WriteIntParam(file, "CTDsamplenum", m_nSamples);
    return ok;
}

bool CTripGenCalibrateDlg::LoadParameters(const std::string& file)
{
    if (!m_pCoefficientOutput->LoadParameters(this, "CTDsaveestimateparamout_", file))
        return false;
    if (!m_pResultOutput->LoadParameters(this, "CTDsaveoutputout_", file))
        return false;
    m_bCalibrate = ReadIntParam(file, "CTDcalimodel", m_bCalibrate ? 1 : 0) != 0;
    // A page locked by the Regression I page keeps its box cleared.
    if (m_bLocked)
        m_bCalibrate = false;
    m_nFileIndex = ReadIntParam(file, "CTDfileindex", m_nFileIndex);
    m_nModelType = ReadIntParam(file, "CTDmodeltype", m_nModelType);
    const int count = ReadIntParam(file, "CTDfilenum", m_nFileCount);
    if (count == 2) {
        m_nFileCount = 2;
    } else if (count == 1) {
        m_nFileCount = 1;
        m_nFileIndex = 0;
    }
    if (m_nFileIndex != 0 && m_nFileIndex != 1)
        m_nFileIndex = 0;
    Show();
    DataFileRule();
    m_bDiagnostics = ReadIntParam(file, "CTDdispersiondiag", m_bDiagnostics ? 1 : 0) != 0;
    m_nDepType = ReadIntParam(file, "CTDlinkfunc", m_nDepType);
    m_nSpatial = ReadIntParam(file, "CTDautoestimate", m_nSpatial);
    m_nDispersion = ReadIntParam(file, "CTDdispersionestimate", m_nDispersion);
    m_nTest = ReadIntParam(file, "CTDtestprocedure", m_nTest);
    m_nMethod = ReadIntParam(file, "CTDestimationmethod", m_nMethod);
    m_strDependentName = ReadParam(file, "CTDdependvarlist", m_strDependentName);
    OnDependentAdd();
    const int independents = ReadIntParam(file, "CTDindependvarnum", m_nIndependentCount);
    if (independents > 0) {
        m_independentList.clear();
        for (int i = 0; i < independents; ++i)
            m_independentList.push_back(ReadParam(file, "CTDindependvarname" + std::to_string(i), std::string()));
        m_nIndependentCount = independents;
    }
    EnableItem(IDC_TG_IND_REMOVE, IsActive() && m_nIndependentCount > 0);
    m_strMissing = Trim(ReadParam(file, "CTDfilter", m_strMissing));
    m_strPToRemove = ReadParam(file, "CTDpvalue", m_strPToRemove);
    m_nIterations = ReadIntParam(file, "CTDiternum", m_nIterations);
    m_nBlockSize = ReadIntParam(file, "CTDblocksize", m_nBlockSize);
    m_nBurnIn = ReadIntParam(file, "CTDburnin", m_nBurnIn);
    m_nThreshold = ReadIntParam(file, "CTDblockthreshold", m_nThreshold);
    m_nSamples = ReadIntParam(file, "CTDsamplenum", m_nSamples);
    m_bExpanded = ReadIntParam(file, "CTDexpandedoutput", m_bExpanded ? 1 : 0) != 0;
    m_bIntercept = ReadIntParam(file, "CTDcalcintercept", m_bIntercept ? 1 : 0) != 0;
    m_bExposure = ReadIntParam(file, "CTDcalcExposure", m_bExposure ? 1 : 0) != 0;
    m_nExposureIndex = ReadIntParam(file, "CTDvvar", m_nExposureIndex);
    if (m_nExposureIndex >= static_cast<int>(m_fields.size()) && IsWindow())
        m_nExposureIndex = -1;
    Show();
    CalibrateRule(true);
    ExposureRule();
    ExposureVariableRule();
    DependentTypeRule();
    DispersionRule();
    MethodRule();
    TestProcedureRule();
    return true;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CTripGenCalibrateDlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<CTripGenSettings>();
    s->calibrateModel = m_bCalibrate && !m_bLocked;
    s->diagnostics = m_bDiagnostics;
    s->dataFileIndex = m_nFileIndex;
    s->dataFileName = m_strDataFile;
    s->modelType = m_nModelType;
    s->missingValues = m_strMissing;
    s->dependentVariable = GetDependentVariable();
    s->independentVariables = m_independentList;
    s->dependentType = m_nDepType;
    s->dispersion = m_nDispersion;
    s->estimationMethod = m_nMethod;
    s->spatialModel = m_nSpatial;
    s->testProcedure = m_nTest;
    s->pToRemove = m_strPToRemove;
    s->intercept = m_bIntercept;
    s->expandedOutput = m_bExpanded;
    s->exposure = m_bExposure;
    s->exposureVariable = m_strExposureVar;
    s->iterations = m_nIterations;
    s->burnIn = m_nBurnIn;
    s->blockSize = m_nBlockSize;
    s->blockThreshold = m_nThreshold;
    s->samplesDrawn = m_nSamples;
    s->outputPhi = m_bOutputPhi;
    s->idVariable = m_strIdVar;
    s->coefficientOutput = m_pCoefficientOutput->GetSelection();
    s->resultOutput = m_pResultOutput->GetSelection();
    s->phiOutput = m_pPhiOutput->GetSelection();
    s->spatialParams = m_spatialParams;
    if (auto* main = dynamic_cast<CMainDlg*>(GetOwner()))
        if (auto* primary = dynamic_cast<CPrimaryFilePage*>(main->GetPage(0))) {
            std::string file;
            primary->GetSelector().GetVariableNames(0, file, s->xColumn);
            primary->GetSelector().GetVariableNames(1, file, s->yColumn);
            s->xMissing = primary->GetMissingValueText(0);
            s->yMissing = primary->GetMissingValueText(1);
        }
    return s;
}

CPageRegistration CTripGenCalibrateDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_TRIP_CALIBRATE;
    page.create = [](CMainDlg* owner) { return std::make_unique<CTripGenCalibrateDlg>(owner); };
    page.rows.push_back(CRoutineRow{TG_ROW_CALIBRATION, "CCalcCaliTripGeneration",
                                    [](const CRoutineSettings& settings, const CRunContext&) {
                                        const auto* s = dynamic_cast<const CTripGenSettings*>(&settings);
                                        return s ? TripGenerationRowClass(*s) : std::string();
                                    }});
    page.rows.push_back(CRoutineRow{TG_ROW_DIAGNOSTICS, "CCalcSkewness",
                                    [](const CRoutineSettings& settings, const CRunContext&) {
                                        const auto* s = dynamic_cast<const CTripGenSettings*>(&settings);
                                        return s ? TripGenerationDiagnosticsRowClass(*s) : std::string();
                                    }});
    return page;
}
