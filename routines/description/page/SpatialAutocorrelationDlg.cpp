#include "routines/description/page/SpatialAutocorrelationDlg.h"

#include "app/shell/MainDlg.h"
#include "data/UnitNames.h"
#include "platform/ui/DataExchange.h"

namespace {
const char* const kSelectorPrefixes[CSpatialAutocorrelationDlg::SELECTOR_COUNT] = {
    "MoranCorreOutput_", "GearyCorreOutput_", "GetisOrdCorreOutput_"};
const char* const kSelectorCaptions[CSpatialAutocorrelationDlg::SELECTOR_COUNT] = {
    "Moran Correlogram", "Geary Correlogram", "Getis-Ord Correlogram"};
const unsigned kSaveButtons[CSpatialAutocorrelationDlg::SELECTOR_COUNT] = {
    IDC_SAPD_MORAN_CORR_SAVE, IDC_SAPD_GEARY_CORR_SAVE, IDC_SAPD_GETIS_ORD_CORR_SAVE};
// The four unit combos.
const unsigned kUnitCombos[] = {IDC_SAPD_GETIS_ORD_CORR_UNIT, IDC_SAPD_GEARY_CORR_UNIT, IDC_SAPD_GETIS_ORD_UNIT,
                                IDC_SAPD_MORAN_CORR_UNIT};
const unsigned kOnChecks[] = {IDC_SAPD_CALC_MORAN,     IDC_SAPD_CALC_GEARY,      IDC_SAPD_CALC_MORAN_CORR,
                              IDC_SAPD_CALC_GETIS_ORD, IDC_SAPD_CALC_GEARY_CORR, IDC_SAPD_CALC_GETIS_ORD_CORR};

int Id(unsigned id)
{
    return static_cast<int>(id);
}

void UnitRow(CTemplateBuilder& b, const char* label, unsigned combo)
{
    b.Label(label);
    b.Combo(Id(combo));
}

void RegisterSpatialAutocorrelationTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_SPATIAL_AUTOCORRELATION, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginGroup(-1, "Global statistics");
        b.BeginGrid(4);
        b.Check(Id(IDC_SAPD_CALC_MORAN), "Moran's \"&I\" Statistic");
        b.Check(Id(IDC_SAPD_ADJ_MORAN), "Adjust for small distances");
        b.Skip(2);
        b.Check(Id(IDC_SAPD_CALC_GEARY), "Geary's \"C\" Statistic");
        b.Check(Id(IDC_SAPD_ADJ_GEARY), "Adjust for small distances");
        b.Skip(2);
        b.Check(Id(IDC_SAPD_CALC_GETIS_ORD), "Getis-Ord's \"G\" Statistic");
        b.Label("Search distance:");
        b.Edit(Id(IDC_SAPD_GETIS_ORD_DISTANCE));
        b.Combo(Id(IDC_SAPD_GETIS_ORD_UNIT));
        b.Skip(1);
        b.Label("Simulation runs:");
        b.Edit(Id(IDC_SAPD_GETIS_ORD_RUNS));
        b.Skip(1);
        b.End();
        b.End();

        b.BeginGroup(-1, "Correlograms");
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
        b.Stretch();
        b.End();
    }});
    (void)registered;
}
} // namespace

const char* const CSpatialAutocorrelationDlg::kCaption = "Spatial Autocorrelation";

CSpatialAutocorrelationDlg::CSpatialAutocorrelationDlg(CPageOwner* owner)
    : CChildDlg(IDD_SPATIAL_AUTOCORRELATION, kCaption, owner)
{
    RegisterSpatialAutocorrelationTemplate();
    for (int i = 0; i < SELECTOR_COUNT; ++i) {
        // dBase tables only, none chosen.
        m_selectors[i] = std::make_unique<CSaveOutputDlg>(this);
        m_selectors[i]->SetFormats(128, 0);
        m_selectors[i]->SetCaption(kSelectorCaptions[i]);
        MapCommand(kSaveButtons[i], BN_CLICKED, [this, i] { OnSaveButton(i); });
    }
    for (unsigned id : kOnChecks)
        MapCommand(id, BN_CLICKED, [this] { OnCheck(); });
}

