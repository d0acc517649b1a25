#pragma once
// What the Discrete Choice I and II pages hand their routines at Compute:
// the data set of a conditional model (case table, alternatives table, keys,
// distance unit, output), the calibration of a conditional or multinomial
// logit (data table, variables, model, reference, two outputs) and the
// prediction from a saved coefficient table. The routines copy it when they
// start; the pages are not read during a run. Each record lists its
// parameter-file keys and controls in its field table.
#include <string>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"

// The controls of the Discrete Choice I page.
enum : int {
    IDC_DC_CREATE = 11400,
    IDC_DC_CASEFILE = 11401,
    IDC_DC_CASE_OTHER = 11402,
    IDC_DC_CASE_BROWSE = 11403,
    IDC_DC_CASE_ID = 11404,
    IDC_DC_CASE_CHOICE = 11405,
    IDC_DC_ALTFILE = 11406,
    IDC_DC_ALT_OTHER = 11407,
    IDC_DC_ALT_BROWSE = 11408,
    IDC_DC_ALT_ID = 11409,
    IDC_DC_DISTANCE = 11410,
    IDC_DC_UNIT = 11411,
    IDC_DC_SAVE_DATASET = 11412,
    IDC_DC_ESTIMATE = 11413,
    IDC_DC_DATAFILE = 11414,
    IDC_DC_DATA_OTHER = 11415,
    IDC_DC_DATA_BROWSE = 11416,
    IDC_DC_CHOICE_LEFT = 11417,
    IDC_DC_CHOICE_ADD = 11418,
    IDC_DC_CHOICE_REMOVE = 11419,
    IDC_DC_CHOICE_RIGHT = 11420,
    IDC_DC_IND_LEFT = 11421,
    IDC_DC_IND_ADD = 11422,
    IDC_DC_IND_REMOVE = 11423,
    IDC_DC_IND_RIGHT = 11424,
    IDC_DC_MODEL = 11425,
    IDC_DC_REFERENCE = 11426,
    IDC_DC_MODEL_CASEID = 11427,
    IDC_DC_SAVE_OUTPUT = 11428,
    IDC_DC_SAVE_COEFF = 11429,
};

// The controls of the Discrete Choice II page.
enum : int {
    IDC_DP_PREDICT = 11460,
    IDC_DP_DATAFILE = 11461,
    IDC_DP_DATA_OTHER = 11462,
    IDC_DP_DATA_BROWSE = 11463,
    IDC_DP_COEFF_FILE = 11464,
    IDC_DP_COEFF_BROWSE = 11465,
    IDC_DP_AVAILABLE = 11466,
    IDC_DP_ADD = 11467,
    IDC_DP_REMOVE = 11468,
    IDC_DP_MATCHING = 11469,
    IDC_DP_PREDICTORS = 11470,
    IDC_DP_MODEL = 11471,
    IDC_DP_CHOICENUM = 11472,
    IDC_DP_REFERENCE = 11473,
    IDC_DP_CHOICEVAR = 11474,
    IDC_DP_CASEID = 11475,
    IDC_DP_ALTVALUES = 11476,
    IDC_DP_UP = 11477,
    IDC_DP_DOWN = 11478,
    IDC_DP_SAVED = 11479,
    IDC_DP_SAVE = 11480,
};

enum class ChoiceModel : int { Conditional = 0, Multinomial = 1 };
// Its values, first to last.
constexpr std::pair<ChoiceModel, ChoiceModel> ChoicesOf(ChoiceModel)
{
    return {ChoiceModel::Conditional, ChoiceModel::Multinomial};
}
// Where a table of the data set comes from: the primary or the secondary
// file set (point files: the distance column can be made) or another file.
enum class ChoiceTableSource : int { Primary = 0, Secondary = 1, Other = 2 };
// Its values, first to last.
constexpr std::pair<ChoiceTableSource, ChoiceTableSource> ChoicesOf(ChoiceTableSource)
{
    return {ChoiceTableSource::Primary, ChoiceTableSource::Other};
}
// No distance unit chosen.
inline constexpr MeasureUnit kNoDistanceUnit = static_cast<MeasureUnit>(-1);
// The first entry of the reference list.
inline constexpr const char* kMostFrequent = "Most frequent";

// The two parts of the record: what the page shows and keeps in parameter
// files (list entries as indexes, the "Other" paths) and what the routines
// read (paths, names, the table sources), which the page fills from its
// lists at Compute.
struct CDiscreteChoice1Settings : CRoutineSettings {
    // --- the data set: the page ---
    bool createDataset = false;
    // Entries of the case and alternatives file lists ("Other" is otherIndex).
    int caseFileEntry = 0;
    int choiceFileEntry = 0;
    // The tables browsed for "Other".
    std::string caseOtherFile;
    std::string choiceOtherFile;
    // Entries of the case ID, case choice-variable and alternative ID combos.
    int caseIdIndex = -1;
    int caseChoiceIndex = -1;
    int alternativeIdIndex = -1;
    // Set by the file choices: both tables are point files.
    bool calculateDistance = false;

    // --- the data set: the routine ---
    ChoiceTableSource caseFileIndex = ChoiceTableSource::Other;
    ChoiceTableSource choiceFileIndex = ChoiceTableSource::Other;
    std::string caseFileName;
    std::string choiceFileName;
    std::string caseIdVariable;
    std::string caseChoiceVariable;
    std::string alternativeIdVariable;
    MeasureUnit distanceUnit = kNoDistanceUnit;
    COutputSelection datasetOutput;

