#include "routines/description/page/DistanceAnalysis1Dlg.h"

#include <algorithm>

#include "app/shell/MainDlg.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "routines/description/ZoneAssignment.h"

namespace {
const char* const kUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kPrefixes[3] = {"nnaout_", "ripleyout_", "assignprimout_"};

void RegisterTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_DISTANCE_ANALYSIS1, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginRow();
        b.Check(IDC_DA1_CALC_NNA, "Nearest neighbor analysis (Nna)");
        b.Label("Number of nearest neighbors to be computed:");
        b.Edit(IDC_DA1_MAX_POINTS);
        b.Stretch();
        b.Button(IDC_DA1_SAVE_NNA, "Save result to...");
        b.End();
        b.BeginGroup(-1, "Border correction:", true);
        b.Radio(IDC_DA1_NNA_BORDER_NONE, "None", true);
        b.Radio(IDC_DA1_NNA_BORDER_RECT, "Rectangular");
        b.Radio(IDC_DA1_NNA_BORDER_CIRCLE, "Circular");
        b.End();

        b.BeginRow();
        b.Check(IDC_DA1_CALC_RIPLEY, "Ripley's \"K\" statistic (RipleyK)");
        b.Label("Unit:");
        b.Combo(IDC_DA1_RIPLEY_UNIT);
        b.Label("Simulation runs:");
        b.Edit(IDC_DA1_RIPLEY_RUNS);
        b.Stretch();
        b.Button(IDC_DA1_SAVE_RIPLEY, "Save result to...");
        b.End();
        b.BeginRow();
        b.Check(IDC_DA1_RIPLEY_WEIGHT, "Use weighting variable");
        b.Check(IDC_DA1_RIPLEY_INTENSITY, "Use intensity variable");
        b.Check(IDC_DA1_RIPLEY_INTERMEDIATE, "Output intermediate results");
        b.End();
        b.BeginGroup(-1, "Border correction:", true);
        b.Radio(IDC_DA1_RIPLEY_BORDER_NONE, "None", true);
        b.Radio(IDC_DA1_RIPLEY_BORDER_RECT, "Rectangular");
        b.Radio(IDC_DA1_RIPLEY_BORDER_CIRCLE, "Circular");
        b.End();

        b.BeginRow();
        b.Check(IDC_DA1_CALC_ASSIGN, "Assign primary points to secondary points");
        b.Stretch();
        b.Button(IDC_DA1_SAVE_ASSIGN, "Save result to");
        b.End();
        b.BeginGroup(-1, "Method of assignment:", true);
        b.Radio(IDC_DA1_METHOD_NEAREST, "Nearest neighbor", true);
        b.Radio(IDC_DA1_METHOD_POLYGON, "Point in polygon");
        b.End();
        b.BeginRow();
        b.Label("Zone file:");
        b.Edit(IDC_DA1_ZONE_FILE);
        b.Button(IDC_DA1_ZONE_BROWSE, "Browse");
        b.End();
        b.BeginRow();
        b.Label("Name of assigned variable:");
        b.Edit(IDC_DA1_ASSIGNED_NAME);
        b.End();
        b.BeginGrid(4);
        b.Radio(IDC_DA1_WEIGHTING_NONE, "No weighting", true);
        b.Skip(2);
        b.Button(IDC_DA1_NO_WEIGHTING, "No weighting");
        b.Radio(IDC_DA1_WEIGHTING_SECONDARY, "Secondary file");
        b.Combo(IDC_DA1_SECONDARY_COLUMN);
        b.Skip(2);
        b.Radio(IDC_DA1_WEIGHTING_FILE, "Another file");
        b.Label("Use weighting file:");
        b.Edit(IDC_DA1_WEIGHT_FILE);
        b.Button(IDC_DA1_WEIGHT_BROWSE, "Browse");
        b.Skip(1);
        b.Combo(IDC_DA1_WEIGHT_COLUMN);
        b.End();
        b.BeginRow();
        b.Label("Name of assigned weighted variable:");
        b.Edit(IDC_DA1_WEIGHTED_NAME);
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}
} // namespace

const char* const CDistanceAnalysis1Dlg::kCaption = "Distance Analysis I";

