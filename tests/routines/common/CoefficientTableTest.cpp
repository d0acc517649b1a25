// Saved coefficient tables as the prediction routines read them: the
// coefficients by field position, the intercept by its name in any case, the
// single and the individual Phi by the Flag, and the refusals of tables that
// cannot serve; the individual Phi found by the records' identifiers.
// Predicted values from tools/verify/prediction_reference.py
// (numpy, scipy.special.expit, scipy.stats.norm.cdf).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/PredictedRecords.h"
#include "tests/support/DbfTables.h"
#include "tests/support/TestFolder.h"

namespace {
// One field of a test table with its values in record order. The tests write the kind as a number,
// 1 for Flag and 2 for the other fields.
struct Column {
    std::string name;
    int kind = CDbfFile::FIELD_DECIMAL;
    std::vector<double> values;
};

// Writes the columns as a dBase table, in the given order, since the field position is what the
// reader goes by. Each column needs at least as many values as the first. A failed ASSERT leaves
// only this helper, and the calling test carries on.
void MakeTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    // A decimal field of 16 characters with 12 places leaves three before the point, enough for
    // values such as -1.5 or 15. Integer fields have two characters, which is enough for a flag.
    for (const Column& c : columns)
        ASSERT_TRUE(c.kind == CDbfFile::FIELD_INTEGER ? table.AddField(c.name, c.kind, 2, 0)
                                                     : table.AddField(c.name, c.kind, 16, 12));
    // The first column sets the number of records; when it has no values the table has fields but
    // no record.
    const std::size_t records = columns.empty() ? 0 : columns[0].values.size();
    for (std::size_t r = 0; r < records; ++r)
        for (std::size_t f = 0; f < columns.size(); ++f)
            ASSERT_TRUE(table.WriteDouble(static_cast<int>(r), static_cast<int>(f), columns[f].values[r]));
    // The tests go on to patch or reopen the file by its path, so it must be closed first.
    table.Close();
}
} // namespace

// A coefficient, the single Phi or the Flag that is blank, not a number or
// not finite would give every record a blank or a wrong prediction: the table
// is refused, naming the field (as the table keeps its name) and the reason.
// Fields past the coefficients the prediction uses are not read.
TEST(CoefficientTable, AValueThatIsNoFiniteNumberRefusesTheTableNamingTheField)
{
    TestFolder folder;
    const std::string path = folder / "coeff.dbf";
    // The full path is part of the message, and the comparison below is exact.
    const std::string refused = "The parameters file " + path + " cannot be used: the field ";
    struct Case {
        // Spelled as the table is created; the message must give it as the table keeps it, so
        // "Intercept" comes back as INTERCEPT.
        const char* field;
        // Put into the field as raw bytes, because WriteDouble could not produce text such as
        // "3.9abc".
        std::string bytes;
        std::string message; // empty: read
    };
    // "1e999" is well formed but overflows a double, so it counts as not finite, while "3.9abc"
    // has text after the number and is not a number. Unprintable bytes appear as "?", and NUL
    // bytes count as blank. Surrounding spaces, a plus sign and an exponent are accepted: "
    // +2.5e-1 " reads as 0.25.
    const Case cases[] = {
        {"POP", "nan", refused + "POP holds \"nan\", which is not a finite number."},
        {"Intercept", "   inf", refused + "INTERCEPT holds \"inf\", which is not a finite number."},
        {"POP", "-INF", refused + "POP holds \"-INF\", which is not a finite number."},
        {"POP", "1e999", refused + "POP holds \"1e999\", which is not a finite number."},
        {"POP", "3.9abc", refused + "POP holds \"3.9abc\", which is not a number."},
        {"POP", std::string("\x01\xfe", 2), refused + "POP holds \"??\", which is not a number."},
        {"POP", "", refused + "POP is blank."},
        {"POP", std::string(3, '\0'), refused + "POP is blank."},
        {"Phi", "nan", refused + "PHI holds \"nan\", which is not a finite number."},
        {"Flag", "7", refused + "FLAG holds 7, which is none of 0, 1 and 2."},
        {"Flag", "x", refused + "FLAG holds \"x\", which is not a number."},
        {"EXTRA", "nan", ""},
        {"POP", " +2.5e-1 ", ""},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the bytes patched in by the previous one are gone.
        MakeTable(path,
            {{"Intercept", 2, {0.5}}, {"POP", 2, {0.25}}, {"EXTRA", 2, {1.0}}, {"Phi", 2, {0.1}}, {"Flag", 1, {1}}});
        PutFieldBytes(path, 0, c.field, c.bytes);
        CSavedCoefficients read;
        // With one variable only POP is read after the intercept, which is why "nan" in EXTRA does
        // no harm.
        EXPECT_EQ(ReadSavedCoefficients(path, 1, read), c.message) << c.field << " " << c.bytes;
        if (c.message.empty()) {
            EXPECT_EQ(read.b, (std::vector<double> {0.5, 0.25})) << c.bytes;
            EXPECT_EQ(read.phi, 0.1);
            EXPECT_EQ(read.flag, 1);
        }
    }
}

