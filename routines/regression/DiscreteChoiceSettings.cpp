/*
 * Reads dBase tables to fill the lists of the discrete-choice pages, and binds the two settings
 * records to their parameter-file keys and controls. A distinct-value list is built by opening the
 * table, collecting one text per case-insensitive key and sorting the result; the reference list
 * puts one fixed entry in front of it. A coefficient table is read through its first record, whose
 * model type decides whether parameter names come from cell contents or from field names. Tables
 * are opened per call and nothing read from them is kept between calls; failures come back as
 * empty results.
 */
#include "routines/regression/DiscreteChoiceSettings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_set>

#include "data/IntegerField.h"
#include "data/formats/DbfFile.h"
#include "platform/StringTrim.h"

namespace {
std::string Upper(const std::string& text)
{
    // The cast to unsigned char matters: toupper is undefined for negative values other than EOF,
    // which a plain char above 127 can be.
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string TrimRight(const std::string& text)
{
    // Only spaces at the end go, leading ones stay. For "car  " the last other character is at 2,
    // so 3 characters are kept; a text of blanks or an empty one gives npos and must not reach
    // substr.
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
} // namespace

std::vector<std::string> SortedIgnoringCase(std::vector<std::string> names)
{
    // Compares byte by byte in upper case, without building folded copies; a text that is the
    // start of another comes first, so "bus" precedes "Bus lane".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
    });
    return names;
}

bool DistinctFieldTexts(const std::string& path, const std::string& field, std::vector<std::string>& texts)
{
    // Cleared before the first possible failure, so a false return never leaves the caller with an
    // earlier list.
    texts.clear();
    CDbfFile table;
    if (path.empty() || field.empty() || !table.Open(path, true))
        return false;
    const int f = table.FindField(field);
    if (f < 0)
        return false;
    // One key per distinct text: the upper-case form, beside the first text seen.
    std::unordered_set<std::string> seen;
    const int records = table.GetRecordCount();
    for (int r = 0; r < records; ++r) {
        std::string text = TrimWhitespace(table.ReadText(r, f));
        // insert reports true only for a new key: with "Bus", "BUS" and "bus " in turn, only "Bus"
        // is listed. A blank cell counts as a value too and yields one empty text.
        if (seen.insert(Upper(text)).second)
            texts.push_back(std::move(text));
    }
    table.Close();
    texts = SortedIgnoringCase(std::move(texts));
    return true;
}

std::vector<std::string> ReferenceAlternativeList(const std::string& path, const std::string& field)
{
    std::vector<std::string> texts;
    if (!DistinctFieldTexts(path, field, texts))
        return {};
    // Inserted after the sort so that it stays at index 0; the sorted values therefore start at
    // index 1. A field that exists in a table without records gives this entry alone.
    texts.insert(texts.begin(), kMostFrequent);
    return texts;
}

const char* CDiscreteChoice1Settings::FileKind(ChoiceTableSource index)
{
    return index == ChoiceTableSource::Primary ? "p" : index == ChoiceTableSource::Secondary ? "s" : "n";
}

ChoiceTableSource CDiscreteChoice1Settings::SourceOfEntry(int entry, int otherIndex)
{
    if (entry == 0)
        return ChoiceTableSource::Primary;
    // Entry 1 is ambiguous without otherIndex: it is the secondary set when otherIndex is 2, but
    // "Other" itself when otherIndex is 1. Any remaining entry, a negative one included, falls
    // through to Other.
    if (entry == 1 && otherIndex == 2)
        return ChoiceTableSource::Secondary;
    return ChoiceTableSource::Other;
}

bool CDiscreteChoice1Settings::GetPointSetPair() const
{
    const auto point = [](ChoiceTableSource index) {
        return index == ChoiceTableSource::Primary || index == ChoiceTableSource::Secondary;
    };
    // Both must qualify, but they need not differ: primary with primary also counts as a pair.
    return point(caseFileIndex) && point(choiceFileIndex);
}

