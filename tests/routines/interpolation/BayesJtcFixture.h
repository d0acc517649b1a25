/*
 * Builds the shared inputs of the Bayesian journey-to-crime tests, partly in memory and partly on
 * disk. The grid and the incidents come back as owned objects, the row tables as references to
 * constants that live until the program ends. Trips and filter rows reach a routine through DBF
 * files, so a test first writes them into a folder and then asks for settings that name the same
 * folder. The writers and the settings must therefore agree on column names, and the test on file
 * names.
 */
#pragma once
// The fixture of tools/verify/bayes_jtc_reference.py: a 5 x 5 grid of 100 m
// cells, one offender's four incidents (one at a cell centre, two at one
// place, one where no trip ends), nine observed trips from six origins (one
// outside the grid, one whose trips match no incident), two filter tables,
// and seven solved incidents of three offenders.
#include <memory>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ReferenceGrid.h"
#include "routines/interpolation/BayesianJtcSettings.h"
#include "tests/support/PointSources.h"

// Cells run from the lower left with x fastest, and their centres lie at 50, 150 and so on. Index
// 17 from 0 is column 2 of row 3, centre (250, 350).
inline std::unique_ptr<CGridPointSet> MakeBayesGrid()
{
    return std::make_unique<CGridPointSet>(0.0, 0.0, 500.0, 500.0, 100.0, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES,
                                           TIME_DAYS);
}

inline std::unique_ptr<CPointSet> MakeBayesIncidents()
{
    std::vector<TestRecord> records = {
        {150.0, 150.0, 1, 1, 0}, {250.0, 350.0, 1, 1, 0}, {250.0, 350.0, 1, 1, 0}, {420.0, 80.0, 1, 1, 0}};
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// The members stand in the column order of the trip table, which WriteBayesTrips fills by column
// number.
struct BayesTripRow {
    const char* originId;
    double ox, oy;
    const char* destId;
    double dx, dy, trips;
};

// The rows are neither sorted nor grouped: A1, B2 and M5 appear twice and B2 comes before A1, so
// per-origin totals need grouping by ID.
inline const std::vector<BayesTripRow>& BayesTrips()
{
    static const std::vector<BayesTripRow> trips = {
        {"B2", 350, 450, "D1", 150, 150, 2}, {"A1", 50, 450, "D1", 150, 150, 3},  {"A1", 50, 450, "D2", 250, 350, 1},
        {"C3", 450, 250, "D3", 400, 100, 4}, {"A10", 150, 50, "D2", 250, 350, 2}, {"Z9", 600, 600, "D4", 300, 300, 5},
        {"M5", 250, 250, "D3", 400, 100, 1}, {"M5", 250, 250, "D5", 100, 400, 2}, {"B2", 350, 450, "D4", 300, 300, 1}};
    return trips;
}

inline bool WriteBayesTrips(const std::string& path)
{
    CDbfFile t;
    if (!t.Create(path) || !t.AddField("ORIG_ID", CDbfFile::FIELD_TEXT, 10, 0) ||
        !t.AddField("ORIG_X", CDbfFile::FIELD_DECIMAL, 12, 3) || !t.AddField("ORIG_Y", CDbfFile::FIELD_DECIMAL, 12, 3) ||
        !t.AddField("DEST_ID", CDbfFile::FIELD_TEXT, 10, 0) || !t.AddField("DEST_X", CDbfFile::FIELD_DECIMAL, 12, 3) ||
        !t.AddField("DEST_Y", CDbfFile::FIELD_DECIMAL, 12, 3) || !t.AddField("TRIPS", CDbfFile::FIELD_DECIMAL, 10, 2))
        return false;
    for (const BayesTripRow& r : BayesTrips()) {
        const int i = t.AppendRecord();
        // Columns 0 to 6 follow the order of the AddField calls above, so the two lists have to
        // change together.
        if (!t.WriteText(i, 0, r.originId) || !t.WriteDouble(i, 1, r.ox) || !t.WriteDouble(i, 2, r.oy) ||
            !t.WriteText(i, 3, r.destId) || !t.WriteDouble(i, 4, r.dx) || !t.WriteDouble(i, 5, r.dy) ||
            !t.WriteDouble(i, 6, r.trips))
            return false;
    }
    t.Close();
    return true;
}

// Each row must hold at least x, y and intensity, as the three are indexed unchecked. With no rows
// the result is a table with columns and no records, which the refusal tests use.
inline bool WriteBayesFilter(const std::string& path, const std::vector<std::vector<double>>& rows)
{
    CDbfFile t;
    if (!t.Create(path) || !t.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 3) ||
        !t.AddField("Y", CDbfFile::FIELD_DECIMAL, 12, 3) || !t.AddField("INTENSITY", CDbfFile::FIELD_DECIMAL, 10, 2))
        return false;
    for (const std::vector<double>& r : rows) {
        const int i = t.AppendRecord();
        if (!t.WriteDouble(i, 0, r[0]) || !t.WriteDouble(i, 1, r[1]) || !t.WriteDouble(i, 2, r[2]))
            return false;
    }
    t.Close();
    return true;
}