CDistanceAnalysis1Dlg::CDistanceAnalysis1Dlg(CPageOwner* owner) : CChildDlg(IDD_DISTANCE_ANALYSIS1, kCaption, owner)
{
    RegisterTemplate();
    const char* const captions[3] = {"Nearest Neighbor Analysis", "Ripley's 'K' Statistic", ""};
    for (int i = 0; i < 3; ++i) {
        m_selectors[i] = std::make_unique<CSaveOutputDlg>(this);
        m_selectors[i]->SetFormats(OUTPUT_DBF, 0);
        m_selectors[i]->SetCaption(captions[i]);
    }
    MapCommand(IDC_DA1_SAVE_NNA, BN_CLICKED, [this] { m_selectors[0]->DoModal(); });
    MapCommand(IDC_DA1_SAVE_RIPLEY, BN_CLICKED, [this] { m_selectors[1]->DoModal(); });
    MapCommand(IDC_DA1_SAVE_ASSIGN, BN_CLICKED, [this] { m_selectors[2]->DoModal(); });
    for (unsigned id : {IDC_DA1_CALC_NNA, IDC_DA1_CALC_RIPLEY, IDC_DA1_CALC_ASSIGN, IDC_DA1_METHOD_NEAREST,
                        IDC_DA1_METHOD_POLYGON, IDC_DA1_WEIGHTING_NONE, IDC_DA1_WEIGHTING_SECONDARY,
                        IDC_DA1_WEIGHTING_FILE})
        MapCommand(id, BN_CLICKED, [this] { OnControlChanged(); });
    MapCommand(IDC_DA1_RIPLEY_WEIGHT, BN_CLICKED, [this] { OnWeightingCheck(); });
    MapCommand(IDC_DA1_RIPLEY_INTENSITY, BN_CLICKED, [this] { OnWeightingCheck(); });
    MapCommand(IDC_DA1_WEIGHT_BROWSE, BN_CLICKED, [this] { OnWeightBrowse(); });
    MapCommand(IDC_DA1_ZONE_BROWSE, BN_CLICKED, [this] { OnZoneBrowse(); });
    MapCommand(IDC_DA1_NO_WEIGHTING, BN_CLICKED, [this] { OnNoWeighting(); });
}

CDistanceAnalysis1Dlg::~CDistanceAnalysis1Dlg() = default;

bool CDistanceAnalysis1Dlg::OnInitDialog()
{
    const bool result = CChildDlg::OnInitDialog();
    // Opening the page starts Ripley's unit over.
    m_nRipleyUnit = 0;
    FillCombo(IDC_DA1_RIPLEY_UNIT, kUnits, m_nRipleyUnit);
    FillColumnCombos();
    UpdateData(false);
    ApplyEnabling();
    return result;
}

void CDistanceAnalysis1Dlg::FillColumnCombos()
{
    if (!IsWindow())
        return;
    FillCombo(IDC_DA1_SECONDARY_COLUMN, m_secondaryColumns, m_nSecondaryColumn);
    FillCombo(IDC_DA1_WEIGHT_COLUMN, m_weightColumns, m_nWeightColumn);
}

void CDistanceAnalysis1Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_DA1_CALC_NNA, m_nCalcNna);
    DDX_Text(dx, IDC_DA1_MAX_POINTS, m_nMaxPoints);
    DDX_Radio(dx, IDC_DA1_NNA_BORDER_NONE, m_nNnaBorder);
    DDX_Check(dx, IDC_DA1_CALC_RIPLEY, m_nCalcRipley);
    DDX_CBIndex(dx, IDC_DA1_RIPLEY_UNIT, m_nRipleyUnit);
    DDX_Text(dx, IDC_DA1_RIPLEY_RUNS, m_nRipleyRuns);
    m_nRipleyRuns = std::clamp(m_nRipleyRuns, 0, 9999);
    DDX_Check(dx, IDC_DA1_RIPLEY_WEIGHT, m_nRipleyUseWeight);
    DDX_Check(dx, IDC_DA1_RIPLEY_INTENSITY, m_nRipleyUseIntensity);
    DDX_Radio(dx, IDC_DA1_RIPLEY_BORDER_NONE, m_nRipleyBorder);
    DDX_Check(dx, IDC_DA1_RIPLEY_INTERMEDIATE, m_nRipleyIntermediate);
    DDX_Check(dx, IDC_DA1_CALC_ASSIGN, m_nCalcAssign);
    DDX_Radio(dx, IDC_DA1_METHOD_NEAREST, m_nMethod);
    DDX_Text(dx, IDC_DA1_ASSIGNED_NAME, m_strAssignedName);
    DDX_Radio(dx, IDC_DA1_WEIGHTING_NONE, m_nWeightingMethod);
    // A column list not filled (no file yet) keeps the stored choice.
    if (!dx->m_bSaveAndValidate || ComboGetCount(IDC_DA1_SECONDARY_COLUMN) > 0)
        DDX_CBIndex(dx, IDC_DA1_SECONDARY_COLUMN, m_nSecondaryColumn);
    DDX_Text(dx, IDC_DA1_WEIGHT_FILE, m_strWeightFile);
    if (!dx->m_bSaveAndValidate || ComboGetCount(IDC_DA1_WEIGHT_COLUMN) > 0)
        DDX_CBIndex(dx, IDC_DA1_WEIGHT_COLUMN, m_nWeightColumn);
    DDX_Text(dx, IDC_DA1_WEIGHTED_NAME, m_strWeightedName);
    DDX_Text(dx, IDC_DA1_ZONE_FILE, m_strZoneFile);
}

