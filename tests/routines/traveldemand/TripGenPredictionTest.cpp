// The trip-generation prediction and the balancing of origins with
// destinations: predicted numbers against numpy
// (tools/verify/tripgen_prediction_reference.py) for the coefficient layouts and the Phi kinds,
// the missing-value rule, the refusals, "TripGenMakePred" with the external
// zone, the balanced tables, the reports and their row windows; the Phi of
// a Flag 2 table found by the zone's identifier, and a spatial
// calibration's tables applied to its zones with one of them left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "routines/traveldemand/CalcBalanceOD.h"
#include "routines/traveldemand/CalcMakePrediction.h"
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"
#include "routines/tripgeneration/CalcCaliTripGenerationSpatial.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/routines/traveldemand/ZoneRunSupport.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// Short names for the field kinds, so that the column tables written out in the tests below stay
// readable.
const int T = CDbfFile::FIELD_TEXT, I = CDbfFile::FIELD_INTEGER, D = CDbfFile::FIELD_DECIMAL;

// One column of a table to be written. The values are kept as text whatever the kind, so a test
// decides exactly which characters go into the file, "nan" or a blank included.
struct Column {
    std::string name;
    int kind;
    std::vector<std::string> values;
};

// Writes a table from its columns. The number of records is taken from the first column, so the
// list must not be empty and the other columns need at least as many values as the first. An
// ASSERT that fails here leaves this helper and not the calling test, which then goes on with an
// incomplete table and shows further failures of its own.
void WriteTable(const std::string& path, const std::vector<Column>& columns)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const Column& c : columns) {
        // Text fields are 40 wide, integers 6 and decimals 16 with 10 places. The routines write
        // their own tables with other widths, which the external zone test compares.
        if (c.kind == T)
            ASSERT_TRUE(table.AddField(c.name, c.kind, 40, 0));
        else if (c.kind == I)
            ASSERT_TRUE(table.AddField(c.name, c.kind, 6, 0));
        else
            ASSERT_TRUE(table.AddField(c.name, c.kind, 16, 10));
    }
    // The table is filled record by record, with the field index in the same order as the AddField
    // calls above.
    for (std::size_t r = 0; r < columns[0].values.size(); ++r)
        for (std::size_t f = 0; f < columns.size(); ++f)
            ASSERT_TRUE(table.WriteText(static_cast<int>(r), static_cast<int>(f), columns[f].values[r]));
    // The table is closed before returning because the routine under test opens the same path
    // right afterwards.
    table.Close();
}

// The statistics on the page's records.
CTripGenPredictionRun Predict(const CMakePredictionSettings& settings)
{
    // The data come from the tables named in the settings, so the point set handed over is the
    // empty one. One worker is enough for tables this small.
    return CallStatistic(TripGenMakePrediction, NoPoints(), settings, {.workers = 1});
}

CBalanceODRun Balance(const CBalanceODSettings& settings)
{
    // As with the prediction, both sides come from the tables in the settings and the point set
    // has no part in the run.
    return CallStatistic(BalanceOD, NoPoints(), settings, {.workers = 1});
}

// The routine's report.
std::vector<std::string> RunRoutine(CCalcThread& routine)
{
    // Init has to come before Calculate. It gets the same empty point set as the direct calls, and
    // nothing for the other two arguments.
    routine.Init(&NoPoints(), nullptr, nullptr);
    // The capture keeps whatever Calculate prints out of the test log. It must be ended by the
    // matching call below before another capture starts, and its text is dropped because the
    // report is read from the routine's own lines.
    testing::internal::CaptureStdout();
    routine.Calculate();
    testing::internal::GetCapturedStdout();
    return routine.GetOutputLines();
}

// Five zones with two variables, and one Phi per zone. Zone D carries 9999 in POP, one of the
// missing codes in the filter, so it must end with a prediction of 0 and be counted as missing.
// With the usual coefficients zone A gives 0.3 + 0.2 * 1.5 - 0.05 * 10 = 0.1, and exp(0.1) =
// 1.10517.
class TripGenPrediction : public testing::Test {
protected:
    void SetUp() override
    {
        // The same zones have a text identifier and an integer one, so tests can choose either as
        // the ID field.
        WriteTable(dir / "zones.dbf", {{"ID", T, {"A", "B", "C", "D", "E"}},
                                       {"ZONE", I, {"1", "2", "3", "4", "5"}},
                                       {"POP", D, {"1.5", "0.2", "3.0", "9999", "2.25"}},
                                       {"EMP", D, {"10", "4", "0.5", "7", "1"}}});
        // This table has no ID field, so its five values go to the zones by record.
        WriteTable(dir / "phi.dbf", {{"Phi", D, {"0.1", "-0.2", "0.3", "0.0", "0.05"}}});
    }

    // Settings that predict without a refusal once they are given a readable coefficient table
    // without Flag 2. The tests change what they need from here. The output is not set, so tests
    // that read a written table must add one.
    CMakePredictionSettings Settings(const std::string& coefficients) const
    {
        CMakePredictionSettings s;
        s.makePrediction = true;
        s.dataFileName = dir / "zones.dbf";
        s.paramFileName = coefficients;
        // The second variable is in lower case while the field is EMP: field names have to be
        // found whatever their case.
        s.independentVariables = {"POP", "emp"};
        s.parameters = {"POP", "EMP"};
        s.filter = "0,-1,9999";
        s.originId = "ID";
        return s;
    }

    TestFolder dir;
};

