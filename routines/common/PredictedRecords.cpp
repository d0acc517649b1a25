/*
 * Predicts a value for the records of a data table from a saved model. OpenPredictionTable must
 * succeed first: it finds the field numbers and checks that the model has a coefficient for each,
 * which PredictRecords then relies on without checking again. PredictRecords reads the values of a
 * record through ReadPredictionVariable, adds up the linear predictor, applies the inverse link
 * and passes the result to the caller's writer. AppendPredictedWindow afterwards formats a stretch
 * of the collected predictions.
 */
#include "routines/common/PredictedRecords.h"

#include <algorithm>
#include <cmath>

#include "data/MissingValueFilter.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "routines/common/ReportLines.h"

bool OpenPredictionTable(const CPredictionTableRequest& request, const CPredictionModel& model, CDbfFile& table,
                         std::vector<int>& fields, int& idField, std::vector<std::string>& failure)
{
    const std::string banner = ErrorBannerText();
    const std::string path = TrimWhitespace(request.dataFile);
    if (path.empty()) {
        failure = {banner, "Data file is empty."};
        return false;
    }
    table.SetQuiet(true);
    if (!table.Open(path, true)) {
        if (request.reasonOnItsOwnLine)
            failure = {banner, "Can't open data file.", "    " + path + ": " + table.GetErrorText()};
        else
            failure = {banner, "Can't open the data file " + path + ": " + table.GetErrorText()};
        return false;
    }
    idField = -1;
    bool found = true;
    if (request.zoneId) {
        const std::string idName = TrimWhitespace(request.idName);
        // Without a name the first field is used; a table with no fields gives -1 and so fails as
        // a field not found.
        idField = idName.empty() ? (table.GetFieldCount() > 0 ? 0 : -1) : table.FindField(idName);
        found = idField >= 0;
    }
    fields.clear();
    for (const std::string& name : request.variables) {
        // A name not found still adds its -1, so fields keeps one entry per variable, in order.
        fields.push_back(table.FindField(TrimWhitespace(name)));
        found = found && fields.back() >= 0;
    }
    if (!found) {
        failure = {banner, "No selected field."};
        return false;
    }
    // One more than the fields for the constant b0: three variables need four coefficients.
    if (model.coefficients.b.size() != fields.size() + 1) {
        failure = {banner, kTooFewCoefficients};
        return false;
    }
    return true;
}

// The value may already be overwritten when this returns false, for instance by a number the rule
// refuses, so use it only after true.
bool ReadPredictionVariable(CDbfFile& table, int record, int field, const CMissingValueFilter* rule, double& value)
{
    if (table.IsNull(record, field))
        return false;
    const DbfFieldValue read = table.ReadFieldValue(record, field);
    if (const double* number = std::get_if<double>(&read))
        value = *number;
    else if (const std::string* text = std::get_if<std::string>(&read)) {
        const std::string trimmed = TrimWhitespace(*text);
        if (!CDbfFile::ParseNumber(trimmed.data(), trimmed.size(), value))
            return false;
    } else
        return false;
    return std::isfinite(value) && (!rule || rule->AcceptsValue(value));
}

// Adds to out without clearing it, so pass a fresh one for each table.
bool PredictRecords(CDbfFile& table, const std::vector<int>& fields, const CPredictionModel& model, int link,
                    const CMissingValueFilter* rule, CPredictedRecords& out,
                    const std::function<bool(int record, int row, double predicted)>& write,
                    const std::function<void(int)>& progress)
{
    const std::vector<double>& b = model.coefficients.b;
    const int records = table.GetRecordCount();
    out.predicted.reserve(static_cast<std::size_t>(records));
    std::vector<double> x(fields.size());
    // About a hundred reports for a large table: 250 records give a step of 2, fewer than 200 a
    // step of 1. The last report stays below 100 percent.
    const int step = std::max(records / 100, 1);
    for (int r = 0; r < records; ++r) {
        if (progress && r % step == 0)
            progress(static_cast<int>(100.0 * r / records));
        if (table.IsDeleted(r)) {
            ++out.deleted;
            continue;
        }
        // A record without its own Phi (beyond the table, or an identifier
        // the table does not hold) cannot be predicted.
        bool valid = !model.individualPhi
            || (static_cast<std::size_t>(r) < model.phi.size() && std::isfinite(model.phi[static_cast<std::size_t>(r)]));
        // Stops at the first missing value. The rest of x then still holds an earlier record's
        // values, which is why x is read only when valid.
        for (std::size_t j = 0; j < fields.size() && valid; ++j)
            valid = ReadPredictionVariable(table, r, fields[j], rule, x[j]);
        if (model.individualPhi && static_cast<std::size_t>(r) < model.phiNotFinite.size()
            && model.phiNotFinite[static_cast<std::size_t>(r)])
            ++out.phiNotFinite;
        double predicted = 0.0;
        if (valid) {
            // With b = 1, 2, 0.5 and x = 3, 4 this comes to 1 + 6 + 2 = 9 before the Phi is added.
            double eta = b[0];
            for (std::size_t j = 0; j < fields.size(); ++j)
                eta += b[j + 1] * x[j];
            // The individual Phi belongs to the record at the same place in
            // its file.
            eta += model.PhiOf(r);
            predicted = InverseLink(link, eta);
        } else
            ++out.missing;
        // Called before the record is kept, so out.n is its row from 0. When the write fails, the
        // record is not in predicted but may already be counted as missing.
        if (write && !write(r, out.n, predicted))
            return false;
        out.predicted.push_back(predicted);
        ++out.n;
    }
    return true;
}

void AppendPredictedWindow(std::vector<std::string>& out, const CPredictedRecords& records, int firstRow,
                           int windowRows)
{
    // The inner max keeps clamp's upper limit from falling below 1 when there are no records. With
    // 10 records, first row 9 and a window of 5, s is 8 and e is 10, so two rows are shown
    // starting from 9.
    const int s = std::clamp(firstRow, 1, std::max(records.n, 1)) - 1;
    const int e = std::min(s + windowRows, records.n);
    out.push_back(Format("    Displaying %d points(s) starting from %d", std::max(e - s, 0), s + 1));
    out.push_back("");
    out.push_back("       Predicted Number ");
    out.push_back("       " + RuleText(16) + "  ");
    for (int i = s; i < e; ++i)
        out.push_back(Format("       %12.6f", records.predicted[static_cast<std::size_t>(i)]));
}
