#include "routines/spacetime/CalcCorrelatedWalk.h"
#include "app/calc/ReportWriter.h"
#include "data/StringUtil.h"

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/LayerOutput.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ResultShape.h"
#include "routines/common/ReportLines.h"

namespace {
// "    Sample size ...........:  12"
const CReportStyle kReportStyle{23, true, "  "};
const char* const kMethodNames[3] = {"Mean", "Median", "Regression"};
const char* const kVariableNames[3] = {"distance", "time", "bearing"};
} // namespace

// --- diagnostics -------------------------------------------------------------------

CCalcCorrelatedWalk::CCalcCorrelatedWalk(const CSpaceTimeSettings& settings, const CRunContext& context)
    : m_settings(settings)
{
    SetRunContext(context);
}

void CCalcCorrelatedWalk::Cleanup()
{
    m_intervals.clear();
    for (auto& r : m_regressions)
        r.reset();
    CCalcThread::Cleanup();
}

void CCalcCorrelatedWalk::GetName(std::string& shortName, std::string& longName)
{
    shortName = "CWA-D";
    longName = "Correlated Walk Analysis -- Diagnostics";
}

void CCalcCorrelatedWalk::OnInit()
{
    m_nLag = std::clamp(m_settings.cwaDLagLevel, 0, 6) + 1;
    m_intervals.clear();
    for (auto& r : m_regressions)
        r.reset();
}

void CCalcCorrelatedWalk::PrintWalkHeader()
{
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    CReportWriter report(*this, kReportStyle);
    report.Blank();
    report.SampleSize(n, data);
    report.Row("Number of intervals", "%d", std::max(n - 1, 0));
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    // The label has always carried dots of its own.
    report.Row("Input units ....", "%s", data ? data->GetUnitName(false, false) : "");
    report.Row("Time units", "%s", data ? data->GetTimeUnitName(false) : "");
    report.Row("Distance units", "%s", data ? data->GetUnitName(true, false) : "");
    report.Row("Bearing units", "%s", "Degrees");
}

void CCalcCorrelatedWalk::PrintHeader()
{
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    CReportWriter report(*this, kReportStyle);
    const std::string title = "Correlated Walk Analysis -- Diagnostics:";
    AddLine(title);
    report.Underline(title);
    PrintWalkHeader();
    report.Row("Lag", "%d", m_nLag);
    report.Row("Degree of freedoms", "%d", n - m_nLag - 1);
    report.StartTime();
}

bool CCalcCorrelatedWalk::BuildWalk(std::vector<CWalkInterval>& intervals)
{
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    if (n < 5) {
        MessagePrintf("Not enough points, require: %d, found: %d", 5, n);
        return false;
    }
    intervals = BuildIntervals(*data, SortByTime(*data), 1);
    return true;
}

std::optional<SimpleRegression> CCalcCorrelatedWalk::RegressLag(int selector, int lag,
                                                                const std::vector<CWalkInterval>& intervals)
{
    std::optional<SimpleRegression> fit = FitIntervalLag(intervals, selector, lag);
    if (!fit)
        MessagePrintf("Not enough points for the required lag level");
    return fit;
}

std::unique_ptr<CCalcResult> CCalcCorrelatedWalk::Compute(bool& error)
{
    error = true;
    SetProgress(0);
    if (!BuildWalk(m_intervals))
        return nullptr;
    SetProgress(10);
    for (int selector : {WALK_DISTANCE, WALK_TIME, WALK_BEARING}) {
        m_regressions[static_cast<std::size_t>(selector)] = RegressLag(selector, m_nLag, m_intervals);
        if (!m_regressions[static_cast<std::size_t>(selector)])
            return nullptr;
    }
    SetProgress(0);
    error = false;
    return nullptr;
}