// Runs one zone table through different layouts of the coefficient table. The layouts without a
// Flag must behave like Flag 0, and the one headed A1 and A2 shows that coefficients are taken by
// their place after the intercept, not by the name of the parameter. A table that starts with a
// variable has an intercept of 0: zone A becomes exp(0.3 - 0.5) = 0.81873.
TEST_F(TripGenPrediction, CoefficientLayoutsAndPhiAgainstNumpy)
{
    struct Case {
        const char* name;
        std::vector<Column> coefficients;
        int link;
        // Whether the individual Phi table is ticked. It matters for Flag 2 only: Flag 0 ignores
        // the table, and Flag 1 takes its single Phi from the coefficient table itself.
        bool usePhi;
        // Predictions in zone order. With Flag 1 zone A is exp(0.1 + 0.1) = 1.2214. With Flag 2
        // and least squares zone B is 0.3 + 0.04 - 0.2 - 0.2 = -0.06, which shows that a negative
        // prediction is kept and not raised to 0. The fourth value is 0 throughout for the missing
        // zone.
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"intercept, Flag 0", {{"Intercept", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}, {"Flag", I, {"0"}}},
         0, false,
         {1.1051709180756477, 1.1502737988572271, 2.3988752939670976, 0, 2.0137527074704766}},
        {"INTERCEPT in capitals", {{"INTERCEPT", D, {"0.3"}}, {"A1", D, {"0.2"}}, {"A2", D, {"-0.05"}}}, 0, false,
         {1.1051709180756477, 1.1502737988572271, 2.3988752939670976, 0, 2.0137527074704766}},
        {"a variable first: b0 = 0", {{"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}}, 0, false,
         {0.81873075307798193, 0.85214378896621135, 1.7771305269140385, 0, 1.4918246976412703}},
        {"Flag 0 ignores the ticked Phi table",
         {{"Constant", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}, {"Flag", I, {"0"}}}, 0, true,
         {1.1051709180756477, 1.1502737988572271, 2.3988752939670976, 0, 2.0137527074704766}},
        {"Flag 1 adds Phi",
         {{"Intercept", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}, {"Phi", D, {"0.1"}}, {"Flag", I, {"1"}}},
         0, false,
         {1.2214027581601699, 1.2712491503214047, 2.6511672109826065, 0, 2.2255409284924674}},
        {"Flag 2 with the individual Phi, least squares",
         {{"Intercept", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}, {"Flag", I, {"2"}}}, 1, true,
         {0.20000000000000004, -0.060000000000000026, 1.175, 0, 0.75}},
    };
    for (const Case& c : cases) {
        // Each case writes its coefficients over those of the case before, so the table has to be
        // written before the prediction reads it.
        WriteTable(dir / "coeff.dbf", c.coefficients);
        CMakePredictionSettings s = Settings(dir / "coeff.dbf");
        s.linkFunc = static_cast<PredictionLink>(c.link);
        s.usePhi = c.usePhi;
        // The Phi file is named in every case, also where the box is not ticked, so a prediction
        // that read it unasked would show in the numbers.
        s.phiFileName = dir / "phi.dbf";
        const CTripGenPredictionRun routineRun = Predict(s);
        // An empty refusal means the prediction was made. It is checked first because a refused
        // run has no predictions to index below.
        ASSERT_EQ(routineRun.refusal, "") << c.name;
        const CTripGenPrediction& r = routineRun.records;
        ASSERT_EQ(r.n, 5) << c.name;
        EXPECT_EQ(r.missing, 1) << c.name; // zone D holds 9999
        // The tolerance is far below the six decimals of the written tables because the values are
        // compared in memory, before any rounding.
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(r.predicted[i], c.expected[i], 1e-12) << c.name << ", zone " << i;
    }
}

// A calibration writes the Phi of the zones it used with their identifiers:
// each zone takes the Phi of its own identifier, whatever the order of the
// Phi table and whichever zones it leaves out (values from
// tripgen_prediction_reference.py); a Phi table whose "ID" names no zone of
// the table, or names one twice, or has no "ID", is taken by record.
TEST_F(TripGenPrediction, IndividualPhiFoundByTheZonesIdentifier)
{
    WriteTable(dir / "flag2.dbf", {{"Intercept", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}, {"Flag", I, {"2"}}});
    // The result when every zone receives its own Phi. The cases below that reach it through
    // another order, another field type or the fallback to records must all give these same
    // numbers.
    const std::vector<double> all = {0.20000000000000004, -0.060000000000000026, 1.175, 0, 0.75};
    struct Case {
        const char* name;
        std::vector<Column> phi;
        // The zone field that the "ID" of the Phi table is compared with. The cases set text
        // against text, integer against integer and decimal against integer: "2.0" has to find
        // zone 2.
        const char* originId;
        std::vector<double> expected;
        // Zones that the Phi table leaves out. In the first case zone B has none and must be
        // predicted 0, not 0.14, which is what its linear predictor would give with a Phi of 0.
        int withoutPhi;
    };
    const std::vector<Case> cases = {
        {"ID text in another order, B left out",
         {{"ID", T, {"E", "C", "A", "D"}}, {"Phi", D, {"0.05", "0.3", "0.1", "0.0"}}}, "ID",
         {0.20000000000000004, 0, 1.175, 0, 0.75}, 1},
        {"ID integer against ZONE, reverse order",
         {{"ID", I, {"5", "4", "3", "2", "1"}}, {"Phi", D, {"0.05", "0.0", "0.3", "-0.2", "0.1"}}}, "zone", all, 0},
        {"ID decimal against the integer ZONE",
         {{"ID", D, {"2.0", "1.0", "3.0", "4.0", "5.0"}}, {"Phi", D, {"-0.2", "0.1", "0.3", "0.0", "0.05"}}}, "ZONE",
         all, 0},
        {"IDs numbering the records, none a zone's: by record",
         {{"ID", I, {"1", "2", "3", "4", "5"}}, {"Phi", D, {"0.1", "-0.2", "0.3", "0.0", "0.05"}}}, "ID", all, 0},
        {"an ID twice: by record",
         {{"ID", T, {"A", "A", "C", "D", "E"}}, {"Phi", D, {"0.1", "-0.2", "0.3", "0.0", "0.05"}}}, "ID", all, 0},
        {"no ID field: by record", {{"Phi", D, {"0.1", "-0.2", "0.3", "0.0", "0.05"}}}, "ID", all, 0},
    };
    for (const Case& c : cases) {
        WriteTable(dir / "phiid.dbf", c.phi);
        CMakePredictionSettings s = Settings(dir / "flag2.dbf");
        // With the normal link the prediction is the linear predictor itself, so a Phi given to
        // the wrong zone shifts the result by exactly the difference of the two Phi.
        s.linkFunc = PredictionLink::Normal;
        s.usePhi = true;
        s.phiFileName = dir / "phiid.dbf";
        s.originId = c.originId;
        s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "byid.dbf");
        const CTripGenPredictionRun routineRun = Predict(s);
        ASSERT_EQ(routineRun.refusal, "") << c.name;
        const CTripGenPrediction& r = routineRun.records;
        ASSERT_EQ(r.n, 5) << c.name;
        EXPECT_EQ(r.withoutPhi, c.withoutPhi) << c.name;
        // A zone without a Phi counts as missing too, next to zone D with its 9999. With B left
        // out that makes 2, otherwise 1.
        EXPECT_EQ(r.missing, 1 + c.withoutPhi) << c.name;
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(r.predicted[i], c.expected[i], 1e-12) << c.name << ", zone " << i;
        const std::vector<std::string> window = TripGenPredictionWindow(routineRun.records, 1, 45);
        // The comparison works both ways: the line must be in the report when one zone lacks a
        // Phi, and must not be there when none does.
        EXPECT_EQ(Has(window, "    Zones without a Phi (predicted 0):        1"), c.withoutPhi == 1) << c.name;
        CDbfFile table;
        // The routine puts "TripGenMakePred" in front of the chosen file name, so byid.dbf is
        // found under this name.
        ASSERT_TRUE(table.Open(dir / "TripGenMakePredbyid.dbf", true)) << c.name;
        ASSERT_EQ(table.GetRecordCount(), 5);
        const int adj = table.FindField("Adjorigins");
        // The written field has six decimals, so a stored value may differ from the computed one
        // by half a unit of the last place, 5e-7.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(table.ReadDouble(i, adj), c.expected[static_cast<std::size_t>(i)], 5e-7) << c.name << " " << i;
    }
}