// A Phi of the individual Phi table that is blank, not a number or not
// finite makes its record's prediction missing, and the pass counts it.
TEST(CoefficientTable, AnIndividualPhiThatIsNoFiniteNumberMakesItsRecordMissing)
{
    TestFolder folder;
    // Flag 2 asks for individual Phi, so this table needs no Phi field of its own.
    MakeTable(folder / "coeff.dbf", {{"Intercept", 2, {0.5}}, {"X", 2, {0.25}}, {"Flag", 1, {2}}});
    MakeTable(folder / "data.dbf", {{"X", 2, {1, 2, 3, 4, 5}}});
    // Both passes give the same zones the same Phi and spoil the same three, so the expected
    // results are shared.
    for (const bool byIdentifier : {false, true}) {
        SCOPED_TRACE(byIdentifier ? "by identifier" : "by position");
        if (byIdentifier) {
            MakeTable(folder / "data.dbf", {{"ZONE", 2, {11, 12, 13, 14, 15}}, {"X", 2, {1, 2, 3, 4, 5}}});
            // In reverse order to the data, so taking the Phi by position would give zone 11 the
            // value 0.5 instead of 0.1.
            MakeTable(folder / "phi.dbf", {{"ID", 2, {15, 14, 13, 12, 11}}, {"Phi", 2, {0.5, 0.4, 0.3, 0.2, 0.1}}});
        } else {
            MakeTable(folder / "phi.dbf", {{"Phi", 2, {0.1, 0.2, 0.3, 0.4, 0.5}}});
        }
        // Zones 12, 13 and 14: nan, garbage, blank.
        PutFieldBytes(folder / "phi.dbf", 1 + (byIdentifier ? 2 : 0), "Phi", "nan");
        PutFieldBytes(folder / "phi.dbf", 2, "Phi", "0.3#!");
        // Zone 14 is record 3 by position but 3 - 2 = 1 in the reversed table; zone 12 moves the
        // other way, from 1 to 3, and zone 13 stays in the middle.
        PutFieldBytes(folder / "phi.dbf", 3 - (byIdentifier ? 2 : 0), "Phi", "");
        CPredictionModelRequest request;
        request.variables = request.parameters = 1;
        request.coefficientFile = folder / "coeff.dbf";
        request.usePhi = true;
        request.phiFile = folder / "phi.dbf";
        request.dataFile = folder / "data.dbf";
        // An empty identifier field makes the model take the Phi by record position.
        request.idField = byIdentifier ? "ZONE" : "";
        CPredictionModel model;
        // Bad Phi values do not refuse the model, unlike bad coefficients; they only mark their
        // records.
        ASSERT_EQ(LoadPredictionModel(request, model), "");
        EXPECT_EQ(model.phiById, byIdentifier);
        // In the order of the data records, whatever the order of the Phi table.
        EXPECT_EQ(model.phiNotFinite, (std::vector<bool> {false, true, true, true, false}));
        CDbfFile data;
        ASSERT_TRUE(data.Open(folder / "data.dbf", true));
        CPredictedRecords out;
        ASSERT_TRUE(PredictRecords(data, {data.FindField("X")}, model, 1, nullptr, out, nullptr));
        EXPECT_EQ(out.n, 5);
        // n counts the five records, the missing ones included; the second count tells how many
        // are missing because of their Phi.
        EXPECT_EQ(out.missing, 3);
        EXPECT_EQ(out.phiNotFinite, 3);
        // The intercept, 0.25 times X and the record's own Phi, added without a transformation:
        // 0.85 for X = 1, and 2.25 for X = 5 in the last check.
        EXPECT_DOUBLE_EQ(out.predicted[0], 0.5 + 0.25 + 0.1);
        // A missing record keeps its place in the results with 0.0, so later records are not
        // shifted.
        EXPECT_EQ(out.predicted[2], 0.0);
        EXPECT_DOUBLE_EQ(out.predicted[4], 0.5 + 1.25 + 0.5);
    }
}

