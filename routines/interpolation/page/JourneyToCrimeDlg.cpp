#include "routines/interpolation/page/JourneyToCrimeDlg.h"

#include <algorithm>

#include "routines/interpolation/InterpolationRoutines.h"
#include "platform/ui/CommonDialogs.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/page/JtcCalibrationDlg.h"
#include "routines/common/page/JtcGraphDlg.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"

namespace {

const unsigned kParams[4] = {IDC_JTC_PARAM1, IDC_JTC_PARAM2, IDC_JTC_PARAM3, IDC_JTC_PARAM4};
const unsigned kLabels[4] = {IDC_JTC_LABEL1, IDC_JTC_LABEL2, IDC_JTC_LABEL3, IDC_JTC_LABEL4};
void RegisterJourneyToCrimeTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_JOURNEY_TO_CRIME, {"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.BeginRow();
        b.Check(IDC_CALC_JTC, "Journey-to-crime estimation (Jtc)");
        b.Combo(IDC_JTC_FILE);
        b.Stretch();
        b.Button(IDC_JTC_SAVE, "Save output to...");
        b.End();
        b.BeginRow();
        b.Radio(IDC_JTC_FORMULA, "Use mathematical formula", true);
        b.Combo(IDC_JTC_FUNCTION);
        b.Label("Distance units:");
        b.Combo(IDC_JTC_UNIT);
        b.Stretch();
        b.End();
        b.BeginGrid(4);
        for (int i = 0; i < 4; ++i) {
            b.Label("", static_cast<int>(kLabels[i]));
            b.Edit(static_cast<int>(kParams[i]));
        }
        b.End();
        b.BeginRow();
        b.Radio(IDC_JTC_CALIBRATED, "Use already-calibrated distance function");
        b.Edit(IDC_JTC_CALIBRATION_FILE);
        b.Button(IDC_JTC_BROWSE, "Browse");
        b.Button(IDC_JTC_GRAPH, "Graph");
        b.End();
        b.BeginGroup(-1, "Calibrate distance function", true);
        b.Button(IDC_JTC_SELECT_CALIBRATION_DATA, "Select data file for calibration");
        b.Button(IDC_JTC_CALIBRATION_OUTPUT, "Select output file");
        b.Button(IDC_JTC_KERNEL_PARAMS, "Select kernel parameters");
        b.Button(IDC_JTC_CALIBRATE, "Calibrate!");
        b.Stretch();
        b.End();
        b.BeginRow();
        b.Check(IDC_DRAW_CRIME_TRIP, "Draw crime trips");
        b.Button(IDC_JTC_TRIP_DATA, "Select data file");
        b.Button(IDC_JTC_TRIP_OUTPUT, "Save output to");
        b.Stretch();
        b.End();
        b.Stretch();
        b.End();
    }});
    (void)registered;
}

} // namespace

const char* const CJourneyToCrimeDlg::kCaption = "Journey-to-Crime";