bool CDistanceAnalysis1Dlg::LoadParameters(const std::string& file)
{
    for (int i = 0; i < 3; ++i)
        if (!m_selectors[i]->LoadParameters(this, kPrefixes[i], file))
            return false;
    auto flag = [&](const char* key, int& value) { value = ReadIntParam(file, key, value) != 0 ? 1 : 0; };
    flag("calcnna", m_nCalcNna);
    flag("calcripleyk", m_nCalcRipley);
    flag("calcassignprim", m_nCalcAssign);
    flag("ripleykinterresult", m_nRipleyIntermediate);
    m_strWeightFile = ReadParam(file, "weightfilename", m_strWeightFile);
    flag("ripleykuseintensity", m_nRipleyUseIntensity);
    flag("ripleykuseweight", m_nRipleyUseWeight);
    m_nMaxPoints = ReadIntParam(file, "maxpoints", m_nMaxPoints);
    m_strAssignedName = ReadParam(file, "assignedvarname", m_strAssignedName);
    m_strWeightedName = ReadParam(file, "weightedvarname", m_strWeightedName);
    m_nNnaBorder = std::clamp(ReadIntParam(file, "nnabordercorrection", m_nNnaBorder), 0, 2);
    m_nRipleyBorder = std::clamp(ReadIntParam(file, "ripleybordercorrection", m_nRipleyBorder), 0, 2);
    m_nRipleyRuns = std::clamp(ReadIntParam(file, "ripleyksimulations", m_nRipleyRuns), 0, 9999);
    m_nRipleyUnit = std::clamp(ReadIntParam(file, "ripleykunit", m_nRipleyUnit), 0, 4);
    m_nMethod = std::clamp(ReadIntParam(file, "nearestneighbor", m_nMethod), 0, 1);
    m_nWeightingMethod = std::clamp(ReadIntParam(file, "weightingmethod", m_nWeightingMethod), 0, 2);
    m_nSecondaryColumn = ReadIntParam(file, "secondfileweighting", m_nSecondaryColumn);
    m_nWeightColumn = ReadIntParam(file, "weightcolumn", m_nWeightColumn);
    m_strZoneFile = ReadParam(file, "zonefilename", m_strZoneFile);
    if (!m_strWeightFile.empty())
        m_weightColumns = CDbfFile::ReadFieldNames(m_strWeightFile);
    RefreshSecondaryColumns();
    if (IsWindow()) {
        FillColumnCombos();
        UpdateData(false);
        ApplyEnabling();
    }
    return true;
}

bool CDistanceAnalysis1Dlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    for (int i = 0; i < 3; ++i)
        if (!m_selectors[i]->SaveParameters(this, kPrefixes[i], file))
            return false;
    const std::pair<const char*, const int*> ints[] = {
        {"calcnna", &m_nCalcNna}, {"calcripleyk", &m_nCalcRipley}, {"calcassignprim", &m_nCalcAssign},
        {"ripleykinterresult", &m_nRipleyIntermediate}};
    for (const auto& [key, value] : ints)
        if (!WriteIntParam(file, key, *value))
            return false;
    if (!WriteParam(file, "weightfilename", m_strWeightFile) ||
        !WriteIntParam(file, "ripleykuseintensity", m_nRipleyUseIntensity) ||
        !WriteIntParam(file, "ripleykuseweight", m_nRipleyUseWeight) || !WriteIntParam(file, "maxpoints", m_nMaxPoints) ||
        !WriteParam(file, "assignedvarname", m_strAssignedName) || !WriteParam(file, "weightedvarname", m_strWeightedName) ||
        !WriteIntParam(file, "nnabordercorrection", m_nNnaBorder) ||
        !WriteIntParam(file, "ripleybordercorrection", m_nRipleyBorder) ||
        !WriteIntParam(file, "ripleyksimulations", m_nRipleyRuns) || !WriteIntParam(file, "ripleykunit", m_nRipleyUnit) ||
        !WriteIntParam(file, "nearestneighbor", m_nMethod) || !WriteIntParam(file, "weightingmethod", m_nWeightingMethod) ||
        !WriteIntParam(file, "secondfileweighting", m_nSecondaryColumn) ||
        !WriteIntParam(file, "weightcolumn", m_nWeightColumn) || !WriteParam(file, "zonefilename", m_strZoneFile))
        return false;
    return true;
}

