#pragma once
// The base of the two pages that fit a regression to the fields of a table:
// Regression I and the travel-demand page "Calibrate model". It lists the
// table's fields for the dependent and independent variables and the
// exposure and ID combos, adds and removes the chosen names, fills the
// model's combos and dispersion lists, opens each control as the block's
// rule table says for the record, keeps the spatial parameters of the
// Advanced options dialog and completes the record at Compute. Each page
// gives its controls, where its ways differ, its own record (derived from
// CRegressionModelSettings) and the rules of its own choices.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/ListPicker.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/common/page/RecordPage.h"
#include "routines/common/page/SpatialRegParamDlg.h"

class CTemplateBuilder;

// The controls of the block that show no option of the record: the data
// file list (filled by the page's own rules), the two "available -> chosen"
// pairs of lists with their buttons and the dialog buttons. The option
// controls come from the record's field table (see CRegressionPageControls).
struct CRegressionPageButtons {
    int dataFile = 0;
    int depLeft = 0, depAdd = 0, depRemove = 0, depRight = 0;
    int indLeft = 0, indAdd = 0, indRemove = 0, indRight = 0;
    int advanced = 0, savePhi = 0, saveOutput = 0, saveCoeff = 0;
};

// Every control of the block: the buttons as the page names them, the
// option controls as the record's field table binds them.
struct CRegressionPageControls : CRegressionPageButtons {
    int calibrate = 0, diagnostics = 0;
    int depType = 0, dispersion = 0, method = 0, spatial = 0, test = 0, pToRemove = 0;
    int intercept = 0, expanded = 0, exposure = 0, exposureVar = 0;
    int iterations = 0, blockSize = 0, burnIn = 0, threshold = 0, samples = 0;
    int outputPhi = 0, idVar = 0;

    template <class Record> static CRegressionPageControls Of(const CRegressionPageButtons& buttons)
    {
        using M = CRegressionModelSettings;
        const CFieldTable<Record>& t = Record::Fields();
        CRegressionPageControls c;
        static_cast<CRegressionPageButtons&>(c) = buttons;
        c.calibrate = ControlOfMember(t, &M::calibrateModel);
        c.diagnostics = ControlOfMember(t, &M::diagnostics);
        c.depType = ControlOfMember(t, &M::dependentType);
        c.dispersion = ControlOfMember(t, &M::dispersion);
        c.method = ControlOfMember(t, &M::estimationMethod);
        c.spatial = ControlOfMember(t, &M::spatialModel);
        c.test = ControlOfMember(t, &M::testProcedure);
        c.pToRemove = ControlOfMember(t, &M::pToRemove);
        c.intercept = ControlOfMember(t, &M::intercept);
        c.expanded = ControlOfMember(t, &M::expandedOutput);
        c.exposure = ControlOfMember(t, &M::exposure);
        c.exposureVar = ControlOfMember(t, &M::exposureIndex);
        c.iterations = ControlOfMember(t, &M::iterations);
        c.blockSize = ControlOfMember(t, &M::blockSize);
        c.burnIn = ControlOfMember(t, &M::burnIn);
        c.threshold = ControlOfMember(t, &M::blockThreshold);
        c.samples = ControlOfMember(t, &M::samplesDrawn);
        c.outputPhi = ControlOfMember(t, &M::outputPhi);
        c.idVar = ControlOfMember(t, &M::idIndex);
        return c;
    }
};

// Where the two pages' ways differ.
struct CRegressionPageStyle {
    // The candidate lists alphabetical without regard to case (else in field
    // order).
    bool sortCandidates = false;
    // "Add to" takes the list's selection first.
    bool addReadsSelection = false;
    // Independent names that differ only in case are one name.
    bool namesIgnoreCase = false;
    // "Diagnostics" waits for a chosen dependent variable and the exposure
    // variable for the page to be active (else "Diagnostics" is open while
    // the page is active and the exposure variable while "Calibrate model"
    // is ticked).
    bool activeGatesButtons = false;
    // An exposure or ID entry outside the field list keeps the name it gave.
    bool keepNameWithoutEntry = false;
    // The binomial and normal dispersion lists end with an empty entry.
    bool dispersionEmptyEntry = false;
    // The Output Phi box waits for the CAR spatial term.
    bool phiNeedsCar = false;
    // The template: the two captions as each page has them and the order of
    // the output buttons.
    const char* exposureCaption = "Calculate exposure/offset";
    const char* phiCaption = "Output Phi values if sample size smaller than block sampling threshold";
    bool coefficientsFirst = false;
};