void CCalcCorrelatedWalk::PrintResult(const CCalcResult*)
{
    const int m = static_cast<int>(m_intervals.size()) - m_nLag; // pairs regressed
    for (int selector : {WALK_TIME, WALK_DISTANCE, WALK_BEARING}) {
        const std::optional<SimpleRegression>& fit = m_regressions[static_cast<std::size_t>(selector)];
        if (!fit)
            continue;
        const SimpleRegression& r = *fit;
        AddLine("");
        CReportWriter(*this).Rule(84, '=', "    ");
        Printf("    Variable:       %15s              Standard error of estimate: %15.5f", kVariableNames[selector],
               r.estimateSe);
        Printf("    Multiple R:     %15.5f              Squared multiple R:         %15.5f", r.r, r.rSquared);
        AddLine("");
        AddLine("                        Coefficient              Std Error                t        P(2 Tail)");
        Printf("    Constant        %15f        %15.5f  %15.5f  %15.5f", r.intercept, r.interceptSe, r.interceptT,
               r.interceptConfidence);
        Printf("    Lagged variable %15f        %15.5f  %15.5f  %15.5f", r.slope, r.slopeSe, r.slopeT,
               r.slopeConfidence);
        AddLine("");
        AddLine("    Analysis of Variance");
        AddLine("    Source           Sum-of-Squares    df      Mean-Square          F-ratio                P");
        Printf("    Regression      %15.5f  %4d  %15.5f  %15.5f  %15.5f", r.regressionSS, 1, r.regressionMS, r.F,
               r.confidenceOfF);
        // The df of the mean squares: m - 2 residual, m - 1 total.
        Printf("    Residual        %15.5f  %4d  %15.5f", r.residualSS, m - 2, r.residualMS);
        Printf("    Total           %15.5f  %4d", r.totalSS, m - 1);
    }
    Flush();
}

// --- correlogram -------------------------------------------------------------------

CCalcCorrelatedWalkCgram::CCalcCorrelatedWalkCgram(const CSpaceTimeSettings& settings, const CRunContext& context)
    : CCalcCorrelatedWalk(settings, context)
{
}

void CCalcCorrelatedWalkCgram::Cleanup()
{
    for (auto& c : m_correlations)
        c.clear();
    CCalcCorrelatedWalk::Cleanup();
}

void CCalcCorrelatedWalkCgram::GetName(std::string& shortName, std::string& longName)
{
    shortName = "CWA-C";
    longName = "Correlated Walk Analysis -- Correlogram";
}

CResultPagePtr CCalcCorrelatedWalkCgram::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph", "Graph (adjusted)", "", ""});
}

void CCalcCorrelatedWalkCgram::OnInit()
{
    CCalcCorrelatedWalk::OnInit();
    m_nMaxLag = 0;
    for (auto& c : m_correlations)
        c.clear();
}

void CCalcCorrelatedWalkCgram::PrintHeader()
{
    CReportWriter report(*this, kReportStyle);
    AddLine("Correlated Walk Analysis -- Correlogram:");
    // One short of the title, as it has always been.
    report.Rule(39);
    PrintWalkHeader();
    report.StartTime();
}

std::unique_ptr<CCalcResult> CCalcCorrelatedWalkCgram::Compute(bool& error)
{
    error = true;
    SetProgress(0);
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    std::vector<CWalkInterval> intervals;
    if (!BuildWalk(intervals))
        return nullptr;
    m_nMaxLag = CorrelogramLags(n);
    for (auto& c : m_correlations)
        c.assign(static_cast<std::size_t>(m_nMaxLag) + 1, 1.0);
    for (int k = 1; k <= m_nMaxLag; ++k) {
        for (int selector : {WALK_DISTANCE, WALK_TIME, WALK_BEARING}) {
            const std::optional<SimpleRegression> fit = RegressLag(selector, k, intervals);
            if (!fit)
                return nullptr;
            m_correlations[static_cast<std::size_t>(selector)][static_cast<std::size_t>(k)] = fit->r;
        }
    }
    intervals.clear();
    if (m_settings.correlogramOut.code != OUTPUT_NONE && SaveOutput(m_settings.correlogramOut, true, "CWAC") == 0)
        MessagePrintf("Unable to write the correlogram table %s.", m_settings.correlogramOut.fileName.c_str());
    SetProgress(0);
    error = HasMessages();
    return nullptr;
}

