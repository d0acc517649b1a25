/*
 * Runs the three stages of a discrete choice analysis: joining cases with alternatives into one
 * table, estimating a conditional or multinomial logit model, and predicting probabilities from
 * saved coefficients. Each stage reads DBF tables, passes over deleted records and returns a
 * result object carrying data, notes and the reason for an early end; separate functions turn that
 * object into a report, tables or a graph. Calibration refuses a record with a missing value,
 * while prediction carries it on as NaN. Multinomial results are stored as one block of n records
 * for each non-reference category.
 */
#include "routines/regression/CalcDiscreteChoice.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/calc/GraphData.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "data/formats/DbfFile.h"
#include "mle/ChoiceModels.h"
#include "mle/DesignCheck.h"
#include "mle/Driver.h"
#include "mle/Stats.h"
#include "platform/HostServices.h"
#include "platform/StringTrim.h"
#include "routines/common/ReportLines.h"
#include "app/calc/Routine.h"
#include "routines/common/TableOutput.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionReport.h"
#include "routines/regression/RegressionWorkFiles.h"

// Each row ties a flag of the page settings to the routine it switches on, so the data set and the
// calibration can be chosen independently.
std::vector<CRoutineRow> DiscreteChoice1Rows()
{
    using S = CDiscreteChoice1Settings;
    return {SwitchRow<S>(DC_ROW_DATASET, RoutineOf("CCalcDiscreteChoice", kChoiceDataSetRoutine), &S::createDataset),
        SwitchRow<S>(DC_ROW_CALIBRATION, RoutineOf("CCalcDiscreteChoiceCaliModel", kChoiceCalibrationRoutine),
            &S::estimateModel)};
}

std::vector<CRoutineRow> DiscreteChoice2Rows()
{
    using S = CDiscreteChoice2Settings;
    return {SwitchRow<S>(
        DC_ROW_PREDICTION, RoutineOf("CCalcDiscreteChoicePrediction", kChoicePredictionRoutine), &S::makePrediction)};
}

namespace {

// Closes the table on every exit.
struct CTableClose {
    // Held by reference, so the guard must be declared after its table: locals are destroyed in
    // reverse order, and the table has to exist when the guard closes it.
    CDbfFile& table;
    ~CTableClose()
    {
        if (table.IsOpen())
            table.Close();
    }
};

// The names A, B and C give "A,B,C", the form in which the estimation classes take their
// variables; no names give an empty string.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + name;
    return list;
}

std::string DbfName(const std::string& path)
{
    std::filesystem::path p(path);
    // An existing extension is replaced and a missing one added: "out.txt" and "out" both become
    // "out.dbf".
    p.replace_extension(".dbf");
    return p.string();
}

// A record of a choice model cannot be left out (the record table and the
// cases keep every record): a field without a value refuses the run.
std::string NoValueRefusal(const std::string& file, const std::string& field, int record)
{
    // Records are counted from 0 in the code and from 1 in the message, so index 0 is reported as
    // record 1.
    return Format("Record %d of %s has no value in the field %s (blank or not a finite number). Fill it or remove "
                  "the record.",
        record + 1, file.c_str(), field.c_str());
}

// A value to predict from: NaN (missing) for a blank field, a text that is
// no number and a number that is not finite, as the predictions from saved
// coefficients take them.
double PredictorValue(CDbfFile& table, int record, int field)
{
    const double missing = std::numeric_limits<double>::quiet_NaN();
    // The text is tested before ReadDouble is called, so the result never depends on how a text
    // that is no number would be converted.
    if (table.IsNull(record, field) || !IsNumberText(TrimWhitespace(table.ReadText(record, field))))
        return missing;
    const double value = table.ReadDouble(record, field);
    return std::isfinite(value) ? value : missing;
}

// A count of 0 adds no line, so callers need not test it first.
void SkippedLine(std::vector<std::string>& notes, int deleted, const char* what)
{
    if (deleted > 0)
        notes.push_back(Format(" %d deleted record(s) of the %s were left out.", deleted, what));
}

}  // namespace

// =====================================================================
// The data set

namespace {
// Steps the progress up to percent (of the run).
class CStepper {
public:
    // Callers give a target and not an increment: after To(45), To(47) sends two steps. A target
    // already reached sends none, and a stopped run ends the loop.
    explicit CStepper(CProgress& progress) : m_progress(progress) { }
    void To(int percent)
    {
        for (; m_steps < percent && !m_progress.IsStopped(); ++m_steps)
            m_progress.Step();
    }

private:
    CProgress& m_progress;
    // The steps sent so far. One stepper has to serve the whole run, as a second one would count
    // from 0 again.
    int m_steps = 0;
};

} // namespace