CSpatialAutocorrelationDlg::~CSpatialAutocorrelationDlg() = default;

bool CSpatialAutocorrelationDlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Every opening of the page starts the general G without runs.
    m_nGetisOrdSimNum = 0;
    for (unsigned combo : kUnitCombos) {
        ComboResetContent(Id(combo));
        for (int unit = 0; unit < 5; ++unit)
            ComboAddString(Id(combo), MeasureUnitName(unit, false));
    }
    UpdateData(false);
    EnableOwnControls();
    return true;
}

void CSpatialAutocorrelationDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    DDX_CBIndex(dx, Id(IDC_SAPD_GETIS_ORD_CORR_UNIT), m_nGetisOrdCorrUnit);
    DDX_CBIndex(dx, Id(IDC_SAPD_GEARY_CORR_UNIT), m_nGearyCorrUnit);
    DDX_CBIndex(dx, Id(IDC_SAPD_GETIS_ORD_UNIT), m_nGetisOrdUnit);
    DDX_CBIndex(dx, Id(IDC_SAPD_MORAN_CORR_UNIT), m_nMoranCorrelogramUnit);
    DDX_Check(dx, Id(IDC_SAPD_CALC_GEARY), m_nCalcGearyC);
    DDX_Check(dx, Id(IDC_SAPD_CALC_MORAN_CORR), m_nCalcMoranCorrelogram);
    DDX_Check(dx, Id(IDC_SAPD_CALC_MORAN), m_nCalcSapd);
    DDX_Check(dx, Id(IDC_SAPD_ADJ_GEARY), m_nAdjGearyC);
    DDX_Check(dx, Id(IDC_SAPD_ADJ_MORAN_CORR), m_nMoranCorrAdjSmall);
    DDX_Text(dx, Id(IDC_SAPD_MORAN_CORR_INTERVALS), m_nMoranIntervalNum);
    DDX_Text(dx, Id(IDC_SAPD_MORAN_CORR_RUNS), m_nMoranCorrelogramSimuNum);
    DDX_Check(dx, Id(IDC_SAPD_ADJ_MORAN), m_nAdjMoranI);
    DDX_Text(dx, Id(IDC_SAPD_GETIS_ORD_DISTANCE), m_dGetisOrdDistanceNum);
    DDX_Text(dx, Id(IDC_SAPD_GETIS_ORD_RUNS), m_nGetisOrdSimNum);
    DDX_Check(dx, Id(IDC_SAPD_CALC_GETIS_ORD), m_nCalcGetisOrdG);
    DDX_Check(dx, Id(IDC_SAPD_MORAN_CORR_INDIVIDUAL), m_nMoranCorrIndInt);
    DDX_Check(dx, Id(IDC_SAPD_CALC_GEARY_CORR), m_nGearyCorr);
    DDX_Check(dx, Id(IDC_SAPD_CALC_GETIS_ORD_CORR), m_nGetisOrdCorr);
    DDX_Check(dx, Id(IDC_SAPD_GEARY_CORR_ADJ), m_nGearyCorrAdjSmall);
    DDX_Check(dx, Id(IDC_SAPD_GEARY_CORR_INDIVIDUAL), m_nGearyCorrIndInt);
    DDX_Text(dx, Id(IDC_SAPD_GEARY_CORR_RUNS), m_nGearyCorrSimNum);
    DDX_Text(dx, Id(IDC_SAPD_GEARY_CORR_INTERVALS), m_nGearyCorrDistanceNum);
    DDV_MinMaxInt(dx, m_nGearyCorrDistanceNum, 0, 99999999);
    DDX_Text(dx, Id(IDC_SAPD_GETIS_ORD_CORR_INTERVALS), m_nGetisOrdCorrDistanceNum);
    DDX_Text(dx, Id(IDC_SAPD_GETIS_ORD_CORR_RUNS), m_nGetisOrdCorrSimNum);
}

