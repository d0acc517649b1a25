/*
 * Runs the settings page for three global statistics and three correlograms, which share one data
 * requirement: primary coordinates and an intensity variable. Each tick in m_fields switches the
 * controls of its own statistic through the enabling rules. When the data are lacking, the ticks
 * are cleared and a message names them. The correlograms also have an output selector each,
 * addressed by the same enumerators in the captions, the save buttons, the settings blocks and the
 * run record.
 */
#include "routines/description/page/SpatialAutocorrelationDlg.h"

#include "data/UnitNames.h"
#include "platform/ui/DataExchange.h"

namespace {
const char* const kSelectorCaptions[CSpatialAutocorrelationDlg::SELECTOR_COUNT] = {
    "Moran Correlogram", "Geary Correlogram", "Getis-Ord Correlogram"};
// Runs parallel to kSelectorCaptions: position i in both belongs to selector i, so a new
// correlogram needs an entry in each at the same place.
const unsigned kSaveButtons[CSpatialAutocorrelationDlg::SELECTOR_COUNT] = {
    IDC_SAPD_MORAN_CORR_SAVE, IDC_SAPD_GEARY_CORR_SAVE, IDC_SAPD_GETIS_ORD_CORR_SAVE};
// The four unit combos.
const unsigned kUnitCombos[] = {IDC_SAPD_GETIS_ORD_CORR_UNIT, IDC_SAPD_GEARY_CORR_UNIT, IDC_SAPD_GETIS_ORD_UNIT,
                                IDC_SAPD_MORAN_CORR_UNIT};
// The six routine ticks. The list drives both the data requirement and the reapplying of the
// rules, so a tick left out would get neither.
const unsigned kOnChecks[] = {IDC_SAPD_CALC_MORAN,     IDC_SAPD_CALC_GEARY,      IDC_SAPD_CALC_MORAN_CORR,
                              IDC_SAPD_CALC_GETIS_ORD, IDC_SAPD_CALC_GEARY_CORR, IDC_SAPD_CALC_GETIS_ORD_CORR};

// The control ids are kept unsigned here, while the template and rule helpers are given int; the
// conversion is gathered in one place.
int Id(unsigned id)
{
    return static_cast<int>(id);
}

// Adds two cells, which complete a row of four after the interval label and its edit box.
void UnitRow(CTemplateBuilder& b, const char* label, unsigned combo)
{
    b.Label(label);
    b.Combo(Id(combo));
}

void RegisterSpatialAutocorrelationTemplate()
{
    RegisterPageTemplate(IDD_SPATIAL_AUTOCORRELATION, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "Global statistics");
        // The cells make four rows of four. Moran and Geary take 1+1+2 each; the general G fills
        // one row with check, label, distance and unit, and a second with 1+1+1+1, where the skips
        // place the runs under the distance.
        b.Grid(4,
            {ctl::Check(Id(IDC_SAPD_CALC_MORAN), "Moran's \"&I\" Statistic"),
                ctl::Check(Id(IDC_SAPD_ADJ_MORAN), "Adjust for small distances"), ctl::Skip(2),
                ctl::Check(Id(IDC_SAPD_CALC_GEARY), "Geary's \"C\" Statistic"),
                ctl::Check(Id(IDC_SAPD_ADJ_GEARY), "Adjust for small distances"), ctl::Skip(2),
                ctl::Check(Id(IDC_SAPD_CALC_GETIS_ORD), "Getis-Ord's \"G\" Statistic"), ctl::Label("Search distance:"),
                ctl::Edit(Id(IDC_SAPD_GETIS_ORD_DISTANCE)), ctl::Combo(Id(IDC_SAPD_GETIS_ORD_UNIT)), ctl::Skip(1),
                ctl::Label("Simulation runs:"), ctl::Edit(Id(IDC_SAPD_GETIS_ORD_RUNS)), ctl::Skip(1)});
        b.End();

        b.BeginGroup(-1, "Correlograms");
        // Each correlogram takes three rows of four cells: check, options and save button;
        // intervals and unit; runs with two cells skipped. Getis-Ord has no options, so it skips
        // two cells there to keep its save button in the last column.
        b.BeginGrid(4);
        b.Check(Id(IDC_SAPD_CALC_MORAN_CORR), "&Moran Correlogram");
        b.Check(Id(IDC_SAPD_ADJ_MORAN_CORR), "Adjust for small distances");
        b.Check(Id(IDC_SAPD_MORAN_CORR_INDIVIDUAL),
                "&Calculate for individual intevals (not cummulative intervals) ");
        b.Button(Id(IDC_SAPD_MORAN_CORR_SAVE), "&Save result to...");
        b.Label("Distance intervals:");
        b.Edit(Id(IDC_SAPD_MORAN_CORR_INTERVALS));
        UnitRow(b, "Unit:", IDC_SAPD_MORAN_CORR_UNIT);
        b.Label("Simulation runs:");
        b.Edit(Id(IDC_SAPD_MORAN_CORR_RUNS));
        b.Skip(2);

        b.Check(Id(IDC_SAPD_CALC_GEARY_CORR), "&Geary Correlogram");
        b.Check(Id(IDC_SAPD_GEARY_CORR_ADJ), "&Adjust for small distances");
        b.Check(Id(IDC_SAPD_GEARY_CORR_INDIVIDUAL), "&Calculate for Individual intervals (not cummulative intervals)");
        b.Button(Id(IDC_SAPD_GEARY_CORR_SAVE), "&Save result to...");
        b.Label("Distance intervals:");
        b.Edit(Id(IDC_SAPD_GEARY_CORR_INTERVALS));
        UnitRow(b, "Unit:", IDC_SAPD_GEARY_CORR_UNIT);
        b.Label("Simulation runs:");
        b.Edit(Id(IDC_SAPD_GEARY_CORR_RUNS));
        b.Skip(2);

        b.Check(Id(IDC_SAPD_CALC_GETIS_ORD_CORR), "Getis-&Ord Correlogram");
        b.Skip(2);
        b.Button(Id(IDC_SAPD_GETIS_ORD_CORR_SAVE), "&Save result to...");
        b.Label("Distance intervals:");
        b.Edit(Id(IDC_SAPD_GETIS_ORD_CORR_INTERVALS));
        UnitRow(b, "Unit:", IDC_SAPD_GETIS_ORD_CORR_UNIT);
        b.Label("Simulation runs:");
        b.Edit(Id(IDC_SAPD_GETIS_ORD_CORR_RUNS));
        b.Skip(2);
        b.End();
        b.End();
    });
}
} // namespace

