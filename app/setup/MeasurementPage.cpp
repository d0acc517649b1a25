/*
 * Takes the coverage area, the street length and the distance type from the user, and describes
 * and builds a street network. The page works on the host's CMeasurementSettings and keeps no
 * copy. Its network dialog lives as long as the page and holds choices in members and list models,
 * so a network can be built with no window open. UpdateData(true) carries controls to members,
 * GetDescription gathers these, and BuildStreetNetwork reads the result. The Apply...Rule methods
 * start by reading the controls, so changed members must be shown with UpdateData(false) before a
 * rule runs.
 */
#include "app/setup/MeasurementPage.h"

#include <algorithm>
#include <cctype>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/FieldExchange.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/distance/Network.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/ShapeFile.h"
#include "platform/IniFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

namespace {
// A label's position is the number of its unit in the settings, so "Kilometers" is 3. Reordering a
// list would change the meaning of stored choices. The null ends the list.
const char* const kLengthUnits[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", nullptr};
const char* const kAreaUnits[] = {"Square miles", "Square nautical miles", "Square feet", "Square kilometers", "Square meters", nullptr};
const char* const kTimeUnits[] = {"Hours", "Minutes", "Seconds", nullptr};
const char* const kSpeedUnits[] = {"Miles per hour", "Kilometers per hour", nullptr};
const char* const kNone = "<None>";

// The file and column combos of the nine segment variables.
const int kSegmentFileCombos[SEG_VARIABLE_COUNT] = {1251, 1252, 1259, 1260, 1263, 1264, 1265, 1267, 1268};
// Parallel to the file combos and to kSegmentLabels: index v means the same segment variable in
// all three, so a new variable needs an entry in the same place of each.
const int kSegmentColumnCombos[SEG_VARIABLE_COUNT] = {1253, 1254, 1261, 1262, 1172, 1173, 1174, 1175, 1176};
// A named choice exchanged as the index of its radio button or list entry.
template <class E> void DDX_RadioChoice(CDataExchange* dx, int id, E& value)
{
    // The exchange works on an int, so the value is copied out and back. The enum's values must
    // therefore follow the order of the radio buttons from 0 up.
    int index = static_cast<int>(value);
    DDX_Radio(dx, id, index);
    value = static_cast<E>(index);
}
template <class E> void DDX_ListChoice(CDataExchange* dx, int id, E& value)
{
    int index = static_cast<int>(value);
    DDX_CBIndex(dx, id, index);
    value = static_cast<E>(index);
}

const char* const kSegmentLabels[SEG_VARIABLE_COUNT] = {"From X", "From Y", "To X", "To Y", "Weight", "From one-way flag", "To one-way flag", "FromNode ID", "ToNode ID"};

} // namespace

void RegisterMeasurementTemplates()
{
    // Both constructors in this file call this function; the static's initializer runs on the
    // first call only, so the templates are registered once.
    static const bool registered = [] {
        RegisterPageTemplate(IDD_MEASUREMENT, [](CTemplateBuilder& b) {
            b.BeginGroup(-1, "Coverage");
            b.Grid(3,
                {ctl::Label("Area:"), ctl::Edit(IDC_AREA), ctl::Combo(IDC_AREA_UNIT),
                    ctl::Label("Length of street network:"), ctl::Edit(IDC_NETWORK_LENGTH),
                    ctl::Combo(IDC_LENGTH_UNIT)});
            b.End();
            b.BeginGroup(-1, "Type of distance measurement");
            b.Radio(IDC_DIRECT, "Direct", true);
            b.Radio(IDC_INDIRECT, "Indirect (Manhattan)");
            b.Radio(IDC_NETWORK_DISTANCE, "Network Distance");
            b.Button(IDC_NETWORK_PARAMS, "Network Parameters");
            b.End();
        });
        RegisterDialogTemplate(
            IDD_NETWORK_PARAMS, {"Network Parameters", false, [](CTemplateBuilder& b) {
                                     // Two columns, so that OK and Cancel stay on a 768-pixel screen:
                                     // the type and the network's files on the left, the other
                                     // files' segment variables and the weight on the right.
                                     b.BeginColumn();
                                     b.BeginRow();
                                     b.BeginColumn();
                                     b.BeginGroup(-1, "Type of network", true);
                                     b.Radio(IDC_NET_BIDIRECTIONAL, "Segment is bi-directional", true);
                                     b.Radio(IDC_NET_SINGLE_DIRECTION, "Segment is single directional");
                                     b.End();
                                     b.BeginGroup(-1, "Network input", false);
                                     b.BeginRow();
                                     b.Radio(IDC_NET_INPUT_SHAPE, "Shape (.shp) file", true);
                                     b.Edit(IDC_NET_SHAPEFILE);
                                     b.Button(IDC_NET_BROWSE, "Browse");
                                     b.End();
                                     b.Grid(2,
                                         {ctl::Label("Weight:"), ctl::Combo(IDC_NET_WEIGHT_FIELD),
                                             ctl::Label("From one-way flag:"), ctl::Combo(IDC_NET_FROM_FLAG_FIELD),
                                             ctl::Label("To one-way flag:"), ctl::Combo(IDC_NET_TO_FLAG_FIELD),
                                             ctl::Label("FromNode ID:"), ctl::Combo(IDC_NET_FROM_NODE_FIELD),
                                             ctl::Label("ToNode ID:"), ctl::Combo(IDC_NET_TO_NODE_FIELD)});
                                     b.Radio(IDC_NET_INPUT_OTHER, "Other files");
                                     b.BeginRow();
                                     b.List(IDC_NET_FILE_LIST);
                                     b.BeginColumn();
                                     b.Button(IDC_NET_SELECT_FILES, "Select Files");
                                     b.Button(IDC_NET_EDIT_FILE, "Edit");
                                     b.Button(IDC_NET_REMOVE_FILE, "Remove");
                                     b.End();
                                     b.End();
                                     b.End();
                                     b.Stretch();
                                     b.End();
                                     b.BeginColumn();
                                     b.BeginGrid(3);
                                     // A row per segment variable fills the three columns: its
                                     // label, the combo of its file and the combo of the column in
                                     // that file.
                                     for (int v = 0; v < SEG_VARIABLE_COUNT; ++v) {
                                         b.Label(kSegmentLabels[v]);
                                         b.Combo(kSegmentFileCombos[v]);
                                         b.Combo(kSegmentColumnCombos[v]);
                                     }
                                     b.End();
                                     b.BeginGroup(-1, "Weight", false);
                                     // Cells fill the two columns row by row. Travel cost has no
                                     // unit beside its button, so a skip fills that cell; the
                                     // amount follows on its own row, and another skip puts the
                                     // amount's unit below it.
                                     b.Grid(2,
                                         {ctl::Radio(IDC_NET_WEIGHT_DISTANCE, "Distance", true),
                                             ctl::Combo(IDC_NET_DISTANCE_UNIT),
                                             ctl::Radio(IDC_NET_WEIGHT_TIME, "Travel time"),
                                             ctl::Combo(IDC_NET_TIME_UNIT), ctl::Radio(IDC_NET_WEIGHT_SPEED, "Speed"),
                                             ctl::Combo(IDC_NET_SPEED_UNIT),
                                             ctl::Radio(IDC_NET_WEIGHT_COST, "Travel cost"), ctl::Skip(),
                                             ctl::Label("Average cost per unit of distance:", IDC_NET_COST_LABEL),
                                             ctl::Edit(IDC_NET_COST), ctl::Skip(), ctl::Combo(IDC_NET_COST_UNIT)});
                                     b.End();
                                     b.Stretch();
                                     b.End();
                                     b.End();
                                     b.OkCancelRow();
                                     b.End();
                                 }});
        return true;
    }();
    (void)registered;
}

// ---------------------------------------------------------------------------
// Network Parameters dialog

CNetworkParamDlg::CNetworkParamDlg() : CDialog(IDD_NETWORK_PARAMS, nullptr)
{
    RegisterMeasurementTemplates();
    std::vector<CListControl*> files, columns;
    // The models are allocated one by one, so the plain pointers handed to the selector stay valid
    // while the owning vectors grow.
    for (int v = 0; v < SEG_VARIABLE_COUNT; ++v) {
        m_fileCombos.push_back(std::make_unique<CListModel>());
        m_columnCombos.push_back(std::make_unique<CListModel>());
        files.push_back(m_fileCombos.back().get());
        columns.push_back(m_columnCombos.back().get());
    }
    // The selector works on list models and not on the window's combos. DoDataExchange carries the
    // user's choices into the models and FillFileList copies the models back to the window.
    m_selector = std::make_unique<CFileVariableSelector>(this, SEG_VARIABLE_COUNT, &m_fileList, files, columns);
    MapCommand(IDC_NET_INPUT_SHAPE, BN_CLICKED, [this] { ApplyInputRule(); });
    MapCommand(IDC_NET_INPUT_OTHER, BN_CLICKED, [this] { ApplyInputRule(); });
    MapCommand(IDC_NET_BIDIRECTIONAL, BN_CLICKED, [this] { ApplyNetworkTypeRule(); });
    MapCommand(IDC_NET_SINGLE_DIRECTION, BN_CLICKED, [this] { ApplyNetworkTypeRule(); });
    for (unsigned id : {IDC_NET_WEIGHT_DISTANCE, IDC_NET_WEIGHT_TIME, IDC_NET_WEIGHT_SPEED, IDC_NET_WEIGHT_COST})
        MapCommand(id, BN_CLICKED, [this] { ApplyWeightRule(); });
    MapCommand(IDC_NET_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_NET_SELECT_FILES, BN_CLICKED, [this] {
        // Choices made in the combos must reach the models first, because FillFileList refills the
        // combos from the models and would otherwise drop them.
        UpdateData(true);
        m_selector->AddFile();
        FillFileList();
    });
    MapCommand(IDC_NET_EDIT_FILE, BN_CLICKED, [this] {
        UpdateData(true);
        // DoDataExchange does not carry the file list's selection, so it is copied to the model
        // here; EditFile would otherwise work with the model's older selection.
        m_fileList.SetCurSel(ListGetCurSel(IDC_NET_FILE_LIST));
        m_selector->EditFile();
        FillFileList();
    });
    MapCommand(IDC_NET_REMOVE_FILE, BN_CLICKED, [this] {
        UpdateData(true);
        // As for Edit, the model must know the row selected on screen before the selector removes
        // a file.
        m_fileList.SetCurSel(ListGetCurSel(IDC_NET_FILE_LIST));
        m_selector->RemoveFile();
        FillFileList();
    });
}

CNetworkParamDlg::~CNetworkParamDlg() = default;

void CNetworkParamDlg::SetCoordinateSystem(int coordinateIndex, int dataUnitIndex)
{
    // Only remembered here, for GetDescription to pass on. The page calls this before opening the
    // dialog and again before building, so the values follow the host's settings.
    m_nCoordinateIndex = coordinateIndex;
    m_nDataUnitIndex = dataUnitIndex;
}

std::unique_ptr<CDataFileInfo> CNetworkParamDlg::EditFileDescription(const CDataFileInfo& description)
{
    return RunFileCharacteristicsDialog(this, description);
}

// Copies the selector's models to the window: the file list, then both combos of each segment
// variable, since adding or removing a file can change what they offer.
void CNetworkParamDlg::FillFileList()
{
    // With no window the models alone hold the state, and OnInitDialog calls this again once there
    // is one.
    if (!IsWindow())
        return;
    ListResetContent(IDC_NET_FILE_LIST);
    for (const std::string& item : m_fileList.GetItems())
        ListAddString(IDC_NET_FILE_LIST, item);
    ListSetCurSel(IDC_NET_FILE_LIST, m_fileList.GetCurSel());
    for (int v = 0; v < SEG_VARIABLE_COUNT; ++v) {
        FillCombo(kSegmentFileCombos[v], m_fileCombos[static_cast<std::size_t>(v)]->GetItems(), m_fileCombos[static_cast<std::size_t>(v)]->GetCurSel());
        FillCombo(kSegmentColumnCombos[v], m_columnCombos[static_cast<std::size_t>(v)]->GetItems(), m_columnCombos[static_cast<std::size_t>(v)]->GetCurSel());
    }
}

// Reads the attribute names of the named shapefile and offers them in the five field combos. With
// reset the choices go back to "<None>"; without it, those still in range are kept. An empty name
// is no error: it gives no fields and returns true. A refused file is reported, its name is
// cleared and false is returned.
bool CNetworkParamDlg::LoadShapefileFields(bool reset)
{
    m_shapeFields.clear();
    bool ok = true;
    if (!m_strShapefile.empty()) {
        CShapeFileBase shape;
        if (!shape.Open(m_strShapefile, true)) {
            ShowMessageBox(GetSafeHwnd(), "Not a valid shape file!", GetApplicationTitle(), MB_OK | MB_ICONWARNING);
            ok = false;
        } else if (shape.GetShapeType() != 3 && shape.GetShapeType() != 13) {
            ShowMessageBox(GetSafeHwnd(), kNotPolylineError, GetApplicationTitle(), MB_OK | MB_ICONWARNING);
            ok = false;
        } else {
            for (int f = 0; f < shape.GetAttributeCount(); ++f) {
                std::string name;
                int width = 0, decimals = 0;
                shape.GetAttributeInfo(f, name, width, decimals);
                m_shapeFields.push_back(name);
            }
        }
        // A refused name is forgotten, so neither the edit box nor a later GetDescription shows
        // it.
        if (!ok)
            m_strShapefile.clear();
    }
    const int count = static_cast<int>(m_shapeFields.size());
    // Choice 0 is "<None>" and choice n is field n - 1, so the count itself is still valid. With 4
    // fields, 4 picks the last one and 5 falls back to 0.
    for (int* choice : {&m_nWeightField, &m_nFromFlagField, &m_nToFlagField, &m_nFromNodeField, &m_nToNodeField})
        if (reset || !ok || *choice > count || *choice < 0)
            *choice = 0;
    if (IsWindow()) {
        // "<None>" goes in first, which is what shifts the field numbers by one in the stored
        // choices.
        std::vector<std::string> items{kNone};
        items.insert(items.end(), m_shapeFields.begin(), m_shapeFields.end());
        FillCombo(IDC_NET_WEIGHT_FIELD, items, m_nWeightField);
        FillCombo(IDC_NET_FROM_FLAG_FIELD, items, m_nFromFlagField);
        FillCombo(IDC_NET_TO_FLAG_FIELD, items, m_nToFlagField);
        FillCombo(IDC_NET_FROM_NODE_FIELD, items, m_nFromNodeField);
        FillCombo(IDC_NET_TO_NODE_FIELD, items, m_nToNodeField);
        SetDlgItemText(IDC_NET_SHAPEFILE, m_strShapefile);
    }
    return ok;
}

// Handles the plain members in both directions, but the segment combos only when reading from the
// window; FillFileList does the opposite direction for them.
void CNetworkParamDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_RadioChoice(dx, IDC_NET_BIDIRECTIONAL, m_nNetworkType);
    DDX_RadioChoice(dx, IDC_NET_INPUT_SHAPE, m_nInputType);
    DDX_Text(dx, IDC_NET_SHAPEFILE, m_strShapefile);
    DDX_CBIndex(dx, IDC_NET_WEIGHT_FIELD, m_nWeightField);
    DDX_CBIndex(dx, IDC_NET_FROM_FLAG_FIELD, m_nFromFlagField);
    DDX_CBIndex(dx, IDC_NET_TO_FLAG_FIELD, m_nToFlagField);
    DDX_CBIndex(dx, IDC_NET_FROM_NODE_FIELD, m_nFromNodeField);
    DDX_CBIndex(dx, IDC_NET_TO_NODE_FIELD, m_nToNodeField);
    DDX_RadioChoice(dx, IDC_NET_WEIGHT_DISTANCE, m_nWeightKind);
    DDX_ListChoice(dx, IDC_NET_DISTANCE_UNIT, m_nDistanceUnit);
    DDX_ListChoice(dx, IDC_NET_TIME_UNIT, m_nTimeUnit);
    DDX_ListChoice(dx, IDC_NET_SPEED_UNIT, m_nSpeedUnit);
    DDX_Text(dx, IDC_NET_COST, m_dCostPerUnit);
    DDX_ListChoice(dx, IDC_NET_COST_UNIT, m_nCostUnit);
    if (dx->m_bSaveAndValidate) {
        // The segment variables as the user left them in the combos.
        for (int v = 0; v < SEG_VARIABLE_COUNT; ++v) {
            const int file = ComboGetCurSel(kSegmentFileCombos[v]);
            const int column = ComboGetCurSel(kSegmentColumnCombos[v]);
            // With no file selected there is no column to take either, so the variable keeps what
            // its models hold.
            if (file < 0)
                continue;
            // The selector is told only of real changes. The file goes first, because the column
            // is then compared with the column model as it stands after the file change.
            if (file != m_fileCombos[static_cast<std::size_t>(v)]->GetCurSel()) {
                m_fileCombos[static_cast<std::size_t>(v)]->SetCurSel(file);
                m_selector->OnFileChanged(v);
            }
            if (column >= 0 && column != m_columnCombos[static_cast<std::size_t>(v)]->GetCurSel()) {
                m_columnCombos[static_cast<std::size_t>(v)]->SetCurSel(column);
                m_selector->OnColumnChanged(v);
            }
        }
    }
}

