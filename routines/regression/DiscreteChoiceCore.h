#pragma once
// The computations of the discrete-choice routines, without threads or
// pages: loading a dBase table whole into 32-byte cells, the coding of a
// multinomial model's categories, the choice probabilities of given
// coefficients, the p-value bands and the multicollinearity verdict, the
// calibration report, and the record, coefficient and prediction tables.
#include <functional>
#include <string>
#include <vector>

#include "routines/regression/CaseAlternativeTable.h"
#include "platform/StringTrim.h"
#include "routines/regression/RegressionDiagnostics.h"

class CDbfFile;

extern const char* const kChoiceFileOpen;

// A dBase table held whole: per field its name (blanks removed), its kind
// (0 text, 1 integer, 2 decimal) and one cell per record. Deleted records are
// left out (and counted).
struct CLoadedTable {
    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<std::vector<CellValue>> columns;
    // Column pointers for CCaseAlternativeTable.
    std::vector<const CellValue*> pointers;
    // The file's record number of each row kept.
    std::vector<int> fileRecords;
    int records = 0;
    int deleted = 0;

    // Texts trimmed of blanks and cut to a cell; decimals as doubles;
    // integers read as numbers and truncated toward zero (clamped to 32 bits).
    // progress(fields loaded, field count) after each field, when given.
    void Load(CDbfFile& table, const std::function<void(int, int)>& progress = {});
    void Clear();
    int FieldCount() const { return static_cast<int>(names.size()); }
    // Ignoring case; the last field of the name when two carry it; -1 when none.
    int FindField(const std::string& name) const;
};

bool EqualNoCase(const std::string& a, const std::string& b);
// The order of names sorted without regard to case.
bool LessNoCase(const std::string& a, const std::string& b);

// ---- the categories of a multinomial model --------------------------------

struct CategoryRecord {
    int code = 0;
    int count = 0;
    std::string name;
};

struct CCategoryCoding {
    // Record 0 the reference (code 0); records 1..J-1 sorted by name.
    std::vector<CategoryRecord> table;
    // Per record of the data, its category's code.
    std::vector<int> codes;
    int J() const { return static_cast<int>(table.size()); }
    // The table record of a code.
    int RecordOfCode(int code) const;
};

// reference: the page's reference text ("Most frequent" or a category); when
// no category equals it the most frequent one is the reference, the first to
// appear on a tie.
CCategoryCoding CodeCategories(const std::vector<std::string>& values, const std::string& reference);

// ---- probabilities ----------------------------------------------------------

// x: K columns of N values. Conditional: one probability per record, cases of
// U consecutive records; records after the last whole case get NaN.
std::vector<double> ConditionalProbabilities(const std::vector<double>& b, const std::vector<std::vector<double>>& x,
                                             int n, int u);
// Multinomial: U blocks of N probabilities (block j the category of code
// j + 1), b in blocks of K + 1 (constant first).
std::vector<double> MultinomialProbabilities(const std::vector<double>& b, const std::vector<std::vector<double>>& x,
                                             int n, int u);

// ---- statistics of the report -----------------------------------------------

// The two-tailed normal band of |t|: 1, 0.1, 0.05, 0.01 or 0.001.
double ChoicePValueBand(double t);
// The multicollinearity verdict is the diagnostics' MulticollinearityVerdict.

struct CChoiceReportInput {
    int modelType = 0;
    std::string dataFile;
    std::string dependent;
    std::vector<std::string> independents;
    int n = 0;
    int u = 0;
    double logLikelihood = 0.0;
    std::vector<double> b, s;
    std::vector<double> tolerances;
    // Per record: the conditional probabilities and dependent values; the
    // multinomial U x N probabilities and the residuals (N or U x N).
    std::vector<double> probabilities;
    std::vector<double> residuals;
    std::vector<double> dependent01;
    CCategoryCoding categories;
};

// Df and the criteria as the report prints them.
struct CChoiceCriteria {
    int df = 0;
    double aic = 0.0, bic = 0.0;
};
CChoiceCriteria ChoiceCriteria(const CChoiceReportInput& in);

// The head (start time line excluded): " Model result:" .. " N: ...".
std::vector<std::string> ChoiceReportHead(const CChoiceReportInput& in);
// From " Df:" to the verdict.
std::vector<std::string> ChoiceReportBody(const CChoiceReportInput& in);

// What a prediction gives: per record its case ID and the probabilities of
// the saved coefficients.
struct CChoicePrediction {
    std::string dataFile;
    std::string paramFile;
    bool conditional = true;
    int n = 0;
    int u = 0;
    std::vector<std::string> caseIds;
    // Conditional: N values (NaN after the last whole case); multinomial: U
    // blocks of N.
    std::vector<double> probabilities;
    // Multinomial: the reference choice's probability of each record.
    std::vector<double> reference;
    // Records left out and records without a probability.
    std::vector<std::string> notes;
};
// The report's lines and the window of rows from the first row f (1-based),
// windowRows at the most.
std::vector<std::string> PredictionRowLines(const CChoicePrediction& prediction, int firstRow, int windowRows);

// ---- tables ----------------------------------------------------------------

// A decimal column added after the table's fields: NaN values are written as
// null fields.
struct CExtraColumn {
    std::string name;
    const double* values = nullptr;
};

// The loaded table's fields (text 32; integer 12; decimal 15, 6) and the extra
// columns (decimal 15, 6), row by row. False with the failure lines.
bool WriteChoiceRecordTable(const std::string& path, const CLoadedTable& table, const std::vector<CExtraColumn>& extra,
                            std::vector<std::string>& failure, const std::function<void(int, int)>& progress = {});
bool WriteConditionalCoeffTable(const std::string& path, int u, const std::vector<std::string>& independents,
                                const std::vector<double>& b, std::vector<std::string>& failure);
bool WriteMultinomialCoeffTable(const std::string& path, const CCategoryCoding& categories,
                                const std::vector<std::string>& independents, const std::vector<double>& b,
                                std::vector<std::string>& failure);

// The coefficients of a coefficient table, read by position from record 0:
// conditional K reals from field 2; multinomial P = (K + 1) x U reals from
// field C' + 2 K' + 4 (C' "ChoiceNum", K' "VariableNum" of the table). False
// when the table cannot be opened or is too short.
bool ReadChoiceCoefficients(const std::string& path, int modelType, int k, int u, std::vector<double>& b,
                            int& tableModelType, int& tableChoiceNum);
