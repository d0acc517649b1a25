/*
 * Holds the shared parts of the discrete choice models: loading a table into typed columns, coding
 * a text variable into choices, computing probabilities, and writing the report and the result
 * tables. Two models run through it, conditional (modelType 0, u records per case) and multinomial
 * (u choices besides the reference). Multinomial coefficients lie in blocks of a constant and k
 * slopes, and a category's code, not its place in the category table, selects its block. The
 * probabilities, report and table writer all rely on that layout, and ReadChoiceCoefficients
 * relies on the field order the two coefficient writers produce.
 */
#include "routines/regression/DiscreteChoiceCore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "data/StringUtil.h"
#include "data/IntegerField.h"
#include "data/formats/DbfFile.h"
#include "data/statistics/Distributions.h"
#include "platform/StringTrim.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionReport.h"

const char* const kChoiceFileOpen = "File open in another application. Close it or rename output.";

namespace {
// Changes only a to z and ignores the locale, so accented letters and other bytes compare as they
// are.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// The bytes are compared as unsigned, which puts those above 127 after the plain letters whether
// or not char is signed.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(Upper(x)) < static_cast<unsigned char>(Upper(y)); });
}

// ---- the loaded table ---------------------------------------------------------

void CLoadedTable::Clear()
{
    names.clear();
    types.clear();
    columns.clear();
    pointers.clear();
    fileRecords.clear();
    records = 0;
    deleted = 0;
}

// Replaces the contents with the records not marked deleted. Row r of every column comes from file
// record fileRecords[r]: with record 1 of four deleted, fileRecords is 0, 2, 3 and row 1 holds
// file record 2. The progress callback may be empty; it is called once per field.
void CLoadedTable::Load(CDbfFile& table, const std::function<void(int, int)>& progress)
{
    Clear();
    const int fields = table.GetFieldCount();
    const int fileCount = table.GetRecordCount();
    for (int r = 0; r < fileCount; ++r) {
        if (table.IsDeleted(r))
            ++deleted;
        else
            fileRecords.push_back(r);
    }
    records = static_cast<int>(fileRecords.size());
    for (int f = 0; f < fields; ++f) {
        std::string name;
        int width = 0, decimals = 0;
        const int kind = table.GetFieldInfo(f, name, width, decimals);
        names.push_back(TrimWhitespace(name));
        // Type 1 is integer and 2 is decimal; every other field kind becomes 0 and is read as
        // text. WriteChoiceRecordTable tests the same three numbers.
        types.push_back(kind == CDbfFile::FIELD_INTEGER ? 1 : kind == CDbfFile::FIELD_DECIMAL ? 2 : 0);
    }
    columns.assign(static_cast<size_t>(fields), std::vector<CellValue>(static_cast<size_t>(records)));
    for (int f = 0; f < fields; ++f) {
        std::vector<CellValue>& column = columns[static_cast<size_t>(f)];
        const int kind = types[static_cast<size_t>(f)];
        for (int r = 0; r < records; ++r) {
            const int record = fileRecords[static_cast<size_t>(r)];
            if (kind == 0) {
                column[static_cast<size_t>(r)] = CellValue::FromText(TrimWhitespace(table.ReadText(record, f)));
            } else if (kind == 2) {
                column[static_cast<size_t>(r)] = CellValue::FromDouble(table.ReadDouble(record, f));
            } else {
                // Fractions are cut towards zero (-2.7 gives -2), and the value is clamped before
                // the cast, because converting a double outside the 32-bit range is undefined:
                // 3000000000 becomes 2147483647.
                const double v = std::trunc(table.ReadDouble(record, f));
                const double clamped = std::clamp(v, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                  static_cast<double>(std::numeric_limits<std::int32_t>::max()));
                column[static_cast<size_t>(r)] = CellValue::FromInteger(static_cast<std::int32_t>(clamped));
            }
        }
        if (progress)
            progress(f + 1, fields);
    }
    // Taken only once all columns have their final size. The pointers lead into the columns' own
    // storage, so resizing or replacing a column means collecting them again.
    for (const auto& column : columns)
        pointers.push_back(column.data());
}

