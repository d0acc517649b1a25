/*
 * Two placeholder pages carry their settings between parameter files and runs without any working
 * controls. A load fills the output selectors first and then the record m_settings; a save writes
 * both back under the same keys. MakeRunSettings copies the record and adds the selectors' current
 * selections, which the record does not receive before then. The second page also takes model data
 * from a saved coefficient table, both at load and again before a prediction run.
 */
#include "routines/regression/page/DiscreteChoicePages.h"

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/FieldExchange.h"
#include "app/shell/MainDlg.h"
#include "routines/common/page/RegressionFieldListPage.h"

namespace {

// The caller owns the selector. Several share a caption, so the key prefix passed at load and save
// is what tells their entries apart in a parameter file.
std::unique_ptr<CSaveOutputDlg> DbfSelector(CWnd* parent, const char* caption)
{
    auto dlg = std::make_unique<CSaveOutputDlg>(parent);
    dlg->SetFormats(OUTPUT_DBF, 0);
    dlg->SetCaption(caption);
    return dlg;
}

}  // namespace

// ---- Discrete Choice I --------------------------------------------------------

const char* const CDiscreteChoice1Page::kCaption = "Discrete Choice I";

CDiscreteChoice1Page::CDiscreteChoice1Page(CPageOwner* owner) : CPlaceholderPage(kTemplateId, kCaption, owner)
{
    m_datasetOutput = DbfSelector(this, "Save output ");
    m_resultOutput = DbfSelector(this, "Save output ");
    m_coefficientOutput = DbfSelector(this, "Save estimated coefficients");
}

// Defaulted here because the header only forward-declares CSaveOutputDlg, and destroying the
// unique_ptr members needs the complete type.
CDiscreteChoice1Page::~CDiscreteChoice1Page() = default;

bool CDiscreteChoice1Page::OnInitDialog()
{
    CPlaceholderPage::OnInitDialog();
    SetDlgItemText(IDC_PLACEHOLDER_NOTE, kDiscreteChoiceNote);
    return true;
}

bool CDiscreteChoice1Page::LoadParameters(const std::string& file)
{
    // A failing selector ends the load before m_settings is touched, though selectors ahead of it
    // may already hold new values.
    if (!m_coefficientOutput->LoadParameters(this, "DCsaveestimateparamout_", file) ||
        !m_resultOutput->LoadParameters(this, "DCsaveoutputout_", file) ||
        !m_datasetOutput->LoadParameters(this, "DCsaveoutputdatasetout_", file))
        return false;
    CDiscreteChoice1Settings& s = m_settings;
    LoadFields(*this, file, CDiscreteChoice1Settings::Fields(), s);
    // The names: a file that gives a count replaces the list, keeping a name
    // a key does not give and leaving out the empty ones.
    const int count = ReadIntParam(file, "DCindependvarnum", s.GetIndependentCount());
    // With A, B, C held, a count of 2 and only key 1 given as X, the result is A, X. A count of 0
    // empties a held list, and so does a negative one, since the loop does not run.
    if (count != s.GetIndependentCount() || count > 0) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            const std::string key = "CTDindependvarname" + std::to_string(i);
            // The held list supplies the fallback names, so the new list is built apart and
            // assigned after the loop; the index test keeps a larger count from reading past the
            // held names.
            const std::string name = ReadParam(file, key, i < s.GetIndependentCount() ? s.independentVariables[static_cast<size_t>(i)] : std::string());
            if (!name.empty())
                names.push_back(name);
        }
        s.independentVariables = names;
    }
    return true;
}

bool CDiscreteChoice1Page::SaveParameters(const std::string& file)
{
    if (!m_coefficientOutput->SaveParameters(this, "DCsaveestimateparamout_", file) ||
        !m_resultOutput->SaveParameters(this, "DCsaveoutputout_", file) ||
        !m_datasetOutput->SaveParameters(this, "DCsaveoutputdatasetout_", file))
        return false;
    return SaveFields(*this, file, CDiscreteChoice1Settings::Fields(), m_settings) &&
           SaveNameList(*this, file, "DCindependvarnum", "CTDindependvarname", m_settings.independentVariables);
}