TEST(CoefficientTable, CoefficientsByFieldPositionWithTheInterceptInAnyCase)
{
    TestFolder folder;
    struct Case {
        const char* name;
        std::vector<Column> columns;
        // The number of variables, and so of coefficient fields read besides the intercept.
        int k;
        // Entry 0 is the intercept's place even when the table has none, and then holds 0.0; the
        // expected size is therefore k + 1.
        std::vector<double> b;
        bool intercept;
        double phi;
        // Tells a Phi field that holds 0.0 from no Phi field at all, as phi is 0.0 in both cases.
        bool hasPhi;
        // A table without a Flag field reads as 0.
        int flag;
    };
    const Case cases[] = {
        {"Intercept first", {{"Intercept", 2, {0.5}}, {"POP", 2, {0.25}}, {"INCOME", 2, {-1.5}}, {"Flag", 1, {0}}}, 2,
         {0.5, 0.25, -1.5}, true, 0.0, false, 0},
        {"CONSTANT upper case", {{"CONSTANT", 2, {2.0}}, {"A", 2, {3.0}}}, 1, {2.0, 3.0}, true, 0.0, false, 0},
        {"intercept lower case", {{"intercept", 2, {-2.0}}, {"A", 2, {1.0}}}, 1, {-2.0, 1.0}, true, 0.0, false, 0},
        {"a variable first: no intercept", {{"POP", 2, {0.25}}, {"INCOME", 2, {-1.5}}}, 2, {0.0, 0.25, -1.5}, false,
         0.0, false, 0},
        // The names do not matter, the positions do.
        {"names other than the variables'", {{"Intercept", 2, {1.0}}, {"ZZZ", 2, {7.0}}}, 1, {1.0, 7.0}, true, 0.0,
         false, 0},
        // Extra coefficient fields after the k used are left alone.
        {"more coefficients than variables", {{"Intercept", 2, {1.0}}, {"A", 2, {2.0}}, {"B", 2, {3.0}}}, 1, {1.0, 2.0},
         true, 0.0, false, 0},
        {"single Phi with Flag 1", {{"Intercept", 2, {1.0}}, {"A", 2, {2.0}}, {"Phi", 2, {0.75}}, {"Flag", 1, {1}}}, 1,
         {1.0, 2.0}, true, 0.75, true, 1},
        // "Phi" and "Flag" are never read as coefficients, wherever they stand.
        {"Phi and Flag before the variables", {{"Flag", 1, {2}}, {"Phi", 2, {0.5}}, {"A", 2, {4.0}}}, 1, {0.0, 4.0},
         false, 0.5, true, 2},
    };
    for (const Case& c : cases) {
        // The case's index in the array numbers its file; this works because c is a reference into
        // cases and not a copy.
        const std::string path = folder / (std::string("coeff") + std::to_string(&c - cases) + ".dbf");
        MakeTable(path, c.columns);
        CSavedCoefficients read;
        EXPECT_EQ(ReadSavedCoefficients(path, c.k, read), "") << c.name;
        EXPECT_EQ(read.b, c.b) << c.name;
        EXPECT_EQ(read.intercept, c.intercept) << c.name;
        EXPECT_EQ(read.phi, c.phi) << c.name;
        EXPECT_EQ(read.hasPhi, c.hasPhi) << c.name;
        EXPECT_EQ(read.flag, c.flag) << c.name;
    }
}

TEST(CoefficientTable, TablesThatCannotServeAreRefused)
{
    TestFolder folder;
    const std::string shortTable = folder / "short.dbf";
    // Four fields, of which only A counts as a variable's coefficient.
    MakeTable(shortTable, {{"Intercept", 2, {1.0}}, {"A", 2, {2.0}}, {"Phi", 2, {0.1}}, {"Flag", 1, {1}}});
    CSavedCoefficients read;
    // Intercept and one coefficient: two variables are too many, even with
    // Phi and Flag making up the number of fields.
    EXPECT_EQ(ReadSavedCoefficients(shortTable, 2, read), kTooFewCoefficients);
    // The same table serves one variable, so the refusal above comes from the number of
    // coefficients asked for and not from the table itself.
    EXPECT_EQ(ReadSavedCoefficients(shortTable, 1, read), "");
    const std::string noRecord = folder / "empty.dbf";
    // A field without a record: the name is there but no value, which is reported as too few
    // coefficients.
    MakeTable(noRecord, {{"A", 2, {}}});
    EXPECT_EQ(ReadSavedCoefficients(noRecord, 1, read), kTooFewCoefficients);
    EXPECT_EQ(ReadSavedCoefficients(folder / "gone.dbf", 1, read), kParametersCannotOpen);
    // An empty path gives the same message as a file that does not exist.
    EXPECT_EQ(ReadSavedCoefficients("", 1, read), kParametersCannotOpen);
    // Pins the wording shown to the user, including the space at the start.
    EXPECT_STREQ(kTooFewCoefficients, " The parameters file holds fewer coefficients than independent variables.");
    EXPECT_STREQ(kParametersCannotOpen, "Can't open parameters file.");
}

