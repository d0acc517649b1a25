#include "routines/common/page/RegressionFieldListPage.h"

#include <algorithm>
#include <cctype>

#include "app/shell/CoordinateSettings.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
const char* const kDependentTypes[]
    = {"Skewed (Poisson)", "Normal (OLS)", "Binomial Probit", "Binomial Logit (logistic)"};
const char* const kMethods[] = {"Maximum likelihood (MLE)", "Markov Chain Monte Carlo (MCMC)", nullptr};
const char* const kSpatialModels[] = {"None", "CAR", "SAR", nullptr};
const char* const kTestProcedures[] = {"Fixed", "Backward elimination", nullptr};
const char* const kPToRemove[] = {"0.1", "0.05", "0.01", "0.001", nullptr};
// The block sampling thresholds that a change of the spatial term sets.
constexpr int kThresholdCar = 6000;
constexpr int kThresholdOther = 2100;

// The dispersion lists by dependent type, without and with the empty entry
// that ends the binomial and normal lists of Regression I.
const std::vector<std::string> kDispersionSkewed = {"Gamma", "Poisson", "Poisson with linear correction", "Lognormal"};
const std::vector<std::string> kDispersionNormal
    = {"Gamma", "Poisson", "Poisson with linear correction", "Normal", "Lognormal"};
const std::vector<std::string> kDispersionNormalEmpty
    = {"Gamma", "Poisson", "Poisson with linear correction", "Normal", "Lognormal", ""};
const std::vector<std::string> kDispersionBinomialEmpty
    = {"Gamma", "Poisson", "Poisson with linear correction", "Lognormal", ""};

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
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
} // namespace

namespace {
void BuildModelControls(CTemplateBuilder& b, const CRegressionPageControls& ids, const CRegressionPageStyle& style)
{
    b.BeginRow();
    VariableLists(b, "Dependent variable:", ids.depLeft, ids.depAdd, ids.depRemove, ids.depRight);
    VariableLists(b, "Independent variables:", ids.indLeft, ids.indAdd, ids.indRemove, ids.indRight);
    b.End();
    b.BeginGrid(6);
    b.Label("Type of dependent variable:");
    b.Combo(ids.depType);
    b.Label("Type of dispersion estimate:");
    b.Combo(ids.dispersion);
    b.Label("Type of estimation method:");
    b.Combo(ids.method);
    b.Label("Spatial autocorrelation estimate:");
    b.Combo(ids.spatial);
    b.Label("Type of test procedure:");
    b.Combo(ids.test);
    b.Label("P-to-remove:");
    b.Combo(ids.pToRemove, true);
    b.End();
    b.BeginGroup(-1, "MCMC");
    b.BeginRow();
    b.Check(ids.intercept, "Calculate intercept");
    b.Check(ids.expanded, "Expanded output");
    b.Check(ids.exposure, style.exposureCaption);
    b.Combo(ids.exposureVar);
    b.Stretch();
    b.End();
    b.BeginGrid(6);
    b.Label("Number of iterations:");
    b.Edit(ids.iterations);
    b.Label("Average block Size:");
    b.Edit(ids.blockSize);
    b.Label("Burn in:");
    b.Edit(ids.burnIn);
    b.Label("Block sampling threshold:");
    b.Edit(ids.threshold);
    b.Label("Number of samples drawn:");
    b.Edit(ids.samples);
    b.Skip();
    b.Button(ids.advanced, "Advanced options");
    b.End();
    b.BeginRow();
    b.Check(ids.outputPhi, style.phiCaption);
    b.Label("ID:");
    b.Combo(ids.idVar);
    b.Button(ids.savePhi, "Save phi");
    b.Stretch();
    b.End();
    b.End();
    b.BeginRow();
    if (style.coefficientsFirst) {
        b.Button(ids.saveCoeff, "Save estimated coefficients");
        b.Button(ids.saveOutput, "Save output");
    } else {
        b.Button(ids.saveOutput, "Save output ");
        b.Button(ids.saveCoeff, "Save estimated coefficients");
    }
    b.Stretch();
    b.End();
}
} // namespace

void CRegressionFieldListPage::RegisterBlockTemplate(unsigned templateId, const CRegressionPageControls& ids,
    const CRegressionPageStyle& style, void (*firstRow)(CTemplateBuilder& b))
{
    RegisterDialogTemplate(templateId, {"", true, [ids, &style, firstRow](CTemplateBuilder& b) {
                                            b.BeginColumn();
                                            firstRow(b);
                                            BuildModelControls(b, ids, style);
                                            b.Stretch();
                                            b.End();
                                        }});
}