bool CNetworkParamDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // LoadShapefileFields(true) below sets the five choices to 0, so they are saved here to be
    // restored when the dialog is reopened.
    const int remembered[5] = {m_nWeightField, m_nFromFlagField, m_nToFlagField, m_nFromNodeField, m_nToNodeField};
    // The models are brought up to date before FillFileList copies them to the new window.
    m_selector->Refresh();
    FillFileList();
    UpdateData(false);
    LoadShapefileFields(true);
    // The name is empty here if there was none or if the file was just refused, and the choices
    // then stay at "<None>". Otherwise a remembered choice returns only if the file still has that
    // field: with 2 fields, a remembered 3 becomes 0.
    if (!m_strShapefile.empty()) {
        const int count = static_cast<int>(m_shapeFields.size());
        int* choices[5] = {&m_nWeightField, &m_nFromFlagField, &m_nToFlagField, &m_nFromNodeField, &m_nToNodeField};
        for (int i = 0; i < 5; ++i)
            *choices[i] = (remembered[i] >= 0 && remembered[i] <= count) ? remembered[i] : 0;
    }
    // The unit combos need their entries before the rules below read the selections back into the
    // members.
    FillCombo(IDC_NET_DISTANCE_UNIT, kLengthUnits, static_cast<int>(m_nDistanceUnit));
    FillCombo(IDC_NET_COST_UNIT, kLengthUnits, static_cast<int>(m_nCostUnit));
    FillCombo(IDC_NET_TIME_UNIT, kTimeUnits, static_cast<int>(m_nTimeUnit));
    FillCombo(IDC_NET_SPEED_UNIT, kSpeedUnits, static_cast<int>(m_nSpeedUnit));
    // Shows the restored choices, as LoadShapefileFields filled the combos with 0 selected. It
    // must come before ApplyInputRule, whose UpdateData(true) would otherwise read those zeros
    // back over the restored values.
    UpdateData(false);
    ApplyInputRule();
    ApplyWeightRule();
    return true;
}