TEST(CoefficientTable, TheMatchingParametersLeaveOutTheReservedFields)
{
    TestFolder folder;
    const std::string path = folder / "coeff.dbf";
    MakeTable(path, {{"Intercept", 2, {1.0}}, {"POP", 2, {2.0}}, {"INCOME", 2, {3.0}}, {"Flag", 1, {0}}});
    // The names come back in table order, without the intercept and the Flag.
    EXPECT_EQ(CoefficientParameterNames(path), (std::vector<std::string>{"POP", "INCOME"}));
    const std::string other = folder / "other.dbf";
    // The reserved names in other spellings and ahead of the variable: they are left out by name
    // in any case, not by position.
    MakeTable(other, {{"CONSTANT", 2, {1.0}}, {"phi", 2, {0.0}}, {"FLAG", 1, {0}}, {"X1", 2, {1.0}}});
    EXPECT_EQ(CoefficientParameterNames(other), (std::vector<std::string>{"X1"}));
    // A table that cannot be opened gives an empty list and no error.
    EXPECT_TRUE(CoefficientParameterNames(folder / "gone.dbf").empty());
    for (const char* name : {"Constant", "CONSTANT", "intercept", "InterCept"})
        EXPECT_TRUE(IsInterceptFieldName(name)) << name;
    // The whole name must match: a shorter one, a longer one and the empty name are no intercept.
    for (const char* name : {"Const", "Intercepts", "", "Phi"})
        EXPECT_FALSE(IsInterceptFieldName(name)) << name;
}

TEST(CoefficientTable, TheSetUpRefusesInItsOrder)
{
    TestFolder folder;
    const std::string flag0 = folder / "flag0.dbf";
    // Holds a single Phi of 0.5 beside Flag 0; the checks at the end of the test read this value
    // back.
    MakeTable(flag0, {{"Intercept", 2, {1.0}}, {"A", 2, {2.0}}, {"Phi", 2, {0.5}}, {"Flag", 1, {0}}});
    const std::string flag2 = folder / "flag2.dbf";
    MakeTable(flag2, {{"Intercept", 2, {1.0}}, {"A", 2, {2.0}}, {"Flag", 1, {2}}});
    const std::string data = folder / "data.dbf";
    MakeTable(data, {{"A", 2, {1.0, 2.0, 3.0}}});
    const std::string phi3 = folder / "phi3.dbf";
    MakeTable(phi3, {{"Phi", 2, {0.1, 0.2, 0.3}}});
    const std::string phi2 = folder / "phi2.dbf";
    // One Phi fewer than the data table has records.
    MakeTable(phi2, {{"Phi", 2, {0.1, 0.2}}});
    const std::string noPhi = folder / "nophi.dbf";
    MakeTable(noPhi, {{"Effect", 2, {0.1, 0.2, 0.3}}});
    struct Case {
        const char* name;
        int variables, parameters;
        std::string coefficients;
        bool usePhi;
        std::string phiFile;
        std::string message;
    };
    // Several rows break more than one rule, and the message shows which check comes first: 0
    // variables with 1 parameter is also a mismatch but is reported as having none. A coefficient
    // path of spaces counts as empty. With Flag 0 the short Phi table does not matter, since no
    // individual Phi is wanted.
    const Case cases[] = {
        {"no variables", 0, 1, flag0, false, "", kNoVariablesOrParameters},
        {"no parameters", 1, 0, flag0, false, "", kNoVariablesOrParameters},
        {"mismatch", 2, 1, flag0, false, "", kVariablesParametersMismatch},
        {"no coefficient table", 1, 1, "  ", false, "", kParametersFileEmpty},
        {"table gone", 1, 1, folder / "gone.dbf", false, "", kParametersCannotOpen},
        {"too short", 2, 2, flag0, false, "", kTooFewCoefficients},
        {"flag 0 ignores use-Phi", 1, 1, flag0, true, phi2, ""},
        {"flag 2 without use-Phi", 1, 1, flag2, false, phi3, kIndividualPhiNeeded},
        {"flag 2 without a Phi table", 1, 1, flag2, true, "", kIndividualPhiNeeded},
        {"flag 2, table without Phi", 1, 1, flag2, true, noPhi, kNoIndividualPhiField},
        {"flag 2, fewer Phi than records", 1, 1, flag2, true, phi2, kPhiFewerRecords},
        {"flag 2 with its table", 1, 1, flag2, true, phi3, ""},
    };
    for (const Case& c : cases) {
        CPredictionModelRequest request;
        request.variables = c.variables;
        request.parameters = c.parameters;
        request.coefficientFile = c.coefficients;
        request.usePhi = c.usePhi;
        request.phiFile = c.phiFile;
        request.dataFile = data;
        // A new model for each case, so nothing loaded earlier can carry over.
        CPredictionModel model;
        EXPECT_EQ(LoadPredictionModel(request, model), c.message) << c.name;
    }
    CPredictionModelRequest request;
    request.variables = request.parameters = 1;
    request.coefficientFile = flag0;
    request.usePhi = true;
    request.phiFile = phi3;
    CPredictionModel single;
    // No data file is set yet; without individual Phi there are no records to match, and the model
    // still loads.
    ASSERT_EQ(LoadPredictionModel(request, single), "");
    EXPECT_FALSE(single.individualPhi);
    // The Phi table was given, but with Flag 0 the single Phi of the coefficient table holds for
    // the record.
    EXPECT_EQ(single.PhiOf(2), 0.5);
    request.coefficientFile = flag2;
    request.dataFile = data;
    CPredictionModel individual;
    ASSERT_EQ(LoadPredictionModel(request, individual), "");
    EXPECT_TRUE(individual.individualPhi);
    // Records count from 0, so the third Phi of the table belongs to record 2.
    EXPECT_EQ(individual.PhiOf(0), 0.1);
    EXPECT_EQ(individual.PhiOf(2), 0.3);
}

