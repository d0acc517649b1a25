#include "routines/traveldemand/page/TripGenCalibrateDlg.h"

#include "platform/StringTrim.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/common/page/RegressionFieldListPageImpl.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

// The member definitions come from the Impl header, and this line compiles them for the
// trip-generation record.
template class CRegressionFieldListPage<CTripGenSettings>;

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

// "Type of model:" and "Missing values": while the page is active.
std::vector<CEnableRule<CTripGenSettings>> ZoneTableRules()
{
    // Both conditions must hold: with the box ticked but no Y declared for the primary input, the
    // two lists stay disabled.
    std::vector<CEnableRule<CTripGenSettings>> rules;
    for (int id : {IDC_TG_MODELTYPE, IDC_TG_MISSING})
        rules.push_back(EnableWhen<CTripGenSettings>(
            id, [](const CTripGenSettings& s, const CPageData& d) { return s.calibrateModel && d.primaryXY; }));
    return rules;
}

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
    // This list also takes typed text, so the page handles its edit changes and exchanges its text
    // by hand.
    b.Combo(IDC_TG_MISSING, true);
    b.Spacing(16);
    b.Check(IDC_TG_DIAGNOSTICS, "Diagnostics");
    b.Stretch();
    b.End();
}
} // namespace

const char* const CTripGenCalibrateDlg::kCaption = "Calibrate model";

CTripGenCalibrateDlg::CTripGenCalibrateDlg(CPageOwner* owner)
    : CRegressionFieldListPage(IDD_TRIP_CALIBRATE, kCaption, owner, kButtons, kStyle, ZoneTableRules())
{
    // A local static is initialised once, so the template is registered by the first page
    // constructed and not again. The comma expression only gives the call a value to store.
    static const bool registered
        = (RegisterTemplate(IDD_TRIP_CALIBRATE, kButtons, kStyle, TripCalibrateFirstRow), true);
    (void)registered;
    Setup();
    // The model type drives no other choice, so reading the controls is enough. The missing values
    // need two notifications, one for a pick and one for typing.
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
    // The base exchange runs first and the missing values follow as text, because the record keeps
    // the text and not a list position.
    CRegressionFieldListPage::DoDataExchange(dx);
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
    // The lists get their entries before Refresh. For the missing values -1 names no entry; their
    // text is written by DoDataExchange.
    FillCombo(IDC_TG_MODELTYPE, kModelTypes, GetModelType());
    FillCombo(IDC_TG_MISSING, kMissingValues, -1);
    Refresh();
    return true;
}

void CTripGenCalibrateDlg::FillDataFileList()
{
    if (!IsWindow())
        return;
    // A count other than 2 shows "Primary" alone, including 0 on a page that never had data.
    if (m_fields.fileCount == 2)
        FillCombo(IDC_TG_DATAFILE, std::vector<std::string> {"Primary", "Secondary"}, m_fields.dataFileIndex);
    else
        FillCombo(IDC_TG_DATAFILE, std::vector<std::string> {"Primary"}, 0);
}

// ---------------------------------------------------------------------------
// The zone table and its fields

void CTripGenCalibrateDlg::DataFileRule()
{
    // An index other than 1 is read as the primary input. The path is stored in the record even
    // when the field lists need no redrawing.
    const std::string file = InputTablePath(m_fields.dataFileIndex == 1 ? 1 : 0, false);
    m_fields.dataFileName = file;
    if (ListTableFields(file))
        ShowLists();
}

