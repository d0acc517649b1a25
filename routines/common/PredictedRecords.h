#pragma once
// The pass over a data table that both prediction routines make (the
// regression tab's and the trip-generation one's): every record that is not
// deleted gets the predicted value of its matched fields under a saved model
// (CoefficientTable.h), 0 when one of its values is missing, and the caller
// writes it where it wants; and the rows of the predicted values that a row
// window shows. The table is read one record at a time.
#include <functional>
#include <string>
#include <vector>

#include "routines/common/CoefficientTable.h"

class CDbfFile;
class CMissingValueFilter;

// The records of a data table (deleted ones left out) and their predicted
// values, in file order.
struct CPredictedRecords {
    int n = 0;
    std::vector<double> predicted;
    // Records with a missing value (predicted 0) and deleted records.
    int missing = 0;
    int deleted = 0;
    // Of the missing: records whose individual Phi is no finite number.
    int phiNotFinite = 0;
};

// The data table of a prediction and the fields it reads.
struct CPredictionTableRequest {
    std::string dataFile;
    // The fields matched with b1..bk, in order (found by name, any case).
    std::vector<std::string> variables;
    // A zone identifier is read too: the field named, or the first field
    // when none is.
    bool zoneId = false;
    std::string idName;
    // A table that cannot be opened: "Can't open data file." with the path
    // and the reason on a line of their own, else "Can't open the data file
    // <path>: <reason>".
    bool reasonOnItsOwnLine = false;
};

// Opens the data table (read only) and finds its fields: the variables' in
// order and the identifier's (-1 when not asked for). False with the
// failure's lines (the error banner first): "Data file is empty.", the table
// that cannot be opened, "No selected field." (a variable or the identifier
// not in the table), or kTooFewCoefficients when the model's coefficients
// are not one more than the variables.
bool OpenPredictionTable(const CPredictionTableRequest& request, const CPredictionModel& model, CDbfFile& table,
                         std::vector<int>& fields, int& idField, std::vector<std::string>& failure);

// The value of a variable's field, or none for a missing one: a blank
// field, a text that is no number, a number that is not finite, or one the
// rule (when given) refuses.
bool ReadPredictionVariable(CDbfFile& table, int record, int field, const CMissingValueFilter* rule, double& value);

// Predicts every record of the table from the fields matched in order with
// b1..bk of the model (eta = b0 + sum of bj xj + the record's Phi, through
// the link's inverse; PredictionLink). A record without an individual Phi
// (beyond the table: the data table grew since the set-up; or its identifier
// not in the table) counts as missing. After each
// record, write(record, row, predicted) with row its place among the records
// kept; the pass stops at the first write that fails (false).
// progress(percent) now and then, when given.
bool PredictRecords(CDbfFile& table, const std::vector<int>& fields, const CPredictionModel& model, int link,
                    const CMissingValueFilter* rule, CPredictedRecords& out,
                    const std::function<bool(int record, int row, double predicted)>& write,
                    const std::function<void(int)>& progress = {});

// The rows of the window from the first row (1-based, brought into 1..n)
// with windowRows values at most: "    Displaying %d points(s) starting from
// %d", an empty line, the column's head and the values.
void AppendPredictedWindow(std::vector<std::string>& out, const CPredictedRecords& records, int firstRow,
                           int windowRows);