// The enabling rules of the block: each control as a function of the record
// and of what the page knows (X and Y declared, the run lock), so the same
// record shows the same controls open whatever order its choices were made
// in. The page is active while "Calibrate model" is ticked and X and Y are
// declared; the page adds the rows of its own controls.
template <class Record>
std::vector<CEnableRule<Record>> RegressionModelRules(
    const CRegressionPageControls& c, const CRegressionPageStyle& style)
{
    using R = const Record&;
    using D = const CPageData&;
    std::vector<CEnableRule<Record>> rules;
    const auto add = [&rules](int control, std::function<bool(R, D)> when) {
        rules.push_back(EnableWhen<Record>(control, std::move(when)));
    };
    const auto active = [](R r, D d) { return r.calibrateModel && d.primaryXY; };
    const auto mcmc = [active](R r, D d) { return active(r, d) && r.IsMcmc(); };
    add(c.calibrate, [](R, D d) { return d.primaryXY && !d.runLocked; });
    for (int id : {c.dataFile, c.depLeft, c.depRight, c.indLeft, c.indRight, c.depAdd, c.indAdd, c.depType,
             c.saveOutput, c.saveCoeff})
        add(id, active);
    const bool diagnosticsNeedDependent = style.activeGatesButtons;
    add(c.diagnostics, [active, diagnosticsNeedDependent](R r, D d) {
        return active(r, d) && (!diagnosticsNeedDependent || r.HasDependentVariable());
    });
    add(c.depRemove, [active](R r, D d) { return active(r, d) && r.HasDependentVariable(); });
    add(c.indRemove, [active](R r, D d) { return active(r, d) && r.GetIndependentCount() > 0; });
    // A dispersion or type that settles the method (or the dispersion)
    // closes its list until a spatial term or the other method is chosen.
    add(c.dispersion, [active](R r, D d) {
        switch (r.dependentType) {
        case DependentType::Normal:
            return active(r, d) && r.dispersion != Dispersion::NormalError;
        case DependentType::Logit:
            return active(r, d) && r.dispersion != Dispersion::Last;
        case DependentType::Probit:
            return active(r, d) && (r.IsMcmc() || r.spatialModel != SpatialTerm::None);
        default:
            return active(r, d);
        }
    });
    add(c.method, [active](R r, D d) {
        const bool free = r.IsMcmc() || r.spatialModel != SpatialTerm::None;
        switch (r.dependentType) {
        case DependentType::Probit:
            return active(r, d) && free;
        case DependentType::Poisson:
            if (r.dispersion == Dispersion::Poisson || r.dispersion == Dispersion::PoissonLinear)
                return active(r, d) && free;
            if (r.dispersion == Dispersion::NormalError)
                return active(r, d) && !(r.IsMcmc() && r.spatialModel == SpatialTerm::None);
            return active(r, d);
        default:
            return active(r, d);
        }
    });
    // Maximum likelihood has no spatial term, the chains no test procedure.
    add(c.spatial, mcmc);
    add(c.test, [active](R r, D d) { return active(r, d) && !r.IsMcmc(); });
    add(c.pToRemove, [active](R r, D d) { return active(r, d) && r.testProcedure == TestProcedure::Backward; });
    // The MCMC group.
    add(c.exposure, [mcmc](R r, D d) { return mcmc(r, d) && r.dependentType != DependentType::Normal; });
    for (int id : {c.iterations, c.blockSize, c.burnIn, c.threshold, c.samples, c.advanced, c.expanded, c.intercept})
        add(id, mcmc);
    const bool phiNeedsCar = style.phiNeedsCar;
    add(c.outputPhi,
        [mcmc, phiNeedsCar](R r, D d) { return mcmc(r, d) && (!phiNeedsCar || r.spatialModel == SpatialTerm::Car); });
    const bool exposureNeedsActive = style.activeGatesButtons;
    add(c.exposureVar, [active, exposureNeedsActive](R r, D d) {
        return (exposureNeedsActive ? active(r, d) : r.calibrateModel) && r.exposure;
    });
    for (int id : {c.idVar, c.savePhi})
        add(id, [mcmc](R r, D d) { return mcmc(r, d) && r.outputPhi; });
    return rules;
}

