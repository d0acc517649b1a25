/*
 * Keeps a regression page's lists, combos and record in step. A pick in a list only changes a
 * remembered name; the add and remove handlers turn that name into a chosen variable in m_model,
 * redraw the lists with ShowLists and then let ApplyEnabling open or close controls from the new
 * record. Setup has to run before the dialogs or selectors are used, because they are null until
 * then. ListTableFields starts the choices afresh for another table, and CompleteRunSettings adds
 * the output selections and X and Y columns for a run.
 */
#pragma once
// The definitions of the regression field-list page (RegressionFieldListPage.h),
// included by the two pages' sources, each of which instantiates the page
// for its record.
#include <algorithm>

#include "app/shell/CoordinateSettings.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/page/RegressionFieldListPage.h"

// The base is built before m_ids exists, so the rules work out the control ids from buttons on
// their own. m_model is a reference into the base's m_fields, so a change to either is a change to
// both. m_style is a reference too: the style passed in must outlive the page. m_ids must stay
// declared ahead of m_independentPicker, which takes two of its ids.
template <class Record>
CRegressionFieldListPage<Record>::CRegressionFieldListPage(unsigned templateId, const char* caption, CPageOwner* owner,
    const CRegressionPageButtons& buttons, const CRegressionPageStyle& style, typename Base::Rules pageRules)
    : Base(
        templateId, caption, owner,
        [&] {
            typename Base::Rules rules
                = RegressionModelRules<Record>(CRegressionPageControls::Of<Record>(buttons), style);
            // The page's own rules follow the block's rules in the one table handed to the base;
            // pageRules is a by-value copy, so moving from it costs the caller nothing.
            for (CEnableRule<Record>& rule : pageRules)
                rules.push_back(std::move(rule));
            return rules;
        }(),
        Record::Fields()),
      m_ids(CRegressionPageControls::Of<Record>(buttons)), m_style(style), m_model(this->m_fields),
      m_independentPicker(*this, m_ids.indLeft, m_ids.indRight)
{
    m_independentPicker.IgnoreCase(style.namesIgnoreCase);
}

template <class Record> CRegressionFieldListPage<Record>::~CRegressionFieldListPage() = default;

// Call once the derived page is constructed: the handlers capture this and reach the pure virtual
// On... methods when a command arrives.
template <class Record> void CRegressionFieldListPage<Record>::Setup()
{
    // The three tables are written as dBase tables only.
    m_resultOutput = MakeOutputSelector(this, OUTPUT_DBF, "Save output");
    m_coefficientOutput = MakeOutputSelector(this, OUTPUT_DBF, "Save estimated coefficients");
    m_phiOutput = MakeOutputSelector(this, OUTPUT_DBF, "Save phi");
    m_spatialDlg = std::make_unique<CSpatialRegParamDlg>(this);
    // The default is set before SyncSpatialParams copies the dialog's values, so that the record
    // starts with it.
    m_spatialDlg->SetDefaultAlpha();
    SyncSpatialParams();

    MapCommand(m_ids.calibrate, BN_CLICKED, [this] { OnCalibrateModel(); });
    MapCommand(m_ids.dataFile, CBN_SELCHANGE, [this] { OnDataFileChanged(); });
    MapCommand(m_ids.depType, CBN_SELCHANGE, [this] { OnDependentTypeChanged(); });
    MapCommand(m_ids.dispersion, CBN_SELCHANGE, [this] { OnDispersionChanged(); });
    MapCommand(m_ids.method, CBN_SELCHANGE, [this] { OnMethodChanged(); });
    MapCommand(m_ids.spatial, CBN_SELCHANGE, [this] { OnSpatialChanged(); });
    MapCommand(m_ids.test, CBN_SELCHANGE, [this] { OnTestProcedureChanged(); });
    // Storing the tick is enough here: none of the block's enabling rules depends on Diagnostics.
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
    // The Phi selector opens directly, while the two below go through OpenOutputSelector, which a
    // page can override.
    MapCommand(m_ids.savePhi, BN_CLICKED, [this] { m_phiOutput->DoModal(); });
    MapCommand(m_ids.saveOutput, BN_CLICKED, [this] { OpenOutputSelector(*m_resultOutput); });
    MapCommand(m_ids.saveCoeff, BN_CLICKED, [this] { OpenOutputSelector(*m_coefficientOutput); });
}