namespace {
// "Dist": false with the reason when the point sets do not pair with the records.
bool DistanceColumn(const CRoutineInputs& inputs, const CDiscreteChoice1Settings& settings,
    const CLoadedTable& caseTable, const CLoadedTable& choiceTable, std::vector<double>& dist, std::string& reason)
{
    // The primary set is always there, but the second may be null; that is refused below if either
    // file index picks it.
    const CPointSet* primary = &inputs.data;
    const CPointSet* secondary = inputs.secondData;
    const auto pick = [&](ChoiceTableSource index) { return index == ChoiceTableSource::Primary ? primary : secondary; };
    const CPointSet* cases = pick(settings.caseFileIndex);
    const CPointSet* alternatives = pick(settings.choiceFileIndex);
    if (!cases || !alternatives) {
        reason = " \"Dist\" is not written: the point sets of the case and alternatives files are not loaded.";
        return false;
    }
    // Point i of a set is record i of its file only when no record was dropped.
    if (cases->GetCount() != caseTable.records || alternatives->GetCount() != choiceTable.records) {
        reason = Format(" \"Dist\" is not written: the case file has %d records and its point set %d points; "
                        "the alternatives file has %d records and its point set %d points.",
            caseTable.records, cases->GetCount(), choiceTable.records, alternatives->GetCount());
        return false;
    }
    // Distances are divided by the factor of the chosen unit, so with a factor of 1000 a distance
    // of 2500 becomes 2.5. The factor comes from the primary set whichever file holds the cases.
    const double factor = primary->GetUnitFactor(static_cast<int>(settings.distanceUnit));
    const int a = alternatives->GetCount();
    // One value for each pair, with all alternatives of case 0 first. With 3 alternatives, case 1
    // and alternative 2 stand at 1 * 3 + 2 = 5. The caller reads the list by joined row number, so
    // this order must match that of the join.
    dist.assign(static_cast<size_t>(cases->GetCount()) * static_cast<size_t>(a), 0.0);
    for (int i = 0; i < cases->GetCount(); ++i) {
        const CDataPoint* p = cases->GetPoint(i);
        for (int j = 0; j < a; ++j)
            dist[static_cast<size_t>(i) * static_cast<size_t>(a) + static_cast<size_t>(j)]
                = p->Distance(*alternatives->GetPoint(j)) / factor;
    }
    return true;
}

// Sets the failure and hands back the same object, so that a caller can leave in one statement.
CChoiceDataSet& Fail(CChoiceDataSet& result, const std::string& line)
{
    result.failure = {line};
    return result;
}
} // namespace

