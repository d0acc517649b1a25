#include "routines/traveldemand/page/TripGenCalibrateDlg.h"

#include "platform/StringTrim.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
const char* const kModelTypes[] = {"Origin", "Destination", nullptr};
const char* const kMissingValues[] = {"<Blank>", "<None>", "0", "-1", "0,-1", "0,-1,9999", nullptr};

// The block's controls that show no option (the others are bound by the
// record's field table).
const CRegressionPageButtons kButtons {
    .dataFile = IDC_TG_DATAFILE,
    .depLeft = IDC_TG_DEP_LEFT,
    .depAdd = IDC_TG_DEP_ADD,
    .depRemove = IDC_TG_DEP_REMOVE,
    .depRight = IDC_TG_DEP_RIGHT,
    .indLeft = IDC_TG_IND_LEFT,
    .indAdd = IDC_TG_IND_ADD,
    .indRemove = IDC_TG_IND_REMOVE,
    .indRight = IDC_TG_IND_RIGHT,
    .advanced = IDC_TG_ADVANCED,
    .savePhi = IDC_TG_SAVEPHI,
    .saveOutput = IDC_TG_SAVEOUTPUT,
    .saveCoeff = IDC_TG_SAVECOEFF,
};

// Names that differ only in case are one; the Remove buttons, Diagnostics
// and the exposure variable wait for the page to be active.
const CRegressionPageStyle kStyle = [] {
    CRegressionPageStyle style;
    style.namesIgnoreCase = true;
    style.activeGatesButtons = true;
    style.coefficientsFirst = true;
    return style;
}();

void TripCalibrateFirstRow(CTemplateBuilder& b)
{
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
}
} // namespace

const char* const CTripGenCalibrateDlg::kCaption = "Calibrate model";

CTripGenCalibrateDlg::CTripGenCalibrateDlg(CPageOwner* owner)
    : CRegressionFieldListPage(IDD_TRIP_CALIBRATE, kCaption, owner, m_fields, kButtons, kStyle)
{
    static const bool registered
        = (RegisterTemplate<CTripGenSettings>(IDD_TRIP_CALIBRATE, kButtons, kStyle, TripCalibrateFirstRow), true);
    (void)registered;
    Setup();
    MapCommand(IDC_TG_MODELTYPE, CBN_SELCHANGE, [this] { ReadControls(); });
    MapCommand(IDC_TG_MISSING, CBN_SELCHANGE, [this] { OnMissingValuesChanged(); });
    MapCommand(IDC_TG_MISSING, CBN_EDITCHANGE, [this] { OnMissingValuesChanged(); });
    MapCommand(IDC_TG_PTOREMOVE, CBN_SELCHANGE, [this] { OnPToRemoveChanged(); });
}

void CTripGenCalibrateDlg::OpenOutputSelector(CSaveOutputDlg& selector)
{
    // In the project's trip-generation folder.
    OpenStageOutputSelector(*this, selector, ProjectStage::TripGeneration);
}

CTripGenCalibrateDlg::~CTripGenCalibrateDlg() = default;

void CTripGenCalibrateDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeFields(dx, CTripGenSettings::Fields(), m_fields);
    // The missing values as typed or listed, trimmed.
    if (dx->m_bSaveAndValidate) {
        m_fields.missingValues = TrimWhitespace(GetDlgItemText(IDC_TG_MISSING));
    } else {
        SetDlgItemText(IDC_TG_MISSING, m_fields.missingValues);
    }
}

bool CTripGenCalibrateDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    InitModelCombos(2);
    FillCombo(IDC_TG_MODELTYPE, kModelTypes, GetModelType());
    FillCombo(IDC_TG_MISSING, kMissingValues, -1);
    Refresh();
    return true;
}

void CTripGenCalibrateDlg::FillDataFileList()
{
    if (!IsWindow())
        return;
    if (m_fields.fileCount == 2)
        FillCombo(IDC_TG_DATAFILE, std::vector<std::string> {"Primary", "Secondary"}, m_fields.dataFileIndex);
    else
        FillCombo(IDC_TG_DATAFILE, std::vector<std::string> {"Primary"}, 0);
}

// ---------------------------------------------------------------------------
// The zone table and its fields

void CTripGenCalibrateDlg::DataFileRule()
{
    const std::string file = InputTablePath(m_fields.dataFileIndex == 1 ? 1 : 0, false);
    m_fields.dataFileName = file;
    if (ListTableFields(file))
        ShowLists();
}