int CCalcCorrelatedWalkCgram::WriteDbf(CDbfFile& table)
{
    if (!table.AddField("Lag", CDbfFile::FIELD_INTEGER, 5, 0) ||
        !table.AddField("CORREL_D", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("CORREL_T", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("CORREL_B", CDbfFile::FIELD_DECIMAL, 15, 6))
        return 0;
    for (int k = 0; k <= m_nMaxLag; ++k) {
        table.WriteInt(k, 0, k);
        table.WriteDouble(k, 1, GetCorrelation(WALK_DISTANCE, k));
        table.WriteDouble(k, 2, GetCorrelation(WALK_TIME, k));
        table.WriteDouble(k, 3, GetCorrelation(WALK_BEARING, k));
    }
    return 1;
}

void CCalcCorrelatedWalkCgram::PrintResult(const CCalcResult*)
{
    const CPointSet* data = GetData();
    const int n = data->GetCount();
    // The walk in the order the points were read.
    const CDataPoint& first = *data->GetPoint(0);
    const CDataPoint& last = *data->GetPoint(n - 1);
    const double finalDistance = first.Distance(last.x, last.y);
    double squares = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const CDataPoint& a = *data->GetPoint(i);
        const CDataPoint& b = *data->GetPoint(i + 1);
        const double d = a.Distance(b.x, b.y);
        squares += d * d;
    }
    const double walk = std::sqrt(squares);
    const double drift = walk > 0.0 ? finalDistance / walk : 0.0;
    const double bearing = CompassDegrees(StepBearing(*data, first.x, first.y, last.x, last.y));
    AddLine("");
    // Labels on two lines: their second line further in.
    CReportWriter report(*this, kReportStyle);
    CReportWriter second(*this, CReportStyle{20, true, "  ", "       "});
    AddLine("    Final distance            ");
    second.Row("to origin", "%15.5f", finalDistance);
    report.Row("Random walk distance", "%15.5f", walk);
    report.Row("Drift", "%15.5f", drift);
    AddLine("    Final bearing             ");
    second.Row("to origin", "%15.5f", bearing);
    AddLine("    Expected random           ");
    second.Row("walk bearing", "%15.5f", 0.0);
    const double N = n - 1;
    for (int adjusted = 0; adjusted < 2; ++adjusted) {
        AddLine("");
        if (adjusted) {
            AddLine("    Adjusted:");
            AddLine("");
        }
        AddLine("     Lag                       Correlation");
        AddLine("                     Time         Distance          Bearing");
        AddLine(ColumnRuleText("    ", {4, 15, 15, 15}, "  "));
        for (int k = 0; k <= m_nMaxLag; ++k) {
            const double f = adjusted ? (N - k) / N : 1.0;
            Printf("    %4d  %15.5f  %15.5f  %15.5f", k, GetCorrelation(WALK_TIME, k) * f,
                   GetCorrelation(WALK_DISTANCE, k) * f, GetCorrelation(WALK_BEARING, k) * f);
        }
    }
    AddLine("");
    Flush();
}

std::unique_ptr<CGraphData> CCalcCorrelatedWalkCgram::MakeGraph(bool adjusted) const
{
    auto graph = std::make_unique<CGraphData>();
    const int count = m_nMaxLag + 1;
    const CPointSet* data = GetData();
    const double N = data ? data->GetCount() - 1 : 1;
    std::vector<double> x(static_cast<std::size_t>(count)), curves[3];
    // The graph window draws its curves red, blue and green: time, bearing, distance.
    const int order[3] = {WALK_TIME, WALK_BEARING, WALK_DISTANCE};
    for (int c = 0; c < 3; ++c)
        curves[c].resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        x[static_cast<std::size_t>(k)] = k;
        const double f = adjusted ? (N - k) / N : 1.0;
        for (int c = 0; c < 3; ++c)
            curves[c][static_cast<std::size_t>(k)] = (m_correlations[static_cast<std::size_t>(order[c])].empty()
                                                          ? 0.0
                                                          : GetCorrelation(order[c], k)) * f;
    }
    graph->SetTitle("Correlogram");
    graph->SetXLabel("Lag");
    graph->SetYLabel("Correlation");
    graph->SetLegend("Time: red\nDistance: green\nBearing: blue\n");
    graph->SetScatter(0);
    graph->SetThirdCurve(1);
    // Lags 0 to 7 whatever the count, correlations from at least -1 to 1.
    graph->SetCorrelogramFrame(7);
    graph->SetData(count, curves[0].data(), curves[1].data(), x.data(), curves[2].data());
    return graph;
}