CRegressionFieldListPage::CRegressionFieldListPage(const CRegressionPageControls& ids, unsigned templateId,
    const char* caption, CPageOwner* owner, CRegressionModelSettings& model, const CRegressionPageStyle& style)
    : CChildDlg(templateId, caption, owner), m_ids(ids), m_style(style), m_model(model),
      m_independentPicker(*this, ids.indLeft, ids.indRight)
{
    m_independentPicker.IgnoreCase(style.namesIgnoreCase);
}

CRegressionFieldListPage::~CRegressionFieldListPage() = default;

void CRegressionFieldListPage::Setup()
{
    // The three tables are written as dBase tables only.
    auto selector = [this](const char* caption) {
        auto dlg = std::make_unique<CSaveOutputDlg>(this);
        dlg->SetFormats(OUTPUT_DBF, 0);
        dlg->SetCaption(caption);
        return dlg;
    };
    m_resultOutput = selector("Save output");
    m_coefficientOutput = selector("Save estimated coefficients");
    m_phiOutput = selector("Save phi");
    m_spatialDlg = std::make_unique<CSpatialRegParamDlg>(this);
    m_spatialDlg->SetDefaultAlpha();
    SyncSpatialParams();

    MapCommand(m_ids.calibrate, BN_CLICKED, [this] { OnCalibrateModel(); });
    MapCommand(m_ids.dataFile, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(m_ids.depType, CBN_SELCHANGE, [this] { OnDependentTypeChanged(); });
    MapCommand(m_ids.dispersion, CBN_SELCHANGE, [this] { OnDispersionChanged(); });
    MapCommand(m_ids.method, CBN_SELCHANGE, [this] { OnMethodChanged(); });
    MapCommand(m_ids.spatial, CBN_SELCHANGE, [this] { OnSpatialChanged(); });
    MapCommand(m_ids.test, CBN_SELCHANGE, [this] { OnTestProcedureChanged(); });
    MapCommand(m_ids.diagnostics, BN_CLICKED, [this] { ReadControls(); });
    MapCommand(m_ids.depLeft, LBN_SELCHANGE, [this] { OnDependentSelected(); });
    MapCommand(m_ids.indLeft, LBN_SELCHANGE, [this] { OnIndependentSelected(); });
    MapCommand(m_ids.depAdd, BN_CLICKED, [this] { OnDependentAdd(); });
    MapCommand(m_ids.depRemove, BN_CLICKED, [this] { OnDependentRemove(); });
    MapCommand(m_ids.indAdd, BN_CLICKED, [this] { OnIndependentAdd(); });
    MapCommand(m_ids.indRemove, BN_CLICKED, [this] { OnIndependentRemove(); });
    MapCommand(m_ids.exposure, BN_CLICKED, [this] { OnExposure(); });
    MapCommand(m_ids.exposureVar, CBN_SELCHANGE, [this] { OnExposureVariableChanged(); });
    MapCommand(m_ids.outputPhi, BN_CLICKED, [this] { OnOutputPhi(); });
    MapCommand(m_ids.idVar, CBN_SELCHANGE, [this] { OnIdVariableChanged(); });
    MapCommand(m_ids.advanced, BN_CLICKED, [this] { OnAdvancedOptions(); });
    MapCommand(m_ids.savePhi, BN_CLICKED, [this] { m_phiOutput->DoModal(); });
    MapCommand(m_ids.saveOutput, BN_CLICKED, [this] { OpenOutputSelector(*m_resultOutput); });
    MapCommand(m_ids.saveCoeff, BN_CLICKED, [this] { OpenOutputSelector(*m_coefficientOutput); });
}

std::string CRegressionFieldListPage::GetIndependentVariable(int i) const
{
    if (i < 0 || i >= m_model.GetIndependentCount())
        return std::string();
    return m_model.independentVariables[static_cast<std::size_t>(i)];
}

bool CRegressionFieldListPage::ReadControls()
{
    return !IsWindow() || UpdateData(true);
}

void CRegressionFieldListPage::InitModelCombos(int dependentTypes)
{
    // Everything waits for the page's rules.
    for (int id : GetControlIds())
        EnableItem(id, false);
    FillComboN(m_ids.depType, kDependentTypes, dependentTypes, GetDependentType());
    FillCombo(m_ids.method, kMethods, GetEstimationMethod());
    FillCombo(m_ids.spatial, kSpatialModels, GetSpatialModel());
    FillCombo(m_ids.test, kTestProcedures, GetTestProcedure());
    FillCombo(m_ids.pToRemove, kPToRemove, 2);
}

void CRegressionFieldListPage::Refresh()
{
    if (!IsWindow())
        return;
    FillDataFileList();
    FillDispersionList();
    ShowLists();
    UpdateData(false);
}

const std::vector<std::string>& CRegressionFieldListPage::DispersionList(DependentType type) const
{
    switch (type) {
    case DependentType::Normal:
        return m_style.dispersionEmptyEntry ? kDispersionNormalEmpty : kDispersionNormal;
    case DependentType::Probit:
    case DependentType::Logit:
        return m_style.dispersionEmptyEntry ? kDispersionBinomialEmpty : kDispersionSkewed;
    default:
        return kDispersionSkewed;
    }
}

void CRegressionFieldListPage::FillDispersionList()
{
    if (IsWindow())
        FillCombo(m_ids.dispersion, DispersionList(m_model.dependentType), GetDispersion());
}

void CRegressionFieldListPage::ShowLists()
{
    if (!IsWindow())
        return;
    // The candidates in field order or alphabetical without regard to case,
    // the combos in field order, the chosen lists in the order the names
    // were added.
    std::vector<std::string> candidates = m_tableFields;
    if (m_style.sortCandidates)
        std::stable_sort(candidates.begin(), candidates.end(), LessIgnoringCase);
    const std::string dependentName = m_model.dependentName;
    const std::string independentName = m_independentPicker.Picked();
    ListResetContent(m_ids.depLeft);
    ListResetContent(m_ids.indLeft);
    for (const std::string& name : candidates) {
        ListAddString(m_ids.depLeft, name);
        ListAddString(m_ids.indLeft, name);
    }
    FillCombo(m_ids.exposureVar, m_tableFields, m_model.exposureIndex);
    FillCombo(m_ids.idVar, m_tableFields, m_model.idIndex);
    ListResetContent(m_ids.depRight);
    if (m_model.HasDependentVariable())
        ListAddString(m_ids.depRight, m_model.dependentVariable);
    ListResetContent(m_ids.indRight);
    for (const std::string& name : m_model.independentVariables)
        ListAddString(m_ids.indRight, name);
    // The names last picked stay picked.
    const auto at = [&candidates](const std::string& name) {
        const auto found = std::find(candidates.begin(), candidates.end(), name);
        return found == candidates.end() ? -1 : static_cast<int>(found - candidates.begin());
    };
    if (!dependentName.empty())
        ListSetCurSel(m_ids.depLeft, at(dependentName));
    if (!independentName.empty())
        ListSetCurSel(m_ids.indLeft, at(independentName));
    m_model.dependentName = dependentName;
    m_independentPicker.SetPicked(independentName);
}

// ---------------------------------------------------------------------------
// The data table and its fields

std::string CRegressionFieldListPage::InputTablePath(int fileSet, bool yWins) const
{
    if (!GetOwner())
        return std::string();
    return GetOwner()->GetInputVariableSource(fileSet, yWins ? VAR_Y : VAR_X).file;
}

bool CRegressionFieldListPage::ListTableFields(const std::string& path)
{
    if (path == m_listedFile)
        return false;
    CRegressionModelSettings& m = m_model;
    m_tableFields.clear();
    m.dependentVariable.clear();
    m.independentVariables.clear();
    m.dependentName.clear();
    m_independentPicker.SetPicked(std::string());
    m.exposureIndex = -1;
    m.exposureVariable.clear();
    m.idIndex = -1;
    m.idVariable.clear();
    // Only the field names are read: a read-only table serves as well.
    m_tableFields = CDbfFile::ReadFieldNames(path);
    m_listedFile = path;
    ApplyEnabling();
    return true;
}

// ---------------------------------------------------------------------------
// Variables

void CRegressionFieldListPage::OnDependentSelected()
{
    const int selection = IsWindow() ? ListGetCurSel(m_ids.depLeft) : -1;
    if (selection >= 0)
        m_model.dependentName = ListGetText(m_ids.depLeft, selection);
}

void CRegressionFieldListPage::OnIndependentSelected()
{
    m_independentPicker.TakeSelection();
}

void CRegressionFieldListPage::OnDependentAdd()
{
    // What the list shows selected is what is added.
    if (m_style.addReadsSelection && IsWindow())
        OnDependentSelected();
    // No empty entry: an empty name is what tells that nothing is chosen.
    m_model.dependentVariable = m_model.dependentName;
    ShowLists();
    ApplyEnabling();
}

void CRegressionFieldListPage::OnDependentRemove()
{
    // The kept name stays (it is what the parameter file holds); the
    // routines take the chosen box, now empty.
    m_model.dependentVariable.clear();
    ShowLists();
    ApplyEnabling();
}

void CRegressionFieldListPage::OnIndependentAdd()
{
    if (m_style.addReadsSelection && IsWindow())
        OnIndependentSelected();
    std::vector<std::string>& chosen = m_model.independentVariables;
    m_independentPicker.Add(chosen);
    ShowLists();
    ApplyEnabling();
}

void CRegressionFieldListPage::OnIndependentRemove()
{
    std::vector<std::string>& chosen = m_model.independentVariables;
    m_independentPicker.Remove(chosen);
    ShowLists();
    ApplyEnabling();
}

namespace {
// The name of a combo's entry in the field list.
void TakeEntryName(const std::vector<std::string>& fields, int index, bool keepWithoutEntry, std::string& name)
{
    if (index >= 0 && index < static_cast<int>(fields.size()))
        name = fields[static_cast<std::size_t>(index)];
    else if (!keepWithoutEntry)
        name.clear();
}
} // namespace

void CRegressionFieldListPage::OnExposureVariableChanged()
{
    if (IsWindow())
        m_model.exposureIndex = ComboGetCurSel(m_ids.exposureVar);
    TakeEntryName(m_tableFields, m_model.exposureIndex, m_style.keepNameWithoutEntry, m_model.exposureVariable);
}

void CRegressionFieldListPage::OnIdVariableChanged()
{
    if (IsWindow())
        m_model.idIndex = ComboGetCurSel(m_ids.idVar);
    TakeEntryName(m_tableFields, m_model.idIndex, m_style.keepNameWithoutEntry, m_model.idVariable);
}

// ---------------------------------------------------------------------------
// The rules both pages keep

CPageData CRegressionFieldListPage::GetRuleData() const
{
    CPageData data;
    data.primaryXY = m_usable;
    data.runLocked = m_locked;
    return data;
}

void CRegressionFieldListPage::MethodForcedChoices()
{
    if (m_model.IsMcmc())
        m_model.testProcedure = TestProcedure::Fixed;
    else
        m_model.spatialModel = SpatialTerm::None;
}

void CRegressionFieldListPage::SpatialThresholdRule()
{
    m_model.blockThreshold = m_model.spatialModel == SpatialTerm::Car ? kThresholdCar : kThresholdOther;
}

void CRegressionFieldListPage::OnExposure()
{
    if (!ReadControls())
        return;
    ApplyEnabling();
}

void CRegressionFieldListPage::OnOutputPhi()
{
    if (!ReadControls())
        return;
    ApplyEnabling();
}

// ---------------------------------------------------------------------------
// The spatial parameters

void CRegressionFieldListPage::SyncSpatialParams()
{
    m_model.spatialParams = m_spatialDlg->GetParams();
    const CCoordinateValues coordinates = GetOwner() ? GetOwner()->GetCoordinateValues() : CCoordinateValues();
    m_model.spatialParams.coordinateType = coordinates.GetCoordinateIndex();
    m_model.spatialParams.dataUnit = coordinates.GetDataUnitIndex();
}

void CRegressionFieldListPage::OnAdvancedOptions()
{
    m_spatialDlg->DoModal();
    // Whatever way the dialog ended, its values are the page's.
    SyncSpatialParams();
}

// ---------------------------------------------------------------------------
// Parameter files

bool CRegressionFieldListPage::SaveSelectors(
    const std::string& file, const char* coefficientPrefix, const char* resultPrefix)
{
    return m_coefficientOutput->SaveParameters(this, coefficientPrefix, file)
        && m_resultOutput->SaveParameters(this, resultPrefix, file);
}

bool CRegressionFieldListPage::LoadSelectors(
    const std::string& file, const char* coefficientPrefix, const char* resultPrefix)
{
    return m_coefficientOutput->LoadParameters(this, coefficientPrefix, file)
        && m_resultOutput->LoadParameters(this, resultPrefix, file);
}

// ---------------------------------------------------------------------------
// Compute

void CRegressionFieldListPage::CompleteRunSettings(CRegressionModelSettings& s) const
{
    s.resultOutput = m_resultOutput->GetSelection();
    s.coefficientOutput = m_coefficientOutput->GetSelection();
    s.phiOutput = m_phiOutput->GetSelection();
    if (const CPageOwner* owner = GetOwner()) {
        s.xColumn = owner->GetInputVariableSource(INPUT_PRIMARY, VAR_X).column;
        s.yColumn = owner->GetInputVariableSource(INPUT_PRIMARY, VAR_Y).column;
        s.xMissingRule = owner->GetInputMissingValues(INPUT_PRIMARY, VAR_X);
        s.yMissingRule = owner->GetInputMissingValues(INPUT_PRIMARY, VAR_Y);
    }
}