int CLoadedTable::FindField(const std::string& name) const
{
    // The loop has no early exit, so among fields whose names differ only in case the last one
    // wins; -1 means no such field.
    int found = -1;
    for (int f = 0; f < FieldCount(); ++f)
        if (EqualNoCase(names[static_cast<size_t>(f)], name))
            found = f;
    return found;
}

// ---- categories --------------------------------------------------------------

int CCategoryCoding::RecordOfCode(int code) const
{
    // A linear search, since the table is ordered by name and a code is not an index into it. An
    // unknown code gives -1.
    for (size_t m = 0; m < table.size(); ++m)
        if (table[m].code == code)
            return static_cast<int>(m);
    return -1;
}

// Codes follow the order of first appearance, while the table lists the reference first and the
// others by name. For the values c, a, b, B with reference b, the codes are c = 1, a = 2 and b =
// 0, so the result is 1, 2, 0, 0; the table reads b (code 0, count 2), a (code 2), c (code 1). Use
// a record's code, not its position, to find its coefficients.
CCategoryCoding CodeCategories(const std::vector<std::string>& values, const std::string& reference)
{
    // Distinct texts in order of first appearance, with their counts.
    std::vector<CategoryRecord> seen;
    std::vector<int> index(values.size(), -1);
    for (size_t r = 0; r < values.size(); ++r) {
        int found = -1;
        for (size_t c = 0; c < seen.size(); ++c)
            if (EqualNoCase(seen[c].name, values[r])) {
                found = static_cast<int>(c);
                break;
            }
        if (found < 0) {
            found = static_cast<int>(seen.size());
            // The count starts at 0 because the increment below also counts this first appearance.
            seen.push_back(CategoryRecord{0, 0, values[r]});
        }
        ++seen[static_cast<size_t>(found)].count;
        index[r] = found;
    }
    CCategoryCoding coding;
    if (seen.empty())
        return coding;
    int ref = -1;
    for (size_t c = 0; c < seen.size() && ref < 0; ++c)
        if (EqualNoCase(seen[c].name, reference))
            ref = static_cast<int>(c);
    if (ref >= 0) {
        // The caller's spelling replaces the one first met in the data, so tables and reports show
        // the reference as it was chosen.
        seen[static_cast<size_t>(ref)].name = reference;
    } else {
        // The reference text does not occur, so the most frequent category takes its place. The
        // strict comparison leaves a tie with the category seen first: counts 3, 5, 5 choose the
        // second.
        ref = 0;
        for (size_t c = 1; c < seen.size(); ++c)
            if (seen[c].count > seen[static_cast<size_t>(ref)].count)
                ref = static_cast<int>(c);
    }
    int next = 1;
    // Code 0 is kept for the reference, and the others get 1, 2 and so on without a gap, which
    // lets code - 1 serve as a block index.
    for (size_t c = 0; c < seen.size(); ++c)
        seen[c].code = static_cast<int>(c) == ref ? 0 : next++;
    coding.table.push_back(seen[static_cast<size_t>(ref)]);
    std::vector<CategoryRecord> others;
    for (size_t c = 0; c < seen.size(); ++c)
        if (static_cast<int>(c) != ref)
            others.push_back(seen[c]);
    std::stable_sort(others.begin(), others.end(),
                     [](const CategoryRecord& a, const CategoryRecord& b) { return LessNoCase(a.name, b.name); });
    coding.table.insert(coding.table.end(), others.begin(), others.end());
    // The first loop's index leads each record to its category, so the texts need not be compared
    // again. Sorting worked on copies and left the order of seen untouched.
    coding.codes.resize(values.size());
    for (size_t r = 0; r < values.size(); ++r)
        coding.codes[r] = seen[static_cast<size_t>(index[r])].code;
    return coding;
}

// ---- probabilities -------------------------------------------------------------