void CCalcCorrelatedWalkCgram::ShowGraph(int button)
{
    if (button != 0 && button != 1)
        return;
    ShowGraphWindow(*MakeGraph(button == 1));
}

// --- prediction --------------------------------------------------------------------

CCalcCorrelatedWalkPred::CCalcCorrelatedWalkPred(const CSpaceTimeSettings& settings, const CRunContext& context)
    : CCalcCorrelatedWalk(settings, context)
{
}

void CCalcCorrelatedWalkPred::GetName(std::string& shortName, std::string& longName)
{
    shortName = "CWA-P";
    longName = "Correlated Walk Analysis -- Prediction";
}

void CCalcCorrelatedWalkPred::OnInit()
{
    CCalcCorrelatedWalk::OnInit();
    m_methods = {std::clamp(static_cast<int>(m_settings.cwaDistMethod), 0, 2),
                 std::clamp(static_cast<int>(m_settings.cwaTimeMethod), 0, 2),
                 std::clamp(static_cast<int>(m_settings.cwaBearingMethod), 0, 2)};
    m_lags = {std::clamp(m_settings.cwaPDistLevel, 0, 6) + 1, std::clamp(m_settings.cwaPTimeLevel, 0, 6) + 1,
              std::clamp(m_settings.cwaPBearingLevel, 0, 6) + 1};
    m_predicted = {};
    m_bLocation = false;
}

void CCalcCorrelatedWalkPred::PrintHeader()
{
    CReportWriter report(*this, kReportStyle);
    const std::string title = "Correlated Walk Analysis -- Predictions:";
    AddLine(title);
    report.Underline(title);
    PrintWalkHeader();
    report.StartTime();
}