template <class Record> std::string CRegressionFieldListPage<Record>::GetIndependentVariable(int i) const
{
    // An index outside the chosen list gives an empty name: with two names chosen, -1 and 2 both
    // do, while 0 and 1 give names.
    if (i < 0 || i >= m_model.GetIndependentCount())
        return std::string();
    return m_model.independentVariables[static_cast<std::size_t>(i)];
}

template <class Record> bool CRegressionFieldListPage<Record>::ReadControls()
{
    // Without a window there is nothing to read, so the record stands as it is and the call
    // succeeds; false comes only from a failed exchange.
    return !IsWindow() || UpdateData(true);
}

template <class Record> void CRegressionFieldListPage<Record>::InitModelCombos(int dependentTypes)
{
    regression_page::FillRegressionModelCombos(*this, m_ids, dependentTypes, m_model);
}

template <class Record> void CRegressionFieldListPage<Record>::Refresh()
{
    if (!IsWindow())
        return;
    // The lists and combos are filled before UpdateData(false), so the entries exist when the
    // record's values are put into the controls. The enabling rules are not run here.
    FillDataFileList();
    FillDispersionList();
    ShowLists();
    UpdateData(false);
}

template <class Record>
const std::vector<std::string>& CRegressionFieldListPage<Record>::DispersionList(DependentType type) const
{
    return regression_page::RegressionDispersionList(type, m_style.dispersionEmptyEntry);
}

template <class Record> void CRegressionFieldListPage<Record>::FillDispersionList()
{
    // The enum's number serves directly as the position in the list, so the entries for a type
    // must keep the order of Dispersion, and the record's type must be set before this call.
    if (IsWindow())
        FillCombo(m_ids.dispersion, DispersionList(m_model.dependentType), GetDispersion());
}