std::vector<double> ConditionalProbabilities(const std::vector<double>& b, const std::vector<std::vector<double>>& x,
                                             int n, int u)
{
    // Starts as NaN so that records outside a complete case stay without a value: with n = 7 and u
    // = 3 there are two cases, and record 6 remains NaN.
    std::vector<double> p(static_cast<size_t>(std::max(n, 0)), std::numeric_limits<double>::quiet_NaN());
    if (u <= 0)
        return p;
    const size_t k = std::min(b.size(), x.size());
    std::vector<double> eta(static_cast<size_t>(u));
    for (int c = 0; c < n / u; ++c) {
        // The largest predictor of the case is subtracted before exp, which leaves the ratios
        // unchanged and prevents overflow. Predictors 1000 and 1001 become exp(-1) = 0.368 and 1,
        // giving 0.269 and 0.731. A NaN in one alternative reaches the sum and makes the whole
        // case NaN.
        double m = -std::numeric_limits<double>::infinity();
        for (int a = 0; a < u; ++a) {
            // The u alternatives of a case have to be consecutive records: with u = 3, case 2 is
            // records 6 to 8.
            const size_t r = static_cast<size_t>(c) * static_cast<size_t>(u) + static_cast<size_t>(a);
            double s = 0.0;
            for (size_t j = 0; j < k; ++j)
                s += b[j] * x[j][r];
            eta[static_cast<size_t>(a)] = s;
            m = std::max(m, s);
        }
        double sum = 0.0;
        for (double& e : eta) {
            e = std::exp(e - m);
            sum += e;
        }
        for (int a = 0; a < u; ++a)
            p[static_cast<size_t>(c) * static_cast<size_t>(u) + static_cast<size_t>(a)] = eta[static_cast<size_t>(a)] / sum;
    }
    return p;
}

std::vector<double> MultinomialProbabilities(const std::vector<double>& b, const std::vector<std::vector<double>>& x,
                                             int n, int u)
{
    const size_t N = static_cast<size_t>(std::max(n, 0));
    const size_t U = static_cast<size_t>(std::max(u, 0));
    const size_t k = x.size();
    // One block of N probabilities per choice, so choice j of record r is at j * N + r. The
    // reference is not stored; its probability is what the choices leave of 1.
    std::vector<double> p(U * N, 0.0);
    std::vector<double> eta(U);
    for (size_t r = 0; r < N; ++r) {
        // Starting at 0 counts the reference in the maximum, so no exponent below exceeds 0, even
        // when all the other predictors are negative.
        double m = 0.0;  // the reference's linear predictor
        for (size_t j = 0; j < U; ++j) {
            // Block j starts with the constant, followed by the k slopes: with k = 2, choice 1
            // uses b[3], b[4] and b[5].
            const double* bj = b.data() + j * (k + 1);
            double s = bj[0];
            for (size_t v = 0; v < k; ++v)
                s += bj[v + 1] * x[v][r];
            eta[j] = s;
            m = std::max(m, s);
        }
        // The reference's share after the shift by m. Predictors ln 2 and 0 give m = ln 2 and a
        // sum of 0.5 + 1 + 0.5 = 2, hence probabilities 0.5 and 0.25, with 0.25 left for the
        // reference.
        double sum = std::exp(-m);
        for (double& e : eta) {
            e = std::exp(e - m);
            sum += e;
        }
        for (size_t j = 0; j < U; ++j)
            p[j * N + r] = eta[j] / sum;
    }
    return p;
}

// ---- report -----------------------------------------------------------------------

double ChoicePValueBand(double t)
{
    // The sign of t is dropped, so a negative coefficient is judged like a positive one of the
    // same size.
    return NormalSignificance(std::fabs(t));
}