void CTripGenCalibrateDlg::OnDataFileChanged()
{
    if (IsWindow()) {
        const int entry = ComboGetCurSel(IDC_TG_DATAFILE);
        if (entry >= 0)
            m_fields.dataFileIndex = entry;
    }
    DataFileRule();
}

void CTripGenCalibrateDlg::OnMissingValuesChanged()
{
    if (!IsWindow())
        return;
    const int entry = ComboGetCurSel(IDC_TG_MISSING);
    // A chosen entry is taken as listed, typed text as typed; both trimmed.
    m_fields.missingValues
        = TrimWhitespace(entry >= 0 && GetDlgItemText(IDC_TG_MISSING).empty() ? ComboGetLBText(IDC_TG_MISSING, entry)
                                                                    : GetDlgItemText(IDC_TG_MISSING));
}

void CTripGenCalibrateDlg::OnPToRemoveChanged()
{
    if (!IsWindow())
        return;
    const int entry = ComboGetCurSel(IDC_TG_PTOREMOVE);
    if (entry >= 0)
        m_fields.pToRemove = ComboGetLBText(IDC_TG_PTOREMOVE, entry);
}

// ---------------------------------------------------------------------------
// The model and the enabling rules

void CTripGenCalibrateDlg::CalibrateRule(bool tellRegressionPage)
{
    const bool active = IsActive();
    EnableItem(IDC_TG_MODELTYPE, active);
    EnableItem(IDC_TG_MISSING, active);
    CalibrateEnabling();
    MethodRule();
    if (tellRegressionPage)
        TellRegressionPage();
}

void CTripGenCalibrateDlg::TellRegressionPage()
{
    // The Regression I page changes its box without calling back.
    if (auto* other = GetOwner() ? GetOwner()->FindPageLink<CRegressionCalibrateLink>() : nullptr)
        other->SetCalibrateMode(m_fields.calibrateModel);
}

void CTripGenCalibrateDlg::DependentTypeRule()
{
    CTripGenSettings& f = m_fields;
    if (f.dependentType == DependentType::Normal) {
        f.dispersion = Dispersion::Normal;
    } else {
        if (GetDispersion() < 0 || GetDispersion() >= static_cast<int>(DispersionList(f.dependentType).size()))
            f.dispersion = Dispersion::Gamma;
        if (f.dispersion == Dispersion::Lognormal)
            f.estimationMethod = EstimationMethod::Mcmc;
    }
    Refresh();
    EnablingRule();
    MethodRule();
}

void CTripGenCalibrateDlg::DispersionRule()
{
    CTripGenSettings& f = m_fields;
    if (f.dependentType == DependentType::Poisson) {
        const bool active = IsActive();
        switch (f.dispersion) {
        case Dispersion::Poisson:
        case Dispersion::PoissonLinear:
            f.spatialModel = SpatialTerm::None;
            f.estimationMethod = EstimationMethod::Mle;
            EnableItem(IDC_TG_SPATIAL, false);
            EnableItem(IDC_TG_METHOD, false);
            break;
        case Dispersion::Lognormal:
            f.estimationMethod = EstimationMethod::Mcmc;
            EnableItem(IDC_TG_SPATIAL, active);
            EnableItem(IDC_TG_METHOD, false);
            break;
        default:
            EnableItem(IDC_TG_SPATIAL, active);
            EnableItem(IDC_TG_METHOD, active);
            break;
        }
        Refresh();
    }
    EnablingRule();
    MethodRule();
}

void CTripGenCalibrateDlg::EnablingRule()
{
    const CTripGenSettings& f = m_fields;
    const bool active = IsActive();
    bool dispersion = active;
    bool method = active;
    if (f.dependentType == DependentType::Normal) {
        dispersion = active && f.dispersion != Dispersion::Normal;
    } else {
        const bool poisson = f.dispersion == Dispersion::Poisson || f.dispersion == Dispersion::PoissonLinear;
        const bool none = f.spatialModel == SpatialTerm::None;
        if ((poisson && f.estimationMethod == EstimationMethod::Mle && none)
            || (f.dispersion == Dispersion::Lognormal && f.IsMcmc() && none))
            method = false;
    }
    EnableItem(IDC_TG_DISPERSION, dispersion);
    EnableItem(IDC_TG_METHOD, method);
    EnableItem(IDC_TG_SPATIAL, active && f.IsMcmc());
    EnableItem(IDC_TG_TEST, active && f.estimationMethod == EstimationMethod::Mle);
}