CJourneyToCrimeDlg::CJourneyToCrimeDlg(CPageOwner* owner) : CChildDlg(IDD_JOURNEY_TO_CRIME, kCaption, owner)
{
    RegisterJourneyToCrimeTemplate();
    m_fields.param1 = 0.0;
    m_fields.param2 = 0.0;
    m_fields.param3 = -1.0;
    m_fields.param4 = 1.0;
    m_output = std::make_unique<CSaveOutputDlg>(this);
    m_output->SetFormats(382, 0);
    m_output->SetCaption("Journey to Crime");
    m_calibrationOutput = std::make_unique<CSaveOutputDlg>(this);
    m_calibrationOutput->SetFormats(129, 0);
    m_calibrationOutput->SetCaption("Calibration output");
    m_tripOutput = std::make_unique<CSaveOutputDlg>(this);
    m_tripOutput->SetFormats(30, 0);
    m_tripOutput->SetCaption("Crime trips");
    m_calibrationData = std::make_unique<CJtcSelectDataDlg>(this);
    m_tripData = std::make_unique<CODSelectDataDlg>(this);
    m_kernelParams = std::make_unique<CDecayKernelDlg>(DecayKernelForm(), this);
    m_bGridDefined = AskGridDefined();
    // The first function's labels and parameters from the start: a page
    // shown for the first time then shows a usable formula, and one shown
    // after a load keeps what was loaded.
    ChooseFunction(m_fields.function);
    for (unsigned id : {IDC_CALC_JTC, IDC_JTC_FORMULA, IDC_JTC_CALIBRATED})
        MapCommand(id, BN_CLICKED, [this] {
            UpdateData(true);
            UpdateControls();
        });
    MapCommand(IDC_JTC_FUNCTION, CBN_SELCHANGE, [this] { OnFunction(); });
    MapCommand(IDC_JTC_FILE, CBN_SELCHANGE, [this] { m_fields.locPrimary = ComboGetCurSel(IDC_JTC_FILE) == 0; });
    MapCommand(IDC_JTC_SAVE, BN_CLICKED, [this] { OnSave(); });
    MapCommand(IDC_JTC_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_JTC_CALIBRATION_FILE, EN_CHANGE, [this] {
        EnableItem(IDC_JTC_GRAPH, m_fields.calcJtc && IsDlgButtonChecked(IDC_JTC_CALIBRATED) == BST_CHECKED &&
                                      !GetDlgItemText(IDC_JTC_CALIBRATION_FILE).empty());
    });
    MapCommand(IDC_JTC_GRAPH, BN_CLICKED, [this] { OnGraph(); });
    MapCommand(IDC_JTC_SELECT_CALIBRATION_DATA, BN_CLICKED, [this] { OnSelectCalibrationData(); });
    MapCommand(IDC_JTC_KERNEL_PARAMS, BN_CLICKED, [this] { m_kernelParams->DoModal(); });
    MapCommand(IDC_JTC_CALIBRATION_OUTPUT, BN_CLICKED, [this] { OnCalibrationOutput(); });
    MapCommand(IDC_JTC_CALIBRATE, BN_CLICKED, [this] { OnCalibrate(); });
    MapCommand(IDC_DRAW_CRIME_TRIP, BN_CLICKED, [this] {
        m_fields.drawCrimeTrip = IsDlgButtonChecked(IDC_DRAW_CRIME_TRIP) == BST_CHECKED;
        EnableItem(IDC_JTC_TRIP_DATA, m_fields.drawCrimeTrip);
        EnableItem(IDC_JTC_TRIP_OUTPUT, m_fields.drawCrimeTrip);
    });
    MapCommand(IDC_JTC_TRIP_DATA, BN_CLICKED, [this] { m_tripData->DoModal(); });
    MapCommand(IDC_JTC_TRIP_OUTPUT, BN_CLICKED, [this] { OnTripOutput(); });
}

CJourneyToCrimeDlg::~CJourneyToCrimeDlg() = default;

bool CJourneyToCrimeDlg::AskGridDefined() const
{
    return GetOwner() && GetOwner()->IsReferenceGridDefined();
}

bool CJourneyToCrimeDlg::OnInitDialog()
{
    // A page shown for the first time shows the settings it holds (loaded
    // from a parameter file or the defaults) and changes none of them.
    FillCombo(IDC_JTC_FUNCTION, GetDecayFunctionNames(), m_fields.function);
    const char* entries[] = {m_fields.primaryName.c_str(), m_fields.secondaryName.c_str(), nullptr};
    FillCombo(IDC_JTC_FILE, entries, m_fields.locPrimary ? 0 : 1);
    FillCombo(IDC_JTC_UNIT, GetJtcUnitNames(), static_cast<int>(m_fields.unit));
    const bool result = CChildDlg::OnInitDialog();
    UpdateData(false);
    UpdateControls();
    return result;
}

void CJourneyToCrimeDlg::ChooseFunction(int index)
{
    index = std::clamp(index, 0, 4);
    m_fields.function = index;
    for (int i = 0; i < 4; ++i)
        m_fields.labels[i] = GetDecayParameterLabel(index, i + 1);
    const double* defaults = DecayFunctionDefaults(index);
    m_fields.param1 = defaults[0];
    m_fields.param2 = defaults[1];
    m_fields.param3 = defaults[2];
    m_fields.param4 = defaults[3];
}

void CJourneyToCrimeDlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    CJourneyToCrimeSettings& f = m_fields;
    ExchangeFields(dx, CJourneyToCrimeSettings::Fields(), f);
    // The linear slope falls with distance.
    if (f.function == 3 && f.param2 > 0.0) {
        f.param2 = -f.param2;
        if (dx->m_bSaveAndValidate)
            SetDlgItemText(IDC_JTC_PARAM2, std::to_string(f.param2));
    }
}

void CJourneyToCrimeDlg::UpdateControls()
{
    if (!IsWindow())
        return;
    const bool on = m_fields.calcJtc;
    EnableItem(IDC_CALC_JTC, m_bUsable);
    EnableItem(IDC_JTC_SAVE, on);
    EnableItem(IDC_JTC_FORMULA, on);
    EnableItem(IDC_JTC_CALIBRATED, on);
    EnableItem(IDC_JTC_FILE, on);
    const bool formula = on && m_fields.method == DecayMethod::Formula;
    EnableItem(IDC_JTC_FUNCTION, formula);
    EnableItem(IDC_JTC_UNIT, formula);
    for (int i = 0; i < 4; ++i) {
        const bool shown = formula && !m_fields.labels[i].empty();
        EnableItem(static_cast<int>(kParams[i]), shown);
        EnableItem(static_cast<int>(kLabels[i]), shown);
    }
    const bool calibrated = on && m_fields.method == DecayMethod::Calibrated;
    EnableItem(IDC_JTC_CALIBRATION_FILE, calibrated);
    EnableItem(IDC_JTC_BROWSE, calibrated);
    EnableItem(IDC_JTC_GRAPH, calibrated && !m_fields.calibrationFile.empty());
    EnableItem(IDC_DRAW_CRIME_TRIP, m_bPrimaryUsable);
    EnableItem(IDC_JTC_TRIP_DATA, m_fields.drawCrimeTrip);
    EnableItem(IDC_JTC_TRIP_OUTPUT, m_fields.drawCrimeTrip);
    ComboSetCurSel(IDC_JTC_FILE, m_fields.locPrimary ? 0 : 1);
    UpdateCalibrationControls();
}

void CJourneyToCrimeDlg::UpdateCalibrationControls()
{
    if (!IsWindow())
        return;
    const bool data = m_calibrationData->AllVariablesChosen();
    const int type = m_calibrationOutput->GetFormatCode();
    const bool output = !m_calibrationOutput->GetFileName().empty() && (type == 1 || type == 128);
    EnableItem(IDC_JTC_CALIBRATION_OUTPUT, data);
    EnableItem(IDC_JTC_KERNEL_PARAMS, data && output);
    EnableItem(IDC_JTC_CALIBRATE, data && output);
}

void CJourneyToCrimeDlg::OnSelectCalibrationData()
{
    m_calibrationData->DoModal();
    UpdateCalibrationControls();
}

void CJourneyToCrimeDlg::OnCalibrationOutput()
{
    m_calibrationOutput->DoModal();
    UpdateCalibrationControls();
}

void CJourneyToCrimeDlg::OnCalibrate()
{
    CJtcCalibrationDlg dialog(m_calibrationData.get(), m_kernelParams.get(), m_calibrationOutput.get(), this);
    dialog.DoModal();
}

void CJourneyToCrimeDlg::OnGraph()
{
    if (IsWindow())
        UpdateData(true);
    CJtcGraphDlg graph(this);
    if (graph.Load(m_fields.calibrationFile, 0, "Likelihood"))
        graph.DoModal();
}

void CJourneyToCrimeDlg::OnTripOutput()
{
    m_tripOutput->EnableKml(GetOwner() && GetOwner()->HasSphericalCoordinates());
    m_tripOutput->DoModal();
}

