/*
 * Applies a trip generation model to the records of a zone table and, when an output is chosen,
 * writes the zones' fields with their predicted trips to a new table. TripGenMakePrediction turns
 * the settings into a model request and hands RunPrediction a callback; that callback passes the
 * model it receives to PredictTripGeneration, which opens the data, predicts and writes record by
 * record. The outcome travels in a CTripGenPrediction, from which the window function builds its
 * text lines. The output table must be created and given its fields before the prediction pass,
 * and the external row comes after it.
 */
#include "routines/traveldemand/CalcMakePrediction.h"

#include "app/calc/ReportWriter.h"
#include "data/MissingValueFilter.h"
#include "data/PathUtil.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/TripGenTables.h"

// Returns false with the report's lines in failure when the data cannot be opened or the output
// table cannot be created, written or closed. Each output failure also empties result.tablePath,
// so a path left in the result after the call belongs to a table that was closed without an error.
// Without an output the predictions still go into result.
bool PredictTripGeneration(const CMakePredictionSettings& settings, const CPredictionModel& model,
    CTripGenPrediction& result, std::vector<std::string>& failure, const std::function<void(int)>& progress)
{
    result = CTripGenPrediction();
    result.dataFile = settings.dataFileName;
    result.paramFile = settings.paramFileName;
    result.modelType = settings.modelType;
    result.link = settings.linkFunc;
    // The count of zones lacking a Phi has a meaning only when each zone has its own Phi looked up
    // by ID; in the other cases it stays 0, which also keeps its line out of the window.
    result.withoutPhi = model.individualPhi && model.phiById ? model.withoutPhi : 0;
    // The zone identifier (the first field when none is named) and the
    // selected variables.
    CPredictionTableRequest opening;
    opening.dataFile = settings.dataFileName;
    opening.variables = settings.independentVariables;
    opening.zoneId = true;
    opening.idName = settings.originId;
    opening.reasonOnItsOwnLine = true;
    CDbfFile table;
    std::vector<int> fields;
    int idField = -1;
    if (!OpenPredictionTable(opening, model, table, fields, idField, failure))
        return false;
    // External trips belong to the origin model alone; with a destination model the setting is
    // ignored and no extra row is written.
    const bool external = settings.modelType == TripModelType::Origin && settings.externalTrip;

    CDbfFile output;
    std::vector<CCopiedZoneField> copied;
    int predictedField = -1;
    const std::string outName = TrimWhitespace(settings.predictionOutput.fileName);
    // Both an output type and a name that isn't blank are needed; otherwise the table steps below
    // are skipped.
    const bool writing = settings.predictionOutput.code != OUTPUT_NONE && !outName.empty();
    if (writing) {
        result.tablePath = PrefixFileName(outName, "TripGenMakePred");
        if (std::string why; !CreateTableAside(output, result.tablePath, why)) {
            failure = {kTripGenErrorBanner, kTripGenFileOpen, "    " + result.tablePath + ": " + why};
            result.tablePath.clear();
            return false;
        }
        // The external record's ID is text, so a number ID field becomes one.
        copied = ZoneFieldsToCopy(table, external ? idField : -1);
        // Field numbers start at 0 and the copied fields are added first, so their count is the
        // number of the prediction's field: with 4 copied fields (0 to 3) it is field 4.
        predictedField = static_cast<int>(copied.size());
        if (!AddZoneFields(output, copied)
            || !output.AddField(settings.modelType == TripModelType::Origin ? "Adjorigins" : "Adjdest",
                CDbfFile::FIELD_DECIMAL, 15, 6)) {
            output.Abandon();
            NoteWriteFailure();
            failure = {kTripGenErrorBanner, "Unable to write the table " + result.tablePath + "."};
            result.tablePath.clear();
            return false;
        }
    }

    const CMissingValueFilter rule(TrimWhitespace(settings.filter));
    // Any link other than Poisson is computed as Normal, matching the window, which shows it as
    // OLS.
    const int link = static_cast<int>(
        settings.linkFunc == PredictionLink::Poisson ? PredictionLink::Poisson : PredictionLink::Normal);
    // The callback gets the source record r and the output row separately, since the two need not
    // agree once records are left out. It returns true when nothing is written, and false as soon
    // as a copy or a write fails.
    bool ok = PredictRecords(
        table, fields, model, link, &rule, result,
        [&](int r, int row, double predicted) {
            return !writing
                || (CopyZoneRecord(table, r, copied, output, row)
                    && output.WriteDouble(row, predictedField, predicted));
        },
        progress);
    table.Close();
    if (writing && ok && external) {
        // The external zones: the ID "External" and their trips; blank text
        // and 0 elsewhere.
        const int row = output.AppendRecord();
        // A negative row means that the record could not be appended; the && then keeps the write
        // from using it, and ok carries the failure to the common handling below.
        ok = row >= 0 && output.WriteDouble(row, predictedField, settings.externalTripNum);
        for (std::size_t f = 0; f < copied.size() && ok; ++f) {
            // The source is a field number in the input table, while f is the field's position in
            // the output, so the ID is found by the first and written by the second.
            if (copied[f].source == idField)
                ok = output.WriteText(row, static_cast<int>(f), "External");
        }
    }
    if (writing) {
        if (!ok) {
            output.Abandon();
            NoteWriteFailure();
            failure = {kTripGenErrorBanner, "Unable to write the table " + result.tablePath + "."};
            result.tablePath.clear();
            return false;
        }
        // Taken while the table is still open; the count includes the external row.
        result.tableRecords = output.GetRecordCount();
        // Closing can fail too and reports it by an exception, which becomes failure lines here
        // instead of leaving the function.
        try {
            output.Close();
        } catch (const std::exception& error) {
            NoteWriteFailure();
            failure = {kTripGenErrorBanner, "Unable to write the table " + result.tablePath + ": " + error.what()};
            result.tablePath.clear();
            return false;
        }
    }
    // The progress function may be empty, and calling an empty std::function would throw.
    if (progress)
        progress(100);
    return true;
}