// Loads both files, joins them and writes the result one row at a time. Unusable settings or files
// end in a failure, but point sets that do not fit only cost the distance column. The saved flag
// is set at the very end, so a stopped or failed run leaves it false.
CChoiceDataSet DiscreteChoiceDataSet(
    const CRoutineInputs& inputs, const CDiscreteChoice1Settings& page, CExecutor&, CProgress& progress)
{
    CChoiceDataSet result;
    // A copy, since the page's settings are constant and the file names are trimmed here.
    CDiscreteChoice1Settings settings = page;
    settings.caseFileName = TrimWhitespace(settings.caseFileName);
    settings.choiceFileName = TrimWhitespace(settings.choiceFileName);
    if (settings.caseFileName.empty())
        return Fail(result, "Case file is empty.");
    if (settings.choiceFileName.empty())
        return Fail(result, "Choice file is empty.");
    CLoadedTable& caseTable = result.caseTable;
    CLoadedTable& choiceTable = result.choiceTable;
    {
        // The inner block closes the case file before the choice file is opened; what the join
        // needs has been loaded by then.
        CDbfFile table;
        if (!table.Open(settings.caseFileName, true))
            return Fail(result, "Can't open case file. ");
        CTableClose close {table};
        caseTable.Load(table);
    }
    // The case id is looked up only to refuse a run without it. The join itself is keyed by the
    // case choice variable and the alternative id.
    const int caseId = caseTable.FindField(settings.caseIdVariable);
    const int caseKey = caseTable.FindField(settings.caseChoiceVariable);
    if (caseId < 0 || caseKey < 0)
        return Fail(result, "No selected field.");
    {
        CDbfFile table;
        if (!table.Open(settings.choiceFileName, true))
            return Fail(result, "Can't open choice file. ");
        CTableClose close {table};
        choiceTable.Load(table);
    }
    const int altKey = choiceTable.FindField(settings.alternativeIdVariable);
    if (altKey < 0)
        return Fail(result, "No selected field.");
    SkippedLine(result.notes, caseTable.deleted, "case file");
    SkippedLine(result.notes, choiceTable.deleted, "choice file");

    // The join is handed pointers into the arrays of the two loaded tables. Keep both tables alive
    // and unchanged until the last GetRow.
    CCaseAlternativeTable join;
    join.SetCaseTable(caseTable.FieldCount(), caseTable.records, caseKey, caseTable.names.data(),
        caseTable.types.data(), caseTable.pointers.data());
    join.SetAlternativeTable(choiceTable.FieldCount(), choiceTable.records, altKey, choiceTable.names.data(),
        choiceTable.types.data(), choiceTable.pointers.data());
    join.Build();

    const std::string output = TrimWhitespace(settings.datasetOutput.fileName);
    if (output.empty())
        return Fail(result, "Output file is empty.");
    const bool distance = settings.GetPointSetPair();
    const int unit = static_cast<int>(settings.distanceUnit);
    // The unit is checked only when distances are asked for, and before DistanceColumn uses it to
    // get a factor.
    if (distance && (unit < 0 || unit > 4))
        return Fail(result, "The distance unit is not one of miles, nautical miles, feet, kilometers and meters.");
    std::vector<double> dist;
    std::string reason;
    // When the distances cannot be paired, the reason becomes a note and the table is written
    // without the column.
    const bool writeDist = distance && DistanceColumn(inputs, settings, caseTable, choiceTable, dist, reason);
    if (distance && !writeDist)
        result.notes.push_back(reason);

    CDbfFile out;
    const std::string path = DbfName(output);
    if (!CreateTableAside(out, path, reason)) {
        result.failure = {kChoiceFileOpen, "    " + path + ": " + reason};
        return result;
    }
    const int columns = join.GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        // Type 0 is text, 1 an integer and anything else a decimal. The write loop below picks its
        // call by the same rule, so the two must be changed together.
        const int type = join.GetColumnType(c);
        if (type == 0)
            out.AddField(join.GetColumnName(c), CDbfFile::FIELD_TEXT, 32, 0);
        else if (type == 1)
            out.AddField(join.GetColumnName(c), CDbfFile::FIELD_INTEGER, 12, 0);
        else
            out.AddField(join.GetColumnName(c), CDbfFile::FIELD_DECIMAL, 15, 6);
    }
    // Added after the joined columns, which gives it the index "columns" used when its value is
    // written.
    if (writeDist)
        out.AddField("Dist", CDbfFile::FIELD_DECIMAL, 15, 6);
    const long long rows = join.GetRowCount();
    const long long cells = rows * columns;
    // About one progress update per hundredth of the cells, and at least 1 so that the remainder
    // below never divides by 0. For 400 cells the step is 4, and the fourth cell gives 4 * 100 /
    // 400 = 1 percent.
    const long long step = std::max<long long>(1, cells / 100);
    long long written = 0;
    CStepper stepper(progress);
    bool ok = true;
    // Record by record: the writer keeps one record in hand.
    std::vector<CellValue> cellsOfRow(static_cast<size_t>(columns));
    for (long long r = 0; r < rows && ok; ++r) {
        if (progress.IsStopped()) {
            // A stopped run drops the unfinished table and returns with saved still false.
            out.Abandon();
            return result;
        }
        const int row = static_cast<int>(r);
        join.GetRow(r, cellsOfRow.data());
        for (int c = 0; c < columns && ok; ++c) {
            const CellValue& cell = cellsOfRow[static_cast<size_t>(c)];
            const int type = join.GetColumnType(c);
            ok = type == 0 ? out.WriteText(row, c, cell.Text())
                 : type == 1 ? out.WriteInt(row, c, cell.Integer())
                             : out.WriteDouble(row, c, cell.Double());
            if (++written % step == 0)
                stepper.To(static_cast<int>(written * 100 / std::max<long long>(cells, 1)));
        }
        if (ok && writeDist)
            ok = out.WriteDouble(row, columns, dist[static_cast<size_t>(r)]);
    }
    if (!ok) {
        FinishTableAside(out, false, reason);
        return Fail(result,
            "Unable to write the table " + path + ": "
                + (reason.empty() ? "the records could not be written" : reason));
    }
    out.Close();
    result.saved = true;
    return result;
}

namespace {
// A failure shows the banner alone; notes gathered before it are not printed.
void ReportChoiceDataSet(
    CReportWriter& report, const CRoutineInputs&, const CDiscreteChoice1Settings&, const CChoiceDataSet& result)
{
    if (!result.failure.empty())
        return ReportErrorBanner(report, result.failure);
    for (const std::string& note : result.notes)
        report.Line("%s", note.c_str());
    report.Line("File saved!");
}

// A matrix page without rows or window: the report alone shows.
CRoutineView ChoiceDataSetView(
    const CRoutineInputs& inputs, const CDiscreteChoice1Settings& settings, const CChoiceDataSet& result)
{
    CRoutineView view = ReportView<&ReportChoiceDataSet>(inputs, settings, result);
    // Judged by saved and not by the failure lines, so a stopped run counts as failed too.
    view.failed = !result.saved;
    view.rows = result.saved ? 0 : -1;
    return view;
}
} // namespace

// The object returned by the statistic is the one the view function receives, so whatever the
// report needs must be stored in it.
const CRoutineDefinition<CDiscreteChoice1Settings, CChoiceDataSet> kChoiceDataSetRoutine {
    .shortName = "Discrete Choice",
    .longName = "Discrete Choice",
    .statistic = &DiscreteChoiceDataSet,
    .view = &ChoiceDataSetView,
    .matrixPage = true};