template <class Record> void CRegressionFieldListPage<Record>::ShowLists()
{
    if (!IsWindow())
        return;
    // The candidates in field order or alphabetical without regard to case,
    // the combos in field order, the chosen lists in the order the names
    // were added.
    std::vector<std::string> candidates = m_tableFields;
    // The sort is stable, so names that differ only in case stay in field order: Pop, AREA, pop
    // becomes AREA, Pop, pop.
    if (m_style.sortCandidates)
        std::stable_sort(candidates.begin(), candidates.end(), regression_page::LessIgnoringCase);
    // Both picks are copied before the lists are emptied and written back at the end, so a redraw
    // leaves them unchanged even when a name is not among the candidates.
    const std::string dependentName = m_model.dependentName;
    const std::string independentName = m_independentPicker.Picked();
    ListResetContent(m_ids.depLeft);
    ListResetContent(m_ids.indLeft);
    for (const std::string& name : candidates) {
        ListAddString(m_ids.depLeft, name);
        ListAddString(m_ids.indLeft, name);
    }
    // The combos stay in field order even when the candidates are sorted, because the record keeps
    // positions in m_tableFields.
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
        // The row is sought in the candidates as shown, with case respected. For the fields ZIP,
        // Area, Pop in a sorted list, Pop is row 1, not its field position 2. A name that is not
        // found gives -1, which leaves the list without a selection.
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

template <class Record> std::string CRegressionFieldListPage<Record>::InputTablePath(int fileSet, bool yWins) const
{
    // A page without an owner has no data setup to ask, and the empty path says so.
    if (!GetOwner())
        return std::string();
    return GetOwner()->GetInputVariableSource(fileSet, yWins ? VAR_Y : VAR_X).file;
}

template <class Record> bool CRegressionFieldListPage<Record>::ListTableFields(const std::string& path)
{
    // Returning early protects the choices when the same table is reported again. On a new page
    // m_listedFile is empty, so an empty path also counts as already listed.
    if (path == m_listedFile)
        return false;
    CRegressionModelSettings& m = m_model;
    // The two indexes are positions in the old field list and would point at other fields in the
    // new one, so they go back to -1 together with the names.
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
    // Closes the controls that depended on the cleared choices, such as the remove buttons. The
    // lists on screen still need ShowLists or Refresh.
    ApplyEnabling();
    return true;
}

// ---------------------------------------------------------------------------
// Variables

template <class Record> void CRegressionFieldListPage<Record>::OnDependentSelected()
{
    // Without a window or a selection the result is -1 and the name picked before is kept.
    const int selection = IsWindow() ? ListGetCurSel(m_ids.depLeft) : -1;
    if (selection >= 0)
        m_model.dependentName = ListGetText(m_ids.depLeft, selection);
}

template <class Record> void CRegressionFieldListPage<Record>::OnIndependentSelected()
{
    m_independentPicker.TakeSelection();
}

template <class Record> void CRegressionFieldListPage<Record>::OnDependentAdd()
{
    // What the list shows selected is what is added.
    if (m_style.addReadsSelection && IsWindow())
        OnDependentSelected();
    // No empty entry: an empty name is what tells that nothing is chosen.
    m_model.dependentVariable = m_model.dependentName;
    // There is one dependent variable, so adding replaces the former one. The rules run after the
    // record has changed, since the remove button opens on HasDependentVariable.
    ShowLists();
    ApplyEnabling();
}

template <class Record> void CRegressionFieldListPage<Record>::OnDependentRemove()
{
    // The kept name stays (it is what the parameter file holds); the
    // routines take the chosen box, now empty.
    m_model.dependentVariable.clear();
    ShowLists();
    ApplyEnabling();
}

template <class Record> void CRegressionFieldListPage<Record>::OnIndependentAdd()
{
    if (m_style.addReadsSelection && IsWindow())
        OnIndependentSelected();
    std::vector<std::string>& chosen = m_model.independentVariables;
    // The picker edits the record's own vector through the reference, so the redraw and the rules
    // that follow already see the result.
    m_independentPicker.Add(chosen);
    ShowLists();
    ApplyEnabling();
}

template <class Record> void CRegressionFieldListPage<Record>::OnIndependentRemove()
{
    std::vector<std::string>& chosen = m_model.independentVariables;
    m_independentPicker.Remove(chosen);
    ShowLists();
    ApplyEnabling();
}

template <class Record> void CRegressionFieldListPage<Record>::OnExposureVariableChanged()
{
    // Only this combo is read, not the whole page. Without a window the index already in the
    // record is used, so the name can still be derived from it.
    if (IsWindow())
        m_model.exposureIndex = ComboGetCurSel(m_ids.exposureVar);
    // The combo is in field order, so its index fits m_tableFields directly: with ZONE, POP, AREA,
    // index 1 gives POP.
    regression_page::TakeEntryName(
        m_tableFields, m_model.exposureIndex, m_style.keepNameWithoutEntry, m_model.exposureVariable);
}

template <class Record> void CRegressionFieldListPage<Record>::OnIdVariableChanged()
{
    if (IsWindow())
        m_model.idIndex = ComboGetCurSel(m_ids.idVar);
    // The ID name follows its index in the same way, including the style's choice to keep a name
    // when the index has no entry.
    regression_page::TakeEntryName(m_tableFields, m_model.idIndex, m_style.keepNameWithoutEntry, m_model.idVariable);
}

// ---------------------------------------------------------------------------
// The rules both pages keep

template <class Record> void CRegressionFieldListPage<Record>::MethodForcedChoices()
{
    // The rules close the test list under MCMC and the spatial list otherwise, so the closed one
    // is reset here rather than left holding a choice the user cannot change. Backward chosen
    // under maximum likelihood becomes Fixed on a switch to MCMC, which also closes the
    // p-to-remove box. Only the record changes; the controls need a refresh afterwards.
    if (m_model.IsMcmc())
        m_model.testProcedure = TestProcedure::Fixed;
    else
        m_model.spatialModel = SpatialTerm::None;
}

template <class Record> void CRegressionFieldListPage<Record>::SpatialThresholdRule()
{
    // Replaces any threshold entered before. Run it after MethodForcedChoices when both apply,
    // since that may reset the spatial term this value depends on.
    m_model.blockThreshold = regression_page::BlockThresholdFor(m_model.spatialModel);
}

template <class Record> void CRegressionFieldListPage<Record>::OnExposure()
{
    // If the exchange fails, the rules are not run and the controls stay open or closed as they
    // were.
    if (!ReadControls())
        return;
    ApplyEnabling();
}

template <class Record> void CRegressionFieldListPage<Record>::OnOutputPhi()
{
    if (!ReadControls())
        return;
    // Opens or closes the ID combo and the Save Phi button, which depend on the tick just read.
    ApplyEnabling();
}

// ---------------------------------------------------------------------------
// The spatial parameters

template <class Record> void CRegressionFieldListPage<Record>::SyncSpatialParams()
{
    // This assignment replaces the whole parameter block, so the coordinate type and unit must be
    // set after it or the dialog's own values would stand. Without an owner they come from a
    // default CCoordinateValues.
    m_model.spatialParams = m_spatialDlg->GetParams();
    const CCoordinateValues coordinates = GetOwner() ? GetOwner()->GetCoordinateValues() : CCoordinateValues();
    m_model.spatialParams.coordinateType = coordinates.GetCoordinateIndex();
    m_model.spatialParams.dataUnit = coordinates.GetDataUnitIndex();
}

template <class Record> void CRegressionFieldListPage<Record>::OnAdvancedOptions()
{
    m_spatialDlg->DoModal();
    // Whatever way the dialog ended, its values are the page's.
    SyncSpatialParams();
}

// ---------------------------------------------------------------------------
// Parameter files

template <class Record> bool CRegressionFieldListPage<Record>::SaveSelectors(const std::string& file)
{
    // The coefficient selector goes first, and if it fails the result selector is not written. The
    // Phi selection is not part of this pair.
    return m_coefficientOutput->SaveParameters(this, Record::kCoefficientOutputPrefix, file)
        && m_resultOutput->SaveParameters(this, Record::kResultOutputPrefix, file);
}

template <class Record> bool CRegressionFieldListPage<Record>::LoadSelectors(const std::string& file)
{
    // Uses the same prefixes as SaveSelectors; the two must change together or saved selections
    // will not be found again. When the second load fails, the first has already been carried out.
    return m_coefficientOutput->LoadParameters(this, Record::kCoefficientOutputPrefix, file)
        && m_resultOutput->LoadParameters(this, Record::kResultOutputPrefix, file);
}

// ---------------------------------------------------------------------------
// Compute

template <class Record> void CRegressionFieldListPage<Record>::CompleteRunSettings(CRegressionModelSettings& s) const
{
    // Writes to the settings passed in, which need not be the page's own record.
    s.resultOutput = m_resultOutput->GetSelection();
    s.coefficientOutput = m_coefficientOutput->GetSelection();
    s.phiOutput = m_phiOutput->GetSelection();
    // The columns come from the primary file whatever table is listed for the variables. Without
    // an owner, the columns and missing-value rules in s keep the values they came with.
    if (const CPageOwner* owner = GetOwner()) {
        s.xColumn = owner->GetInputVariableSource(INPUT_PRIMARY, VAR_X).column;
        s.yColumn = owner->GetInputVariableSource(INPUT_PRIMARY, VAR_Y).column;
        s.xMissingRule = owner->GetInputMissingValues(INPUT_PRIMARY, VAR_X);
        s.yMissingRule = owner->GetInputMissingValues(INPUT_PRIMARY, VAR_Y);
    }
}
