#pragma once
// The prediction from saved coefficients, without threads or pages: every
// record of a data table gets the linear predictor of its values and the
// saved coefficients, plus the model's Phi, turned into a predicted value by
// the model's inverse link (routines/common/CoefficientTable.h); the records
// can be written as the table "RegMakePred" (the data table's fields and
// "Predicted"); the row window lists the predicted values.
#include <functional>
#include <string>
#include <vector>

#include "routines/common/CoefficientTable.h"
#include "routines/common/PredictedRecords.h"

// What a prediction gives.
struct CPredictionResult : CPredictedRecords {
    std::string dataFile;
    std::string paramFile;
    int link = 0;
    // The records and their predicted values are the base's; a record with
    // a missing value (a blank field, or one that holds no finite number)
    // gets 0.
};

struct CPredictionRequest {
    std::string dataFile;
    // The data fields matched with b1..bk, in order.
    std::vector<std::string> variables;
    int link = 0;
    // "RegMakePred" and its path (empty: no table).
    std::string outputPath;
};

// Reads the data table, predicts and writes the table when asked. False
// with the failure's lines (the error banner first): "Data file is empty.",
// a table that cannot be opened (its name and the reason), "No selected
// field.", a table that cannot be made ("File open in another application.
// Close it or rename output." and the reason) or written.
// progress(percent) now and then, when given.
bool PredictFromTable(const CPredictionRequest& request, const CPredictionModel& model, CPredictionResult& result,
                      std::vector<std::string>& failure, const std::function<void(int)>& progress = {});

// The report of the row window from the first row (1-based, brought into
// 1..n) with windowRows values at most: from the empty line after the start
// time to the last value.
std::vector<std::string> PredictionWindowLines(const CPredictionResult& result, int firstRow, int windowRows);
