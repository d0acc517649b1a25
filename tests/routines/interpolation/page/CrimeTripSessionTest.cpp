// "Draw crime trips" from a parameter file alone: the trips' file and its
// origin and destination ID columns are named by the file, the session loads
// it and computes without opening the trips' "Select data" dialog, and the
// layer's lines carry the IDs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/StringTrim.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
struct TripRecord {
    double ox, oy, dx, dy;
    const char* originId;
    const char* destId;
};
const std::vector<TripRecord> kTripRecords = {{2143484.9, 620472.5, 2143734.9, 620137.4, "H17", "C301"},
    {2153243.7, 630951.6, 2151168.7, 634898.2, "H02", "C302"},
    {2159485.1, 624973.1, 2158937.8, 626027.6, "H40", "C303"}};

void WriteTripTable(const std::string& path)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const char* field : {"OX", "OY", "DX", "DY"})
        ASSERT_TRUE(table.AddField(field, CDbfFile::FIELD_DECIMAL, 14, 2));
    ASSERT_TRUE(table.AddField("HOMEID", CDbfFile::FIELD_TEXT, 8, 0));
    ASSERT_TRUE(table.AddField("CRIMEID", CDbfFile::FIELD_TEXT, 8, 0));
    for (std::size_t r = 0; r < kTripRecords.size(); ++r) {
        const int k = static_cast<int>(r);
        const TripRecord& t = kTripRecords[r];
        table.WriteDouble(k, 0, t.ox);
        table.WriteDouble(k, 1, t.oy);
        table.WriteDouble(k, 2, t.dx);
        table.WriteDouble(k, 3, t.dy);
        table.WriteText(k, 4, t.originId);
        table.WriteText(k, 5, t.destId);
    }
    table.Close();
}

// The trips' table is the primary file too (its origins as X and Y).
std::string TripParameters(const std::string& table, const std::string& layer)
{
    std::string text = "[Primary File]\nfilecount=1\nfilename0=" + table
        + "\nfiletype0=1\nfilecols0=6\nfilehdrs0=0\nfilesep0=,\nfiletab0=\n"
          "var0file=0\nvar0col=0\nvar1file=0\nvar1col=1\n";
    for (int v = 2; v <= 6; ++v)
        text += Format("var%dfile=-1\nvar%dcol=-1\n", v, v);
    text += "coordtype=1\ndataunit=1\ntimeunit=1\n\n[Journey-to-Crime]\nDrawTripOutput_filetype=2\n"
            "DrawTripOutput_selection=1\nDrawTripOutput_filename="
        + layer
        + "\nJtcCustom2_CoordType=1\nJtcCustom2_UnitType=1\nJtcCustom2_filecount=1\nJtcCustom2_filename0=" + table
        + "\nJtcCustom2_filetype0=1\nJtcCustom2_filecols0=6\nJtcCustom2_filehdrs0=0\nJtcCustom2_filesep0=,\n"
          "JtcCustom2_filetab0=\n";
    // Origin X, Y, destination X, Y, then the origin and destination IDs.
    for (int v = 0; v <= 5; ++v)
        text += Format("JtcCustom2_var%dfile=0\nJtcCustom2_var%dcol=%d\n", v, v, v);
    text += "CalcJtc=0\nDrawCrimeTrip=1\n";
    return text;
}
} // namespace

TEST(CrimeTripSession, IdColumnsNamedByTheParameterFileReachTheLayer)
{
    TestFolder folder;
    const std::string table = folder / "trips.dbf";
    WriteTripTable(table);
    {
        std::ofstream out(folder / "trips.param", std::ios::binary);
        out << TripParameters(table, folder / "trips.shp");
    }
    // No page is shown and no dialog opened: the file alone says it all.
    const std::string script = "load " + (folder / "trips.param") + "\ncompute\nwait 120\nquit\n";
    const RunResult run = RunProgram(folder, script, 180);
    ASSERT_EQ(run.status, 0) << run.errors;
    CDbfFile layer;
    ASSERT_TRUE(layer.Open(folder / "DRAWtrips.dbf", true)) << run.errors;
    const int origin = layer.FindField("ORIGIN");
    const int dest = layer.FindField("DEST");
    ASSERT_GE(origin, 0);
    ASSERT_GE(dest, 0);
    ASSERT_EQ(layer.GetRecordCount(), static_cast<int>(kTripRecords.size()));
    for (int i = 0; i < layer.GetRecordCount(); ++i) {
        EXPECT_EQ(TrimWhitespace(layer.ReadText(i, origin)), kTripRecords[static_cast<std::size_t>(i)].originId) << i;
        EXPECT_EQ(TrimWhitespace(layer.ReadText(i, dest)), kTripRecords[static_cast<std::size_t>(i)].destId) << i;
    }
}