// The sample size differs by model: cases for the conditional one, records for the multinomial
// one. Conditional with n = 300, u = 3, k = 2 and a log-likelihood of -80 has 100 cases, so df =
// 98, AIC = 4 + 160 = 164 and BIC = 2 ln 100 + 160 = 169.21.
CChoiceCriteria ChoiceCriteria(const CChoiceReportInput& in)
{
    CChoiceCriteria c;
    const int k = static_cast<int>(in.independents.size());
    const double ll = in.logLikelihood;
    if (in.modelType == 0) {
        const int cases = in.u > 0 ? in.n / in.u : 0;
        c.df = cases - k;
        c.aic = 2.0 * k - 2.0 * ll;
        c.bic = std::log(static_cast<double>(cases)) * k - 2.0 * ll;
    } else {
        // Each of the u choices has its own constant and k slopes, so u = 2 and k = 3 make 8
        // parameters; df takes off only one choice's k + 1.
        const int p = in.u * (k + 1);
        c.df = in.n - k - 1;
        c.aic = 2.0 * p - 2.0 * ll;
        c.bic = std::log(static_cast<double>(in.n)) * p - 2.0 * ll;
    }
    return c;
}

std::vector<std::string> ChoiceReportHead(const CChoiceReportInput& in)
{
    std::vector<std::string> lines = {"", " Model result:", RegressionRow("Data file", in.dataFile)};
    for (std::string& line : DependentVariableLines(in.dependent, in.n))
        lines.push_back(std::move(line));
    return lines;
}

namespace {

std::string CoefficientLine(bool conditional, const std::string& name, double b, double s, double tol)
{
    const double t = b / s;
    const double p = ChoicePValueBand(t);
    // Written as a negation so that a NaN p-value also prints "n.s." instead of a number.
    const bool ns = !(p < 0.1);
    if (conditional) {
        if (ns)
            return Format("%10s  %12.6f %12.6f %12.6f %12.6f %8s %12.6f", name.c_str(), b, s, tol, t, "n.s.",
                          std::exp(b));
        return Format("%10s  %12.6f %12.6f %12.6f %12.6f %8.3f %12.6f", name.c_str(), b, s, tol, t, p, std::exp(b));
    }
    if (ns)
        return Format("%10s %12.6f %12.6f  %12.6f   %8s %12.6f", name.c_str(), b, s, t, "n.s.", std::exp(b));
    return Format("%10s %12.6f %12.6f  %12.6f   %8.3f %12.6f", name.c_str(), b, s, t, p, std::exp(b));
}

}  // namespace

