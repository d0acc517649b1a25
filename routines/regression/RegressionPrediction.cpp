/*
 * Runs a saved regression model over the records of a data table and lays out the predicted values
 * as report lines. PredictFromTable opens the table, optionally creates an output table with the
 * same fields plus "Predicted", and hands PredictRecords a callback that copies each record's
 * fields beside its prediction. The result it fills is what PredictionWindowLines later reads, so
 * a window can be listed without opening the data table again.
 */
#include "routines/regression/RegressionPrediction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "routines/regression/CaseAlternativeTable.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionReport.h"

namespace {
// A data field copied into "RegMakePred".
struct CopiedField {
    // The field's index in the data table; its index in the output is its position in the list of
    // copied fields.
    int source = 0;
    int kind = CDbfFile::FIELD_TEXT;
};

// Text is handled first, so the blank test applies to numbers only. Returns false as soon as a
// write fails, which the caller passes on to end the copying of that record.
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
    // Anything the caller stored in the result beforehand is lost here, even when the table then
    // fails to open.
    result = CPredictionResult();
    result.link = request.link;
    result.dataFile = request.dataFile;
    CPredictionTableRequest opening;
    opening.dataFile = request.dataFile;
    opening.variables = request.variables;
    CDbfFile table;
    std::vector<int> fields;
    int idField = -1;
    if (!OpenPredictionTable(opening, model, table, fields, idField, failure))
        return false;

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
        // One output field is added per data field, in order, so position f in the copied list is
        // also output field f. The source's width and decimals are read but not used: the output
        // has fixed sizes, and decimals keep six places.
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
        // With three data fields, the copies take output fields 0 to 2 and "Predicted" is field 3.
        predictedField = static_cast<int>(copied.size());
        output.AddField("Predicted", CDbfFile::FIELD_DECIMAL, 15, 6);
    }

    const bool ok = PredictRecords(table, fields, model, request.link, nullptr, result,
        [&](int r, int row, double predicted) {
            // Without an output table the callback has nothing to write, and true lets the
            // prediction go on.
            if (!writing)
                return true;
            // r selects the record in the data table, row the one in the output; keep them apart.
            for (std::size_t f = 0; f < copied.size(); ++f)
                if (!CopyField(table, r, copied[f], output, row, static_cast<int>(f)))
                    return false;
            return output.WriteDouble(row, predictedField, predicted);
        },
        progress);
    table.Close();
    // Called even when ok is false, so that a failed run also passes through the finishing step.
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
    CRegressionLines rows(out, PredictionRowStyle());
    AddPredictionFileRows(rows, result.dataFile, result.paramFile);
    rows.RowText("Type of regression model", PredictionLinkName(result.link));
    rows.Row("N", "%5d", result.n);
    // The counts of left-out and zeroed records get a line only when above zero.
    if (result.deleted > 0)
        rows.Row("Deleted records left out", "%5d", result.deleted);
    if (result.missing > 0)
        rows.Row("Records with a missing value (0)", "%5d", result.missing);
    if (result.phiNotFinite > 0)
        rows.Row("Records with a non-finite Phi (0)", "%5d", result.phiNotFinite);
    out.push_back("");
    AppendPredictedWindow(out, result, firstRow, windowRows);
    return out;
}