void CTripGenCalibrateDlg::MethodRule()
{
    McmcGroupRule();
    if (IsWindow()) {
        ComboSetCurSel(IDC_TG_SPATIAL, GetSpatialModel());
        ComboSetCurSel(IDC_TG_TEST, GetTestProcedure());
    }
    PToRemoveRule();
    ExposureRule();
    PhiRule();
}

void CTripGenCalibrateDlg::SpatialRule()
{
    SpatialThresholdRule();
    if (IsWindow())
        SetDlgItemInt(IDC_TG_THRESHOLD, m_fields.blockThreshold);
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
    PToRemoveRule();
}

void CTripGenCalibrateDlg::SetCalibrateLocked(bool locked)
{
    m_locked = locked;
    if (locked) {
        m_fields.calibrateModel = false;
        EnableItem(IDC_TG_CALIBRATE, false);
    } else if (m_fields.calibrateModel) {
        EnableItem(IDC_TG_CALIBRATE, m_usable);
    }
    if (IsWindow()) {
        UpdateData(false);
        // A cleared box leaves the page inactive.
        CalibrateRule(false);
    }
}

void CTripGenCalibrateDlg::EnableControls(
    bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_usable = primaryX && primaryY;
    EnableItem(IDC_TG_CALIBRATE, m_usable && !m_locked);
    if (m_usable && secondaryX && secondaryY) {
        m_fields.fileCount = 2;
    } else if (m_usable) {
        m_fields.fileCount = 1;
        m_fields.dataFileIndex = 0;
    }
    FillDataFileList();
    DataFileRule();
    CalibrateRule(true);
    DependentTypeRule();
    DispersionRule();
    MethodRule();
    PToRemoveRule();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CTripGenCalibrateDlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    return SaveSelectors(file, "CTDsaveestimateparamout_", "CTDsaveoutputout_") && SaveFields(*this, file, CTripGenSettings::Fields(), m_fields);
}

bool CTripGenCalibrateDlg::LoadParameters(const std::string& file)
{
    if (!LoadSelectors(file, "CTDsaveestimateparamout_", "CTDsaveoutputout_"))
        return false;
    using S = CTripGenSettings;
    CTripGenSettings& f = m_fields;
    // The keys of the zone table first: the table decides which names the
    // other keys can give. The number of zone files is 1 or 2 only.
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::calibrateModel, &S::dataFileIndex, &S::modelType), f);
    // A page locked by the Regression I page keeps its box cleared; the
    // load's summary says so.
    m_droppedTick.clear();
    if (m_locked && f.calibrateModel)
        m_droppedTick = std::string(kCaption)
            + " (Crime Travel Demand): Regression I's \"Calibrate model\" is ticked "
              "and only one of the two can be; it was not ticked.";
    if (m_locked)
        f.calibrateModel = false;
    const int count = ReadIntParam(file, KeyOfMember(S::Fields(), &S::fileCount), f.fileCount);
    if (count == 2) {
        f.fileCount = 2;
    } else if (count == 1) {
        f.fileCount = 1;
        f.dataFileIndex = 0;
    }
    if (f.dataFileIndex != 0 && f.dataFileIndex != 1)
        f.dataFileIndex = 0;
    Refresh();
    DataFileRule();
    LoadFields(*this, file,
        FieldsExceptMembers(
            S::Fields(), &S::calibrateModel, &S::dataFileIndex, &S::modelType, &S::fileCount, &S::independentVariables),
        f);
    f.missingValues = TrimWhitespace(f.missingValues);
    OnDependentAdd();
    LoadIndependentList(file, f);
    EnableItem(IDC_TG_IND_REMOVE, IsActive() && f.GetIndependentCount() > 0);
    if (f.exposureIndex >= static_cast<int>(m_tableFields.size()) && IsWindow())
        f.exposureIndex = -1;
    Refresh();
    CalibrateRule(true);
    ExposureRule();
    OnExposureVariableChanged();
    DependentTypeRule();
    DispersionRule();
    MethodRule();
    PToRemoveRule();
    return true;
}

std::string CTripGenCalibrateDlg::DropTicksWithoutData()
{
    std::string line;
    line.swap(m_droppedTick);
    return line;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CTripGenCalibrateDlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<CTripGenSettings>(m_fields);
    s->calibrateModel = m_fields.calibrateModel && !m_locked;
    CompleteRunSettings(*s);
    return s;
}

CPageRegistration CTripGenCalibrateDlg::Registration()
{
    return PageRegistrationOf<CTripGenCalibrateDlg>(IDD_TRIP_CALIBRATE, TripGenerationRows());
}
