#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"

#include <algorithm>

#include "app/calc/ResultPageLink.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "app/calc/ReportWriter.h"
#include "routines/common/ReportLines.h"
#include "routines/interpolation/CalcJtc.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/FieldRows.h"

std::string BayesPhaseLabel(CCalcThread& routine, int phase)
{
    static const char* const names[5] = {"First phase ends at", "Second phase ends at", "Third phase ends at",
                                         "Fourth phase ends at", "Fifth phase ends at"};
    // The third phase's label has always been one dot short.
    const int width = phase == 2 ? 27 : 28;
    return CReportWriter(routine, CReportStyle{width, true, "  "}).Label(names[std::clamp(phase, 0, 4)]);
}

bool ShowBayesRunState(CCalcThread& routine, const std::vector<std::string>& stopLines, bool done)
{
    const CReportWriter report(routine, CReportStyle{kSurfaceLabelWidth, false, " "});
    if (const std::optional<std::time_t> start = routine.GetStartTime())
        routine.AddTimeLineAt(report.Label("Start time"), *start);
    if (!stopLines.empty()) {
        routine.AddLine("");
        for (const std::string& line : stopLines)
            routine.AddLine(line);
        routine.Flush();
        return false;
    }
    const std::optional<std::time_t> end = routine.GetEndTime();
    if (!end || !done) {
        routine.AddLine("");
        routine.AddLine("    Calculating, please wait...");
        routine.Flush();
        return false;
    }
    routine.AddTimeLineAt(report.Label("End time"), *end);
    return true;
}

const CFieldTable<CBayesianJtcSettings>& CBayesianJtcSettings::Fields()
{
    using S = CBayesianJtcSettings;
    auto param = [](int i) { return ElementField("BayJtcParam" + std::to_string(i + 1), IDC_BJ_PARAM1 + i, &S::param, i); };
    auto label = [](int i) {
        return ElementField("BayJtcParam" + std::to_string(i + 1) + "Label", IDC_BJ_LABEL1 + i, &S::labels, i);
    };
    // The filters' boxes, their file names, then each filter's columns (the
    // column lists are filled from the tables and chosen by their handlers).
    auto filter = [](int k, const char* what, auto member, int control) {
        return ElementField("BayJtcF" + std::to_string(k + 1) + what, control, &S::filter, k, member);
    };
    const int f1 = IDC_BJ_F1, f2 = IDC_BJ_F2;
    static const CFieldTable<S> table{
        Field("BayJtcCalcWeight", IDC_BJ_DIAGNOSTICS, &S::calcWeight),
        Field("BayJtcEstimateOrigin", IDC_BJ_ESTIMATE, &S::estimateOrigin),
        Field("BayJtcUseFormula", IDC_BJ_FORMULA, &S::useFormula).Radio(),
        Field("BayJtcProbFunction", IDC_BJ_FUNCTION, &S::function).Combo(),
        param(0), param(1), param(2), param(3),
        label(0), label(1), label(2), label(3),
        Field("BayJtcUnit", IDC_BJ_UNIT, &S::unit).Combo(),
        Field("BayJtcCalibrationInputFile", IDC_BJ_CALIBRATION_FILE, &S::calibrationFile),
        Field("BayJtcNumFile", IDC_BJ_TRIP_FILE, &S::tripFile),
        Field("BayJtcOriginVar", 0, &S::originId),
        Field("BayJtcOriginX", 0, &S::originX),
        Field("BayJtcOriginY", 0, &S::originY),
        Field("BayJtcDestinVar", 0, &S::destId),
        Field("BayJtcDestinX", 0, &S::destX),
        Field("BayJtcDestinY", 0, &S::destY),
        Field("BayJtcTrip", 0, &S::trips),
        Field("BayJtcUseOnlyJtc", IDC_BJ_METHOD_FIRST, &S::method).Radio(),
        Field("BayJtcWeight", IDC_BJ_JTC_WEIGHT, &S::jtcWeight),
        Field("BayJtcODWeight", IDC_BJ_OD_WEIGHT, &S::odWeight),
        filter(0, "", &CBayJtcFilter::on, f1),
        filter(1, "", &CBayJtcFilter::on, f2),
        filter(0, "FileName", &CBayJtcFilter::fileName, f1 + 1),
        filter(1, "FileName", &CBayJtcFilter::fileName, f2 + 1),
        filter(0, "X", &CBayJtcFilter::x, 0),
        filter(0, "Y", &CBayJtcFilter::y, 0),
        filter(0, "Intensity", &CBayJtcFilter::intensity, 0),
        filter(1, "X", &CBayJtcFilter::x, 0),
        filter(1, "Y", &CBayJtcFilter::y, 0),
        filter(1, "Intensity", &CBayJtcFilter::intensity, 0),
    };
    return table;
}