// Single-directional segments use node IDs and bi-directional ones use one-way flags; a shapefile
// takes them from its field combos, other files from the segment combos. So exactly one of four
// pairs of variables is enabled. With a shapefile and single direction, for example, only the
// FromNode and ToNode field combos are.
void CNetworkParamDlg::ApplyNetworkTypeRule()
{
    UpdateData(true);
    const bool shape = m_nInputType == NetworkInput::Shapefile;
    const bool single = m_nNetworkType == NetworkDirection::SingleDirection;
    EnableItem(IDC_NET_FROM_NODE_FIELD, shape && single);
    EnableItem(IDC_NET_TO_NODE_FIELD, shape && single);
    EnableItem(IDC_NET_FROM_FLAG_FIELD, shape && !single);
    EnableItem(IDC_NET_TO_FLAG_FIELD, shape && !single);
    for (int v : {SEG_FROM_NODE, SEG_TO_NODE}) {
        EnableItem(kSegmentFileCombos[v], !shape && single);
        EnableItem(kSegmentColumnCombos[v], !shape && single);
    }
    for (int v : {SEG_FROM_FLAG, SEG_TO_FLAG}) {
        EnableItem(kSegmentFileCombos[v], !shape && !single);
        EnableItem(kSegmentColumnCombos[v], !shape && !single);
    }
}