// Expects b and s in the layout of the model: k values for the conditional one, u blocks of k + 1
// for the multinomial one. The tolerances need one entry per independent variable in both, and the
// conditional branch also needs dependent01 as long as the probabilities.
std::vector<std::string> ChoiceReportBody(const CChoiceReportInput& in)
{
    std::vector<std::string> out;
    const bool conditional = in.modelType == 0;
    const size_t k = in.independents.size();
    const CChoiceCriteria c = ChoiceCriteria(in);
    const double n = static_cast<double>(in.n);
    // Rows appends to out itself, so its calls and the direct push_back calls can be mixed and the
    // lines keep the order of the code.
    CRegressionLines rows(out);
    rows.Row("Df", "%d", c.df);
    rows.RowText("Type of choice model", conditional ? "Conditional logit model" : "Multinomial logit model");
    // In the multinomial model u leaves out the reference, hence the 1 added.
    rows.Row("Number of Alternatives", "%d", conditional ? in.u : in.u + 1);
    rows.RowText("Method of estimation", "MLE");
    rows.Blank();
    rows.Line("      Likelihood statistics");
    rows.PerCaseRows("Log-likelihood", in.logLikelihood, n);
    rows.PerCaseRows("AIC", c.aic, n);
    rows.PerCaseRows("BIC/SC", c.bic, n);
    rows.Blank();
    double absSum = 0.0, sqSum = 0.0;
    size_t used = 0;
    // Records without a prediction carry NaN; they are left out of both the sums and the divisor,
    // and with none left the means print as 0.
    for (const double e : in.residuals)
        if (!std::isnan(e)) {
            absSum += std::fabs(e);
            sqSum += e * e;
            ++used;
        }
    out.push_back("      Model error estimates");
    rows.Row("Mean absolute deviation", "%.6f", used ? absSum / static_cast<double>(used) : 0.0);
    rows.Row("Mean squared predicted error", "%.6f", used ? sqSum / static_cast<double>(used) : 0.0);
    out.push_back("");
    const double tMin = in.tolerances.empty() ? 1.0 : *std::min_element(in.tolerances.begin(), in.tolerances.end());
    if (!conditional) {
        const std::string line77 = RuleText(77);
        out.push_back(line77);
        out.push_back(" Predictor     Coefficient  Stand Error   t-value      p-value   Odds Ratio");
        // Entry 0 is the reference, which has no coefficients and is only named below the table.
        for (size_t m = 1; m < in.categories.table.size(); ++m) {
            const CategoryRecord& cat = in.categories.table[m];
            out.push_back(line77);
            out.push_back(Format("      %s", cat.name.c_str()));
            out.push_back(Format("      %s%d", "Alternative N=", cat.count));
            // The table is sorted by name but the blocks by code: with k = 3, a category with code
            // 2 starts at b[4] wherever it is listed.
            const size_t base = static_cast<size_t>(cat.code - 1) * (k + 1);
            for (size_t j = 0; j <= k; ++j)
                out.push_back(CoefficientLine(false, j == 0 ? std::string("Constant") : in.independents[j - 1],
                                              in.b[base + j], in.s[base + j], 0.0));
        }
        out.push_back(line77);
        out.push_back(Format("Reference Alternative:    %s",
                             in.categories.table.empty() ? "" : in.categories.table[0].name.c_str()));
        out.push_back("");
        out.push_back("multicollinearity statistics");
        out.push_back(" Predictor     Pseudo-Tolerance ");
        for (size_t j = 0; j < k; ++j)
            out.push_back(Format("%10s %12.6f", in.independents[j].c_str(), in.tolerances[j]));
    } else {
        const std::string line91 = RuleText(91);
        out.push_back(line91);
        out.push_back("                                          Pseudo-");
        out.push_back(" Predictor     Coefficient  Stand Error   Tolerance    t-value    p-value   Odds Ratio");
        for (size_t j = 0; j < k; ++j)
            out.push_back(CoefficientLine(true, in.independents[j], in.b[j], in.s[j], in.tolerances[j]));
        out.push_back(line91);
        out.push_back("");
        out.push_back(" Average Predicted Probability:");
        out.push_back("             Mean");
        out.push_back(Format(" %8s    Probability\t N       StdDev", in.dependent.c_str()));
        double groupSum = 0.0;
        // One line for the records not chosen (0) and one for those chosen (1). The deviation
        // divides by the count, not count - 1, and an empty group prints zeros.
        for (int value = 0; value <= 1; ++value) {
            double sum = 0.0;
            int count = 0;
            for (size_t r = 0; r < in.probabilities.size(); ++r)
                if (in.dependent01[r] == value && !std::isnan(in.probabilities[r])) {
                    sum += in.probabilities[r];
                    ++count;
                }
            const double mean = count ? sum / count : 0.0;
            double ss = 0.0;
            for (size_t r = 0; r < in.probabilities.size(); ++r)
                if (in.dependent01[r] == value && !std::isnan(in.probabilities[r]))
                    ss += (in.probabilities[r] - mean) * (in.probabilities[r] - mean);
            groupSum += sum;
            out.push_back(Format("%6d   %12.6f      %6d    %12.6f  ", value, mean, count, count ? std::sqrt(ss / count) : 0.0));
        }
        const double mean = in.n > 0 ? groupSum / n : 0.0;
        double ss = 0.0;
        for (const double p : in.probabilities)
            if (!std::isnan(p))
                ss += (p - mean) * (p - mean);
        out.push_back(Format("%6s   %12.6f      %6d    %12.6f  ", "Total", mean, in.n, in.n > 0 ? std::sqrt(ss / n) : 0.0));
    }
    out.push_back("");
    // With a single independent variable there is nothing for it to be collinear with, so the
    // verdict is left out.
    if (k != 1)
        for (const std::string& line : MulticollinearityVerdict(tMin))
            out.push_back(line);
    return out;
}