// =====================================================================
// The calibration

namespace {
// The calibration's failure: the lines under the error banner.
CChoiceCalibration& Fail(CChoiceCalibration& result, std::vector<std::string> lines)
{
    // Unlike the variant for the data set, this takes several lines, since some messages here have
    // two.
    result.failure = std::move(lines);
    return result;
}

// The estimation of the model read into the result, under the "Regression"
// lock: coefficients, standard errors, tolerances, probabilities, residuals.
void EstimateChoiceModel(
    const CDiscreteChoice1Settings& settings, CChoiceCalibration& result, CExecutor& executor, CStepper& stepper)
{
    // Expects the head of the report to be filled: n, u, the variable names and, for the
    // multinomial model, the category codes. The design must already have passed its check.
    CChoiceReportInput& in = result.report;
    const bool conditional = in.modelType == static_cast<int>(ChoiceModel::Conditional);
    const size_t k = in.independents.size();
    const size_t n = static_cast<size_t>(in.n);
    const std::vector<std::vector<double>>& x = result.x;
    {
        // The work files and the "Regression" lock, released whichever way this ends.
        const std::unique_ptr<CMutex> lock = CreateGlobalMutex("Regression");
        CRegressionWorkFiles work(in.independents, in.dependent, executor, false, lock.get());
        std::vector<double> row(k);
        for (size_t r = 0; r < n; ++r) {
            // The values are stored by variable and then by record, while the work file takes
            // whole records, so each row is gathered across the variables.
            for (size_t j = 0; j < k; ++j)
                row[j] = x[j][r];
            // The conditional model takes the dependent value as read; the multinomial model takes
            // the code given to the record's category.
            work.AddRecord(row, conditional ? result.y[r] : static_cast<double>(in.categories.codes[r]));
        }
        const std::string& base = work.Convert(20000);
        // The targets depend on whether the record table was loaded, which already took the
        // progress to 45; without it the progress stands at 10.
        stepper.To(settings.resultOutput.code != OUTPUT_NONE ? 47 : 30);
        const std::string list = JoinNames(in.independents);
        std::unique_ptr<MLE::Model> model;
        // Both models are told the full number of alternatives. For the multinomial model u leaves
        // out the reference category, so three categories give u = 2 and 3 is passed.
        if (conditional)
            model = std::make_unique<MLE::ConditionalLogitModel>(base, in.dependent, list, in.u, MLE::Vector(1));
        else
            model = std::make_unique<MLE::MultinomialLogitModel>(base, in.dependent, list, in.u + 1, MLE::Vector(1));
        // The search method has to be set before FindParms, which runs the search.
        model->GetDriver().SearchMethod = 6;
        model->GetDriver().FindParms();
        // The driver's final value is the negated log-likelihood, so the sign is turned back here.
        in.logLikelihood = -model->GetDriver().fnew;
        const MLE::Vector b = model->GetParms();
        const MLE::SMatrix cov = model->GetCovariance();
        in.b.resize(b.GetDim());
        in.s.resize(b.GetDim());
        // The estimation vectors count from 1 and the report's from 0. A standard error is the
        // root of the variance on the diagonal: 0.04 gives 0.2.
        for (size_t p = 1; p <= b.GetDim(); ++p) {
            in.b[p - 1] = b.at(p);
            in.s[p - 1] = std::sqrt(cov.at(p, p));
        }
        // The coefficients, errors and likelihood have been copied out, so the model is freed
        // before the tolerance fits read the same work files.
        model.reset();
        stepper.To(settings.resultOutput.code != OUTPUT_NONE ? 50 : 60);
        // Pseudo-tolerances: 1 - R^2 of each independent on the others; a
        // single independent variable has nothing to be collinear with.
        in.tolerances.assign(k, 1.0);
        // With variables A, B and C, A is fitted on B and C, then B on A and C, then C on A and B.
        // An R^2 of 0.9 leaves a tolerance of 0.1, a sign of strong collinearity.
        if (k > 1)
            for (size_t j = 0; j < k; ++j) {
                std::vector<std::string> others;
                for (size_t o = 0; o < k; ++o)
                    if (o != j)
                        others.push_back(in.independents[o]);
                MLE::OlsStat ols(base, in.independents[j], JoinNames(others));
                ols.CalcOlsStats();
                in.tolerances[j] = 1.0 - ols.GetRSquared();
            }
    }
    // Probabilities and residuals.
    if (conditional) {
        // One probability per record, belonging to the alternative that the record describes; the
        // residual is the dependent value minus it.
        in.probabilities = ConditionalProbabilities(in.b, x, in.n, in.u);
        in.dependent01 = result.y;
        in.residuals.resize(n);
        for (size_t r = 0; r < n; ++r)
            in.residuals[r] = result.y[r] - in.probabilities[r];
    } else {
        in.probabilities = MultinomialProbabilities(in.b, x, in.n, in.u);
        in.residuals.resize(in.probabilities.size());
        // Block j belongs to category code j + 1. With n = 100, record 7 of code 2 has its 1 at
        // index 1 * 100 + 7 = 107 and 0 in the other blocks, each less the probability there. A
        // record whose code has no block gets 0 minus the probability throughout.
        for (size_t j = 0; j < static_cast<size_t>(in.u); ++j)
            for (size_t r = 0; r < n; ++r)
                in.residuals[j * n + r]
                    = (in.categories.codes[r] == static_cast<int>(j) + 1 ? 1.0 : 0.0) - in.probabilities[j * n + r];
    }
    // The graph and the output tables look at this flag before they use the estimates.
    result.computed = true;
}
} // namespace