std::unique_ptr<CDecayFunction> MakeBayesDecayFunction(const CBayesianJtcSettings& s, const CPointSet* set,
                                                       std::string& name, std::string& error)
{
    // Any choice but the calibrated curve is a formula; the unit is kept
    // within the list.
    return MakeDecayFunction(CDecayChoice{s.useFormula == 1, s.calibrationFile, s.function, s.param[0], s.param[1],
                                          s.param[2], std::clamp(s.unit, 0, 4)},
                             set, name, error);
}

CCalcBayJtcLikelyOrigin::CCalcBayJtcLikelyOrigin(const CBayesianJtcSettings& settings) : m_settings(settings) {}

CCalcBayJtcLikelyOrigin::~CCalcBayJtcLikelyOrigin() = default;

void CCalcBayJtcLikelyOrigin::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Bayesian Jtc";
    longName = "Bayesian Journey To Crime";
}

void CCalcBayJtcLikelyOrigin::Cleanup()
{
    m_function.reset();
    m_trips = CBayesTripTable();
    m_filter[0] = m_filter[1] = CBayesPoints();
    CCalcThreadRow::Cleanup();
}

void CCalcBayJtcLikelyOrigin::OnInit()
{
    m_ready = SetUp();
    CCalcThreadRow::OnInit();
}

bool CCalcBayJtcLikelyOrigin::SetUp()
{
    const CBayesianJtcSettings& s = m_settings;
    m_output = s.output;
    if (m_output.code != OUTPUT_NONE && !m_output.fileName.empty())
        m_output.fileName = PrefixFileName(m_output.fileName, "BJtc");
    m_accumulatorOutput = s.accumulatorOutput;
    if (m_accumulatorOutput.code != OUTPUT_NONE && !m_accumulatorOutput.fileName.empty())
        m_accumulatorOutput.fileName = PrefixFileName(m_accumulatorOutput.fileName, "AccBJtc");
    if (s.method < 0 || s.method > 15) {
        m_error = "No estimation method is chosen.";
        return false;
    }
    // The weights are compared exactly, as the page states them.
    if (s.method == 2 && s.jtcWeight + s.odWeight != 1.0) {
        m_error = "Weights must sum to 1.0 ";
        return false;
    }
    const CPointSet* primary = GetData();
    m_function = MakeBayesDecayFunction(s, primary, m_functionName, m_error);
    if (!m_function)
        return false;
    // A method that multiplies by a filter needs that filter ticked.
    for (int which = 0; which < 2; ++which)
        if (BayesMethodNeedsFilter(s.method, which) && !(s.filter[0].on && s.filter[which].on)) {
            m_error = Format("The method %s needs Filter %d, which is not ticked.", BayesMethodName(s.method), which + 1);
            m_function.reset();
            return false;
        }
    const CPointSet* grid = GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
    if (!grid || grid->GetCount() == 0) {
        m_error = "This routine requires a reference file to be defined.";
        m_function.reset();
        return false;
    }
    if (!primary || primary->GetCount() == 0) {
        m_error = "The primary file holds no incidents.";
        m_function.reset();
        return false;
    }
    // A calibrated curve is read here, before any stage asks for it.
    if (!m_function->Initialize()) {
        m_error = m_function->GetError();
        MessagePrintf("Irrecoverable error: %s", m_error.c_str());
        m_function.reset();
        return false;
    }
    m_grid = grid;
    return true;
}

void CCalcBayJtcLikelyOrigin::StartPass()
{
    // The stages run on this thread once the pass has ended; no rows wait.
    CCalcThreadRow::NotifyRowsDone(nullptr);
}

bool CCalcBayJtcLikelyOrigin::WriteAccumulator()
{
    if (m_accumulatorOutput.code == OUTPUT_NONE || m_accumulatorOutput.fileName.empty())
        return true;
    CDbfFile table;
    table.SetMode(m_accumulatorOutput.code == OUTPUT_DBF_DAT ? OUTPUT_DBF_DAT : OUTPUT_DBF);
    bool ok = table.Create(m_accumulatorOutput.fileName);
    ok = ok && table.AddField("Origin ID", CDbfFile::FIELD_TEXT, 30, 0) &&
         table.AddField("Origin X", CDbfFile::FIELD_DECIMAL, 15, 6) &&
         table.AddField("Origin Y", CDbfFile::FIELD_DECIMAL, 15, 6) &&
         table.AddField("Accumulator", CDbfFile::FIELD_DECIMAL, 15, 6);
    for (std::size_t j = 0; ok && j < m_trips.originIds.size(); ++j) {
        const int r = table.AppendRecord();
        ok = r >= 0 && table.WriteText(r, 0, m_trips.originIds[j]) && table.WriteDouble(r, 1, m_trips.origins.x[j]) &&
             table.WriteDouble(r, 2, m_trips.origins.y[j]) && table.WriteDouble(r, 3, m_w1[j]);
    }
    if (ok) {
        table.Close();
        return true;
    }
    const std::string reason = table.GetErrorText();
    table.Abandon();
    m_stopLines = {ErrorBannerText(),
                   "File open in another application. Close it or rename output.",
                   Format("    '%s': %s", m_accumulatorOutput.fileName.c_str(), reason.c_str())};
    return false;
}