namespace {
// Marks a record of a dBase table deleted ("*" in its first byte).
void MarkDeleted(const std::string& path, int record)
{
    // Opened for reading and writing together, because opening for writing alone would empty the
    // file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[12] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    // The dBase header keeps the header length in bytes 8 and 9 and the record length in bytes 10
    // and 11, low byte first. Putting them together by shifts gives the same result on any
    // machine.
    const std::uint16_t headerLength = static_cast<std::uint16_t>(head[8] | (head[9] << 8));
    const std::uint16_t recordLength = static_cast<std::uint16_t>(head[10] | (head[11] << 8));
    // Records count from 0, and the record length includes the deletion byte: two fields of 16
    // characters make 33, so record 1 starts 33 bytes after the header. The seek is also what
    // allows the stream to change from reading to writing.
    file.seekp(headerLength + static_cast<std::streamoff>(record) * recordLength);
    file.put('*');
}
} // namespace

// The Phi table a calibration writes holds the zones it used with their
// identifiers: found by the data table's identifier field, a deleted record
// (left out by the calibration) shifts no other record's Phi; without the
// identifier field the table is taken by record and refused as too short.
TEST(CoefficientTable, IndividualPhiFoundByIdentifierPastADeletedRecord)
{
    TestFolder folder;
    const std::string flag2 = folder / "flag2.dbf";
    MakeTable(flag2, {{"Intercept", 2, {1.0}}, {"A", 2, {2.0}}, {"Flag", 1, {2}}});
    const std::string data = folder / "data.dbf";
    MakeTable(data, {{"CODE", 2, {11.0, 12.0, 13.0, 14.0}}, {"A", 2, {1.0, 2.0, 3.0, 4.0}}});
    // Takes out the zone with code 12, which stays in the file as record 1.
    MarkDeleted(data, 1);
    const std::string phi = folder / "phi.dbf";
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(phi));
        ASSERT_TRUE(table.AddField("ID", CDbfFile::FIELD_INTEGER, 12, 0));
        ASSERT_TRUE(table.AddField("Phi", CDbfFile::FIELD_DECIMAL, 15, 6));
        // Zone 12 is absent and the others are out of order, so only a search by identifier can
        // give the right Phi; by position record 0 would get 0.4.
        const double rows[][2] = {{14, 0.4}, {11, 0.1}, {13, 0.3}};
        for (int r = 0; r < 3; ++r) {
            ASSERT_TRUE(table.WriteInt(r, 0, static_cast<long long>(rows[r][0])));
            ASSERT_TRUE(table.WriteDouble(r, 1, rows[r][1]));
        }
        // The model opens this file by its path, so the rows must be written out first.
        table.Close();
    }
    CPredictionModelRequest request;
    request.variables = request.parameters = 1;
    request.coefficientFile = flag2;
    request.usePhi = true;
    request.phiFile = phi;
    request.dataFile = data;
    // In lower case while the field is CODE: the name is found in any case. The codes are stored
    // as decimals and the ID as an integer, so the two must match by value and not by text.
    request.idField = "code";
    CPredictionModel model;
    ASSERT_EQ(LoadPredictionModel(request, model), "");
    EXPECT_TRUE(model.individualPhi);
    EXPECT_TRUE(model.phiById);
    // The deleted record has no Phi either, but it is not counted as lacking one.
    EXPECT_EQ(model.withoutPhi, 0);
    // One entry for each data record, the deleted one included, so a record number can index it
    // directly.
    ASSERT_EQ(model.phi.size(), 4u);
    EXPECT_EQ(model.PhiOf(0), 0.1);
    // The deleted record's entry is NaN rather than 0.0, which would pass for a real Phi.
    EXPECT_TRUE(std::isnan(model.PhiOf(1)));
    EXPECT_EQ(model.PhiOf(2), 0.3);
    EXPECT_EQ(model.PhiOf(3), 0.4);
    request.idField.clear();
    // Without an identifier field the rows are matched by position, and three Phi are too few for
    // four records.
    EXPECT_EQ(LoadPredictionModel(request, model), kPhiFewerRecords);
    request.idField = "NOSUCH";
    // An identifier field that the data table does not have leads to matching by position too, and
    // so to the same refusal.
    EXPECT_EQ(LoadPredictionModel(request, model), kPhiFewerRecords);
}

