#pragma once
// The lines the regression, discrete-choice and trip-generation routines end
// with when they cannot run: the error banner with the reasons under it, or a
// refusal of their settings; and the report styles of their time lines.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/Routine.h"
#include "routines/common/ReportLines.h"

class CGraphData;

// The residual graph of the regression routines' page button: the n
// records' residual errors against their predicted values (n 0 before a
// fit).
void FillResidualGraph(CGraphData& graph, int n, const double* residuals, const double* predicted);

// The regression reports' rows: " Label:" and blanks up to the value in
// column 36 (" DepVar:                            y").
std::string RegressionRow(const std::string& label, const std::string& value);
// The style of those rows: indent " ", the label's colon and blanks up to
// width 34, nothing after them; another indent and width keep the colon
// right after the label (" Condition number of matrix CD-1:      ").
CReportStyle RegressionRowStyle(const char* indent = " ", int width = 34);

// A regression report kept as a list of lines (CReportLines), its labelled
// rows in the style (RegressionRowStyle unless given), with the rows the
// regression reports share.
class CRegressionLines : public CReportLines {
public:
    explicit CRegressionLines(std::vector<std::string>& lines, CReportStyle style = RegressionRowStyle())
        : CReportLines(lines, style)
    {
    }

    // One labelled row whose value is a text as it stands.
    void RowText(const std::string& label, const std::string& value) { Row(label, value); }
    // A row under a heading, its value in the same column as the rows':
    // "      Per case:                     -1.234567".
    void SubRow(const std::string& label, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A statistic and, under it, its value per case over n (both "%.6f").
    void PerCaseRows(const std::string& label, double value, double n);
    // A test's row: its statistic, five blanks and " P-value of <test>:" with
    // the p-value's text in a column of its own
    // (" Deviance:  12.345678     P-value of Deviance:   n.s.").
    void TestRow(
        const std::string& label, const std::string& value, const std::string& test, const std::string& pValue);
    // The model error estimates: the mean absolute deviation and the mean
    // squared predicted error, each with its four quartiles (highest first).
    void ErrorEstimateRows(double meanAbsolute, const double absolute[4], double meanSquared, const double squared[4]);
};

// The significance texts of the reports: "n.s." when the band is above 0.1
// (as "%4s"), else the band as "%.4f".
std::string PValueText(double band);

// The rows of a prediction's window: indent "    ", the value in column 42.
CReportStyle PredictionRowStyle();
// A prediction's " Data file:" and " Trip generation parameters file:" rows.
void AddPredictionFileRows(CRegressionLines& rows, const std::string& dataFile, const std::string& paramFile);

// " DepVar:" and the dependent variable's name.
std::string DependentVariableLine(const std::string& name);
// " DepVar:" and, under it, " N:" with the count of records used.
std::vector<std::string> DependentVariableLines(const std::string& name, int n);

// The banner ("--- ERROR MESSAGE ---") and the lines under it; an empty line
// and "    Error! " with the message (a refusal's run is failed by the view,
// RefusedRun).
void ReportErrorBanner(CReportWriter& report, const std::vector<std::string>& lines);
void ReportRefusal(CReportWriter& report, const std::string& message);
// A result whose set-up was refused (its refusal not empty) belongs to a
// failed run (the view's CRoutineView::failed).
template <class Result> bool RefusedRun(const Result& result)
{
    return !result.refusal.empty();
}
// The caption of the residual graph's button.
inline constexpr const char* kResidualGraphButton = "Graph residual errors";

// The view of a regression routine whose page has the residual graph's
// button: the report, a result for which Failed is true marks the run
// failed, and the button's graph is drawn by Fill from the result.
template <class Settings, class Result,
    void (*Report)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&),
    void (*Fill)(CGraphData&, const Result&), bool (*Failed)(const Result&)>
CRoutineView ResidualGraphView(const CRoutineInputs& inputs, const Settings& settings, const Result& result)
{
    CRoutineView view = ReportView<Report>(inputs, settings, result);
    view.failed = Failed(result);
    view.graph = [&result](int button) -> std::unique_ptr<CGraphData> {
        if (button != 0)
            return nullptr;
        auto graph = std::make_unique<CGraphData>();
        Fill(*graph, result);
        return graph;
    };
    return view;
}

// The definition of such a routine: the names, the statistic, the view, and
// the tables (they close the report).
template <class Settings, class Result,
    void (*Report)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&),
    void (*Tables)(CReportWriter&, const CRoutineInputs&, const Settings&, const Result&),
    void (*Fill)(CGraphData&, const Result&), bool (*Failed)(const Result&)>
constexpr CRoutineDefinition<Settings, Result> ResidualGraphRoutine(
    const char* name, Result (*statistic)(const CRoutineInputs&, const Settings&, CExecutor&, CProgress&))
{
    return {.shortName = name,
        .longName = name,
        .statistic = statistic,
        .view = &ResidualGraphView<Settings, Result, Report, Fill, Failed>,
        .outputs = OutputsOf<Tables>,
        .graphButtons = {kResidualGraphButton, "", "", ""}};
}
// The closing lines once the tables are written: an empty line and
// " End time" in the regression reports' style.
void ReportClosingTime(CReportWriter& report);