void CCalcBayJtcLikelyOrigin::ComputeStatistic()
{
    if (!m_ready)
        return;
    const CBayesianJtcSettings& s = m_settings;
    const CPointSet* primary = GetData();
    CLikelyOriginInput in;
    in.method = s.method;
    in.jtcWeight = s.jtcWeight;
    in.odWeight = s.odWeight;
    const CBayesGrid grid = CBayesGrid::From(*m_grid);
    in.grid = &grid;
    in.function = m_function.get();
    in.workers = m_settings.threads;
    for (int i = 0; i < primary->GetCount(); ++i)
        in.incidents.Add(primary->GetPoint(i)->x, primary->GetPoint(i)->y, 1.0);
    // The tables the method needs, each refused with its message.
    std::string message;
    if (BayesMethodNeedsTrips(s.method)) {
        const CBayesTripColumns columns{s.originIdName, s.originXName, s.originYName,
                                        s.destXName,    s.destYName,   s.tripsName};
        if (!ReadBayesTrips(s.tripFile, columns, m_trips, message)) {
            m_stopLines = {message};
            return;
        }
        m_trips.Accumulate(std::span<const double>(in.incidents.x), std::span<const double>(in.incidents.y),
                           primary->GetDistanceFunc(), m_w1);
        if (!WriteAccumulator())
            return;
        in.trips = &m_trips;
        in.w1 = m_w1;
    }
    for (int which = 0; which < 2; ++which) {
        if (!BayesMethodNeedsFilter(s.method, which))
            continue;
        const CBayJtcFilter& f = s.filter[which];
        if (!ReadBayesFilter(which, f.fileName, f.xName, f.yName, f.intensityName, m_filter[which], message)) {
            m_stopLines = {message};
            return;
        }
        in.filter[which] = &m_filter[which];
    }
    const int method = s.method;
    const CLikelyOriginResult result = ComputeLikelyOrigin(in, [&](int stage) {
        if (stage == 1)
            AddTimeLine(BayesPhaseLabel(*this, 0));
        else if (stage == 2 && (method == 2 || method == 3 || method == 5 || method == 7 || method == 8 ||
                                method == 9 || method == 11 || method == 12 || method == 13))
            AddTimeLine(BayesPhaseLabel(*this, 1));
        else if (stage == 3 && (method == 5 || method == 9 || method == 13))
            AddTimeLine(BayesPhaseLabel(*this, 2));
    });
    m_stages = result.stages;
    m_surface = result.surface;
    if (result.peak >= 0) {
        m_peakCell = result.peak + 1;
        m_peakValue = m_surface[static_cast<std::size_t>(result.peak)];
    }
    m_saveLine.clear();
    if (m_output.code != OUTPUT_NONE) {
        const int saved = SaveGridOutput(m_output, *m_grid, m_surface);
        m_saveLine = SurfaceSaveLine(*this, saved != 0, m_output.fileName);
    }
}

int CCalcBayJtcLikelyOrigin::RowCount()
{
    return m_grid ? m_grid->GetCount() : 0;
}

int CCalcBayJtcLikelyOrigin::HeaderLines(std::vector<std::string>& lines)
{
    const CBayesianJtcSettings& s = m_settings;
    CReportLines report(*this, lines, CReportStyle{kSurfaceLabelWidth, false, " "});
    report.Title("Estimate likely origin location of a serial offender:");
    report.Row("Probability method", BayesMethodName(s.method));
    if (!m_error.empty()) {
        report.Blank();
        report.Line("    Error! " + m_error);
        return report.Count();
    }
    // The incidents' count without the line on skipped records.
    AddSurfaceRows(report, lines, m_grid, GetData() ? GetData()->GetCount() : 0, nullptr, GetData(), m_peakCell, m_peakValue);
    if (s.method == 2) {
        report.Line(Format("    The weight for the Journey to crime estimate......: %.6f", s.jtcWeight));
        report.Line(Format("    The weight for the Origin-destination estimate......: %.6f", s.odWeight));
    }
    return report.Count();
}

int CCalcBayJtcLikelyOrigin::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    return SurfaceWindowHeader(*this, lines, first, last);
}

void CCalcBayJtcLikelyOrigin::FormatRow(std::string& text, int row)
{
    text = SurfaceRow(row, m_surface);
}

void CCalcBayJtcLikelyOrigin::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}

void CCalcBayJtcLikelyOrigin::OnShowRows(CResultPageLink* page)
{
    if (!page || page != GetResultPage())
        return;
    ClearOutput();
    std::vector<std::string> lines;
    HeaderLines(lines);
    for (const std::string& line : lines)
        AddLine(line);
    if (!m_error.empty()) {
        Flush();
        return;
    }
    if (!ShowBayesRunState(*this, m_stopLines, true))
        return;
    AddLine("");
    AddRowWindow(page, static_cast<int>(m_surface.size()));
    if (!m_saveLine.empty()) {
        AddLine("");
        AddLine(m_saveLine);
    }
    Flush();
}