// The smallest table, with one variable. The linear predictor is 0.5 + 0.1 * 10 = 1.5, which least
// squares returns as it is and the Poisson link turns into exp(1.5) = 4.48169.
TEST_F(TripGenPrediction, OneZoneBothLinks)
{
    WriteTable(dir / "one.dbf", {{"ID", T, {"Z"}}, {"X", D, {"10"}}});
    WriteTable(dir / "coeff.dbf", {{"Intercept", D, {"0.5"}}, {"X", D, {"0.1"}}});
    for (PredictionLink link : {PredictionLink::Poisson, PredictionLink::Normal}) {
        CMakePredictionSettings s = Settings(dir / "coeff.dbf");
        s.dataFileName = dir / "one.dbf";
        s.independentVariables = {"X"};
        s.parameters = {"X"};
        s.linkFunc = link;
        const CTripGenPredictionRun routineRun = Predict(s);
        ASSERT_EQ(routineRun.records.n, 1);
        EXPECT_NEAR(routineRun.records.predicted[0], link == PredictionLink::Poisson ? 4.4816890703380654 : 1.5, 1e-12);
        // The model type is read at a fixed place, the fifth line of the report, so a line added
        // above it breaks this check.
        EXPECT_EQ(TripGenPredictionWindow(routineRun.records, 1, 45)[4],
            std::string("    Type of regression model:             ")
                + (link == PredictionLink::Poisson ? "Poisson" : "OLS"));
    }
}

// Each case spoils one thing in settings that would otherwise predict. Refusals over the
// variables, the coefficients or the Phi open with a blank line and an "Error!" line, while those
// over the data table and its fields open with the error banner. In both forms no predictions are
// kept and no table is written.
TEST_F(TripGenPrediction, RefusalsAndTheirLines)
{
    WriteTable(dir / "flag0.dbf", {{"Intercept", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}});
    WriteTable(dir / "flag2.dbf", {{"Intercept", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}, {"Flag", I, {"2"}}});
    // Five records, as many as there are zones, so the refusal can only come from the missing Phi
    // field.
    WriteTable(dir / "nophi.dbf", {{"Effect", D, {"0.1", "0.2", "0.3", "0.4", "0.5"}}});
    // Without an "ID" field this table is taken by record, and two records cannot serve five
    // zones. A table with an "ID" may be shorter than the zones, as the test by identifier shows.
    WriteTable(dir / "shortphi.dbf", {{"Phi", D, {"0.1", "0.2"}}});
    struct Case {
        const char* name;
        // Turns valid settings into faulty ones. It is applied last, after the output is set, so
        // it can replace whatever the fixture chose.
        std::function<void(CMakePredictionSettings&)> change;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"no variables", [](CMakePredictionSettings& s) { s.independentVariables.clear(); },
         {"", "    Error! No independent variables or parameters."}},
        {"no parameters", [](CMakePredictionSettings& s) { s.parameters.clear(); },
         {"", "    Error! No independent variables or parameters."}},
        {"counts differ", [](CMakePredictionSettings& s) { s.parameters.pop_back(); },
         {"", "    Error! Mismatch between the independent variables and parameters."}},
        {"no coefficient table", [](CMakePredictionSettings& s) { s.paramFileName = "  "; },
         {"", "    Error! Parameters file is empty."}},
        {"coefficient table unreadable", [this](CMakePredictionSettings& s) { s.paramFileName = dir / "none.dbf"; },
         {"", "    Error! Can't open parameters file."}},
        {"Flag 2 without the box",
         [this](CMakePredictionSettings& s) { s.paramFileName = dir / "flag2.dbf"; },
         {"", "    Error! Individual Phi coefficients are needed for this prediction."}},
        {"Phi table without Phi",
         [this](CMakePredictionSettings& s) {
             s.paramFileName = dir / "flag2.dbf";
             s.usePhi = true;
             s.phiFileName = dir / "nophi.dbf";
         },
         {"", "    Error! Can't find individual phi value in the file."}},
        {"Phi table too short",
         [this](CMakePredictionSettings& s) {
             s.paramFileName = dir / "flag2.dbf";
             s.usePhi = true;
             s.phiFileName = dir / "shortphi.dbf";
         },
         {"", "    Error! Individual Phi file has fewer records than the data file."}},
        {"no data table", [](CMakePredictionSettings& s) { s.dataFileName = ""; },
         {"------------------- ERROR MESSAGE -------------------", "Data file is empty."}},
        {"data table unreadable", [this](CMakePredictionSettings& s) { s.dataFileName = dir / "gone.dbf"; },
         {"------------------- ERROR MESSAGE -------------------", "Can't open data file."}},
        {"a variable not in the table", [](CMakePredictionSettings& s) { s.independentVariables[1] = "JOBS"; },
         {"------------------- ERROR MESSAGE -------------------", "No selected field."}},
        {"an ID field not in the table", [](CMakePredictionSettings& s) { s.originId = "ZONEID"; },
         {"------------------- ERROR MESSAGE -------------------", "No selected field."}},
    };
    for (const Case& c : cases) {
        CMakePredictionSettings s = Settings(dir / "flag0.dbf");
        // An output is asked for so that the check for an absent file at the end means something.
        s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "out.dbf");
        c.change(s);
        // The whole routine is run here and not the bare statistic, because the report lines and
        // the written file are part of what is checked.
        CTripGenMakePredictionRoutine routine(kTripGenMakePredictionRoutine, s);
        const std::vector<std::string> lines = RunRoutine(routine);
        // A refused run still leaves a result, which carries the refusal. The pointer is checked
        // before it is followed.
        ASSERT_TRUE(routine.GetResult());
        const CTripGenPredictionRun& routineRun = *routine.GetResult();
        // The next check takes the first two lines as a range, which needs at least two of them.
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), c.lines) << c.name;
        EXPECT_TRUE(routineRun.records.predicted.empty()) << c.name;
        // The folder is shared by the cases, so a table written by one of them would make the
        // later ones fail here as well.
        EXPECT_FALSE(FileExists(dir / "TripGenMakePredout.dbf")) << c.name;
    }
}