// The two Phi lines appear only when their counts are above 0, so the number of heading lines
// varies; firstRow and windowRows choose just the predicted rows below them.
std::vector<std::string> TripGenPredictionWindow(const CTripGenPrediction& result, int firstRow, int windowRows)
{
    std::vector<std::string> out;
    out.push_back("");
    out.push_back(Format("    Data file:                            %s", result.dataFile.c_str()));
    out.push_back(Format("    Trip generation parameters file:      %s", result.paramFile.c_str()));
    out.push_back(Format("    Type of model:                        %s",
        result.modelType == TripModelType::Origin ? "Origin" : "Destination"));
    out.push_back(Format(
        "    Type of regression model:             %s", result.link == PredictionLink::Poisson ? "Poisson" : "OLS"));
    out.push_back(Format("    N:                                    %5d", result.n));
    if (result.withoutPhi > 0)
        out.push_back(Format("    Zones without a Phi (predicted 0):    %5d", result.withoutPhi));
    if (result.phiNotFinite > 0)
        out.push_back(Format("    Zones with a non-finite Phi (0):      %5d", result.phiNotFinite));
    out.push_back("");
    AppendPredictedWindow(out, result, firstRow, windowRows);
    return out;
}

namespace {
CPredictionModelRequest ModelRequest(const CMakePredictionSettings& settings)
{
    CPredictionModelRequest request;
    request.variables = static_cast<int>(settings.independentVariables.size());
    request.parameters = static_cast<int>(settings.parameters.size());
    request.coefficientFile = TrimWhitespace(settings.paramFileName);
    request.usePhi = settings.usePhi;
    request.phiFile = TrimWhitespace(settings.phiFileName);
    request.dataFile = TrimWhitespace(settings.dataFileName);
    // The zones' identifier (the first field when none is named) finds each
    // zone's own Phi in an individual Phi table.
    request.idField = TrimWhitespace(settings.originId);
    // The field names are read from the data file only for this fallback; if none can be had, the
    // identifier stays empty.
    if (request.idField.empty()) {
        const std::vector<std::string> names = CDbfFile::ReadFieldNames(request.dataFile);
        if (!names.empty())
            request.idField = TrimWhitespace(names.front());
    }
    return request;
}

// Gives the window the signature that PredictionView takes as a template argument, with the row
// count fixed at kRowWindowRows.
std::vector<std::string> TripGenPredictionRunWindow(
    const CMakePredictionSettings&, const CTripGenPredictionRun& run, int firstRow)
{
    return TripGenPredictionWindow(run.records, firstRow, kRowWindowRows);
}
} // namespace

// The lambda holds the settings by reference, so they must outlive the RunPrediction call.
CTripGenPredictionRun TripGenMakePrediction(
    const CRoutineInputs&, const CMakePredictionSettings& settings, CExecutor&, CProgress& progress)
{
    return RunPrediction<CTripGenPrediction>(ModelRequest(settings), progress,
        [&](const CPredictionModel& model, CTripGenPrediction& records, std::vector<std::string>& failure,
            const std::function<void(int)>& percent) {
            return PredictTripGeneration(settings, model, records, failure, percent);
        });
}

const CRoutineDefinition<CMakePredictionSettings, CTripGenPredictionRun> kTripGenMakePredictionRoutine {
    .shortName = "Make prediction",
    .longName = "Make prediction",
    .statistic = &TripGenMakePrediction,
    .view = &PredictionView<CMakePredictionSettings, CTripGenPrediction, &TripGenPredictionRunWindow>,
    .matrixPage = true};