CCoefficientTableHead ReadCoefficientTableHead(const std::string& path)
{
    CCoefficientTableHead head;
    CDbfFile table;
    if (path.empty() || !table.Open(path, true))
        return head;
    head.opened = true;
    const int fields = table.GetFieldCount();
    std::vector<std::string> names(static_cast<size_t>(fields));
    for (int f = 0; f < fields; ++f) {
        int width = 0, decimals = 0;
        table.GetFieldInfo(f, names[static_cast<size_t>(f)], width, decimals);
    }
    // A table without records skips this and keeps model type 0, so its parameters are still
    // listed below from the field names.
    if (table.GetRecordCount() > 0 && fields >= 2) {
        // Counts outside the table are no counts: the head stays empty.
        if (!ToIntegerField(table.ReadDouble(0, 0), INT_MIN, INT_MAX, head.modelType) ||
            !ToIntegerField(table.ReadDouble(0, 1), INT_MIN / 4, INT_MAX / 4, head.choiceNum))
            return CCoefficientTableHead();
    }
    // A text of record 0; a field the table does not have reads as empty.
    const auto text = [&](int f) { return f >= 0 && f < fields ? TrimRight(table.ReadText(0, f)) : std::string(); };
    // Layout by position, for choiceNum 3: field 2 the reference, fields 3 and 4 the other
    // choices, field 5 the variable count, names from field 6 on.
    if (head.modelType == 1) {
        // "Reference", the other choices, "VariableNum", the variable names.
        // A table cannot name more choices or variables than it has fields.
        const int n = std::clamp(head.choiceNum, 0, fields);
        head.reference = text(2);
        for (int f = 3; f <= n + 1; ++f)
            head.choices.push_back(text(f));
        const int countField = n + 2;
        // A count that is no whole number in range lists no variable.
        int variables = 0;
        // The field index is tested first, so the count is not read from a field past the table's
        // end.
        if (countField >= fields || !ToIntegerField(table.ReadValue(0, countField), INT_MIN, INT_MAX, variables))
            variables = 0;
        // A negative count lists nothing, and a huge one is held to the field count, which bounds
        // the loop and keeps the index sum small.
        variables = std::clamp(variables, 0, fields);
        for (int k = 0; k < variables; ++k)
            head.parameters.push_back(text(countField + 1 + k));
    } else {
        // Any model type but 1 comes here. The descriptive fields are dropped by name, not
        // position, and the rest keep table order: ModelType, ChoiceNum, Cost, Time gives Cost,
        // Time.
        for (const std::string& name : names)
            if (!EqualIgnoringCase(name, "ModelType") && !EqualIgnoringCase(name, "ChoiceNum") &&
                !EqualIgnoringCase(name, "Reference"))
                head.parameters.push_back(name);
    }
    table.Close();
    return head;
}

const CFieldTable<CDiscreteChoice1Settings>& CDiscreteChoice1Settings::Fields()
{
    using S = CDiscreteChoice1Settings;
    // Built once, on the first call, and shared by reference afterwards. The key strings are what
    // parameter files hold, so renaming one cuts the link to files already saved. Entries with
    // control 0 have a key only, the Control entries a control only.
    static const CFieldTable<S> table {
        Field("DCcreateconditionalmodel", IDC_DC_CREATE, &S::createDataset),
        Field("DCcreatedatasetcasefile", IDC_DC_CASEFILE, &S::caseFileEntry).EntriesFromData(),
        Field("DCcreatedatasetchoicefile", IDC_DC_ALTFILE, &S::choiceFileEntry).EntriesFromData(),
        Field("DCcasefilename", IDC_DC_CASE_OTHER, &S::caseOtherFile),
        Field("DCchoicefilename", IDC_DC_ALT_OTHER, &S::choiceOtherFile),
        Field("DCcasefileid", IDC_DC_CASE_ID, &S::caseIdIndex).EntriesFromData(),
        Field("DCcasefilechoicevar", IDC_DC_CASE_CHOICE, &S::caseChoiceIndex).EntriesFromData(),
        Field("DCchoicefilevar", IDC_DC_ALT_ID, &S::alternativeIdIndex).EntriesFromData(),
        Field("DCchoiceid", IDC_DC_MODEL_CASEID, &S::modelCaseIdIndex).EntriesFromData(),
        Field("DCcalimodel", IDC_DC_ESTIMATE, &S::estimateModel),
        Field("DCfilenum", 0, &S::otherIndex),
        Field("DCfileindex", IDC_DC_DATAFILE, &S::dataFileEntry).EntriesFromData(),
        Field("DCdiscretechoicemodel", IDC_DC_MODEL, &S::modelType),
        Field("DCrefvalue", 0, &S::referenceValue),
        Field("DCrefvarlist", IDC_DC_REFERENCE, &S::referenceIndex).EntriesFromData(),
        Field("DCdistanceunit", IDC_DC_UNIT, &S::distanceUnit).OrNone(),
        Field("DCdependvarlist", 0, &S::dependentVariable),
        Control(IDC_DC_DISTANCE, &S::calculateDistance),
        Control(IDC_DC_DATA_OTHER, &S::dataOtherFile),
        NameList<S>(kIndependentCountKey, kIndependentNameKey, &S::independentVariables),
    };
    return table;
}

const CFieldTable<CDiscreteChoice2Settings>& CDiscreteChoice2Settings::Fields()
{
    using S = CDiscreteChoice2Settings;
    // Some keys, such as "DCfilenum" and the independent-variable count, are also used by the
    // first page's table, while the name keys differ; a change to a shared key concerns both
    // records.
    static const CFieldTable<S> table {
        Field("DCmakeprediction", IDC_DP_PREDICT, &S::makePrediction),
        Field("DCdatafile", IDC_DP_DATAFILE, &S::dataFileEntry).EntriesFromData(),
        Field("DCfilenum", 0, &S::otherIndex),
        Field("DClinkfunc", IDC_DP_MODEL, &S::modelType),
        Field("DCparamfilename", IDC_DP_COEFF_FILE, &S::paramFileName),
        Field("DCdatafilename", IDC_DP_DATA_OTHER, &S::dataOtherFile),
        Field("DCrefvar", IDC_DP_REFERENCE, &S::referenceAlternative),
        Field("DCchoicevar", IDC_DP_CHOICEVAR, &S::choiceVariableIndex).EntriesFromData(),
        Field("DCcaseid", IDC_DP_CASEID, &S::caseIdIndex).EntriesFromData(),
        Field("DCchoicenum", IDC_DP_CHOICENUM, &S::choiceNum),
        NameList<S>(kIndependentCountKey, kIndependentNameKey, &S::independentVariables),
    };
    return table;
}