// The external trips are added as a sixth record of an origin table. A destination table keeps its
// five records although the same settings ask for the external zone, so the model type decides.
TEST_F(TripGenPrediction, TheTableWithTheExternalZone)
{
    WriteTable(dir / "coeff.dbf", {{"Intercept", D, {"0.3"}}, {"POP", D, {"0.2"}}, {"EMP", D, {"-0.05"}}});
    struct Case {
        const char* name;
        TripModelType modelType;
        const char* originId;
        int records;
        const char* added; // the writer keeps field names in capitals
        int idKind;
    };
    const Case cases[] = {
        {"origin, text ID", TripModelType::Origin, "ID", 6, "ADJORIGINS", T},
        {"origin, number ID written as text", TripModelType::Origin, "ZONE", 6, "ADJORIGINS", T},
        {"destination: no external zone", TripModelType::Destination, "ID", 5, "ADJDEST", T},
    };
    for (const Case& c : cases) {
        CMakePredictionSettings s = Settings(dir / "coeff.dbf");
        s.modelType = c.modelType;
        s.originId = c.originId;
        s.externalTrip = true;
        s.externalTripNum = 125.5;
        s.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "pred.dbf");
        const CTripGenPredictionRun routineRun = Predict(s);
        ASSERT_EQ(routineRun.refusal, "") << c.name;
        // The external zone belongs to the written table only: the number of zones in the result
        // and in the report stays at 5.
        EXPECT_EQ(routineRun.records.n, 5) << c.name;
        EXPECT_TRUE(Has(TripGenPredictionWindow(routineRun.records, 1, 45), "    N:                                        5")) << c.name;

        CDbfFile table;
        ASSERT_TRUE(table.Open(dir / "TripGenMakePredpred.dbf", true)) << c.name;
        ASSERT_EQ(table.GetRecordCount(), c.records) << c.name;
        struct FieldCase {
            std::string name;
            int kind, width, decimals;
        };
        // The added record carries the word "External" in the ID field, which an integer field
        // cannot hold. ZONE is therefore written as text when it is the ID of an origin table, and
        // stays an integer in the other cases.
        const bool zoneText = std::string(c.originId) == "ZONE" && c.modelType == TripModelType::Origin;
        // The widths are those of the routine's writer, not of the source table: text of 40
        // becomes 32, an integer of 6 becomes 12, and a decimal of 16 with 10 places becomes 15
        // with 6.
        const std::vector<FieldCase> fields = {{"ID", T, 32, 0},
                                               {"ZONE", zoneText ? T : I, zoneText ? 32 : 12, 0},
                                               {"POP", D, 15, 6},
                                               {"EMP", D, 15, 6},
                                               {c.added, D, 15, 6}};
        ASSERT_EQ(table.GetFieldCount(), 5) << c.name;
        // GetFieldInfo returns the kind and fills in the name, width and decimals, so it has to be
        // called before the three checks that follow it.
        for (int f = 0; f < 5; ++f) {
            std::string name;
            int width = 0, decimals = 0;
            EXPECT_EQ(table.GetFieldInfo(f, name, width, decimals), fields[f].kind) << c.name << " " << f;
            EXPECT_EQ(name, fields[f].name) << c.name;
            EXPECT_EQ(width, fields[f].width) << c.name << " " << name;
            EXPECT_EQ(decimals, fields[f].decimals) << c.name << " " << name;
        }
        const char* ids[] = {"A", "B", "C", "D", "E"};
        for (int r = 0; r < 5; ++r) {
            // Text comes back padded with blanks to the field width, so only the leading
            // characters are compared.
            EXPECT_EQ(table.ReadText(r, 0).substr(0, 1), ids[r]) << c.name;
            EXPECT_NEAR(table.ReadDouble(r, 4), routineRun.records.predicted[static_cast<std::size_t>(r)], 1e-6);
        }
        EXPECT_DOUBLE_EQ(table.ReadDouble(3, 4), 0.0) << "the refused zone is written with 0";
        // The missing code itself is copied unchanged into the written table; only the prediction
        // beside it becomes 0.
        EXPECT_NEAR(table.ReadDouble(3, 2), 9999.0, 1e-9);
        if (zoneText) {
            // The blank after the 2 shows that the integer was turned into "2" and not into "2.0"
            // or "20".
            EXPECT_EQ(table.ReadText(1, 1).substr(0, 2), "2 ");
        }
        if (c.records == 6) {
            // The label goes into whichever field is the ID: the second field for ZONE, the first
            // for ID.
            const int idField = zoneText ? 1 : 0;
            EXPECT_EQ(table.ReadText(5, idField).substr(0, 9), "External ");
            EXPECT_DOUBLE_EQ(table.ReadDouble(5, 4), 125.5);
            // The external record has no variables of its own, so POP is written as 0 there.
            EXPECT_DOUBLE_EQ(table.ReadDouble(5, 2), 0.0);
        }
    }
}

// The coefficient is 1, there is no intercept and the link is normal, so the prediction of record
// i is i itself and each row of the report shows which record it came from.
TEST_F(TripGenPrediction, RowWindows)
{
    std::vector<std::string> values;
    for (int i = 1; i <= 100; ++i)
        values.push_back(std::to_string(i));
    WriteTable(dir / "hundred.dbf", {{"V", D, values}});
    WriteTable(dir / "coeff.dbf", {{"V", D, {"1"}}});
    CMakePredictionSettings s = Settings(dir / "coeff.dbf");
    s.dataFileName = dir / "hundred.dbf";
    s.independentVariables = {"V"};
    s.parameters = {"V"};
    s.originId = "";
    s.linkFunc = PredictionLink::Normal;
    const CTripGenPredictionRun routineRun = Predict(s);
    ASSERT_EQ(routineRun.records.n, 100);
    struct Case {
        int firstRow;
        const char* display;
        std::size_t rows;
        const char* first;
    };
    // A window holds at most 45 rows and stops at the last record: from 90 to 100 there are 11
    // rows, from 20 the rows run to 64.
    const Case cases[] = {{1, "    Displaying 45 points(s) starting from 1", 45, "    1.000000"},
                          {20, "    Displaying 45 points(s) starting from 20", 45, "   20.000000"},
                          {90, "    Displaying 11 points(s) starting from 90", 11, "   90.000000"}};
    for (const Case& c : cases) {
        const std::vector<std::string> lines = TripGenPredictionWindow(routineRun.records, c.firstRow, 45);
        // The rows are located from the "Displaying" line: the heading stands two lines below it
        // and the first value four lines below.
        const auto at = std::find(lines.begin(), lines.end(), c.display);
        ASSERT_NE(at, lines.end()) << c.firstRow;
        EXPECT_EQ(*(at + 2), "       Predicted Number ");
        // The count runs to the end of the report, so it also shows that nothing follows the
        // values.
        EXPECT_EQ(static_cast<std::size_t>(lines.end() - (at + 4)), c.rows);
        EXPECT_EQ(*(at + 4), std::string("       ") + c.first);
    }
    // Ten zones: ten rows from the first.
    s.dataFileName = dir / "ten.dbf";
    // With fewer records than the window is long, the line has to name the 10 that exist and not
    // 45.
    WriteTable(dir / "ten.dbf", {{"V", D, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}});
    const CTripGenPredictionRun tenRun = Predict(s);
    EXPECT_TRUE(Has(TripGenPredictionWindow(tenRun.records, 1, 45), "    Displaying 10 points(s) starting from 1"));
}

// ---- balancing ----

class BalanceOD : public testing::Test {
protected:
    // Origins add up to 60 and destinations to 120. Holding the destinations multiplies origins by
    // 120 / 60 = 2, and holding the origins multiplies destinations by 60 / 120 = 0.5.
    void SetUp() override
    {
        WriteTable(dir / "orig.dbf", {{"NAME", T, {"a", "b", "c"}}, {"PREDORIG", D, {"10", "20", "30"}}});
        WriteTable(dir / "dest.dbf", {{"NAME", T, {"x", "y"}}, {"PREDDEST", D, {"40", "80"}}});
    }