void CJourneyToCrimeDlg::EnableControls(bool primaryX, bool primaryY, bool, bool, bool, bool secondaryX, bool secondaryY)
{
    m_bPrimaryUsable = primaryX && primaryY;
    m_bUsable = (m_bPrimaryUsable || (secondaryX && secondaryY)) && AskGridDefined();
    if (IsWindow())
        UpdateData(true);
    if (!m_bUsable)
        m_fields.calcJtc = false;
    if (!m_bPrimaryUsable)
        m_fields.drawCrimeTrip = false;
    if (IsWindow()) {
        UpdateData(false);
        UpdateControls();
    }
}

void CJourneyToCrimeDlg::OnFunction()
{
    UpdateData(true);
    ChooseFunction(ComboGetCurSel(IDC_JTC_FUNCTION));
    UpdateData(false);
    UpdateControls();
}

void CJourneyToCrimeDlg::OnSave()
{
    CPageOwner* owner = GetOwner();
    m_output->SetReferenceGrid(owner ? owner->GetReferenceGrid() : nullptr);
    m_output->EnableKml(owner && owner->HasSphericalCoordinates());
    m_output->DoModal();
}

void CJourneyToCrimeDlg::OnBrowse()
{
    FileDialogRequest request;
    request.filter = "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";
    request.mustExist = true;
    std::string path;
    if (GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path)) {
        m_fields.calibrationFile = path;
        SetDlgItemText(IDC_JTC_CALIBRATION_FILE, path);
    }
}

bool CJourneyToCrimeDlg::LoadParameters(const std::string& file)
{
    if (!m_output->LoadParameters(this, "JtcOutput_", file) ||
        !m_calibrationOutput->LoadParameters(this, "JtcCalibrationOutput_", file) ||
        !m_tripOutput->LoadParameters(this, "DrawTripOutput_", file) ||
        !m_calibrationData->LoadParameters(this, "JtcCustom_", file) ||
        !m_tripData->LoadParameters(this, "JtcCustom2_", file) ||
        !m_kernelParams->LoadParameters(this, "JtcKernelParams_", file))
        return false;
    LoadFields(*this, file, CJourneyToCrimeSettings::Fields(), m_fields);
    if (IsWindow()) {
        UpdateData(false);
        UpdateControls();
    }
    return true;
}

bool CJourneyToCrimeDlg::SaveParameters(const std::string& file)
{
    if (IsWindow())
        UpdateData(true);
    if (!m_output->SaveParameters(this, "JtcOutput_", file) ||
        !m_calibrationOutput->SaveParameters(this, "JtcCalibrationOutput_", file) ||
        !m_tripOutput->SaveParameters(this, "DrawTripOutput_", file) ||
        !m_calibrationData->SaveParameters(this, "JtcCustom_", file) ||
        !m_tripData->SaveParameters(this, "JtcCustom2_", file) ||
        !m_kernelParams->SaveParameters(this, "JtcKernelParams_", file))
        return false;
    return SaveFields(*this, file, CJourneyToCrimeSettings::Fields(), m_fields);
}

std::shared_ptr<const CRoutineSettings> CJourneyToCrimeDlg::MakeRunSettings(const CRunContext& context)
{
    auto settings = std::make_shared<CJourneyToCrimeSettings>(m_fields);
    settings->referenceDefined = AskGridDefined();
    settings->output = m_output->GetRunSelection(context);
    CCrimeTripSettings& trips = settings->crimeTrips;
    trips.output = m_tripOutput->GetRunSelection(context);
    trips.pairs = *m_tripData->BuildDataSource();
    trips.coordinateIndex = m_tripData->Fields().coordinateIndex;
    trips.unitIndex = m_tripData->Fields().unitIndex;
    trips.originIdFile = m_tripData->m_strOriginIdFile;
    trips.originIdColumn = m_tripData->m_strOriginIdColumn;
    trips.destIdFile = m_tripData->m_strDestIdFile;
    trips.destIdColumn = m_tripData->m_strDestIdColumn;
    return settings;
}

CPageRegistration CJourneyToCrimeDlg::Registration(CRoutineClass drawCrimeTrips)
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_JOURNEY_TO_CRIME;
    page.create = [](CPageOwner* owner) { return std::make_unique<CJourneyToCrimeDlg>(owner); };
    page.rows = JourneyToCrimeRows(std::move(drawCrimeTrips));
    return page;
}