// What the page's definitions (RegressionFieldListPageImpl.h) share that is
// not a template: the template, the combos' entries, the dispersion lists.
namespace regression_page {
void RegisterRegressionPageTemplate(unsigned templateId, const CRegressionPageControls& ids,
    const CRegressionPageStyle& style, void (*firstRow)(CTemplateBuilder& b));
void FillRegressionModelCombos(
    CDialog& page, const CRegressionPageControls& ids, int dependentTypes, const CRegressionModelSettings& model);
const std::vector<std::string>& RegressionDispersionList(DependentType type, bool emptyEntry);
int BlockThresholdFor(SpatialTerm spatial);
bool LessIgnoringCase(const std::string& a, const std::string& b);
// The name of a combo's entry in the field list.
void TakeEntryName(const std::vector<std::string>& fields, int index, bool keepWithoutEntry, std::string& name);
} // namespace regression_page

// The page owns its record (CRecordPage): the controls bound by the record's
// table, the enabling rules of the block (RegressionModelRules) and of the
// page's own controls run from one table.
template <class Record> class CRegressionFieldListPage : public CRecordPage<Record> {
    using Base = CRecordPage<Record>;

public:
    // The page's own members the definitions call (from a base that
    // depends on the record).
    using Base::ApplyEnabling;
    using Base::ComboGetCurSel;
    using Base::EnableItem;
    using Base::FillCombo;
    using Base::GetControlIds;
    using Base::GetOwner;
    using Base::IsWindow;
    using Base::ListAddString;
    using Base::ListGetCurSel;
    using Base::ListGetText;
    using Base::ListResetContent;
    using Base::ListSetCurSel;
    using Base::MapCommand;
    using Base::UpdateData;

    // The choices as the combos number them.
    int GetDependentType() const { return static_cast<int>(m_model.dependentType); }
    int GetDispersion() const { return static_cast<int>(m_model.dispersion); }
    int GetEstimationMethod() const { return static_cast<int>(m_model.estimationMethod); }
    int GetSpatialModel() const { return static_cast<int>(m_model.spatialModel); }
    int GetTestProcedure() const { return static_cast<int>(m_model.testProcedure); }

    bool GetCalibrateModel() const { return m_model.calibrateModel; }
    bool GetDiagnostics() const { return m_model.diagnostics; }
    bool IsCalibrateLocked() const { return this->m_data.runLocked; }
    const std::string& GetPToRemove() const { return m_model.pToRemove; }
    const std::string& GetDataFileName() const { return m_model.dataFileName; }
    // The chosen dependent variable (empty when none is chosen) and the name
    // the page keeps for it.
    const std::string& GetDependentVariable() const { return m_model.dependentVariable; }
    const std::string& GetDependentName() const { return m_model.dependentName; }
    int GetDependentListCount() const { return m_model.HasDependentVariable() ? 1 : 0; }
    int GetIndependentCount() const { return m_model.GetIndependentCount(); }
    std::string GetIndependentVariable(int i) const;
    const std::vector<std::string>& GetIndependentList() const { return m_model.independentVariables; }
    int GetIterations() const { return m_model.iterations; }
    int GetBlockSize() const { return m_model.blockSize; }
    int GetBurnIn() const { return m_model.burnIn; }
    int GetBlockThreshold() const { return m_model.blockThreshold; }
    int GetSamplesDrawn() const { return m_model.samplesDrawn; }
    bool GetExpandedOutput() const { return m_model.expandedOutput; }
    bool GetIntercept() const { return m_model.intercept; }
    bool GetExposure() const { return m_model.exposure; }
    int GetExposureIndex() const { return m_model.exposureIndex; }
    const std::string& GetExposureVariable() const { return m_model.exposureVariable; }
    bool GetOutputPhi() const { return m_model.outputPhi; }
    int GetIdIndex() const { return m_model.idIndex; }
    const std::string& GetIdVariable() const { return m_model.idVariable; }
    CSaveOutputDlg& GetResultOutput() { return *m_resultOutput; }
    CSaveOutputDlg& GetCoefficientOutput() { return *m_coefficientOutput; }
    CSaveOutputDlg& GetPhiOutput() { return *m_phiOutput; }
    const SpatialRegParams& GetSpatialParams() const { return m_model.spatialParams; }
    CSpatialRegParamDlg& GetSpatialDialog() { return *m_spatialDlg; }
    // The data table's field names in field order.
    const std::vector<std::string>& GetFieldNames() const { return m_tableFields; }

protected:
    // Registers a page's template once: its own first row, then the variable
    // lists, the model's combos, the MCMC group and the output buttons as
    // both pages lay them out.
    static void RegisterTemplate(unsigned templateId, const CRegressionPageButtons& buttons,
        const CRegressionPageStyle& style, void (*firstRow)(CTemplateBuilder& b))
    {
        regression_page::RegisterRegressionPageTemplate(
            templateId, CRegressionPageControls::Of<Record>(buttons), style, firstRow);
    }

    // The option controls are those the record's field table binds;
    // pageRules: the enabling rules of the page's own controls.
    CRegressionFieldListPage(unsigned templateId, const char* caption, CPageOwner* owner,
        const CRegressionPageButtons& buttons, const CRegressionPageStyle& style, typename Base::Rules pageRules);
    ~CRegressionFieldListPage() override;

    // Makes the selectors and the spatial dialog and maps the commands of
    // the controls both pages have.
    void Setup();

    // The page's own rules for its choices.
    virtual void OnCalibrateModel() = 0;
    virtual void OnDataFileChanged() = 0;
    virtual void OnDependentTypeChanged() = 0;
    virtual void OnDispersionChanged() = 0;
    virtual void OnMethodChanged() = 0;
    virtual void OnSpatialChanged() = 0;
    virtual void OnTestProcedureChanged() = 0;
    // "Save output" and "Save estimated coefficients".
    virtual void OpenOutputSelector(CSaveOutputDlg& selector) { selector.DoModal(); }

    bool IsActive() const { return m_model.calibrateModel && this->m_data.primaryXY; }
    bool ReadControls();
    // Disables every control and fills the model's combos (the first
    // dependentTypes entries of "Type of dependent variable").
    void InitModelCombos(int dependentTypes);
    // The lists, combos and controls as the record holds them.
    void Refresh();
    virtual void FillDataFileList() = 0;
    void FillDispersionList();
    const std::vector<std::string>& DispersionList(DependentType type) const;
    void ShowLists();

    // The input file set's table: the file that holds X (with yWins, the
    // file that holds Y when it is another).
    std::string InputTablePath(int fileSet, bool yWins) const;
    // Another table: every choice belonged to the one listed before, so all
    // are cleared and the table's fields listed. False (nothing done) when
    // the table is the one listed.
    bool ListTableFields(const std::string& path);

    // The variables.
    void OnDependentSelected();
    void OnIndependentSelected();
    void OnDependentAdd();
    void OnDependentRemove();
    void OnIndependentAdd();
    void OnIndependentRemove();
    void OnExposureVariableChanged();
    void OnIdVariableChanged();

    // The choices the method forces: maximum likelihood has no spatial term,
    // the chains no test procedure.
    void MethodForcedChoices();
    void SpatialThresholdRule();
    void OnExposure();
    void OnOutputPhi();

    // The spatial parameters: the dialog's values with the data setup's
    // coordinate type and unit.
    void SyncSpatialParams();
    void OnAdvancedOptions();

    // Parameter files: the output selectors under the record's prefixes
    // (Record::kCoefficientOutputPrefix and Record::kResultOutputPrefix).
    bool SaveSelectors(const std::string& file);
    bool LoadSelectors(const std::string& file);
    // The independent variables' list row of the record's table; the count
    // read (the list is replaced only when it is above 0).
    int LoadIndependentList(const std::string& file)
    {
        const CSettingsField<Record>* list = FindField(Record::Fields(), Record::kIndependentCountKey);
        return list ? LoadField(*this, file, *list, this->m_fields) : 0;
    }

    // At Compute: the output selections and the Primary File page's X and Y
    // columns with their missing-value rules.
    void CompleteRunSettings(CRegressionModelSettings& settings) const;

    const CRegressionPageControls m_ids;
    const CRegressionPageStyle& m_style;
    // The record's model block.
    CRegressionModelSettings& m_model;
    std::unique_ptr<CSaveOutputDlg> m_resultOutput;
    std::unique_ptr<CSaveOutputDlg> m_coefficientOutput;
    std::unique_ptr<CSaveOutputDlg> m_phiOutput;
    std::unique_ptr<CSpatialRegParamDlg> m_spatialDlg;

    // Working state: the table listed, its fields and the independent name
    // last picked.
    std::string m_listedFile;
    std::vector<std::string> m_tableFields;
    CListPicker m_independentPicker;
};