// ---- tables --------------------------------------------------------------------------

bool WriteChoiceRecordTable(const std::string& path, const CLoadedTable& loaded, const std::vector<CExtraColumn>& extra,
                            std::vector<std::string>& failure, const std::function<void(int, int)>& progress)
{
    // Writes the loaded columns followed by the extra ones. Rows are numbered by position in the
    // loaded table, so deleted records leave no gaps. Each extra column needs a value for every
    // loaded record.
    CDbfFile table;
    if (!table.Create(path)) {
        ResultTableCreateFailure(table, path, failure);
        return false;
    }
    const int fields = loaded.FieldCount();
    for (int f = 0; f < fields; ++f) {
        const int kind = loaded.types[static_cast<size_t>(f)];
        // Width 12 holds every 32-bit integer with its sign, the longest being the 11 characters
        // of -2147483648.
        if (kind == 0)
            table.AddField(loaded.names[static_cast<size_t>(f)], CDbfFile::FIELD_TEXT, 32, 0);
        else if (kind == 1)
            table.AddField(loaded.names[static_cast<size_t>(f)], CDbfFile::FIELD_INTEGER, 12, 0);
        else
            table.AddField(loaded.names[static_cast<size_t>(f)], CDbfFile::FIELD_DECIMAL, 15, 6);
    }
    for (const CExtraColumn& column : extra)
        table.AddField(column.name, CDbfFile::FIELD_DECIMAL, 15, 6);
    bool ok = true;
    const int total = fields + static_cast<int>(extra.size());
    // Progress is reported about twenty times: every 50 records of 1000, and after each record
    // when there are fewer than 40.
    const int step = std::max(1, loaded.records / 20);
    // The ok tests in the three loops stop the writing at the first failed cell, and
    // FinishResultTable is told of it through ok.
    for (int r = 0; r < loaded.records && ok; ++r) {
        for (int f = 0; f < fields && ok; ++f) {
            const CellValue& cell = loaded.columns[static_cast<size_t>(f)][static_cast<size_t>(r)];
            const int kind = loaded.types[static_cast<size_t>(f)];
            ok = kind == 0 ? table.WriteText(r, f, cell.Text())
                 : kind == 1 ? table.WriteInt(r, f, cell.Integer())
                             : table.WriteDouble(r, f, cell.Double());
        }
        for (size_t e = 0; e < extra.size() && ok; ++e) {
            const double v = extra[e].values[r];
            // No value: a null field.
            ok = std::isnan(v) ? table.WriteText(r, fields + static_cast<int>(e), std::string())
                               : table.WriteDouble(r, fields + static_cast<int>(e), v);
        }
        // Scaled from records to fields, the unit in which Load reports: at record 500 of 1000
        // with 8 fields it is 4 of 8.
        if (progress && (r + 1) % step == 0)
            progress((r + 1) * total / std::max(1, loaded.records), total);
    }
    return FinishResultTable(table, ok, path, failure);
}

bool WriteConditionalCoeffTable(const std::string& path, int u, const std::vector<std::string>& independents,
                                const std::vector<double>& b, std::vector<std::string>& failure)
{
    CDbfFile table;
    if (!table.Create(path)) {
        ResultTableCreateFailure(table, path, failure);
        return false;
    }
    table.AddField("ModelType", CDbfFile::FIELD_INTEGER, 2, 0);
    table.AddField("ChoiceNum", CDbfFile::FIELD_INTEGER, 8, 0);
    for (const std::string& name : independents)
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 16, 12);
    // A single record: model type 0, the alternatives per case, then the coefficients from field 2
    // on, which is where ReadChoiceCoefficients starts for this model.
    bool ok = table.WriteInt(0, 0, 0) && table.WriteInt(0, 1, u);
    for (size_t k = 0; k < independents.size() && ok; ++k)
        ok = table.WriteDouble(0, static_cast<int>(k) + 2, b[k]);
    return FinishResultTable(table, ok, path, failure);
}