// Reads and checks the whole file, works out the cases or categories, checks the design and only
// then estimates. Missing settings give a refusal before any file is opened; later problems give a
// failure, with the report's head shown if it was complete by then.
CChoiceCalibration DiscreteChoiceCalibration(
    const CRoutineInputs&, const CDiscreteChoice1Settings& settings, CExecutor& executor, CProgress& progress)
{
    CChoiceCalibration result;
    if (settings.dependentVariable.empty())
        result.refusal = " No dependent variable chosen.";
    else if (settings.independentVariables.empty())
        result.refusal = " No independent variables chosen.";
    if (!result.refusal.empty())
        return result;
    CStepper stepper(progress);
    const std::string file = TrimWhitespace(settings.dataFileName);
    if (file.empty())
        return Fail(result, {"Data file is empty."});
    const bool conditional = settings.modelType == ChoiceModel::Conditional;
    const bool recordTable = settings.resultOutput.code != OUTPUT_NONE;
    const size_t k = settings.independentVariables.size();
    {
        CDbfFile table;
        if (!table.Open(file, true))
            return Fail(result, {"Can't open data file. "});
        CTableClose close {table};
        // The full table is loaded only when a record table is wanted, as its columns are written
        // out again beside the probabilities. Loading takes the progress to 45: 50 of 200 records
        // give 50 * 45 / 200 = 11.
        if (recordTable)
            result.table.Load(table, [&](int done, int total) { stepper.To(done * 45 / std::max(total, 1)); });
        const int dependent = table.FindField(settings.dependentVariable);
        std::vector<int> fields;
        bool missing = dependent < 0;
        for (const std::string& name : settings.independentVariables) {
            fields.push_back(table.FindField(name));
            missing = missing || fields.back() < 0;
        }
        // The multinomial model has no case field; 0 merely passes the test below and is never
        // used for reading.
        const int caseField = conditional ? table.FindField(settings.modelCaseIdVariable) : 0;
        if (missing || caseField < 0)
            return Fail(result, {"No selected field."});
        result.x.assign(k, std::vector<double>());
        int deleted = 0;
        // Here r is the place in the file, deleted records included, so a refusal names the record
        // the user can find there. The vectors are filled without gaps, so their indexes can be
        // lower.
        for (int r = 0; r < table.GetRecordCount(); ++r) {
            if (table.IsDeleted(r)) {
                ++deleted;
                continue;
            }
            if (table.IsNull(r, dependent))
                return Fail(result, {NoValueRefusal(file, settings.dependentVariable, r)});
            if (conditional) {
                // Tested in this order: empty, not a number, then not finite. The last test comes
                // after the push, which does no harm because the run ends there.
                if (!IsNumberText(TrimWhitespace(table.ReadText(r, dependent))))
                    return Fail(result,
                        {"Non-numerical values have been found in the selected fields.",
                            "Clean before running the routine."});
                result.y.push_back(table.ReadDouble(r, dependent));
                if (!std::isfinite(result.y.back()))
                    return Fail(result, {NoValueRefusal(file, settings.dependentVariable, r)});
                result.caseIds.push_back(table.ReadText(r, caseField));
            } else {
                // Categories are told apart by their text, so the dependent variable of the
                // multinomial model need not be numerical.
                result.texts.push_back(TrimWhitespace(table.ReadText(r, dependent)));
            }
            for (size_t j = 0; j < k; ++j) {
                if (table.IsNull(r, fields[j]))
                    return Fail(result, {NoValueRefusal(file, settings.independentVariables[j], r)});
                if (!IsNumberText(TrimWhitespace(table.ReadText(r, fields[j]))))
                    return Fail(result,
                        {"Non-numerical values have been found in the selected fields.",
                            "Clean before running the routine."});
                result.x[j].push_back(table.ReadDouble(r, fields[j]));
                if (!std::isfinite(result.x[j].back()))
                    return Fail(result, {NoValueRefusal(file, settings.independentVariables[j], r)});
            }
        }
        SkippedLine(result.notes, deleted, "data file");
    }
    // Without the record table, reading the file counts as the first 10 percent.
    if (!recordTable)
        stepper.To(10);
    const int n = static_cast<int>(conditional ? result.y.size() : result.texts.size());
    CChoiceReportInput& in = result.report;
    in.modelType = static_cast<int>(settings.modelType);
    in.dataFile = settings.dataFileName;
    in.dependent = settings.dependentVariable;
    in.independents = settings.independentVariables;
    in.n = n;
    if (conditional) {
        // The size of a case is the number of records that share the first record's id. It is at
        // least 1 when there are records, and the test for n == 0 comes first so that n % u never
        // divides by 0.
        int u = 0;
        for (int r = 0; r < n; ++r)
            if (result.caseIds[static_cast<size_t>(r)] == result.caseIds[0])
                ++u;
        bool equal = n == 0 || n % u == 0;
        // Each record must have the id of the first record in its block: with u = 3, record 7 is
        // compared with record 6. The records of a case must therefore stand together; ids 1, 2,
        // 1, 2 give u = 2 and are refused at record 1.
        for (int r = 0; equal && r < n; ++r)
            equal = result.caseIds[static_cast<size_t>(r)] == result.caseIds[static_cast<size_t>(r - r % u)];
        if (!equal)
            return Fail(result, {"Each case must have an equal number of alternatives."});
        in.u = u;
    } else {
        in.categories = CodeCategories(result.texts, settings.referenceAlternative);
        // The reference category has no coefficients of its own, so three categories give u = 2.
        in.u = in.categories.J() - 1;
    }
    // From here the report can show its head, so the failures below appear under it and not alone.
    result.head = true;
    if (n == 0)
        return Fail(result, {"No valid records."});
    // With a single category u would be 0 and there would be nothing to estimate.
    if (!conditional && in.categories.J() < 2)
        return Fail(result, {"The dependent variable needs at least two categories."});
    // A singular design is refused before anything is estimated or written.
    if (const std::string refusal = MLE::CheckDesign(result.x, in.independents, !conditional); !refusal.empty())
        return Fail(result, {refusal});
    EstimateChoiceModel(settings, result, executor, stepper);
    return result;
}