const char* const CSpatialAutocorrelationDlg::kCaption = "Spatial Autocorrelation";

// Every statistic needs X, Y and an intensity; each one's own controls wait
// for its tick.
CRecordPage<CSpatialAutocorrelationSettings>::Rules CSpatialAutocorrelationDlg::EnablingRules()
{
    Rules rules;
    for (unsigned id : kOnChecks)
        rules.push_back(TickNeeds<S>(Id(id), [](const CPageData& d) { return d.primaryXY && d.primaryIntensity; }));
    // Ties a list of controls to one tick, given as a pointer to member. The pointer is copied
    // into each condition, since the rules outlive this function, while the reference to the local
    // rules is used only during the calls below.
    const auto own = [&rules](bool S::*on, std::initializer_list<unsigned> ids) {
        for (unsigned id : ids)
            rules.push_back(EnableWhen<S>(Id(id), [on](const S& s, const CPageData&) { return s.*on; }));
    };
    own(&S::moranOn, {IDC_SAPD_ADJ_MORAN});
    own(&S::gearyOn, {IDC_SAPD_ADJ_GEARY});
    own(&S::moranCorrOn,
        {IDC_SAPD_MORAN_CORR_RUNS, IDC_SAPD_MORAN_CORR_INTERVALS, IDC_SAPD_MORAN_CORR_UNIT, IDC_SAPD_ADJ_MORAN_CORR,
            IDC_SAPD_MORAN_CORR_SAVE, IDC_SAPD_MORAN_CORR_INDIVIDUAL});
    own(&S::getisOrdOn, {IDC_SAPD_GETIS_ORD_DISTANCE, IDC_SAPD_GETIS_ORD_UNIT, IDC_SAPD_GETIS_ORD_RUNS});
    own(&S::gearyCorrOn,
        {IDC_SAPD_GEARY_CORR_ADJ, IDC_SAPD_GEARY_CORR_UNIT, IDC_SAPD_GEARY_CORR_INDIVIDUAL, IDC_SAPD_GEARY_CORR_RUNS,
            IDC_SAPD_GEARY_CORR_INTERVALS, IDC_SAPD_GEARY_CORR_SAVE});
    own(&S::getisOrdCorrOn,
        {IDC_SAPD_GETIS_ORD_CORR_RUNS, IDC_SAPD_GETIS_ORD_CORR_INTERVALS, IDC_SAPD_GETIS_ORD_CORR_UNIT,
            IDC_SAPD_GETIS_ORD_CORR_SAVE});
    return rules;
}