    // --- the calibration: the page ---
    bool estimateModel = false;
    int dataFileEntry = 0;
    // The entry "Other" of the three file lists: 2 with "Secondary" listed, 1 without.
    int otherIndex = 0;
    // The table browsed for "Other" (kept in no parameter file).
    std::string dataOtherFile;
    int referenceIndex = -1;
    int modelCaseIdIndex = -1;
    // Kept in parameter files; no control shows it.
    int referenceValue = 0;

    // --- the calibration: the routine ---
    std::string dataFileName;
    ChoiceModel modelType = ChoiceModel::Conditional;
    // Empty: no dependent variable chosen.
    std::string dependentVariable;
    std::vector<std::string> independentVariables;
    std::string modelCaseIdVariable;
    std::string referenceAlternative = kMostFrequent;
    COutputSelection resultOutput;
    COutputSelection coefficientOutput;

    // "p" the primary, "s" the secondary file set, "n" another file.
    static const char* FileKind(ChoiceTableSource index);
    const char* GetCaseTableKind() const { return FileKind(caseFileIndex); }
    const char* GetAlternativesTableKind() const { return FileKind(choiceFileIndex); }
    // Both tables are point files of the data setup: the distance column is made.
    bool GetPointSetPair() const;
    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }
    // The table source of a file list's entry (the "Other" entry is otherIndex).
    static ChoiceTableSource SourceOfEntry(int entry, int otherIndex);

    // The key prefixes of the page's output selectors: the coefficients, the
    // output and the output data set.
    static constexpr const char* kCoefficientOutputPrefix = "DCsaveestimateparamout_";
    static constexpr const char* kResultOutputPrefix = "DCsaveoutputout_";
    static constexpr const char* kDataSetOutputPrefix = "DCsaveoutputdatasetout_";

    // Every setting, in the order of the parameter files; the independent
    // variables' count and names follow, written by hand as a list.
    static const CFieldTable<CDiscreteChoice1Settings>& Fields();
    static constexpr const char* kIndependentCountKey = "DCindependvarnum";
    static constexpr const char* kIndependentNameKey = "CTDindependvarname";
};

struct CDiscreteChoice2Settings : CRoutineSettings {
    bool makePrediction = false;
    // The entry of the data file list ("Other" is otherIndex, 2 with
    // "Secondary" listed, 1 without) and the table browsed for "Other".
    int dataFileEntry = 0;
    int otherIndex = 0;
    std::string dataOtherFile;
    std::string dataFileName;
    std::string paramFileName;
    // As read from the coefficient table's "ModelType" and "ChoiceNum".
    ChoiceModel modelType = ChoiceModel::Conditional;
    int choiceNum = 0;
    // The reference alternative as the coefficient table gives it.
    std::string referenceAlternative;
    // Entries of the choice-variable and case-ID combos.
    int choiceVariableIndex = -1;
    int caseIdIndex = -1;
    // The data-file fields matched to the parameters, in parameter order.
    std::vector<std::string> independentVariables;
    // The parameter names listed from the coefficient table.
    std::vector<std::string> parameters;
    std::string choiceVariable;
    std::string caseIdVariable;
    COutputSelection predictionOutput;

    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }

    // The key prefix of the page's output selector.
    static constexpr const char* kPredictionOutputPrefix = "DCsavepredictvalueout_";

    // Every setting, in the order of the parameter files; the matched
    // variables' count and names follow, written by hand as a list.
    static const CFieldTable<CDiscreteChoice2Settings>& Fields();
    static constexpr const char* kIndependentCountKey = "DCindependvarnum";
    static constexpr const char* kIndependentNameKey = "MPindependvarname";
};

// The distinct values of a field of a dBase table, as the reference list and
// "Alternative values:" show them: every record's text trimmed on both sides,
// kept once whatever its case (the first seen stands for the others), sorted
// without regard to case (so "10" comes before "2"). Only the distinct texts
// are held, not the column. False (nothing listed) when the table cannot be
// opened or has no field of that name (compared without regard to case).
bool DistinctFieldTexts(const std::string& path, const std::string& field, std::vector<std::string>& texts);
// The reference list: "Most frequent" and the distinct values; empty when
// the field is missing.
std::vector<std::string> ReferenceAlternativeList(const std::string& path, const std::string& field);
// Names sorted without regard to case (equal names keep their order).
std::vector<std::string> SortedIgnoringCase(std::vector<std::string> names);

// What a coefficient table says of itself (record 0): the model type, the
// number of choices and the parameter names a page lists from it (the
// multinomial table's "Variable" names; every other field of a conditional
// table). A table that cannot be opened counts as model type 0 and lists
// nothing. Names a multinomial table counts but does not hold are empty
// texts; no field past the table's is read.
struct CCoefficientTableHead {
    bool opened = false;
    int modelType = 0;
    int choiceNum = 0;
    std::string reference;
    std::vector<std::string> choices;
    std::vector<std::string> parameters;
};
CCoefficientTableHead ReadCoefficientTableHead(const std::string& path);

// The start-order rows of the two pages: the data set, then the calibration
// (Discrete Choice I), then the prediction (Discrete Choice II); the rows
// with their classes are made where the classes are (CalcDiscreteChoice.cpp).
enum : int { DC_ROW_DATASET = 30, DC_ROW_CALIBRATION = 31, DC_ROW_PREDICTION = 32 };
std::vector<CRoutineRow> DiscreteChoice1Rows();
std::vector<CRoutineRow> DiscreteChoice2Rows();