// Switches between the shapefile's controls and those of the other files. Disabled controls keep
// their contents, so switching back loses nothing.
void CNetworkParamDlg::ApplyInputRule()
{
    UpdateData(true);
    const bool shape = m_nInputType == NetworkInput::Shapefile;
    EnableItem(IDC_NET_SHAPEFILE, shape);
    EnableItem(IDC_NET_BROWSE, shape);
    EnableItem(IDC_NET_WEIGHT_FIELD, shape);
    for (int id : {IDC_NET_FILE_LIST, IDC_NET_SELECT_FILES, IDC_NET_EDIT_FILE, IDC_NET_REMOVE_FILE})
        EnableItem(id, !shape);
    // Just the variables that depend on the input type alone. Flags and node IDs depend on the
    // network type as well and are left to ApplyNetworkTypeRule below.
    for (int v : {SEG_FROM_X, SEG_FROM_Y, SEG_TO_X, SEG_TO_Y, SEG_WEIGHT}) {
        EnableItem(kSegmentFileCombos[v], !shape);
        EnableItem(kSegmentColumnCombos[v], !shape);
    }
    ApplyNetworkTypeRule();
    UpdateData(false);
}

// Enables the unit that belongs to the chosen weight and disables the others. Travel cost is the
// one kind that also needs an amount, so its edit box and label go with its unit.
void CNetworkParamDlg::ApplyWeightRule()
{
    UpdateData(true);
    const bool cost = m_nWeightKind == NetworkWeight::TravelCost;
    EnableItem(IDC_NET_DISTANCE_UNIT, m_nWeightKind == NetworkWeight::Distance);
    EnableItem(IDC_NET_TIME_UNIT, m_nWeightKind == NetworkWeight::TravelTime);
    EnableItem(IDC_NET_SPEED_UNIT, m_nWeightKind == NetworkWeight::Speed);
    EnableItem(IDC_NET_COST, cost);
    EnableItem(IDC_NET_COST_UNIT, cost);
    EnableItem(IDC_NET_COST_LABEL, cost);
}

