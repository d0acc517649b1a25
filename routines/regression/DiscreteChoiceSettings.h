#pragma once
// What the Discrete Choice I and II pages hand their routines at Compute:
// the data set of a conditional model (case table, alternatives table, keys,
// distance unit, output), the calibration of a conditional or multinomial
// logit (data table, variables, model, reference, two outputs) and the
// prediction from a saved coefficient table. The routines copy it when they
// start; the pages are not read during a run. Each record lists its
// parameter-file keys in its field table (the pages have no controls yet).
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"

enum class ChoiceModel : int { Conditional = 0, Multinomial = 1 };
// Where a table of the data set comes from: the primary or the secondary
// file set (point files: the distance column can be made) or another file.
enum class ChoiceTableSource : int { Primary = 0, Secondary = 1, Other = 2 };
// No distance unit chosen.
inline constexpr MeasureUnit kNoDistanceUnit = static_cast<MeasureUnit>(-1);

struct CDiscreteChoice1Settings : CRoutineSettings {
    // --- the data set ---
    bool createDataset = false;
    ChoiceTableSource caseFileIndex = ChoiceTableSource::Other;
    ChoiceTableSource choiceFileIndex = ChoiceTableSource::Other;
    std::string caseFileName;
    std::string choiceFileName;
    std::string caseIdVariable;
    std::string caseChoiceVariable;
    std::string alternativeIdVariable;
    MeasureUnit distanceUnit = kNoDistanceUnit;
    COutputSelection datasetOutput;

    // --- the calibration ---
    bool estimateModel = false;
    std::string dataFileName;
    ChoiceModel modelType = ChoiceModel::Conditional;
    // Empty: no dependent variable chosen.
    std::string dependentVariable;
    std::vector<std::string> independentVariables;
    std::string modelCaseIdVariable;
    std::string referenceAlternative = "Most frequent";
    COutputSelection resultOutput;
    COutputSelection coefficientOutput;

    // "p" the primary, "s" the secondary file set, "n" another file.
    static const char* FileKind(ChoiceTableSource index);
    const char* GetCaseTableKind() const { return FileKind(caseFileIndex); }
    const char* GetAlternativesTableKind() const { return FileKind(choiceFileIndex); }
    // Both tables are point files of the data setup: the distance column is made.
    bool GetPointSetPair() const;
    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }

    // Every setting, in the order of the parameter files; the independent
    // variables' count and names follow, written by hand as a list.
    static const CFieldTable<CDiscreteChoice1Settings>& Fields();
};

struct CDiscreteChoice2Settings : CRoutineSettings {
    bool makePrediction = false;
    std::string dataFileName;
    std::string paramFileName;
    // As read from the coefficient table's "ModelType" and "ChoiceNum".
    ChoiceModel modelType = ChoiceModel::Conditional;
    int choiceNum = 0;
    // The data-file fields matched to the parameters, in parameter order.
    std::vector<std::string> independentVariables;
    // The parameter names listed from the coefficient table.
    std::vector<std::string> parameters;
    std::string caseIdVariable;
    COutputSelection predictionOutput;

    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }

    // Every setting, in the order of the parameter files; the independent
    // variables' count and names follow, written by hand as a list.
    static const CFieldTable<CDiscreteChoice2Settings>& Fields();
};

// What a coefficient table says of itself (record 0): the model type, the
// number of choices and the parameter names a page lists from it (the
// multinomial table's "Variable" names; every other field of a conditional
// table). A table that cannot be opened counts as model type 0 and lists
// nothing.
struct CCoefficientTableHead {
    int modelType = 0;
    int choiceNum = 0;
    std::string reference;
    std::vector<std::string> choices;
    std::vector<std::string> parameters;
};
CCoefficientTableHead ReadCoefficientTableHead(const std::string& path);

// The start-order rows of the two pages: the data set, then the calibration
// (Discrete Choice I), then the prediction (Discrete Choice II).
enum : int { DC_ROW_DATASET = 30, DC_ROW_CALIBRATION = 31, DC_ROW_PREDICTION = 32 };
std::vector<CRoutineRow> DiscreteChoice1Rows();
std::vector<CRoutineRow> DiscreteChoice2Rows();
