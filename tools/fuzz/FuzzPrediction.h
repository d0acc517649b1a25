#pragma once
// Shared by the fuzz targets of the prediction tables: the fixed tables a
// target does not fuzz (a coefficient table, a Phi table, a table of zones),
// written once per process beside the scratch files, and the checks every
// prediction must pass.
#include <cmath>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/DbfFile.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/PredictedRecords.h"

namespace fuzzprediction {
constexpr int kZones = 20;

// A coefficient table "Intercept", "X" (and "Phi" unless flag is 2), "Flag".
inline std::string CoefficientTable(int flag)
{
    const std::string path = ScratchFile(("-coeff" + std::to_string(flag) + ".dbf").c_str());
    CDbfFile table;
    table.SetQuiet(true);
    if (table.Create(path)) {
        table.AddField("Intercept", CDbfFile::FIELD_DECIMAL, 16, 12);
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 16, 12);
        if (flag != 2)
            table.AddField("Phi", CDbfFile::FIELD_DECIMAL, 16, 12);
        table.AddField("Flag", CDbfFile::FIELD_INTEGER, 2, 0);
        table.WriteDouble(0, 0, 0.5);
        table.WriteDouble(0, 1, 0.25);
        if (flag != 2)
            table.WriteDouble(0, 2, 0.125);
        table.WriteInt(0, flag != 2 ? 3 : 2, flag);
        table.Close();
    }
    return path;
}

// kZones zones: "ID" (1..kZones as text) and "X".
inline std::string ZoneTable()
{
    const std::string path = ScratchFile("-zones.dbf");
    CDbfFile table;
    table.SetQuiet(true);
    if (table.Create(path)) {
        table.AddField("ID", CDbfFile::FIELD_TEXT, 10, 0);
        table.AddField("X", CDbfFile::FIELD_DECIMAL, 12, 4);
        for (int r = 0; r < kZones; ++r) {
            table.WriteText(r, 0, std::to_string(r + 1));
            table.WriteDouble(r, 1, 0.5 * r);
        }
        table.Close();
    }
    return path;
}

// A Phi table of the kZones zones: "ID" (1..kZones) and "Phi".
inline std::string PhiTable()
{
    const std::string path = ScratchFile("-phi.dbf");
    CDbfFile table;
    table.SetQuiet(true);
    if (table.Create(path)) {
        table.AddField("ID", CDbfFile::FIELD_INTEGER, 12, 0);
        table.AddField("Phi", CDbfFile::FIELD_DECIMAL, 15, 6);
        for (int r = 0; r < kZones; ++r) {
            table.WriteInt(r, 0, r + 1);
            table.WriteDouble(r, 1, 0.01 * r);
        }
        table.Close();
    }
    return path;
}

// What a model that was read must hold: finite coefficients and single Phi,
// a Flag of 0, 1 or 2, and a mark beside every individual Phi.
inline void CheckModel(const CPredictionModel& model, int variables)
{
    const CSavedCoefficients& c = model.coefficients;
    if (c.b.size() != static_cast<std::size_t>(variables) + 1)
        __builtin_trap();
    for (const double b : c.b)
        if (!std::isfinite(b))
            __builtin_trap();
    if (!std::isfinite(c.phi) || c.flag < 0 || c.flag > 2)
        __builtin_trap();
    if (model.individualPhi && model.phiNotFinite.size() != model.phi.size())
        __builtin_trap();
}

// What a pass over a table of `records` records must give.
inline void CheckPass(const CPredictedRecords& out, int records)
{
    if (out.n + out.deleted != records || out.predicted.size() != static_cast<std::size_t>(out.n) || out.missing > out.n
        || out.phiNotFinite > out.missing)
        __builtin_trap();
}
} // namespace fuzzprediction