// The points lie on the diagonal x = y, so a surface made from this filter alone is symmetric
// about it.
inline const std::vector<std::vector<double>>& BayesFilter1()
{
    static const std::vector<std::vector<double>> f = {{250, 250, 2}, {450, 450, 1}, {50, 50, 3}};
    return f;
}

// The two points mirror each other across the diagonal, so combining this filter with the first
// keeps the symmetry.
inline const std::vector<std::vector<double>>& BayesFilter2()
{
    static const std::vector<std::vector<double>> f = {{150, 350, 1}, {350, 150, 1}};
    return f;
}

// The page's settings over the files of `folder`: negative exponential
// 1 * exp(-0.01 d) in metres, both filters on.
inline CBayesianJtcSettings BayesSettings(const std::string& folder, int method)
{
    CBayesianJtcSettings s;
    s.estimateOrigin = true;
    s.useFormula = JtcDecayForm::Formula;
    s.function = DecayFunctionType::NegativeExponential;
    s.param[0] = 1.0;
    // The rate is positive because the formula supplies the minus sign: 100 m gives exp(-1) =
    // 0.368.
    s.param[1] = 0.01;
    s.unit = MeasureUnit::Metres;
    s.tripFile = folder + "/trips.dbf";
    s.originIdName = "ORIG_ID";
    s.originXName = "ORIG_X";
    s.originYName = "ORIG_Y";
    s.destIdName = "DEST_ID";
    s.destXName = "DEST_X";
    s.destYName = "DEST_Y";
    s.tripsName = "TRIPS";
    s.method = static_cast<BayesMethod>(method);
    for (int k = 0; k < 2; ++k) {
        s.filter[k].on = true;
        s.filter[k].fileName = folder + (k == 0 ? "/filter1.dbf" : "/filter2.dbf");
        s.filter[k].xName = "X";
        s.filter[k].yName = "Y";
        s.filter[k].intensityName = "INTENSITY";
    }
    return s;
}

// The solved incidents in record order: incident, residence, offender ID.
struct BayesSolvedRow {
    double x, y, ox, oy;
    const char* id;
};

// Offenders are interleaved and their IDs are text, in which "12" sorts before "3". Offender 3
// lives at x = 700, outside the grid.
inline const std::vector<BayesSolvedRow>& BayesSolved()
{
    static const std::vector<BayesSolvedRow> rows = {
        {150, 150, 250, 250, "12"}, {50, 450, 100, 400, "7"},   {420, 80, 700, 50, "3"},   {250, 350, 250, 250, "12"},
        {150, 450, 100, 400, "7"},  {350, 150, 700, 50, "3"},   {250, 350, 250, 250, "12"}};
    return rows;
}