    // Both outputs are set whichever side is held, so the tests can check that the held side's
    // file is not created.
    CBalanceODSettings Settings(BalanceHold method) const
    {
        CBalanceODSettings s;
        s.balanceOD = true;
        s.originFileName = dir / "orig.dbf";
        s.destFileName = dir / "dest.dbf";
        s.originField = "PREDORIG";
        s.destField = "preddest";
        s.destConst = method;
        s.originOutput = COutputSelection(OUTPUT_DBF, dir / "balorig.dbf");
        s.destOutput = COutputSelection(OUTPUT_DBF, dir / "baldest.dbf");
        return s;
    }

    TestFolder dir;
};

// Balances the same two tables in both directions. The side that is not held is scaled by the
// ratio of the totals, reported before and after, and written with one added field; the held side
// keeps its total and gets no table.
TEST_F(BalanceOD, HoldDestinationsOrOrigins)
{
    struct Case {
        BalanceHold method;
        // The scaled side: 10, 20, 30 doubled to 20, 40, 60, or 40, 80 halved to 20, 40.
        std::vector<double> balanced;
        std::vector<std::string> totals;
        const char* written;
        const char* notWritten;
        const char* added; // the writer keeps field names in capitals
    };
    const std::vector<Case> cases = {
        {BalanceHold::Destinations, {20, 40, 60},
            {"    Number of origins before balancing:               60.000",
                "    Number of origins after balancing:               120.000",
                "    Number of destinations before balancing:         120.000",
                "    Number of destinations after balancing:          120.000"},
            "balorig.dbf", "baldest.dbf", "ADJORIGIN"},
        {BalanceHold::Origins, {20, 40},
            {"    Number of origins before balancing:               60.000",
                "    Number of origins after balancing:                60.000",
                "    Number of destinations before balancing:         120.000",
                "    Number of destinations after balancing:           60.000"},
            "baldest.dbf", "balorig.dbf", "ADJDEST"},
    };
    for (const Case& c : cases) {
        // The file one case writes is the file the other must not write. Without removing both
        // first, balorig.dbf from the first case would fail the second.
        std::filesystem::remove(dir / "balorig.dbf");
        std::filesystem::remove(dir / "baldest.dbf");
        const CBalanceODRun routineRun = Balance(Settings(c.method));
        const CBalanceODResult& r = routineRun.balanced;
        // Exact equality is possible because the factors 2 and 0.5 and the products have exact
        // binary values.
        EXPECT_EQ(r.Balanced(), c.balanced);
        const std::vector<std::string> lines = BalanceODWindow(routineRun.balanced, 1, 45);
        for (const std::string& line : c.totals)
            EXPECT_TRUE(Has(lines, line)) << line;
        // The value columns of the two reports differ by one blank, so each direction has its own
        // expected line.
        EXPECT_TRUE(Has(lines, c.method == BalanceHold::Destinations ? "        20.000000" : "         20.000000"));
        EXPECT_TRUE(Has(lines,
            c.method == BalanceHold::Destinations ? "     Origin value       " : "     Destination value       "));
        EXPECT_FALSE(FileExists(dir / c.notWritten)) << "the held side is never written";
        CDbfFile table;
        // Unlike the prediction's table, a balanced table is written under the chosen name with
        // nothing put in front.
        ASSERT_TRUE(table.Open(dir / c.written, true));
        ASSERT_EQ(table.GetRecordCount(), static_cast<int>(c.balanced.size()));
        // The two fields of the source table are kept and the balanced value is added as the
        // third.
        ASSERT_EQ(table.GetFieldCount(), 3);
        std::string name;
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(0, name, width, decimals), T);
        EXPECT_EQ(width, 32);
        EXPECT_EQ(table.GetFieldInfo(2, name, width, decimals), D);
        EXPECT_EQ(name, c.added);
        EXPECT_EQ(width, 15);
        EXPECT_EQ(decimals, 6);
        // Whole numbers lose nothing in a field with six decimals, so the stored values can be
        // compared without a wider tolerance.
        for (int i = 0; i < table.GetRecordCount(); ++i)
            EXPECT_DOUBLE_EQ(table.ReadDouble(i, 2), c.balanced[static_cast<std::size_t>(i)]);
    }
}

// The routine's row page: its window of the balanced values, with the
// window's head, start and end time, then the table the run wrote.
TEST_F(BalanceOD, TheRowPageShowsTheBalancedValues)
{
    // The routine is run through its page here and not called directly, so the order of the whole
    // output is checked: heading, totals, rows, end time and the written file.
    CBalanceODRoutine routine(kBalanceODRoutine, Settings(BalanceHold::Destinations));
    HeadlessRun run;
    run.Start(routine, &NoPoints());
    FakePage* page = run.LastPage();
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("     Origin value"); }));
    EXPECT_TRUE(page->IsMatrixPage());
    std::vector<std::string> lines = page->Lines();
    ASSERT_EQ(lines.size(), 21u);
    for (std::size_t k : {2u, 18u}) {
        // The search starts after the first colon, which ends the label, since the time itself may
        // contain more colons. The blanks before the time are kept and so remain part of the
        // comparison.
        const std::size_t time = lines[k].find_first_not_of(' ', lines[k].find(':') + 1);
        ASSERT_NE(time, std::string::npos) << lines[k];
        lines[k] = lines[k].substr(0, time) + "<time>";
    }
    // The slash binds before the plus, so each file name is joined to the folder first and then
    // added to its label.
    const std::vector<std::string> expected = {"    Balance origins with destinations :", "    " + std::string(57, '-'),
        "    Start time..................:   <time>", "", "    Predicted origin file:    " + dir / "orig.dbf",
        "    Predicted destination file:    " + dir / "dest.dbf",
        "    Balance method:           Hold destinations constant",
        "    Number of origins before balancing:               60.000",
        "    Number of origins after balancing:               120.000",
        "    Number of destinations before balancing:         120.000",
        "    Number of destinations after balancing:          120.000", "    Displaying 3 points(s) starting from 1",
        "", "     Origin value       ", "     ------------  ", "        20.000000", "        40.000000",
        "        60.000000", " End time..................: <time>", "",
        "    File written...........: '" + dir / "balorig.dbf" + "'"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(run.Close(routine));
}