void CNetworkParamDlg::OnBrowse()
{
    // Edits made so far are read first, because the UpdateData(false) at the end writes every
    // exchanged control from its member.
    UpdateData(true);
    FileDialogRequest request;
    request.filter = "Shape File (*.shp)|*.shp||";
    request.mustExist = true;
    std::string path;
    // Cancelling the file dialog leaves the present shapefile and its field choices as they were.
    if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
        return;
    m_strShapefile = path;
    // Field numbers of the former file mean nothing in the new one, so the choices are reset. If
    // the new file is refused, the name ends up empty; the former one does not come back.
    LoadShapefileFields(true);
    UpdateData(false);
}

// Copies the names of the node ID files and columns out of the selector. GetDescription takes the
// node IDs from these copies, while it asks the selector itself for the one-way flags, so a new
// node ID choice counts only after this has run.
void CNetworkParamDlg::KeepNodeIdNames()
{
    m_selector->GetVariableNames(SEG_FROM_NODE, m_strFromNodeFile, m_strFromNodeColumn);
    m_selector->GetVariableNames(SEG_TO_NODE, m_strToNodeFile, m_strToNodeColumn);
}

void CNetworkParamDlg::OnOK()
{
    // If the exchange fails, the dialog stays open and the kept node ID names do not change.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
    // This can follow EndDialog because it reads the selector, which UpdateData has already
    // brought up to date, and not the window.
    KeepNodeIdNames();
}