bool CCalcCorrelatedWalkPred::PredictValue(int method, int lag, int selector, double& value)
{
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    if (n - 4 < lag) {
        MessagePrintf("Not enough points for the required lag level");
        return false;
    }
    std::vector<CWalkInterval> intervals;
    if (!BuildWalk(intervals))
        return false;
    const int m = static_cast<int>(intervals.size());
    std::vector<double> v(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        v[static_cast<std::size_t>(i)] = intervals[static_cast<std::size_t>(i)].Value(selector);
    if (method == 0) {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        value = sum / m;
    } else if (method == 1) {
        value = Median(v.data(), m, true, false);
    } else {
        const std::optional<SimpleRegression> fit = RegressLag(selector, lag, intervals);
        if (!fit)
            return false;
        value = fit->intercept + fit->slope * intervals[static_cast<std::size_t>(m - lag)].Value(selector);
    }
    return true;
}

std::unique_ptr<CCalcResult> CCalcCorrelatedWalkPred::Compute(bool& error)
{
    error = true;
    SetProgress(0);
    double value = 0.0;
    if (!PredictValue(m_methods[0], m_lags[0], WALK_DISTANCE, value))
        return nullptr;
    m_predicted[WALK_DISTANCE] = value;
    if (!PredictValue(m_methods[1], m_lags[1], WALK_TIME, value))
        return nullptr;
    m_predicted[WALK_TIME] = value;
    if (!PredictValue(m_methods[2], m_lags[2], WALK_BEARING, value))
        return nullptr;
    m_predicted[WALK_BEARING] = CompassDegrees(value);
    error = false;
    return nullptr;
}

void CCalcCorrelatedWalkPred::PrintResult(const CCalcResult*)
{
    const CPointSet* data = GetData();
    const int n = data->GetCount();
    const std::vector<int> order = SortByTime(*data);
    // The reference event of each variable: the last one for the regression,
    // else the one N events from the end.
    std::array<int, 3> reference{};
    for (int v = 0; v < 3; ++v)
        reference[static_cast<std::size_t>(v)] = n - (m_methods[static_cast<std::size_t>(v)] == 2 ? 1 : m_lags[static_cast<std::size_t>(v)]);
    if (m_predicted[WALK_TIME] < 0.0) {
        AddLine("");
        AddLine("    Predicted time interval is negative (probably due to excessive lag)");
        Printf("      and has been changed to zero. Original value: %15.5f", m_predicted[WALK_TIME]);
        m_predicted[WALK_TIME] = 0.0;
    }
    AddLine("");
    AddLine("             Variable  Predicted value  From event           Method         Lag");
    AddLine(ColumnRuleText("    ", {17, 15, 10, 15, 10}, "  "));
    const struct {
        const char* label;
        int selector;
    } rows[3] = {{"Time interval", WALK_TIME}, {"Distance interval", WALK_DISTANCE}, {"Bearing interval", WALK_BEARING}};
    for (const auto& row : rows) {
        const std::size_t s = static_cast<std::size_t>(row.selector);
        Printf("    %17s  %15.5f  %10d  %15s  %10d", row.label, m_predicted[s], reference[s] + 1,
               kMethodNames[m_methods[s]], m_lags[s]);
    }
    AddLine("");
    if (reference[WALK_DISTANCE] != reference[WALK_BEARING]) {
        AddLine("    Unable to pin-point location, reference for distance and bearing are different.");
        Flush();
        return;
    }
    const CDataPoint& origin = *data->GetPoint(order[static_cast<std::size_t>(reference[WALK_DISTANCE])]);
    const bool spherical = data->GetCoordinateCode() == 1;
    double cx = 0.0, cy = 0.0, sumWeights = 0.0;
    if (spherical)
        data->GetMean(cx, cy, sumWeights, true, false);
    WalkDestination(spherical, cx, cy, origin.x, origin.y, m_predicted[WALK_DISTANCE], m_predicted[WALK_BEARING], m_dX,
                    m_dY);
    m_bLocation = true;
    m_dTime = data->GetPoint(order[static_cast<std::size_t>(reference[WALK_TIME])])->time + m_predicted[WALK_TIME];
    CReportWriter report(*this, kReportStyle);
    report.Row("Predicted time", "%15.5f", m_dTime);
    report.Row("Predicted X coordinate", "%15.5f", m_dX);
    report.Row("Predicted Y coordinate", "%15.5f", m_dY);

    const COutputSelection& out = m_settings.walkPredictionOut;
    if (MakesFileOutput(out.code) && !out.fileName.empty()) {
        std::string error;
        const CDataPoint& lastEvent = *data->GetPoint(order.back());
        double centreX = 0.0, centreY = 0.0;
        MinimumDistanceCentre(*data, centreX, centreY);
        std::vector<double> xs, ys;
        for (int i : order) {
            xs.push_back(data->GetPoint(i)->x);
            ys.push_back(data->GetPoint(i)->y);
        }
        auto polyline = [](double x0, double y0, double x1, double y1) {
            return [=](CFileOutput& o) {
                const double px[2] = {x0, x1}, py[2] = {y0, y1};
                CAttributedShape line("", px, py, 2);
                return line.WritePolyline(o);
            };
        };
        const bool written =
            WritePointLayer(GetRunContext(), out, "PredDestL", m_dX, m_dY, error) &&
            WriteSelectionLayer(GetRunContext(), out, "PW", polyline(lastEvent.x, lastEvent.y, m_dX, m_dY), error) &&
            WritePointLayer(GetRunContext(), out, "POrigL", centreX, centreY, error) &&
            WriteSelectionLayer(GetRunContext(), out, "Path", polyline(centreX, centreY, m_dX, m_dY), error) &&
            WriteSelectionLayer(GetRunContext(), out, "Events",
                                [&](CFileOutput& o) {
                                    CAttributedShape line("", xs.data(), ys.data(), static_cast<int>(xs.size()));
                                    return line.WritePolyline(o);
                                },
                                error);
        if (!written) {
            AddLine("");
            Printf("    Unable to save to file! %s", error.c_str());
            ReportLayerFailure(error);
        }
    }
    Flush();
}