CSpatialAutocorrelationDlg::CSpatialAutocorrelationDlg(CPageOwner* owner)
    : CRecordPage(IDD_SPATIAL_AUTOCORRELATION, kCaption, owner, EnablingRules())
{
    RegisterSpatialAutocorrelationTemplate();
    for (int i = 0; i < SELECTOR_COUNT; ++i) {
        // dBase tables only, none chosen.
        m_selectors[i] = MakeOutputSelector(this, 128, kSelectorCaptions[i]);
        // The index is captured by value, so each button opens its own selector after the loop has
        // finished.
        MapCommand(kSaveButtons[i], BN_CLICKED, [this, i] { OnSaveButton(i); });
    }
    for (unsigned id : kOnChecks)
        ReapplyOn(Id(id));
}

CSpatialAutocorrelationDlg::~CSpatialAutocorrelationDlg() = default;

// The reset of the runs and the filling of the combos both come before UpdateData(false), which
// then shows the 0 and can select the stored units.
bool CSpatialAutocorrelationDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Every opening of the page starts the general G without runs.
    m_fields.getisOrdRuns = 0;
    for (unsigned combo : kUnitCombos) {
        ComboResetContent(Id(combo));
        // Adds the names in the order of their unit numbers, 0 to 4, so that an entry's position
        // stands for its unit.
        for (int unit = 0; unit < 5; ++unit)
            ComboAddString(Id(combo), MeasureUnitName(unit, false));
    }
    UpdateData(false);
    ApplyEnabling();
    return true;
}

// The same enumerator picks the selector and its key prefix, so an output can't be stored under
// another correlogram's keys.
std::vector<CPageBlock> CSpatialAutocorrelationDlg::Blocks()
{
    std::vector<CPageBlock> blocks;
    for (int i : {MORAN_CORR, GEARY_CORR, GETIS_ORD_CORR})
        blocks.emplace_back(*m_selectors[i], CSpatialAutocorrelationSettings::kSelectorPrefixes[i]);
    return blocks;
}

// Clears the ticks that can't run without coordinates and intensity, and returns a message naming
// them. The result is empty when the data are complete or nothing was ticked, so a non-empty
// string means that m_fields has changed.
std::string CSpatialAutocorrelationDlg::DropTicksWithoutData()
{
    if (m_bPrimaryX && m_bPrimaryY && m_bPrimaryIntensity)
        return std::string();
    CSpatialAutocorrelationSettings& f = m_fields;
    // Holds pointers to the switches, so that the loop can clear the record itself and not a copy.
    // The order here is the order of the names in the message.
    const std::pair<bool*, const char*> ticks[] = {
        {&f.moranOn, "Moran's I"}, {&f.gearyOn, "Geary's C"}, {&f.getisOrdOn, "Getis-Ord G"},
        {&f.moranCorrOn, "Moran Correlogram"}, {&f.gearyCorrOn, "Geary Correlogram"},
        {&f.getisOrdCorrOn, "Getis-Ord Correlogram"}};
    std::string names;
    int count = 0;
    for (auto [on, name] : ticks) {
        if (!*on)
            continue;
        *on = false;
        names += (count++ ? ", " : "") + std::string(name);
    }
    if (count == 0)
        return std::string();
    // Without a window the change to the record is enough; OnInitDialog shows it when the page
    // opens.
    if (IsWindow()) {
        UpdateData(false);
        ApplyEnabling();
    }
    // The early return has ruled out complete data, so if the intensity is there, a coordinate
    // must be missing. When both are missing, the intensity is named. One cleared tick gives, for
    // example, "Moran's I: no intensity variable; it was not ticked."
    const char* reason = m_bPrimaryIntensity ? "no X or Y coordinate" : "no intensity variable";
    return names + ": " + reason + (count == 1 ? "; it was not ticked." : "; they were not ticked.");
}

void CSpatialAutocorrelationDlg::OnSaveButton(int which)
{
    m_selectors[which]->DoModal();
}

std::shared_ptr<const CRoutineSettings> CSpatialAutocorrelationDlg::MakeRunSettings(const CRunContext&)
{
    // Copies the record, so that the run is independent of later edits. The three global
    // statistics have no output selector, so just the correlograms' outputs are added.
    auto s = std::make_shared<CSpatialAutocorrelationSettings>(m_fields);
    s->moranCorr.output = m_selectors[MORAN_CORR]->GetSelection();
    s->gearyCorr.output = m_selectors[GEARY_CORR]->GetSelection();
    s->getisOrdCorr.output = m_selectors[GETIS_ORD_CORR]->GetSelection();
    return s;
}

CPageRegistration CSpatialAutocorrelationDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_SPATIAL_AUTOCORRELATION;
    // Builds a page on demand for the owner passed in, and captures nothing that could expire
    // before then.
    page.create = [](CPageOwner* owner) { return std::make_unique<CSpatialAutocorrelationDlg>(owner); };
    page.rows = SpatialAutocorrelationRows();
    return page;
}