std::string CDistanceAnalysis1Dlg::GetSecondaryFileName() const
{
    auto* main = dynamic_cast<CMainDlg*>(GetOwner());
    CInputFileSet* files = main ? main->GetInputFileSet(1) : nullptr;
    if (!files)
        return std::string();
    int file = -1, column = -1;
    files->GetVariable(0, file, column);
    const CDataFileInfo* info = files->GetFile(file);
    return info ? info->m_fileName : std::string();
}

void CDistanceAnalysis1Dlg::RefreshSecondaryColumns()
{
    // The table behind the secondary file (beside it for a point shapefile).
    m_secondaryColumns = CDbfFile::ReadFieldNames(SecondaryTablePath(GetSecondaryFileName()));
}

void CDistanceAnalysis1Dlg::LoadWeightColumns(const std::string& file)
{
    m_strWeightFile = file;
    m_weightColumns = CDbfFile::ReadFieldNames(file);
    if (m_nWeightColumn >= static_cast<int>(m_weightColumns.size()))
        m_nWeightColumn = 0;
    FillColumnCombos();
}

void CDistanceAnalysis1Dlg::EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool,
                                           bool secondaryX, bool secondaryY)
{
    m_bPrimaryXY = primaryX && primaryY;
    m_bHasWeight = primaryWeight;
    m_bHasIntensity = primaryIntensity;
    m_bSecondaryXY = secondaryX && secondaryY;
    if (!m_bPrimaryXY)
        m_nCalcNna = m_nCalcRipley = 0;
    if (!m_bPrimaryXY || !m_bSecondaryXY)
        m_nCalcAssign = 0;
    if (!m_bHasWeight)
        m_nRipleyUseWeight = 0;
    if (!m_bHasIntensity)
        m_nRipleyUseIntensity = 0;
    RefreshSecondaryColumns();
    if (IsWindow()) {
        FillColumnCombos();
        UpdateData(false);
    }
    ApplyEnabling();
}

void CDistanceAnalysis1Dlg::ApplyEnabling()
{
    if (!IsWindow())
        return;
    const bool nna = m_nCalcNna != 0, ripley = m_nCalcRipley != 0, assign = m_nCalcAssign != 0;
    EnableItem(IDC_DA1_CALC_NNA, m_bPrimaryXY);
    EnableItem(IDC_DA1_CALC_RIPLEY, m_bPrimaryXY);
    EnableItem(IDC_DA1_CALC_ASSIGN, m_bPrimaryXY && m_bSecondaryXY);
    for (int id : {IDC_DA1_MAX_POINTS, IDC_DA1_NNA_BORDER_NONE, IDC_DA1_NNA_BORDER_RECT, IDC_DA1_NNA_BORDER_CIRCLE,
                   IDC_DA1_SAVE_NNA})
        EnableItem(id, nna);
    for (int id : {IDC_DA1_RIPLEY_UNIT, IDC_DA1_RIPLEY_BORDER_NONE, IDC_DA1_RIPLEY_BORDER_RECT,
                   IDC_DA1_RIPLEY_BORDER_CIRCLE, IDC_DA1_RIPLEY_INTERMEDIATE, IDC_DA1_SAVE_RIPLEY})
        EnableItem(id, ripley);
    EnableItem(IDC_DA1_RIPLEY_WEIGHT, ripley && m_bHasWeight);
    EnableItem(IDC_DA1_RIPLEY_INTENSITY, ripley && m_bHasIntensity);
    EnableItem(IDC_DA1_RIPLEY_RUNS, ripley && !m_nRipleyUseWeight && !m_nRipleyUseIntensity);
    for (int id : {IDC_DA1_METHOD_NEAREST, IDC_DA1_METHOD_POLYGON, IDC_DA1_ASSIGNED_NAME, IDC_DA1_WEIGHTING_NONE,
                   IDC_DA1_WEIGHTING_SECONDARY, IDC_DA1_WEIGHTING_FILE, IDC_DA1_NO_WEIGHTING, IDC_DA1_WEIGHTED_NAME,
                   IDC_DA1_SAVE_ASSIGN})
        EnableItem(id, assign);
    EnableItem(IDC_DA1_ZONE_FILE, assign && m_nMethod == 1);
    EnableItem(IDC_DA1_ZONE_BROWSE, assign && m_nMethod == 1);
    EnableItem(IDC_DA1_SECONDARY_COLUMN, assign && m_nWeightingMethod == 1);
    EnableItem(IDC_DA1_WEIGHT_FILE, assign && m_nWeightingMethod == 2);
    EnableItem(IDC_DA1_WEIGHT_BROWSE, assign && m_nWeightingMethod == 2);
    EnableItem(IDC_DA1_WEIGHT_COLUMN, assign && m_nWeightingMethod == 2);
}

