#include "routines/regression/RegressionPrediction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/CaseAlternativeTable.h"
#include "routines/regression/RegressionData.h"

namespace {
// A data field copied into "RegMakePred".
struct CopiedField {
    int source = 0;
    int kind = CDbfFile::FIELD_TEXT;
};

// The value of a variable's field, or none for a missing one: a blank field
// (the rule "<Blank>"), a text that is no number, or a number that is not
// finite.
bool ReadVariable(CDbfFile& table, int record, int field, double& value)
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
    return std::isfinite(value);
}

bool CopyField(CDbfFile& from, int record, const CopiedField& field, CDbfFile& to, int row, int target)
{
    if (field.kind == CDbfFile::FIELD_TEXT)
        return to.WriteText(row, target, CutToCell(TrimWhitespace(from.ReadText(record, field.source))));
    // A blank number stays blank.
    if (from.IsNull(record, field.source))
        return to.WriteDouble(row, target, std::numeric_limits<double>::quiet_NaN());
    if (field.kind == CDbfFile::FIELD_INTEGER)
        return to.WriteDouble(row, target, static_cast<double>(from.ReadValue(record, field.source)));
    return to.WriteDouble(row, target, from.ReadDouble(record, field.source));
}
} // namespace

bool PredictFromTable(const CPredictionRequest& request, const CPredictionModel& model, CPredictionResult& result,
                      std::vector<std::string>& failure, const std::function<void(int)>& progress)
{
    result = CPredictionResult();
    result.link = request.link;
    result.dataFile = request.dataFile;
    const std::string path = TrimWhitespace(request.dataFile);
    if (path.empty()) {
        failure = {kRegressionErrorBanner, "Data file is empty."};
        return false;
    }
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(path, true)) {
        failure = {kRegressionErrorBanner, "Can't open the data file " + path + ": " + table.GetErrorText()};
        return false;
    }
    std::vector<int> fields;
    for (const std::string& name : request.variables) {
        fields.push_back(table.FindField(TrimWhitespace(name)));
        if (fields.back() < 0) {
            failure = {kRegressionErrorBanner, "No selected field."};
            return false;
        }
    }
    const std::vector<double>& b = model.coefficients.b;
    if (b.size() != fields.size() + 1) {
        failure = {kRegressionErrorBanner, kTooFewCoefficients};
        return false;
    }

    // The output table, when asked for: every field of the data table, then
    // "Predicted".
    CDbfFile output;
    std::vector<CopiedField> copied;
    int predictedField = -1;
    const bool writing = !request.outputPath.empty();
    if (writing) {
        if (!output.Create(request.outputPath)) {
            ResultTableCreateFailure(output, request.outputPath, failure);
            return false;
        }
        for (int f = 0; f < table.GetFieldCount(); ++f) {
            std::string name;
            int width = 0, decimals = 0;
            const int kind = table.GetFieldInfo(f, name, width, decimals);
            name = TrimWhitespace(name);
            if (kind == CDbfFile::FIELD_TEXT)
                output.AddField(name, CDbfFile::FIELD_TEXT, 32, 0);
            else if (kind == CDbfFile::FIELD_INTEGER)
                output.AddField(name, CDbfFile::FIELD_INTEGER, 12, 0);
            else
                output.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
            copied.push_back({f, kind});
        }
        predictedField = static_cast<int>(copied.size());
        output.AddField("Predicted", CDbfFile::FIELD_DECIMAL, 15, 6);
    }

    const int records = table.GetRecordCount();
    result.predicted.reserve(static_cast<std::size_t>(records));
    std::vector<double> x(fields.size());
    const int step = std::max(records / 100, 1);
    bool ok = true;
    for (int r = 0; r < records && ok; ++r) {
        if (progress && r % step == 0)
            progress(static_cast<int>(100.0 * r / records));
        if (table.IsDeleted(r)) {
            ++result.deleted;
            continue;
        }
        // A record beyond the individual Phi table (the data table grew
        // since the set-up) has no Phi.
        bool valid = !model.individualPhi || static_cast<std::size_t>(r) < model.phi.size();
        for (std::size_t j = 0; j < fields.size() && valid; ++j)
            valid = ReadVariable(table, r, fields[j], x[j]);
        double predicted = 0.0;
        if (valid) {
            double eta = b[0];
            for (std::size_t j = 0; j < fields.size(); ++j)
                eta += b[j + 1] * x[j];
            // The individual Phi belongs to the record at the same place in
            // its file.
            eta += model.PhiOf(r);
            predicted = InverseLink(request.link, eta);
        } else
            ++result.missing;
        if (writing) {
            const int row = result.n;
            for (std::size_t f = 0; f < copied.size() && ok; ++f)
                ok = CopyField(table, r, copied[f], output, row, static_cast<int>(f));
            ok = ok && output.WriteDouble(row, predictedField, predicted);
        }
        result.predicted.push_back(predicted);
        ++result.n;
    }
    table.Close();
    if (writing && !FinishResultTable(output, ok, request.outputPath, failure))
        return false;
    if (progress)
        progress(100);
    return true;
}

std::vector<std::string> PredictionWindowLines(const CPredictionResult& result, int firstRow, int windowRows)
{
    std::vector<std::string> out;
    out.push_back("");
    out.push_back(Format("    Data file:                            %s", result.dataFile.c_str()));
    out.push_back(Format("    Trip generation parameters file:      %s", result.paramFile.c_str()));
    out.push_back(Format("    Type of regression model:             %s", PredictionLinkName(result.link)));
    out.push_back(Format("    N:                                    %5d", result.n));
    if (result.deleted > 0)
        out.push_back(Format("    Deleted records left out:             %5d", result.deleted));
    if (result.missing > 0)
        out.push_back(Format("    Records with a missing value (0):     %5d", result.missing));
    out.push_back("");
    const int s = std::clamp(firstRow, 1, std::max(result.n, 1)) - 1;
    const int e = std::min(s + windowRows, result.n);
    out.push_back(Format("    Displaying %d points(s) starting from %d", std::max(e - s, 0), s + 1));
    out.push_back("");
    out.push_back("       Predicted Number ");
    out.push_back("       " + std::string(16, '-') + "  ");
    for (int i = s; i < e; ++i)
        out.push_back(Format("       %12.6f", result.predicted[static_cast<std::size_t>(i)]));
    return out;
}