// Gathers the members and the selector's assignments into one description. It needs no window and
// does not read one, so edits still in the controls count only after UpdateData(true).
CNetworkDescription CNetworkParamDlg::GetDescription() const
{
    CNetworkDescription d;
    d.inputType = m_nInputType;
    d.shapefile = m_strShapefile;
    d.weightField = m_nWeightField;
    d.fromFlagField = m_nFromFlagField;
    d.toFlagField = m_nToFlagField;
    d.fromNodeField = m_nFromNodeField;
    d.toNodeField = m_nToNodeField;
    for (int i = 0; i < m_selector->GetFileCount(); ++i)
        d.segmentFiles.AddFile(m_selector->GetFile(i));
    // The segment variables borrow the slots of an ordinary input file set: From X and From Y keep
    // X and Y, To X goes into the weight slot, To Y into intensity and the segment weight into
    // time. Whoever reads segmentFiles must use the same mapping.
    const int varSlots[5] = {VAR_X, VAR_Y, VAR_WEIGHT, VAR_INTENSITY, VAR_TIME};
    for (int v = SEG_FROM_X; v <= SEG_WEIGHT; ++v) {
        // Both start at -1, so a variable for which the selector fills in nothing is stored
        // without a file or column.
        int file = -1, column = -1;
        m_selector->GetVariable(v, file, column);
        d.segmentFiles.SetVariable(varSlots[v], file, column, std::string());
    }
    // Flags and node IDs have no slot in segmentFiles and are passed by file and column name
    // instead.
    m_selector->GetVariableNames(SEG_FROM_FLAG, d.fromFlagFile, d.fromFlagColumn);
    m_selector->GetVariableNames(SEG_TO_FLAG, d.toFlagFile, d.toFlagColumn);
    d.fromNodeFile = m_strFromNodeFile;
    d.fromNodeColumn = m_strFromNodeColumn;
    d.toNodeFile = m_strToNodeFile;
    d.toNodeColumn = m_strToNodeColumn;
    d.networkType = m_nNetworkType;
    d.measurement = m_nWeightKind;
    d.distanceUnit = m_nDistanceUnit;
    d.timeUnit = m_nTimeUnit;
    d.speedUnit = m_nSpeedUnit;
    d.costPerUnit = m_dCostPerUnit;
    d.costUnit = m_nCostUnit;
    d.coordinateIndex = m_nCoordinateIndex;
    d.dataUnitIndex = m_nDataUnitIndex;
    return d;
}

void CNetworkParamDlg::ComputeFactors(int dataUnit, double& s, double& w) const
{
    GetDescription().ComputeFactors(dataUnit, s, w);
}

// Builds from GetDescription, so it works whether or not the dialog was ever opened. It throws
// CInputRefusal when the description names no network file. With requireNodeIds the caller asks
// for a network that has node IDs.
std::unique_ptr<CNetworkPointSet> CNetworkParamDlg::Build(int dataUnit, bool requireNodeIds) const
{
    const CNetworkDescription description = GetDescription();
    // No file at all is no damaged file: the user is told what is missing and where.
    if (!NamesNetworkFile(description))
        throw CInputRefusal(kNoNetworkError);
    return BuildStreetNetwork(description, dataUnit, requireNodeIds, kNotAShapefileError);
}