// prediction_reference.py: exp, identity, scipy.stats.norm.cdf and
// scipy.special.expit at the same etas.
TEST(CoefficientTable, InverseLinksAgreeWithTheReference)
{
    struct Case {
        double eta;
        // In the order of the link numbers 0 to 3 that InverseLink takes.
        double poisson, normal, probit, logit;
    };
    // The last two etas are extremes: at 40 probit and logit have rounded to 1, and at -800 the
    // exponential underflows to 0.
    const Case cases[] = {
        {0.0, 1.0, 0.0, 0.5, 0.5},
        {1.25, 3.490342957461841, 1.25, 0.894350226333145, 0.777299861174691},
        {-2.5, 0.082084998623899, -2.5, 0.006209665325776, 0.075858180021244},
        {40.0, 2.353852668370200e17, 40.0, 1.0, 1.0},
        {-800.0, 0.0, -800.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // A relative tolerance, since the results run from 0 to about 2.4e17, where it allows some
        // 2.4e5. At eta -800 it is 0, so the result must be exactly 0.
        EXPECT_NEAR(InverseLink(0, c.eta), c.poisson, std::fabs(c.poisson) * 1e-12) << c.eta;
        EXPECT_EQ(InverseLink(1, c.eta), c.normal) << c.eta;
        // Looser than the logit's tolerance: the probit is held to seven decimals only.
        EXPECT_NEAR(InverseLink(2, c.eta), c.probit, 1e-7) << c.eta;
        EXPECT_NEAR(InverseLink(3, c.eta), c.logit, 1e-14) << c.eta;
    }
    // The logistic of any eta is a probability, never NaN.
    for (double eta : {1e308, -1e308, 710.0, -710.0}) {
        // exp overflows a little above 709, so computing exp(eta) / (1 + exp(eta)) at 710 would
        // divide infinity by infinity and give NaN.
        const double p = InverseLink(3, eta);
        // Comparisons with NaN are false, so this one condition catches NaN as well as values out
        // of range.
        EXPECT_TRUE(p >= 0.0 && p <= 1.0) << eta;
    }
    // Exact at zero, where the table above allows a tolerance.
    EXPECT_EQ(InverseLink(3, 0.0), 0.5);
    EXPECT_EQ(InverseLink(2, 0.0), 0.5);
    EXPECT_STREQ(PredictionLinkName(0), "Poisson");
    EXPECT_STREQ(PredictionLinkName(1), "OLS");
    EXPECT_STREQ(PredictionLinkName(2), "Binomial Probit");
    EXPECT_STREQ(PredictionLinkName(3), "Binomial Logit");
}
