#include "routines/regression/DiscreteChoiceSettings.h"

#include <climits>

#include "data/IntegerField.h"
#include "data/formats/DbfFile.h"

const char* CDiscreteChoice1Settings::FileKind(ChoiceTableSource index)
{
    return index == ChoiceTableSource::Primary ? "p" : index == ChoiceTableSource::Secondary ? "s" : "n";
}

bool CDiscreteChoice1Settings::GetPointSetPair() const
{
    const auto point = [](ChoiceTableSource index) {
        return index == ChoiceTableSource::Primary || index == ChoiceTableSource::Secondary;
    };
    return point(caseFileIndex) && point(choiceFileIndex);
}

CCoefficientTableHead ReadCoefficientTableHead(const std::string& path)
{
    CCoefficientTableHead head;
    CDbfFile table;
    if (path.empty() || !table.Open(path, true))
        return head;
    const int fields = table.GetFieldCount();
    std::vector<std::string> names(static_cast<size_t>(fields));
    for (int f = 0; f < fields; ++f) {
        int width = 0, decimals = 0;
        table.GetFieldInfo(f, names[static_cast<size_t>(f)], width, decimals);
    }
    if (table.GetRecordCount() > 0 && fields >= 2) {
        // Counts outside the table are no counts: the head stays empty.
        if (!ToIntegerField(table.ReadDouble(0, 0), INT_MIN, INT_MAX, head.modelType) ||
            !ToIntegerField(table.ReadDouble(0, 1), INT_MIN / 4, INT_MAX / 4, head.choiceNum))
            return CCoefficientTableHead();
    }
    if (head.modelType == 1) {
        // "Reference", the other choices, "VariableNum", the variable names.
        const int n = head.choiceNum;
        if (fields > 2)
            head.reference = table.ReadText(0, 2);
        for (int f = 3; f < 2 + n && f < fields; ++f)
            head.choices.push_back(table.ReadText(0, f));
        const int countField = 2 + n;
        int variables = 0;
        if (countField < fields && !ToIntegerField(table.ReadDouble(0, countField), INT_MIN, INT_MAX, variables))
            variables = 0;
        for (int k = 0; k < variables && countField + 1 + k < fields; ++k)
            head.parameters.push_back(table.ReadText(0, countField + 1 + k));
        for (auto* list : {&head.choices, &head.parameters})
            for (std::string& text : *list) {
                const size_t end = text.find_last_not_of(' ');
                text = end == std::string::npos ? std::string() : text.substr(0, end + 1);
            }
        const size_t end = head.reference.find_last_not_of(' ');
        head.reference = end == std::string::npos ? std::string() : head.reference.substr(0, end + 1);
    } else {
        for (const std::string& name : names)
            if (name != "MODELTYPE" && name != "CHOICENUM" && name != "REFERENCE")
                head.parameters.push_back(name);
    }
    table.Close();
    return head;
}

std::vector<CRoutineRow> DiscreteChoice1Rows()
{
    using S = CDiscreteChoice1Settings;
    return {SwitchRow<S>(DC_ROW_DATASET, "CCalcDiscreteChoice", &S::createDataset),
            SwitchRow<S>(DC_ROW_CALIBRATION, "CCalcDiscreteChoiceCaliModel", &S::estimateModel)};
}

std::vector<CRoutineRow> DiscreteChoice2Rows()
{
    using S = CDiscreteChoice2Settings;
    return {SwitchRow<S>(DC_ROW_PREDICTION, "CCalcDiscreteChoicePrediction", &S::makePrediction)};
}

const CFieldTable<CDiscreteChoice1Settings>& CDiscreteChoice1Settings::Fields()
{
    using S = CDiscreteChoice1Settings;
    static const CFieldTable<S> table{
        Field("DCcreateconditionalmodel", 0, &S::createDataset),
        Field("DCcreatedatasetcasefile", 0, &S::caseFileIndex),
        Field("DCcreatedatasetchoicefile", 0, &S::choiceFileIndex),
        Field("DCcasefilename", 0, &S::caseFileName),
        Field("DCchoicefilename", 0, &S::choiceFileName),
        Field("DCcasefileid", 0, &S::caseIdVariable),
        Field("DCcasefilechoicevar", 0, &S::caseChoiceVariable),
        Field("DCchoicefilevar", 0, &S::alternativeIdVariable),
        Field("DCchoiceid", 0, &S::modelCaseIdVariable),
        Field("DCcalimodel", 0, &S::estimateModel),
        Field("DCdatafilename", 0, &S::dataFileName),
        Field("DCdiscretechoicemodel", 0, &S::modelType),
        Field("DCrefvarlist", 0, &S::referenceAlternative),
        Field("DCdistanceunit", 0, &S::distanceUnit),
        Field("DCdependvarlist", 0, &S::dependentVariable),
    };
    return table;
}

const CFieldTable<CDiscreteChoice2Settings>& CDiscreteChoice2Settings::Fields()
{
    using S = CDiscreteChoice2Settings;
    static const CFieldTable<S> table{
        Field("DCmakeprediction", 0, &S::makePrediction), Field("DClinkfunc", 0, &S::modelType),
        Field("DCparamfilename", 0, &S::paramFileName),   Field("DCdatafilename", 0, &S::dataFileName),
        Field("DCcaseid", 0, &S::caseIdVariable),         Field("DCchoicenum", 0, &S::choiceNum),
    };
    return table;
}