void CDistanceAnalysis1Dlg::OnControlChanged()
{
    UpdateData(true);
    ApplyEnabling();
}

void CDistanceAnalysis1Dlg::OnWeightingCheck()
{
    UpdateData(true);
    // Weighted statistics run without simulations.
    if (m_nRipleyUseWeight || m_nRipleyUseIntensity) {
        m_nRipleyRuns = 0;
        UpdateData(false);
    }
    ApplyEnabling();
}

void CDistanceAnalysis1Dlg::OnWeightBrowse()
{
    UpdateData(true);
    FileDialogRequest request;
    request.filter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
    request.initialName = m_strWeightFile;
    request.mustExist = true;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    LoadWeightColumns(path);
    UpdateData(false);
}

void CDistanceAnalysis1Dlg::OnZoneBrowse()
{
    UpdateData(true);
    FileDialogRequest request;
    request.filter = "Shape File (*.shp)|*.shp||";
    request.initialName = m_strZoneFile;
    request.mustExist = true;
    std::string path;
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    m_strZoneFile = path;
    UpdateData(false);
}

void CDistanceAnalysis1Dlg::OnNoWeighting()
{
    UpdateData(true);
    m_strWeightFile.clear();
    m_strWeightedName.clear();
    m_weightColumns.clear();
    m_nWeightColumn = 0;
    FillColumnCombos();
    UpdateData(false);
}

std::shared_ptr<const CRoutineSettings> CDistanceAnalysis1Dlg::MakeRunSettings(const CRunContext&)
{
    auto s = std::make_shared<CDistanceAnalysis1Settings>();
    s->nna = m_nCalcNna != 0;
    s->maxPoints = m_nMaxPoints;
    s->nnaBorder = m_nNnaBorder;
    s->nnaOutput = m_selectors[0]->GetSelection();
    s->ripley = m_nCalcRipley != 0;
    s->ripleyUnit = m_nRipleyUnit;
    s->ripleyRuns = m_nRipleyRuns;
    s->ripleyUseWeight = m_nRipleyUseWeight != 0;
    s->ripleyUseIntensity = m_nRipleyUseIntensity != 0;
    s->ripleyBorder = m_nRipleyBorder;
    s->ripleyIntermediate = m_nRipleyIntermediate != 0;
    s->ripleyOutput = m_selectors[1]->GetSelection();
    s->assign = m_nCalcAssign != 0;
    s->assignMethod = m_nMethod;
    s->assignedName = m_strAssignedName;
    s->weightedName = m_strWeightedName;
    s->weightingMethod = m_nWeightingMethod;
    if (m_nSecondaryColumn >= 0 && m_nSecondaryColumn < static_cast<int>(m_secondaryColumns.size()))
        s->secondaryColumn = m_secondaryColumns[static_cast<std::size_t>(m_nSecondaryColumn)];
    s->weightFileName = m_strWeightFile;
    if (m_nWeightColumn >= 0 && m_nWeightColumn < static_cast<int>(m_weightColumns.size()))
        s->weightColumn = m_weightColumns[static_cast<std::size_t>(m_nWeightColumn)];
    s->zoneFileName = m_strZoneFile;
    s->assignOutput = m_selectors[2]->GetSelection();
    s->secondaryFileName = GetSecondaryFileName();
    return s;
}

CPageRegistration CDistanceAnalysis1Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_DISTANCE_ANALYSIS1;
    page.create = [](CMainDlg* owner) { return std::make_unique<CDistanceAnalysis1Dlg>(owner); };
    page.rows = DistanceAnalysis1Rows();
    return page;
}