void FillChoiceResidualGraph(CGraphData& graph, const CChoiceCalibration& result)
{
    // The residuals are empty until the model has been estimated, so a run that ended early passes
    // 0 points.
    const int n = result.computed ? result.report.n : 0;
    // The multinomial model shows its first non-reference block.
    ::FillResidualGraph(graph, n, result.report.residuals.data(), result.report.probabilities.data());
}

namespace {
// A refusal stands alone. Otherwise the head and notes come first if they were completed, followed
// by either the error banner or the body.
void ReportChoiceCalibration(CReportWriter& report, const CRoutineInputs& inputs, const CDiscreteChoice1Settings&,
    const CChoiceCalibration& result)
{
    if (!result.refusal.empty())
        return ReportRefusal(report, result.refusal);
    if (result.head) {
        report.WithStyle(TimeLineStyle(28, "   ")).StartTimeAt(inputs.startTime);
        for (const std::string& line : ChoiceReportHead(result.report))
            report.Line("%s", line.c_str());
        for (const std::string& line : result.notes)
            report.Line("%s", line.c_str());
    }
    if (!result.failure.empty())
        return ReportErrorBanner(report, result.failure);
    report.Blank();
    for (const std::string& line : ChoiceReportBody(result.report))
        report.Line("%s", line.c_str());
}

// The DCOut and DCCoeff tables, then the report's closing lines: the failure
// of a table, or the end time.
void WriteChoiceTables(CReportWriter& report, const CRoutineInputs&, const CDiscreteChoice1Settings& settings,
    const CChoiceCalibration& result)
{
    // Without estimates there is nothing to tabulate, and no closing time is added either.
    if (!result.computed)
        return;
    const CChoiceReportInput& in = result.report;
    const bool conditional = in.modelType == static_cast<int>(ChoiceModel::Conditional);
    const size_t n = static_cast<size_t>(in.n);
    std::vector<std::string> failure;
    const COutputSelection& out = settings.resultOutput;
    const std::string outName = TrimWhitespace(out.fileName);
    if (out.code != OUTPUT_NONE && !outName.empty()) {
        std::vector<CExtraColumn> extra;
        // The extra columns hold pointers to their values, so this list is declared outside the
        // branch that fills it and lives until the table is written.
        std::vector<double> reference;
        if (conditional) {
            extra.push_back({"PredProb", in.probabilities.data()});
        } else {
            // The reference category gets what the others leave: with probabilities 0.2 and 0.5 it
            // has 0.3.
            reference.assign(n, 1.0);
            for (size_t j = 0; j < static_cast<size_t>(in.u); ++j)
                for (size_t r = 0; r < n; ++r)
                    reference[r] -= in.probabilities[j * n + r];
            extra.push_back({"P_choice0", reference.data()});
            // Entry 0 is passed over, its place being taken by P_choice0. Columns are numbered by
            // position in the category table, while the block is found from the code: if entry 1
            // has code 2, P_choice1 points to block 1, which starts at value n.
            for (size_t m = 1; m < in.categories.table.size(); ++m) {
                const size_t block = static_cast<size_t>(in.categories.table[m].code - 1);
                extra.push_back({"P_choice" + std::to_string(m), in.probabilities.data() + block * n});
            }
        }
        const std::string path = PrefixFileName(outName, conditional ? "DCOutCL" : "DCOutMNL");
        // A failed table ends the function, so neither the coefficient table nor the closing time
        // follows.
        if (!WriteChoiceRecordTable(path, result.table, extra, failure))
            return ReportErrorBanner(report, failure);
    }
    const COutputSelection& coefficients = settings.coefficientOutput;
    const std::string coeffName = TrimWhitespace(coefficients.fileName);
    if (coefficients.code != OUTPUT_NONE && !coeffName.empty()) {
        // The conditional table is written from u and the variable names; the multinomial one
        // needs the categories, as its coefficients belong to them.
        const bool ok = conditional
            ? WriteConditionalCoeffTable(PrefixFileName(coeffName, "DCCoeffCL"), in.u, in.independents, in.b, failure)
            : WriteMultinomialCoeffTable(
                PrefixFileName(coeffName, "DCCoeffMNL"), in.categories, in.independents, in.b, failure);
        if (!ok)
            return ReportErrorBanner(report, failure);
    }
    ReportClosingTime(report);
}
} // namespace