// Writes one record that describes itself: names and counts first, then a block of k + 1 numbers
// for each category, the reference included. With 3 categories and 2 variables, VariableNum is
// field 5, the variable names are 6 and 7, the reference's zeros are 8 to 10 and the first choice
// starts at 11. Needs a coding with at least the reference in its table.
bool WriteMultinomialCoeffTable(const std::string& path, const CCategoryCoding& categories,
                                const std::vector<std::string>& independents, const std::vector<double>& b,
                                std::vector<std::string>& failure)
{
    CDbfFile table;
    if (!table.Create(path)) {
        ResultTableCreateFailure(table, path, failure);
        return false;
    }
    const int j = categories.J();
    const int u = j - 1;
    const size_t k = independents.size();
    table.AddField("ModelType", CDbfFile::FIELD_INTEGER, 1, 0);
    table.AddField("ChoiceNum", CDbfFile::FIELD_INTEGER, 3, 0);
    table.AddField("Reference", CDbfFile::FIELD_TEXT, 30, 0);
    for (int m = 1; m <= u; ++m)
        table.AddField("Choice" + std::to_string(m), CDbfFile::FIELD_TEXT, 30, 0);
    table.AddField("VariableNum", CDbfFile::FIELD_INTEGER, 3, 0);
    for (size_t v = 0; v < k; ++v)
        table.AddField("Variable" + std::to_string(v), CDbfFile::FIELD_TEXT, 30, 0);
    for (int m = 0; m <= u; ++m) {
        table.AddField("Const" + std::to_string(m), CDbfFile::FIELD_DECIMAL, 15, 6);
        for (const std::string& name : independents)
            table.AddField(name + std::to_string(m), CDbfFile::FIELD_DECIMAL, 15, 6);
    }
    // The running f relies on the values being written in exactly the order in which the fields
    // were added; a field added above needs its write at the same place.
    int f = 0;
    bool ok = table.WriteInt(0, f++, 1) && table.WriteInt(0, f++, j) &&
              table.WriteText(0, f++, categories.table[0].name);
    for (int m = 1; m <= u && ok; ++m)
        ok = table.WriteText(0, f++, categories.table[static_cast<size_t>(m)].name);
    ok = ok && table.WriteInt(0, f++, static_cast<long long>(k));
    for (size_t v = 0; v < k && ok; ++v)
        ok = table.WriteText(0, f++, independents[v]);
    // Blocks go out in table order, matching the Choice names, while b is in code order, so each
    // is fetched by its code. If Choice1 has code 2, its numbers come from the second block of b.
    for (int m = 0; m <= u && ok; ++m) {
        const int code = categories.table[static_cast<size_t>(m)].code;
        for (size_t t = 0; t <= k && ok; ++t)
            ok = table.WriteDouble(0, f++, m == 0 ? 0.0 : b[static_cast<size_t>(code - 1) * (k + 1) + t]);
    }
    return FinishResultTable(table, ok, path, failure);
}