// Origins and destinations may be two fields of one table. Both add up to 10, so the factor is 1
// and the origins must come back unchanged.
TEST_F(BalanceOD, OneTableForBothSides)
{
    WriteTable(dir / "both.dbf", {{"PREDORIG", D, {"1", "2", "3", "4"}}, {"PREDDEST", D, {"2", "2", "2", "4"}}});
    CBalanceODSettings s = Settings(BalanceHold::Destinations);
    s.originFileName = s.destFileName = dir / "both.dbf";
    const CBalanceODRun routineRun = Balance(s);
    EXPECT_EQ(routineRun.balanced.Balanced(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(routineRun.balanced.originsAfter, 10.0);
}

// In each case the run must end as failed, with the error banner, the message and neither output
// file. A total of 0 is refused on the side to be scaled, because the factor divides by it.
TEST_F(BalanceOD, Failures)
{
    // The values themselves are valid numbers here; only their total makes balancing impossible.
    WriteTable(dir / "zero.dbf", {{"PREDORIG", D, {"0", "0"}}, {"PREDDEST", D, {"0", "0"}}});
    // Trips that are negative or no finite number (written as text, as
    // another program may have).
    WriteTable(dir / "bad.dbf", {{"PREDORIG", T, {"1", "-1"}}, {"PREDDEST", T, {"2", "nan"}}});
    struct Case {
        const char* name;
        std::function<void(CBalanceODSettings&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no origin table", [](CBalanceODSettings& s) { s.originFileName = " "; }, "Origin file is empty."},
        {"no destination table", [](CBalanceODSettings& s) { s.destFileName = ""; }, "Destination file is empty."},
        {"origin table unreadable", [this](CBalanceODSettings& s) { s.originFileName = dir / "no.dbf"; },
            "Can't open origin file. "},
        {"origin field missing", [](CBalanceODSettings& s) { s.originField = "TRIPS"; }, "No selected field."},
        {"destination table unreadable", [this](CBalanceODSettings& s) { s.destFileName = dir / "no.dbf"; },
            "Can't open destination file. "},
        {"destination field missing", [](CBalanceODSettings& s) { s.destField = "TRIPS"; }, "No selected field."},
        {"origins total 0", [this](CBalanceODSettings& s) { s.originFileName = dir / "zero.dbf"; },
            "Total of origins is 0: they cannot be balanced."},
        {"destinations total 0",
            [this](CBalanceODSettings& s) {
                // The other side is held in this case, because the destinations' total is a
                // divisor only when the destinations are the side being scaled.
                s.destFileName = dir / "zero.dbf";
                s.destConst = BalanceHold::Origins;
            },
            "Total of destinations is 0: they cannot be balanced."},
        {"negative origin trips", [this](CBalanceODSettings& s) { s.originFileName = dir / "bad.dbf"; },
            "'" + (dir / "bad.dbf") + "': PREDORIG of record 2 is -1, a negative number."},
        {"destination trips of nan", [this](CBalanceODSettings& s) { s.destFileName = dir / "bad.dbf"; },
            "'" + (dir / "bad.dbf") + "': PREDDEST of record 2 is nan, not a finite number."},
    };
    for (const Case& c : cases) {
        // Starting without either file makes each case answer for its own output.
        std::filesystem::remove(dir / "balorig.dbf");
        std::filesystem::remove(dir / "baldest.dbf");
        CBalanceODSettings s = Settings(BalanceHold::Destinations);
        c.change(s);
        CBalanceODRoutine routine(kBalanceODRoutine, s);
        const std::vector<std::string> lines = RunRoutine(routine);
        ASSERT_TRUE(routine.GetResult());
        EXPECT_FALSE(routine.GetResult()->done) << c.name;
        // Failure is reported in two places that have to agree: the result is not done, and the
        // routine itself is marked as failed.
        EXPECT_TRUE(routine.HasFailed()) << c.name;
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[0], "------------------- ERROR MESSAGE -------------------") << c.name;
        EXPECT_EQ(lines[1], c.message) << c.name;
        EXPECT_FALSE(FileExists(dir / "balorig.dbf")) << c.name;
        EXPECT_FALSE(FileExists(dir / "baldest.dbf")) << c.name;
    }
}
} // namespace

// ---- a calibration's coefficient table applied to its own zones ----

namespace {
// Calibrates a Poisson model on 40 made-up zones, then feeds its coefficient table and the same
// zones to the prediction. The two routines must agree zone by zone, which covers the way the
// table is written, how its parameters are named and how it is read back.
TEST(TripGenPredictionOfCalibration, ReproducesTripGenOut)
{
    TestFolder dir;
    std::vector<std::string> ids, pop, jobs, trips;
    for (int z = 0; z < 40; ++z) {
        ids.push_back("Z" + std::to_string(z));
        // The products modulo 17 and 13 give repeatable values that do not rise together: POP runs
        // from 1 to 5 and JOBS from 0.5 to 2.9. Zone 1 has 37 % 17 = 3 and 11 % 13 = 11, so 1.75
        // and 2.7.
        const double p = 1.0 + (z * 37 % 17) * 0.25, j = 0.5 + (z * 11 % 13) * 0.2;
        pop.push_back(std::to_string(p));
        jobs.push_back(std::to_string(j));
        // Trips follow a known exponential model with a small disturbance of 0 to 4, cut to a
        // whole number. Zone 1 gives exp(0.2 + 0.525 + 0.27) + 1 = 3.70, stored as 3.
        trips.push_back(std::to_string(static_cast<int>(std::exp(0.2 + 0.3 * p + 0.1 * j) + (z % 5))));
    }
    WriteTable(dir / "zones.dbf", {{"ZONE", T, ids}, {"POP", D, pop}, {"JOBS", D, jobs}, {"ORIGINS", I, trips}});
    const CTripGenSettings c = PoissonTripGeneration(dir / "zones.dbf", "ORIGINS", {"POP", "JOBS"}, dir.Path());
    CCalcCaliTripGeneration calibration(c, CRunContext());
    calibration.Init(&NoPoints(), nullptr, nullptr);
    testing::internal::CaptureStdout();
    calibration.Calculate();
    testing::internal::GetCapturedStdout();
    // The tables read below are written by the calibration, so there is no point in going on
    // without a computed model.
    ASSERT_TRUE(calibration.GetResult() && calibration.GetResult()->computed);

    // The link is left at its default here, so the comparison relies on that default being the
    // Poisson one.
    CMakePredictionSettings s;
    s.dataFileName = dir / "zones.dbf";
    s.paramFileName = dir / "TripGenCoeffcal.dbf";
    s.independentVariables = {"POP", "JOBS"};
    // The parameter names are read back from the coefficient table as the calibration wrote it.
    // The intercept and any other column must not be among them, since the count has to match the
    // independent variables or the prediction is refused.
    s.parameters = CoefficientParameterNames(s.paramFileName);
    EXPECT_EQ(s.parameters, (std::vector<std::string>{"POP", "JOBS"}));
    s.originId = "ZONE";
    const CTripGenPredictionRun predictionRun = Predict(s);
    ASSERT_EQ(predictionRun.refusal, "");
    ASSERT_EQ(predictionRun.records.n, 40);
    CDbfFile out;
    ASSERT_TRUE(out.Open(dir / "TripGenOutcal.dbf", true));
    const int predicted = out.FindField("PREDORIG");
    ASSERT_GE(predicted, 0);
    ASSERT_EQ(out.GetRecordCount(), 40);
    // The coefficients and the calibration's predictions have both passed through tables with a
    // fixed number of decimals, so they agree to about that precision and not to the last bit.
    for (int z = 0; z < 40; ++z)
        EXPECT_NEAR(predictionRun.records.predicted[static_cast<std::size_t>(z)], out.ReadDouble(z, predicted), 2e-6)
            << z;
}
} // namespace

// ---- the Markov chain calibrations' coefficient tables applied to their zones ----

namespace {
// One calibration to repeat: the type and dispersion choose the routine, and the last two fields
// tell the prediction which table to open and which link to use.
struct McmcFrameCase {
    const char* name;
    DependentType type;
    Dispersion dispersion;
    // The table the calibration names its coefficients in, and the link the
    // prediction page takes for it.
    const char* coefficients;
    // The link follows the dependent variable and not the name of the table: the lognormal frame
    // writes RegCoeff like the normal one, yet its predictions are exponentials.
    PredictionLink linkFunc;
};

TEST(TripGenPredictionOfCalibration, ReproducesTheMarkovChainFramesTripGenOut)
{
    // The Poisson-Gamma frame writes TripGenCoeff, the lognormal and normal
    // frames RegCoeff (Flag 2 only with individual Phi, not asked here): the
    // prediction page takes either table, exp of the linear predictor for the
    // counts and the linear predictor for least squares, and gives the
    // predictions the calibration wrote for its zones.
    setenv("ZENTRAFEL_SEED", "2026", 1);
    TestFolder dir;
    std::vector<std::string> ids, pop, jobs, trips;
    for (int z = 0; z < 60; ++z) {
        ids.push_back("Z" + std::to_string(z));
        // The same variables as in the test above, for 60 zones.
        const double p = 1.0 + (z * 37 % 17) * 0.25, j = 0.5 + (z * 11 % 13) * 0.2;
        pop.push_back(std::to_string(p));
        jobs.push_back(std::to_string(j));
        trips.push_back(std::to_string(static_cast<int>(std::exp(0.2 + 0.3 * p + 0.1 * j) + (z % 5))));
    }
    WriteTable(dir / "zones.dbf", {{"ZONE", T, ids}, {"POP", D, pop}, {"JOBS", D, jobs}, {"ORIGINS", I, trips}});
    // The frames share one folder and the name cal.dbf, so each calibration replaces
    // TripGenOutcal.dbf. The prediction and the comparison must therefore finish inside the loop,
    // before the next frame runs.
    for (const McmcFrameCase& c : {McmcFrameCase {"Poisson-Gamma", DependentType::Poisson, Dispersion::Gamma,
                                       "TripGenCoeff", PredictionLink::Poisson},
             McmcFrameCase {"Poisson-lognormal", DependentType::Poisson, Dispersion::NormalError, "RegCoeff",
                 PredictionLink::Poisson},
             McmcFrameCase {
                 "normal", DependentType::Normal, Dispersion::NormalError, "RegCoeff", PredictionLink::Normal}}) {
        SCOPED_TRACE(c.name);
        CTripGenSettings s;
        s.calibrateModel = true;
        s.estimationMethod = EstimationMethod::Mcmc;
        s.dataFileName = dir / "zones.dbf";
        s.dependentType = c.type;
        s.dispersion = c.dispersion;
        s.dependentName = s.dependentVariable = "ORIGINS";
        s.independentVariables = {"POP", "JOBS"};
        // The zone table has no coordinates, so two of its numeric fields are named for X and Y.
        s.xColumn = "POP";
        s.yColumn = "JOBS";
        // A short chain is enough: the test compares the prediction with the calibration's own
        // output, not with the coefficients the trips were made from.
        s.iterations = 600;
        s.burnIn = 100;
        // Both outputs may use one file name because each table gets its own prefix: TripGenOut
        // for the zones, TripGenCoeff or RegCoeff for the coefficients.
        s.resultOutput = COutputSelection(OUTPUT_DBF, dir / "cal.dbf");
        s.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "cal.dbf");
        // (The lognormal and normal dispersions share one value: the type of
        // dependent variable tells them apart.)
        const auto calibration = MakeRoutine(c.type == DependentType::Normal ? kCaliTripGenerationLinearRoutine
                : c.dispersion == Dispersion::Gamma                          ? kCaliTripGenerationMcmcRoutine
                                                                             : kCaliTripGenerationLognormalRoutine,
            s);
        calibration->Init(&NoPoints(), nullptr, nullptr);
        calibration->Calculate();
        ASSERT_TRUE(calibration->GetResult() && calibration->GetResult()->computed);

        CMakePredictionSettings p;
        p.dataFileName = dir / "zones.dbf";
        // The prefix and the chosen name are joined first, giving for example RegCoeffcal.dbf, and
        // the folder is put in front afterwards.
        p.paramFileName = dir / (std::string(c.coefficients) + "cal.dbf");
        p.linkFunc = c.linkFunc;
        p.independentVariables = {"POP", "JOBS"};
        p.parameters = CoefficientParameterNames(p.paramFileName);
        EXPECT_EQ(p.parameters, (std::vector<std::string>{"POP", "JOBS"}));
        p.originId = "ZONE";
        p.predictionOutput = COutputSelection(OUTPUT_DBF, dir / "pred.dbf");
        const CTripGenPredictionRun predictionRun = Predict(p);
        ASSERT_EQ(predictionRun.refusal, "");
        ASSERT_EQ(predictionRun.records.n, 60);
        CDbfFile out;
        ASSERT_TRUE(out.Open(dir / "TripGenOutcal.dbf", true));
        const int predicted = out.FindField("PREDORIG");
        ASSERT_GE(predicted, 0);
        ASSERT_EQ(out.GetRecordCount(), 60);
        // The tolerance grows with the prediction: 2e-6 up to a value of 1, and 1e-4 for a value
        // of 50. A coefficient rounded in the table changes an exponential in proportion to its
        // size, so a fixed limit would be too strict for large zones.
        for (int z = 0; z < 60; ++z)
            EXPECT_NEAR(predictionRun.records.predicted[static_cast<std::size_t>(z)], out.ReadDouble(z, predicted),
                        2e-6 * std::max(1.0, std::fabs(out.ReadDouble(z, predicted))))
                << z;
    }
    // The environment belongs to the whole process, so the seed is taken out again for the tests
    // that run afterwards.
    unsetenv("ZENTRAFEL_SEED");
}
} // namespace

