#pragma once
// The routines of the discrete-choice pages:
// - "Discrete Choice" (CCalcDiscreteChoice): the data set of a conditional
//   logit, every case of a case table paired with every alternative of an
//   alternatives table, with "Chosen" and, for two point files, "Dist";
// - "Discrete Choice model" (CCalcDiscreteChoiceCaliModel): the calibration
//   of a conditional or multinomial logit with the numerical library, its
//   report, the DCOut and DCCoeff tables and the residual graph;
// - "Make prediction" (CCalcDiscreteChoicePrediction): the probabilities of
//   saved coefficients on a data table, shown as rows and written to a
//   DCMakePred table.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/common/PredictionRoutine.h"
#include "routines/regression/DefinedRoutine.h"
#include "routines/regression/DiscreteChoiceCore.h"
#include "routines/regression/DiscreteChoiceSettings.h"

class CGraphData;

// The data set: the case and alternatives tables read, and the table of
// every case paired with every alternative written, or why not.
struct CChoiceDataSet {
    // The lines under the error banner.
    std::vector<std::string> failure;
    // Records left out, and why "Dist" is not written.
    std::vector<std::string> notes;
    // The table is written ("File saved!").
    bool saved = false;
    CLoadedTable caseTable;
    CLoadedTable choiceTable;
};

// Pairs the tables and writes the data set (a dBase table, whatever the
// name's extension); "Dist" from the point sets of the inputs when the page
// pairs two point files.
CChoiceDataSet DiscreteChoiceDataSet(
    const CRoutineInputs& inputs, const CDiscreteChoice1Settings& settings, CExecutor& executor, CProgress& progress);

// "Discrete Choice" of the framework (app/calc/Routine.h): its report on a
// row page that shows no rows.
extern const CRoutineDefinition<CDiscreteChoice1Settings, CChoiceDataSet> kChoiceDataSetRoutine;

// The routine made from the page's record (tools, tests).
using CCalcDiscreteChoice = CDefinedRoutine<kChoiceDataSetRoutine>;

// The calibration: the set-up's refusal, or what was read and estimated.
struct CChoiceCalibration {
    // The set-up was refused: the report is "    Error! " and this.
    std::string refusal;
    // The records were read and coded: the report's head (start time,
    // " Model result:" .. " N:") and the notes on records left out.
    bool head = false;
    std::vector<std::string> notes;
    // The reading or the design was refused: the lines under the error
    // banner.
    std::vector<std::string> failure;
    // The numbers of the report and the tables.
    CChoiceReportInput report;
    // Estimated.
    bool computed = false;
    // The data table's records (for DCOut, when asked for).
    CLoadedTable table;
    // Per record: the conditional dependent value and case ID, the
    // multinomial dependent text; K columns of independent values.
    std::vector<double> y;
    std::vector<std::string> caseIds;
    std::vector<std::string> texts;
    std::vector<std::vector<double>> x;
};

CChoiceCalibration DiscreteChoiceCalibration(
    const CRoutineInputs& inputs, const CDiscreteChoice1Settings& settings, CExecutor& executor, CProgress& progress);

// The residual graph of a calibration (no points before an estimate).
void FillChoiceResidualGraph(CGraphData& graph, const CChoiceCalibration& result);

// "Discrete Choice model" of the framework (app/calc/Routine.h): the
// report, the DCOut and DCCoeff tables with the report's closing lines, and
// the residual graph.
extern const CRoutineDefinition<CDiscreteChoice1Settings, CChoiceCalibration> kChoiceCalibrationRoutine;

// The routine made from the page's record (tools, tests).
using CCalcDiscreteChoiceCaliModel = CDefinedRoutine<kChoiceCalibrationRoutine>;

// The prediction: the saved coefficients and the records' probabilities
// (CChoicePrediction), in a run that says why there are none (a refusal of
// the coefficient table, a failure of the data table or of DCMakePred).
struct CChoicePredictionRecords : CChoicePrediction {
    std::vector<double> coefficients;
};
using CChoicePredictionRun = CPredictionRun<CChoicePredictionRecords>;

// Rows in one window of the prediction.
inline constexpr int kChoiceWindowRows = 45;

CChoicePredictionRun DiscreteChoicePrediction(
    const CRoutineInputs& inputs, const CDiscreteChoice2Settings& settings, CExecutor& executor, CProgress& progress);

// The window's report and rows from the first row (1-based).
std::vector<std::string> ChoicePredictionWindow(
    const CDiscreteChoice2Settings& settings, const CChoicePredictionRun& run, int firstRow);

// "Make prediction" of the second discrete-choice page, on the framework
// (app/calc/Routine.h): its report tells a refusal or a failure, its row
// window shows the probabilities.
extern const CRoutineDefinition<CDiscreteChoice2Settings, CChoicePredictionRun> kChoicePredictionRoutine;

// The routine made from the page's record (tools, tests).
using CCalcDiscreteChoicePrediction = CDefinedRoutine<kChoicePredictionRoutine>;