// ---------------------------------------------------------------------------
// Measurement Parameters page

CMeasurementPage::CMeasurementPage(CDataSetupHost* owner)
    : CChildDlg(IDD_MEASUREMENT, "Measurement Parameters", owner), m_pHost(owner), m_networkDlg(std::make_unique<CNetworkParamDlg>())
{
    // The network dialog, constructed in the initializer list, has already registered the
    // templates, so this call changes nothing then; it keeps the page from depending on that.
    RegisterMeasurementTemplates();
    for (unsigned id : {IDC_DIRECT, IDC_INDIRECT, IDC_NETWORK_DISTANCE})
        MapCommand(id, BN_CLICKED, [this] { ApplyNetworkRule(); });
    MapCommand(IDC_NETWORK_PARAMS, BN_CLICKED, [this] { OnNetworkParameters(); });
}

CMeasurementPage::~CMeasurementPage() = default;

bool CMeasurementPage::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // Used only to preselect the two unit combos; without a host, default settings serve for that.
    const CMeasurementSettings shown = m_pHost ? m_pHost->GetMeasurementSettings() : CMeasurementSettings();
    FillCombo(IDC_LENGTH_UNIT, kLengthUnits, static_cast<int>(shown.m_nLengthUnit));
    FillCombo(IDC_AREA_UNIT, kAreaUnits, static_cast<int>(shown.m_nAreaUnit));
    // The settings must be on screen before ApplyNetworkRule, which reads the controls back into
    // the host's settings and would otherwise store the new window's initial contents.
    UpdateData(false);
    ApplyNetworkRule();
    return true;
}

void CMeasurementPage::DoDataExchange(CDataExchange* dx)
{
    // The settings belong to the host, so without one there is nothing to show or to store.
    if (!m_pHost)
        return;
    // The controls in their order on the page: the area, the length, the
    // measure.
    using S = CMeasurementSettings;
    ExchangeFields(dx, FieldsOfMembers(CMeasurementSettings::Fields(), &S::m_dStudyArea, &S::m_nAreaUnit),
        m_pHost->GetMeasurementSettings());
    ExchangeFields(dx, FieldsOfMembers(CMeasurementSettings::Fields(), &S::m_dNetworkLength, &S::m_nLengthUnit),
        m_pHost->GetMeasurementSettings());
    ExchangeFields(
        dx, FieldsOfMembers(CMeasurementSettings::Fields(), &S::m_nDistanceType), m_pHost->GetMeasurementSettings());
}

// Reads the page into the settings, then enables "Network Parameters" only for the network
// distance type. Because of that read, callers that changed the settings themselves must call
// UpdateData(false) first.
void CMeasurementPage::ApplyNetworkRule()
{
    if (!IsWindow())
        return;
    UpdateData(true);
    EnableItem(IDC_NETWORK_PARAMS, m_pHost && m_pHost->GetMeasurementSettings().m_nDistanceType == DISTANCE_NETWORK);
}

// Ignores its seven flags. It asks the radio buttons directly and does not go through UpdateData,
// so the settings stay untouched, unlike in ApplyNetworkRule.
void CMeasurementPage::EnableControls(bool, bool, bool, bool, bool, bool, bool)
{
    // Showing the page takes nothing from its controls: the radio buttons
    // alone decide.
    if (IsWindow())
        EnableItem(IDC_NETWORK_PARAMS, GetCheckedRadioButton(IDC_DIRECT, IDC_NETWORK_DISTANCE) == IDC_NETWORK_DISTANCE);
}

void CMeasurementPage::OnNetworkParameters()
{
    // The coordinate system and data unit may have changed since the dialog last got them, so they
    // are handed over anew at each opening.
    if (m_pHost)
        m_networkDlg->SetCoordinateSystem(m_pHost->GetMeasurementSettings().m_nCoordinateIndex, m_pHost->GetMeasurementSettings().m_nDataUnit);
    m_networkDlg->DoModal();
}

// Node IDs matter only if the segments are single directional and some page of the host asks for
// them. A bi-directional network returns false without asking the pages.
bool CMeasurementPage::NodeIdsRequired() const
{
    if (m_networkDlg->m_nNetworkType != NetworkDirection::SingleDirection || !m_pHost)
        return false;
    return m_pHost->AnyPageNeedsNetworkNodeIds();
}