// ---- a spatial calibration's Flag 2 table applied to its zones ----

namespace {
TEST(TripGenPredictionOfCalibration, AppliesTheSpatialFramesPhiToTheZonesItUsed)
{
    // A 5 x 5 grid of zones, one of them (Z6) without its X: the CAR
    // calibration leaves it out and writes the Phi of the other 24 zones with
    // their ZONE. The prediction applies the Flag 2 RegCoeff to all 25 zones:
    // each used zone gets exp(x b + its own Phi), the calibration's own
    // prediction; Z6 has no Phi and is predicted 0 (the report says so).
    setenv("ZENTRAFEL_SEED", "2026", 1);
    TestFolder dir;
    std::vector<std::string> ids, xs, ys, pop, jobs, trips;
    std::vector<TestRecord> points;
    for (int z = 0; z < 25; ++z) {
        // The column of the grid is x and the row is y: z = 5 is the first zone of the second row,
        // x = 0 and y = 1.
        const double x = z % 5, y = z / 5;
        ids.push_back("Z" + std::to_string(z + 1));
        // The X of Z6 is left blank, not 0, because 0 is a valid coordinate that the first zone of
        // every row has.
        xs.push_back(z == 5 ? "" : std::to_string(x));
        ys.push_back(std::to_string(y));
        const double p = 1.0 + (z * 37 % 17) * 0.25, j = 0.5 + (z * 11 % 13) * 0.2;
        pop.push_back(std::to_string(p));
        jobs.push_back(std::to_string(j));
        // The sine of x adds a pattern that depends on where the zone lies, which POP and JOBS do
        // not explain and the spatial Phi can take up.
        trips.push_back(std::to_string(static_cast<int>(std::exp(0.2 + 0.3 * p + 0.1 * j + 0.3 * std::sin(x)) + (z % 3))));
        // The point set leaves out the same zone as the missing rule does, so its 24 points stand
        // in the order of the records the calibration keeps.
        if (z != 5)
            points.push_back(TestRecord{x, y, 1, 1, 0});
    }
    WriteTable(dir / "zones.dbf", {{"ZONE", T, ids}, {"X", D, xs}, {"Y", D, ys}, {"POP", D, pop}, {"JOBS", D, jobs},
                                   {"ORIGINS", I, trips}});
    CTripGenSettings c;
    c.calibrateModel = true;
    c.estimationMethod = EstimationMethod::Mcmc;
    c.dependentType = DependentType::Poisson;
    c.dispersion = Dispersion::Gamma;
    c.spatialModel = SpatialTerm::Car;
    c.dataFileName = dir / "zones.dbf";
    c.dataFileIndex = 0;
    c.dependentName = c.dependentVariable = "ORIGINS";
    c.independentVariables = {"POP", "JOBS"};
    c.xColumn = "X";
    c.yColumn = "Y";
    // Makes a blank X count as missing, which is what removes Z6 from the calibration.
    c.xMissingRule = "<Blank>";
    c.iterations = 300;
    c.burnIn = 100;
    c.spatialParams.alpha = -1.0;
    c.spatialParams.alphaUnit = SR_UNIT_MILES;
    // The Phi table and its identifiers are both needed later. Taken by record, 24 Phi for 25
    // zones would be refused as too few; with identifiers the prediction can tell which zone has
    // none.
    c.outputPhi = true;
    c.idVariable = "ZONE";
    c.resultOutput = COutputSelection(OUTPUT_DBF, dir / "cal.dbf");
    c.coefficientOutput = COutputSelection(OUTPUT_DBF, dir / "cal.dbf");
    c.phiOutput = COutputSelection(OUTPUT_DBF, dir / "cal.dbf");
    {
        // The set is built on this source, so the source is declared first and outlives it.
        TestSource source(points, COORD_PROJECTED, DISTANCE_DIRECT, DATA_MILES, TIME_DAYS);
        CPointSet set(source);
        HeadlessRun run(2);
        CRoutineAdapter<CTripGenSettings, CSpatialRegressionResult> calibration(kCaliTripGenerationCarRoutine, c);
        // Declared after the calibration and so destroyed before it, also when a failed ASSERT
        // leaves the block early.
        WorkersEnd end {run};
        run.StartRows(calibration, &set, nullptr);
        // The wait ends at the end time or at either form of error message, so a calibration that
        // fails is noticed at once and does not use up the whole time allowed.
        ASSERT_TRUE(WaitFor(
            [&] {
                // Searching backwards from position 0 can only match at the start of the line, so
                // this is a test for a prefix.
                for (const std::string& l : calibration.GetOutputLines())
                    if (l.rfind(" End time", 0) == 0 || l.rfind("    Error! ", 0) == 0 ||
                        l == "------------------- ERROR MESSAGE -------------------")
                        return true;
                return false;
            },
            120000));
        ASSERT_TRUE(run.Close(calibration, 120000));
        // The run is closed and joined before the result is read, so the calibration is no longer
        // working on it.
        calibration.Join();
        ASSERT_TRUE(calibration.GetResult() && calibration.GetResult()->computed);
        EXPECT_TRUE(Has(calibration.GetOutputLines(), " Records skipped (X or Y missing):  1"));
    }
    unsetenv("ZENTRAFEL_SEED");
    CDbfFile phi;
    ASSERT_TRUE(phi.Open(dir / "Phical.dbf", true));
    // One Phi for each zone used: 25 zones less the one without an X.
    ASSERT_EQ(phi.GetRecordCount(), 24);
    phi.Close();

    CMakePredictionSettings p;
    p.dataFileName = dir / "zones.dbf";
    p.paramFileName = dir / "RegCoeffcal.dbf";
    p.independentVariables = {"POP", "JOBS"};
    p.parameters = CoefficientParameterNames(p.paramFileName);
    EXPECT_EQ(p.parameters, (std::vector<std::string>{"POP", "JOBS"}));
    // The box must be ticked, since a Flag 2 table without individual Phi is refused.
    p.usePhi = true;
    p.phiFileName = dir / "Phical.dbf";
    p.originId = "ZONE";
    const CTripGenPredictionRun predictionRun = Predict(p);
    ASSERT_EQ(predictionRun.refusal, "");
    const CTripGenPrediction& r = predictionRun.records;
    ASSERT_EQ(r.n, 25);
    EXPECT_EQ(r.withoutPhi, 1);
    // The value is set to 0 and not computed, so it is compared exactly. Zone Z6 stands at index
    // 5.
    EXPECT_EQ(r.predicted[5], 0.0);
    EXPECT_TRUE(Has(TripGenPredictionWindow(predictionRun.records, 1, 45), "    Zones without a Phi (predicted 0):        1"));
    CDbfFile out;
    ASSERT_TRUE(out.Open(dir / "TripGenOutcal.dbf", true));
    ASSERT_EQ(out.GetRecordCount(), 24);
    const int predicted = out.FindField("PREDORIG");
    ASSERT_GE(predicted, 0);
    // The calibration's table has no record for Z6, so from row 5 on the zone index is one ahead:
    // row 4 is zone 4, row 5 is zone 6 and row 23 is zone 24.
    for (int row = 0; row < 24; ++row) {
        const int zone = row < 5 ? row : row + 1;
        const double own = out.ReadDouble(row, predicted);
        EXPECT_NEAR(r.predicted[static_cast<std::size_t>(zone)], own, 2e-6 * std::max(1.0, own)) << zone;
    }
}
} // namespace