namespace {
int Flag(int value)
{
    return value != 0 ? 1 : 0;
}
} // namespace

bool CSpatialAutocorrelationDlg::LoadParameters(const std::string& file)
{
    for (int i : {MORAN_CORR, GEARY_CORR, GETIS_ORD_CORR})
        if (!m_selectors[i]->LoadParameters(this, kSelectorPrefixes[i], file))
            return false;
    m_nAdjGearyC = Flag(ReadIntParam(file, "AdjGearyC", m_nAdjGearyC));
    m_nAdjMoranI = Flag(ReadIntParam(file, "AdjMoranI", m_nAdjMoranI));
    m_nCalcSapd = Flag(ReadIntParam(file, "CalcSapd", m_nCalcSapd));
    m_nCalcGearyC = Flag(ReadIntParam(file, "CalcGearyC", m_nCalcGearyC));
    m_nCalcGetisOrdG = Flag(ReadIntParam(file, "CalcGetisOrdG", m_nCalcGetisOrdG));
    m_nCalcMoranCorrelogram = Flag(ReadIntParam(file, "CalcMoranCorrelogram", m_nCalcMoranCorrelogram));
    m_nMoranCorrAdjSmall = Flag(ReadIntParam(file, "MoranCorreAdjSmall", m_nMoranCorrAdjSmall));
    m_nMoranIntervalNum = ReadIntParam(file, "MoranIntervalNum", m_nMoranIntervalNum);
    m_nMoranCorrelogramUnit = ReadIntParam(file, "MoranCorrelogramUnit", m_nMoranCorrelogramUnit);
    m_nMoranCorrelogramSimuNum = ReadIntParam(file, "MoranCorrelogramSimuNum", m_nMoranCorrelogramSimuNum);
    m_dGetisOrdDistanceNum = ReadDoubleParam(file, "GetisOrdDistanceNum", m_dGetisOrdDistanceNum);
    m_nGetisOrdUnit = ReadIntParam(file, "GetisOrdUnit", m_nGetisOrdUnit);
    m_nGetisOrdSimNum = ReadIntParam(file, "GetisOrdSimNum", m_nGetisOrdSimNum);
    m_nGearyCorrDistanceNum = ReadIntParam(file, "GearyCorrDistanceNum", m_nGearyCorrDistanceNum);
    m_nGearyCorrUnit = ReadIntParam(file, "GearyCorrUnit", m_nGearyCorrUnit);
    m_nGearyCorrSimNum = ReadIntParam(file, "GearyCorrSimNum", m_nGearyCorrSimNum);
    m_nGearyCorrIndInt = Flag(ReadIntParam(file, "GearyCorrIndInt", m_nGearyCorrIndInt));
    m_nGearyCorr = Flag(ReadIntParam(file, "GearyCorr", m_nGearyCorr));
    m_nGetisOrdCorr = Flag(ReadIntParam(file, "GetisOrdCorr", m_nGetisOrdCorr));
    m_nGetisOrdCorrSimNum = ReadIntParam(file, "GetisOrdCorrSimNum", m_nGetisOrdCorrSimNum);
    m_nGetisOrdCorrUnit = ReadIntParam(file, "GetisOrdCorrUnit", m_nGetisOrdCorrUnit);
    // Three settings files of older versions do not hold: a missing key
    // keeps the value.
    m_nMoranCorrIndInt = Flag(ReadIntParam(file, "MoranCorrIndInt", m_nMoranCorrIndInt));
    m_nGearyCorrAdjSmall = Flag(ReadIntParam(file, "GearyCorrAdjSmall", m_nGearyCorrAdjSmall));
    m_nGetisOrdCorrDistanceNum = ReadIntParam(file, "GetisOrdCorrDistanceNum", m_nGetisOrdCorrDistanceNum);
    if (IsWindow()) {
        UpdateData(false);
        EnableOwnControls();
    }
    return true;
}

bool CSpatialAutocorrelationDlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    for (int i : {MORAN_CORR, GEARY_CORR, GETIS_ORD_CORR})
        if (!m_selectors[i]->SaveParameters(this, kSelectorPrefixes[i], file))
            return false;
    const std::pair<const char*, int> flagsAndInts[] = {
        {"CalcSapd", Flag(m_nCalcSapd)},
        {"AdjGearyC", Flag(m_nAdjGearyC)},
        {"AdjMoranI", Flag(m_nAdjMoranI)},
        {"CalcGearyC", Flag(m_nCalcGearyC)},
        {"CalcMoranCorrelogram", Flag(m_nCalcMoranCorrelogram)},
        {"CalcGetisOrdG", Flag(m_nCalcGetisOrdG)},
        {"MoranCorreAdjSmall", Flag(m_nMoranCorrAdjSmall)},
        {"MoranIntervalNum", m_nMoranIntervalNum},
        {"MoranCorrelogramUnit", m_nMoranCorrelogramUnit},
        {"MoranCorrelogramSimuNum", m_nMoranCorrelogramSimuNum},
    };
    for (const auto& [key, value] : flagsAndInts)
        if (!WriteIntParam(file, key, value))
            return false;
    if (!WriteDoubleParam(file, "GetisOrdDistanceNum", m_dGetisOrdDistanceNum))
        return false;
    const std::pair<const char*, int> rest[] = {
        {"GetisOrdUnit", m_nGetisOrdUnit},
        {"GetisOrdSimNum", m_nGetisOrdSimNum},
        {"GearyCorrDistanceNum", m_nGearyCorrDistanceNum},
        {"GearyCorrUnit", m_nGearyCorrUnit},
        {"GearyCorrSimNum", m_nGearyCorrSimNum},
        {"GearyCorrIndInt", Flag(m_nGearyCorrIndInt)},
        {"GearyCorr", Flag(m_nGearyCorr)},
        {"GetisOrdCorr", Flag(m_nGetisOrdCorr)},
        {"GetisOrdCorrSimNum", m_nGetisOrdCorrSimNum},
        {"GetisOrdCorrUnit", m_nGetisOrdCorrUnit},
        // Kept since files hold them; read when present.
        {"MoranCorrIndInt", Flag(m_nMoranCorrIndInt)},
        {"GearyCorrAdjSmall", Flag(m_nGearyCorrAdjSmall)},
        {"GetisOrdCorrDistanceNum", m_nGetisOrdCorrDistanceNum},
    };
    for (const auto& [key, value] : rest)
        if (!WriteIntParam(file, key, value))
            return false;
    return true;
}

void CSpatialAutocorrelationDlg::EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool, bool, bool,
                                                bool)
{
    const bool usable = primaryX && primaryY && primaryIntensity;
    for (unsigned id : kOnChecks)
        EnableItem(Id(id), usable);
    if (!usable) {
        m_nCalcSapd = m_nCalcGearyC = m_nCalcMoranCorrelogram = 0;
        m_nCalcGetisOrdG = m_nGearyCorr = m_nGetisOrdCorr = 0;
        if (IsWindow())
            UpdateData(false);
    }
    EnableOwnControls();
}