// A member with the same name as the free function that CNetworkParamDlg::Build calls. It passes
// the current data unit and the node ID demand to the dialog, and exceptions such as CInputRefusal
// go on to the caller.
std::unique_ptr<CNetworkPointSet> CMeasurementPage::BuildStreetNetwork()
{
    // The network is measured in the data units the Primary File page gives
    // now, whether or not the dialog was opened since they changed.
    int dataUnit = 0;
    // Without a host the data unit stays 0 and the dialog keeps the coordinate system it was last
    // given.
    if (m_pHost) {
        m_networkDlg->SetCoordinateSystem(m_pHost->GetMeasurementSettings().m_nCoordinateIndex, m_pHost->GetMeasurementSettings().m_nDataUnit);
        dataUnit = m_pHost->GetMeasurementSettings().m_nDataUnit;
    }
    return m_networkDlg->Build(dataUnit, NodeIdsRequired());
}

bool CMeasurementPage::LoadParameters(const std::string& file)
{
    if (m_pHost)
        LoadFields(*this, file, CMeasurementSettings::Fields(), m_pHost->GetMeasurementSettings());
    // With a window, the loaded values are shown before the rule runs, as the rule reads the
    // controls back and would otherwise replace them with the old ones. Without one, OnInitDialog
    // shows them later.
    if (IsWindow()) {
        UpdateData(false);
        ApplyNetworkRule();
    }
    return true;
}

bool CMeasurementPage::SaveParameters(const std::string& file)
{
    // Having no settings to save counts as success.
    if (!m_pHost)
        return true;
    return SaveFields(*this, file, CMeasurementSettings::Fields(), m_pHost->GetMeasurementSettings());
}

void CMeasurementPage::GetDdeItemHelp(std::string& text)
{
    // The names and the order of the fields must match what ApplyDdeItem looks for; "|" stands
    // between a value and its unit.
    text = "    Measurement Type\n      <measurement type>\n    Area\n      <area of coverage>|<unit>\n    Length\n      <length of street network>|<unit>";
}

// Returns what was changed: 1 the distance type, 2 the area, 3 the street length, or 0 when the
// item was not applied. It changes the settings only; RefreshAfterDde takes this result to update
// the page.
int CMeasurementPage::ApplyDdeItem(const CDdePokeItem& item)
{
    if (item.GetFieldCount() == 0 || !m_pHost)
        return 0;
    static const char* const kItems[] = {"Measurement Type", "Area", "Length", ""};
    // The position found is stored as the distance type. Network distance is not in the list, so
    // it cannot be chosen through this item.
    static const char* const kTypes[] = {"Direct", "Indirect", ""};
    // Same order as kAreaUnits, and kLinear as kLengthUnits, because the position is stored as the
    // unit. An "Area" item with the fields 12.5 and "Square kilometers" stores 12.5 and unit 3.
    static const char* const kSquare[] = {"Square miles", "Square nautical miles", "Square feet", "Square kilometers", "Square meters", ""};
    static const char* const kLinear[] = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters", ""};
    switch (item.FindItem(kItems)) {
    case 0: {
        const int type = item.FindField(0, kTypes);
        if (type < 0)
            return 0;
        m_pHost->GetMeasurementSettings().m_nDistanceType = type;
        return 1;
    }
    case 1:
    case 2: {
        // Area and length share this branch and differ in the unit list searched and in the two
        // members written.
        const bool area = item.FindItem(kItems) == 1;
        double value = 0.0;
        if (!item.GetDoubleField(0, value))
            return 0;
        const int unit = item.FindField(1, area ? kSquare : kLinear);
        // Both fields are checked before either is stored, so a bad unit does not leave a new
        // value paired with the old unit.
        if (unit < 0)
            return 0;
        if (area) {
            m_pHost->GetMeasurementSettings().m_dStudyArea = value;
            m_pHost->GetMeasurementSettings().m_nAreaUnit = static_cast<MeasureUnit>(unit);
            return 2;
        }
        m_pHost->GetMeasurementSettings().m_dNetworkLength = value;
        m_pHost->GetMeasurementSettings().m_nLengthUnit = static_cast<MeasureUnit>(unit);
        return 3;
    }
    default:
        return 0;
    }
}

void CMeasurementPage::RefreshAfterDde(int result)
{
    // A result of 0 means nothing changed. Otherwise the new settings are shown before
    // ApplyNetworkRule reads the controls, or the old contents would overwrite what the item just
    // set. With no window there is nothing to refresh.
    if (result >= 1 && result <= 3 && IsWindow()) {
        UpdateData(false);
        ApplyNetworkRule();
    }
}