void CTripGenCalibrateDlg::OnDataFileChanged()
{
    if (IsWindow()) {
        // With nothing selected the list gives a negative entry, and the stored index is kept.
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
    // The record keeps the entry's text rather than its position.
    const int entry = ComboGetCurSel(IDC_TG_PTOREMOVE);
    if (entry >= 0)
        m_fields.pToRemove = ComboGetLBText(IDC_TG_PTOREMOVE, entry);
}

// ---------------------------------------------------------------------------
// The model and the enabling rules

void CTripGenCalibrateDlg::CalibrateRule(bool tellRegressionPage)
{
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
    // A normal dependent variable admits one dispersion. For other types a position outside the
    // new type's list falls back to Gamma: a list of three entries accepts 0 to 2.
    if (f.dependentType == DependentType::Normal) {
        f.dispersion = Dispersion::NormalError;
    } else {
        if (GetDispersion() < 0 || GetDispersion() >= static_cast<int>(DispersionList(f.dependentType).size()))
            f.dispersion = Dispersion::Gamma;
        // Normal error goes with MCMC here. Coming from Normal, where it was forced, it can
        // survive the change of type, and the estimation method must then follow.
        if (f.dispersion == Dispersion::NormalError)
            f.estimationMethod = EstimationMethod::Mcmc;
    }
    Refresh();
    MethodRule();
}

void CTripGenCalibrateDlg::DispersionRule()
{
    CTripGenSettings& f = m_fields;
    // Only the Poisson type ties further choices to the dispersion: the two plain Poisson forms
    // drop the spatial term and use MLE, while normal error uses MCMC. Other dispersions leave
    // both as chosen.
    if (f.dependentType == DependentType::Poisson) {
        switch (f.dispersion) {
        case Dispersion::Poisson:
        case Dispersion::PoissonLinear:
            f.spatialModel = SpatialTerm::None;
            f.estimationMethod = EstimationMethod::Mle;
            break;
        case Dispersion::NormalError:
            f.estimationMethod = EstimationMethod::Mcmc;
            break;
        default:
            break;
        }
        // The controls are rewritten from the record before MethodRule looks at the method just
        // set.
        Refresh();
    }
    MethodRule();
}

void CTripGenCalibrateDlg::MethodRule()
{
    // The forced choices may change the spatial term and the test procedure, so both lists are
    // selected again from the record before the enabling is worked out.
    MethodForcedChoices();
    if (IsWindow()) {
        ComboSetCurSel(IDC_TG_SPATIAL, GetSpatialModel());
        ComboSetCurSel(IDC_TG_TEST, GetTestProcedure());
    }
    ApplyEnabling();
}

void CTripGenCalibrateDlg::SpatialRule()
{
    // The threshold box is written again from the record afterwards, so that the two agree.
    SpatialThresholdRule();
    if (IsWindow())
        SetDlgItemInt(IDC_TG_THRESHOLD, m_fields.blockThreshold);
}

void CTripGenCalibrateDlg::OnCalibrateModel()
{
    // When the controls cannot be read the rule is skipped, here and in the handlers below.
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
}

void CTripGenCalibrateDlg::OnSpatialChanged()
{
    if (!ReadControls())
        return;
    SpatialRule();
    // SpatialRule does not touch the enabling, unlike the rules that end in MethodRule.
    ApplyEnabling();
}

void CTripGenCalibrateDlg::OnTestProcedureChanged()
{
    if (!ReadControls())
        return;
    ApplyEnabling();
}

void CTripGenCalibrateDlg::SetCalibrateLocked(bool locked)
{
    // The lock is kept even without a window, so a later load or Compute still honours it.
    // Unlocking does not tick the box again.
    m_data.runLocked = locked;
    if (locked)
        m_fields.calibrateModel = false;
    if (IsWindow()) {
        UpdateData(false);
        // A cleared box leaves the page inactive; a freed box is open again
        // while X and Y are declared.
        CalibrateRule(false);
    }
}

void CTripGenCalibrateDlg::EnableControls(
    bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    // Without both primary coordinates the count and the chosen file stay as they were, so they
    // are still there when X and Y return.
    m_data.primaryXY = primaryX && primaryY;
    if (m_data.primaryXY && secondaryX && secondaryY) {
        m_fields.fileCount = 2;
    } else if (m_data.primaryXY) {
        // A secondary choice would point past the end of a one-entry list, hence the return to the
        // primary file.
        m_fields.fileCount = 1;
        m_fields.dataFileIndex = 0;
    }
    // The list is filled before the table is read, and the rules come last because they work on
    // choices already settled.
    FillDataFileList();
    DataFileRule();
    CalibrateRule(true);
    DependentTypeRule();
    DispersionRule();
    MethodRule();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CTripGenCalibrateDlg::SaveFirst(const std::string& file)
{
    // Writes the output selectors' keys; LoadParameters reads them first as well.
    return SaveSelectors(file);
}

bool CTripGenCalibrateDlg::LoadParameters(const std::string& file)
{
    // A failure here ends the load before the record has been changed.
    if (!LoadSelectors(file))
        return false;
    using S = CTripGenSettings;
    CTripGenSettings& f = m_fields;
    // The keys of the zone table first: the table decides which names the
    // other keys can give. The number of zone files is 1 or 2 only.
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::calibrateModel, &S::dataFileIndex, &S::modelType), f);
    // A page locked by the Regression I page keeps its box cleared; the
    // load's summary says so.
    m_droppedTick.clear();
    // The message is prepared while the loaded tick is still in the record; the next step clears
    // it.
    if (m_data.runLocked && f.calibrateModel)
        m_droppedTick = std::string(kCaption)
            + " (Crime Travel Demand): Regression I's \"Calibrate model\" is ticked "
              "and only one of the two can be; it was not ticked.";
    if (m_data.runLocked)
        f.calibrateModel = false;
    // The number of zone files (0: a page that never had data saved it) and
    // an entry of the list it makes; the load's summary names either when
    // it is not.
    const int heldCount = f.fileCount;
    // The count held before the load is the fallback. A file that stores 0 while the page holds 2
    // ends with 2, so the count known from the inputs survives.
    LoadFields(*this, file, FieldsOfMembers(S::Fields(), &S::fileCount), f);
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::fileCount), 0, 2, heldCount, f.fileCount);
    if (f.fileCount == 0)
        f.fileCount = heldCount;
    // The highest index follows from the count just settled: 0 with one file, otherwise 1.
    KeepToEntries(*this, KeyOfMember(S::Fields(), &S::dataFileIndex), 0, f.fileCount == 1 ? 0 : 1, 0, f.dataFileIndex);
    Refresh();
    // The fields of the table must be listed before the remaining keys are read, because those
    // keys name fields.
    DataFileRule();
    // The four members already loaded are left out so the file cannot overwrite their corrected
    // values; LoadIndependentList handles the independent variables.
    LoadFields(*this, file,
        FieldsExceptMembers(
            S::Fields(), &S::calibrateModel, &S::dataFileIndex, &S::modelType, &S::fileCount, &S::independentVariables),
        f);
    f.missingValues = TrimWhitespace(f.missingValues);
    OnDependentAdd();
    LoadIndependentList(file);
    // An exposure position beyond the table's fields is cleared: with five fields, 5 becomes -1
    // while 4 stays.
    if (f.exposureIndex >= static_cast<int>(m_tableFields.size()) && IsWindow())
        f.exposureIndex = -1;
    Refresh();
    // The file may hold combinations the page does not allow, so the rules run again over the
    // loaded record.
    CalibrateRule(true);
    OnExposureVariableChanged();
    DependentTypeRule();
    DispersionRule();
    MethodRule();
    return true;
}

std::string CTripGenCalibrateDlg::DropTicksWithoutData()
{
    std::string line;
    // The swap empties the member, so a second call returns an empty line.
    line.swap(m_droppedTick);
    return line;
}

// ---------------------------------------------------------------------------
// Compute

std::shared_ptr<const CRoutineSettings> CTripGenCalibrateDlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<CTripGenSettings>(m_fields);
    // The lock is applied to the copy as well, so a locked page never runs as a calibration
    // whatever its record holds.
    s->calibrateModel = m_fields.calibrateModel && !m_data.runLocked;
    CompleteRunSettings(*s);
    return s;
}

CPageRegistration CTripGenCalibrateDlg::Registration()
{
    // The rows tie the trip-generation routines to this page.
    return PageRegistrationOf<CTripGenCalibrateDlg>(IDD_TRIP_CALIBRATE, TripGenerationRows());
}