// Leaves b empty whenever it returns false. The table's own model type and choice count are handed
// out and not compared with the arguments here. Multinomial blocks come back in the order of the
// table's Choice fields, which need not be the order of the codes.
bool ReadChoiceCoefficients(const std::string& path, int modelType, int k, int u, std::vector<double>& b,
                            int& tableModelType, int& tableChoiceNum)
{
    CDbfFile table;
    b.clear();
    if (path.empty() || !table.Open(path, true))
        return false;
    const int fields = table.GetFieldCount();
    bool ok = table.GetRecordCount() > 0 && fields >= 2;
    // The table's counts are checked before they count anything.
    ok = ok && ToIntegerField(table.ReadDouble(0, 0), INT_MIN, INT_MAX, tableModelType) &&
         ToIntegerField(table.ReadDouble(0, 1), INT_MIN / 4, INT_MAX / 4, tableChoiceNum);
    int first = 2, count = k;
    if (ok && modelType != 0) {
        const int c = tableChoiceNum;
        int kk = 0;
        // VariableNum follows the type, the count, the reference and the c - 1 choice names, which
        // makes it field c + 2. Limiting both counts to a quarter of the int range keeps c + 2 *
        // kk + 4 from overflowing.
        if (c + 2 < fields && !ToIntegerField(table.ReadDouble(0, c + 2), INT_MIN / 4, INT_MAX / 4, kk))
            return false;
        // Skips the kk variable names and the reference's block of kk + 1 zeros: c = 3 and kk = 2
        // give field 11.
        first = c + 2 * kk + 4;
        count = (k + 1) * u;
    }
    // A table with too few fields for the k and u asked for is refused before any coefficient is
    // read.
    ok = ok && first >= 0 && first + count <= fields;
    for (int i = 0; ok && i < count; ++i)
        b.push_back(table.ReadDouble(0, first + i));
    table.Close();
    return ok;
}

// Builds the page for a window of at most windowRows records, counted from 1 as on screen.
// Probabilities use the layouts of ConditionalProbabilities and MultinomialProbabilities; the
// multinomial page also needs the reference's own vector.
std::vector<std::string> PredictionRowLines(const CChoicePrediction& prediction, int firstRow, int windowRows)
{
    const CChoicePrediction& p = prediction;
    std::vector<std::string> out;
    out.push_back("");
    CRegressionLines rows(out, PredictionRowStyle());
    AddPredictionFileRows(rows, p.dataFile, p.paramFile);
    rows.RowText(
        "Type of discrete choice model", p.conditional ? "Conditional logit model" : "Multinomial logit model");
    rows.Row("N", "%d", p.n);
    out.push_back("");
    // A start outside the table is moved to its nearest record. With n = 120, start 101 and a
    // window of 50, records 101 to 120 are shown, 20 in all; with n = 0, last is 0 and no record
    // is read.
    const int f = std::clamp(firstRow, 1, std::max(p.n, 1));
    const int last = std::min(f + windowRows - 1, p.n);
    const int shown = std::max(0, last - f + 1);
    out.push_back(Format("    Displaying %d points(s) starting from %d", shown, f));
    out.push_back("");
    out.push_back("    Predicted Probabilities ");
    out.push_back("    " + RuleText(26) + "  ");
    out.push_back("");
    const size_t n = static_cast<size_t>(p.n);
    if (p.conditional) {
        out.push_back("     Record      Case ID          Probabilities");
        for (int r = f; r <= last; ++r) {
            const size_t i = static_cast<size_t>(r - 1);
            const double value = p.probabilities[i];
            if (std::isnan(value))
                out.push_back(Format("%10d   %10s       %12s", r, p.caseIds[i].c_str(), "none"));
            else
                out.push_back(Format("%10d   %10s       %12.6f", r, p.caseIds[i].c_str(), value));
        }
    } else {
        std::string heading = "    Case ID       ";
        for (int i = 0; i <= p.u; ++i)
            heading += "Choice" + std::to_string(i) + "      ";
        out.push_back(heading);
        for (int r = f; r <= last; ++r) {
            const size_t i = static_cast<size_t>(r - 1);
            // A record without a probability (a missing value) shows "none".
            const auto cell
                = [](double value) { return std::isnan(value) ? Format(" %12s", "none") : Format(" %12.6f", value); };
            // The reference comes first as Choice0, then the u choices, each n values further on
            // in the probabilities.
            std::string line = Format("  %10s", p.caseIds[i].c_str()) + cell(p.reference[i]);
            for (int j = 0; j < p.u; ++j)
                line += cell(p.probabilities[static_cast<size_t>(j) * n + i]);
            out.push_back(line);
        }
    }
    if (!p.notes.empty()) {
        out.push_back("");
        for (const std::string& note : p.notes)
            out.push_back(note);
    }
    return out;
}