// Joins the calculation with its report, its tables and its graph. All of them work from the same
// calibration result, so the estimation is not repeated for the graph.
const CRoutineDefinition<CDiscreteChoice1Settings, CChoiceCalibration> kChoiceCalibrationRoutine
    = ResidualGraphRoutine<CDiscreteChoice1Settings, CChoiceCalibration, &ReportChoiceCalibration, &WriteChoiceTables,
        &FillChoiceResidualGraph, &RefusedRun<CChoiceCalibration>>("Discrete Choice model", &DiscreteChoiceCalibration);

// =====================================================================
// The prediction

CChoicePredictionRun DiscreteChoicePrediction(
    const CRoutineInputs&, const CDiscreteChoice2Settings& settings, CExecutor&, CProgress& progress)
{
    // Holds the outcome in one of three ways: a refusal when the settings and the coefficients do
    // not fit, a failure when a file cannot be read or written, or done once everything has
    // finished.
    CChoicePredictionRun run;
    CChoicePredictionRecords& result = run.records;
    result.dataFile = settings.dataFileName;
    result.paramFile = settings.paramFileName;
    result.conditional = settings.modelType == ChoiceModel::Conditional;
    const int k = settings.GetIndependentCount();
    // Counted as in the calibration: with 3 choices u is 3 for the conditional model and 2 for the
    // multinomial one.
    result.u = result.conditional ? settings.choiceNum : settings.choiceNum - 1;
    // The set-up: the saved coefficients of the chosen model.
    if (k == 0 || settings.parameters.empty()) {
        run.refusal = "No independent variables or parameters.";
        return run;
    }
    const std::string path = TrimWhitespace(settings.paramFileName);
    if (path.empty()) {
        run.refusal = "Parameters file is empty.";
        return run;
    }
    int type = 0, choices = 0;
    // Type 0 in the file stands for the conditional model and any other for the multinomial one.
    // Requiring u to be at least 1 also protects the division by u further down; a multinomial
    // model with one choice is turned away by it.
    if (!ReadChoiceCoefficients(
            path, static_cast<int>(settings.modelType), k, result.u, result.coefficients, type, choices))
        run.refusal = "Can't read the parameters file " + path + ".";
    else if (result.u < 1 || choices != settings.choiceNum
        || (type != 0) != (settings.modelType != ChoiceModel::Conditional))
        run.refusal = "The parameters file does not match the chosen model.";
    if (!run.refusal.empty())
        return run;

    CStepper stepper(progress);
    // Returns a copy of the run, so each caller can leave with it directly; the banner text is its
    // first line.
    const auto fail = [&run](const std::string& line) {
        run.failure = {ErrorBannerText(), line};
        return run;
    };
    const std::string file = TrimWhitespace(settings.dataFileName);
    if (file.empty())
        return fail("Data file is empty.");
    const bool conditional = result.conditional;
    const bool tableWanted = settings.predictionOutput.code != OUTPUT_NONE;
    CLoadedTable loaded;
    std::vector<std::vector<double>> x;
    {
        CDbfFile table;
        if (!table.Open(file, true))
            return fail("Can't open data file. ");
        CTableClose close {table};
        // Loading fills the first half of the progress and writing the table the second.
        if (tableWanted)
            loaded.Load(table, [&](int done, int total) { stepper.To(done * 50 / std::max(total, 1)); });
        std::vector<int> fields;
        for (const std::string& name : settings.independentVariables) {
            fields.push_back(table.FindField(name));
            if (fields.back() < 0)
                return fail("No selected field.");
        }
        // The case field is optional here. If it is not found, the records get empty ids and the
        // run goes on.
        const int caseField = table.FindField(TrimWhitespace(settings.caseIdVariable));
        x.assign(static_cast<size_t>(k), std::vector<double>());
        int deleted = 0, missing = 0;
        for (int r = 0; r < table.GetRecordCount(); ++r) {
            if (table.IsDeleted(r)) {
                ++deleted;
                continue;
            }
            // The field's text without the blanks that pad it to its width.
            std::string id = caseField >= 0 ? table.ReadText(r, caseField) : std::string();
            // "12  " is cut after index 1. For a text of blanks only, the search returns npos,
            // which wraps to 0 when 1 is added, so the whole text is erased.
            id.erase(id.find_last_not_of(' ') + 1);
            // An entry is added even without a case field, because the number of records is taken
            // from the length of this list.
            result.caseIds.push_back(id);
            // A missing value leaves the record (and, conditional, its case)
            // without a probability: NaN passes through to them.
            bool complete = true;
            // All fields are read even after a missing one, to keep the columns equally long. The
            // record is counted once however many of its values are missing.
            for (int j = 0; j < k; ++j) {
                x[static_cast<size_t>(j)].push_back(PredictorValue(table, r, fields[static_cast<size_t>(j)]));
                complete = complete && !std::isnan(x[static_cast<size_t>(j)].back());
            }
            missing += complete ? 0 : 1;
        }
        SkippedLine(result.notes, deleted, "data file");
        if (missing > 0)
            result.notes.push_back(Format(" %d record(s) with a missing value (blank or not a finite number) have no "
                                          "probability%s.",
                missing, conditional ? ", nor the other alternatives of their cases" : ""));
    }
    result.n = static_cast<int>(result.caseIds.size());
    const size_t n = static_cast<size_t>(result.n);
    if (conditional) {
        // Cases are formed by position, as runs of u records; the ids play no part in it. The file
        // must therefore list the alternatives of each case together.
        result.probabilities = ConditionalProbabilities(result.coefficients, x, result.n, result.u);
        // With 10 records and 3 alternatives, one record is left over after three whole cases.
        const int partial = result.n % result.u;
        if (partial > 0)
            result.notes.push_back(Format(
                " %d record(s) after the last whole case of %d alternatives have no probability.", partial, result.u));
    } else {
        result.probabilities = MultinomialProbabilities(result.coefficients, x, result.n, result.u);
        // Starts from 1 and takes off each block, so a NaN in a record's probabilities makes its
        // reference value NaN as well.
        result.reference.assign(n, 1.0);
        for (size_t j = 0; j < static_cast<size_t>(result.u); ++j)
            for (size_t r = 0; r < n; ++r)
                result.reference[r] -= result.probabilities[j * n + r];
    }
    // No table will be written, so the second half of the progress is filled here.
    if (!tableWanted)
        stepper.To(100);
    const std::string outName = TrimWhitespace(settings.predictionOutput.fileName);
    if (tableWanted && !outName.empty()) {
        // The columns point into the probability lists of the result, which must not be resized
        // before the table is written.
        std::vector<CExtraColumn> extra;
        if (conditional) {
            extra.push_back({"PredProb", result.probabilities.data()});
        } else {
            extra.push_back({"P_choice0", result.reference.data()});
            for (int j = 0; j < result.u; ++j)
                extra.push_back(
                    {"P_choice" + std::to_string(j + 1), result.probabilities.data() + static_cast<size_t>(j) * n});
        }
        const std::string table = PrefixFileName(outName, conditional ? "DCMakePredCL" : "DCMakePredMNL");
        // A failed write has put its reason into run.failure; the run returns with done still
        // false.
        if (!WriteChoiceRecordTable(table, loaded, extra, run.failure,
                [&](int done, int total) { stepper.To(50 + done * 50 / std::max(total, 1)); }))
            return run;
    }
    run.done = true;
    return run;
}

// Formats only the rows of one window, beginning at firstRow, from the stored records; nothing is
// predicted again when the window moves.
std::vector<std::string> ChoicePredictionWindow(
    const CDiscreteChoice2Settings&, const CChoicePredictionRun& run, int firstRow)
{
    return PredictionRowLines(run.records, firstRow, kChoiceWindowRows);
}

// The view is built from the prediction records, with the function above supplying the lines of
// its window.
const CRoutineDefinition<CDiscreteChoice2Settings, CChoicePredictionRun> kChoicePredictionRoutine {
    .shortName = "Make prediction",
    .longName = "Make prediction",
    .statistic = &DiscreteChoicePrediction,
    .view = &PredictionView<CDiscreteChoice2Settings, CChoicePredictionRecords, &ChoicePredictionWindow>,
    .matrixPage = true};