std::shared_ptr<const CRoutineSettings> CDiscreteChoice1Page::MakeRunSettings(const CRunContext&)
{
    // The run gets its own copy, so later changes to the page's record do not reach it.
    auto s = std::make_shared<CDiscreteChoice1Settings>(m_settings);
    s->datasetOutput = m_datasetOutput->GetSelection();
    s->resultOutput = m_resultOutput->GetSelection();
    s->coefficientOutput = m_coefficientOutput->GetSelection();
    return s;
}

CPageRegistration CDiscreteChoice1Page::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = kTemplateId;
    page.create = [](CMainDlg* owner) { return std::make_unique<CDiscreteChoice1Page>(owner); };
    page.rows = DiscreteChoice1Rows();
    return page;
}

// ---- Discrete Choice II ---------------------------------------------------------

const char* const CDiscreteChoice2Page::kCaption = "Discrete Choice II";

CDiscreteChoice2Page::CDiscreteChoice2Page(CPageOwner* owner) : CPlaceholderPage(kTemplateId, kCaption, owner)
{
    m_predictionOutput = DbfSelector(this, "Save output ");
}

CDiscreteChoice2Page::~CDiscreteChoice2Page() = default;

bool CDiscreteChoice2Page::OnInitDialog()
{
    CPlaceholderPage::OnInitDialog();
    SetDlgItemText(IDC_PLACEHOLDER_NOTE, kDiscreteChoiceNote);
    return true;
}

void CDiscreteChoice2Page::ReadCoefficientTable()
{
    // The model type and parameter names are always replaced, even by an empty list. The number of
    // choices is kept only when the head gives neither a positive count nor names: a held 4
    // survives an empty head, but becomes 0 if the head lists names with a count of 0.
    const CCoefficientTableHead head = ReadCoefficientTableHead(m_settings.paramFileName);
    m_settings.modelType = static_cast<ChoiceModel>(head.modelType);
    if (head.choiceNum > 0 || !head.parameters.empty())
        m_settings.choiceNum = head.choiceNum;
    m_settings.parameters = head.parameters;
}

bool CDiscreteChoice2Page::LoadParameters(const std::string& file)
{
    if (!m_predictionOutput->LoadParameters(this, "DCsavepredictvalueout_", file))
        return false;
    CDiscreteChoice2Settings& s = m_settings;
    LoadFields(*this, file, CDiscreteChoice2Settings::Fields(), s);
    // The names: without a count above 0 the list is empty; empty names are
    // left out.
    const int count = ReadIntParam(file, "DCindependvarnum", s.GetIndependentCount());
    // Cleared only after the count is read, because the held list's size is the count's default.
    // Unlike the first page, held names are no fallback here: a count of 3 with only keys 0 and 2
    // given leaves two names, the later one moving up to index 1.
    s.independentVariables.clear();
    for (int i = 0; i < count; ++i) {
        const std::string name = ReadParam(file, "MPindependvarname" + std::to_string(i), std::string());
        if (!name.empty())
            s.independentVariables.push_back(name);
    }
    // The coefficient table's own model type and number of choices replace those read.
    ReadCoefficientTable();
    return true;
}

bool CDiscreteChoice2Page::SaveParameters(const std::string& file)
{
    if (!m_predictionOutput->SaveParameters(this, "DCsavepredictvalueout_", file))
        return false;
    return SaveFields(*this, file, CDiscreteChoice2Settings::Fields(), m_settings) &&
           SaveNameList(*this, file, "DCindependvarnum", "MPindependvarname", m_settings.independentVariables);
}

// Reading the table again changes m_settings itself, so GetSettings and a later save see the new
// values too. With makePrediction off, the values already held go to the run as they are.
std::shared_ptr<const CRoutineSettings> CDiscreteChoice2Page::MakeRunSettings(const CRunContext&)
{
    // A calibration since the load may have written the table anew.
    if (m_settings.makePrediction)
        ReadCoefficientTable();
    // Copied after the table is read, so that the run receives the refreshed model type, choices
    // and parameters.
    auto s = std::make_shared<CDiscreteChoice2Settings>(m_settings);
    s->predictionOutput = m_predictionOutput->GetSelection();
    return s;
}

CPageRegistration CDiscreteChoice2Page::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = kTemplateId;
    page.create = [](CMainDlg* owner) { return std::make_unique<CDiscreteChoice2Page>(owner); };
    page.rows = DiscreteChoice2Rows();
    return page;
}