void CSpatialAutocorrelationDlg::EnableOwnControls()
{
    EnableItem(Id(IDC_SAPD_ADJ_MORAN), m_nCalcSapd != 0);
    EnableItem(Id(IDC_SAPD_ADJ_GEARY), m_nCalcGearyC != 0);
    for (unsigned id : {IDC_SAPD_MORAN_CORR_RUNS, IDC_SAPD_MORAN_CORR_INTERVALS, IDC_SAPD_MORAN_CORR_UNIT,
                        IDC_SAPD_ADJ_MORAN_CORR, IDC_SAPD_MORAN_CORR_SAVE, IDC_SAPD_MORAN_CORR_INDIVIDUAL})
        EnableItem(Id(id), m_nCalcMoranCorrelogram != 0);
    for (unsigned id : {IDC_SAPD_GETIS_ORD_DISTANCE, IDC_SAPD_GETIS_ORD_UNIT, IDC_SAPD_GETIS_ORD_RUNS})
        EnableItem(Id(id), m_nCalcGetisOrdG != 0);
    for (unsigned id : {IDC_SAPD_GEARY_CORR_ADJ, IDC_SAPD_GEARY_CORR_UNIT, IDC_SAPD_GEARY_CORR_INDIVIDUAL,
                        IDC_SAPD_GEARY_CORR_RUNS, IDC_SAPD_GEARY_CORR_INTERVALS, IDC_SAPD_GEARY_CORR_SAVE})
        EnableItem(Id(id), m_nGearyCorr != 0);
    for (unsigned id : {IDC_SAPD_GETIS_ORD_CORR_RUNS, IDC_SAPD_GETIS_ORD_CORR_INTERVALS, IDC_SAPD_GETIS_ORD_CORR_UNIT,
                        IDC_SAPD_GETIS_ORD_CORR_SAVE})
        EnableItem(Id(id), m_nGetisOrdCorr != 0);
}

void CSpatialAutocorrelationDlg::OnCheck()
{
    UpdateData(true);
    EnableOwnControls();
}

void CSpatialAutocorrelationDlg::OnSaveButton(int which)
{
    m_selectors[which]->DoModal();
}

std::shared_ptr<const CRoutineSettings> CSpatialAutocorrelationDlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<CSpatialAutocorrelationSettings>();
    s->moranOn = m_nCalcSapd != 0;
    s->moranAdjusted = m_nAdjMoranI != 0;
    s->gearyOn = m_nCalcGearyC != 0;
    s->gearyAdjusted = m_nAdjGearyC != 0;
    s->getisOrdOn = m_nCalcGetisOrdG != 0;
    s->getisOrdDistance = m_dGetisOrdDistanceNum;
    s->getisOrdUnit = m_nGetisOrdUnit;
    s->getisOrdRuns = m_nGetisOrdSimNum;
    s->moranCorrOn = m_nCalcMoranCorrelogram != 0;
    s->moranCorrAdjusted = m_nMoranCorrAdjSmall != 0;
    s->moranCorrIndividual = m_nMoranCorrIndInt != 0;
    s->moranCorrIntervals = m_nMoranIntervalNum;
    s->moranCorrRuns = m_nMoranCorrelogramSimuNum;
    s->moranCorrUnit = m_nMoranCorrelogramUnit;
    s->moranCorrOutput = m_selectors[MORAN_CORR]->GetSelection();
    s->gearyCorrOn = m_nGearyCorr != 0;
    s->gearyCorrAdjusted = m_nGearyCorrAdjSmall != 0;
    s->gearyCorrIndividual = m_nGearyCorrIndInt != 0;
    s->gearyCorrIntervals = m_nGearyCorrDistanceNum;
    s->gearyCorrRuns = m_nGearyCorrSimNum;
    s->gearyCorrUnit = m_nGearyCorrUnit;
    s->gearyCorrOutput = m_selectors[GEARY_CORR]->GetSelection();
    s->getisOrdCorrOn = m_nGetisOrdCorr != 0;
    s->getisOrdCorrIntervals = m_nGetisOrdCorrDistanceNum;
    s->getisOrdCorrRuns = m_nGetisOrdCorrSimNum;
    s->getisOrdCorrUnit = m_nGetisOrdCorrUnit;
    s->getisOrdCorrOutput = m_selectors[GETIS_ORD_CORR]->GetSelection();
    return s;
}

CPageRegistration CSpatialAutocorrelationDlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_SPATIAL_AUTOCORRELATION;
    page.create = [](CMainDlg* owner) { return std::make_unique<CSpatialAutocorrelationDlg>(owner); };
    page.rows = SpatialAutocorrelationRows();
    return page;
}
