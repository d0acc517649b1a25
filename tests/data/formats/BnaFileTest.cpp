// BNA layers: the exact text of features, names that hold quotes and commas,
// the attribute tables and their alignment with the features.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/formats/BnaFile.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/StringUtil.h"
#include "tests/support/TestFolder.h"

namespace {
// Three points as x, y pairs: (0, 0), (1.5, 2) and (-3.25, 0.125). The fractions are exact in
// binary, so they can be compared as text and as numbers. The count goes to the writers separately
// and must not exceed 3.
const double kTriangle[] = {0, 0, 1.5, 2, -3.25, 0.125};

// Folds a field's name, width and decimals into one string, such as "Z 20.10" for width 20 with 10
// decimals, so a single vector comparison checks the names, sizes and order of the fields.
std::vector<std::string> FieldNames(CDbfFile& table)
{
    std::vector<std::string> names;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        std::string name;
        int width, decimals;
        table.GetFieldInfo(f, name, width, decimals);
        names.push_back(name + Format(" %d.%d", width, decimals));
    }
    return names;
}
} // namespace

TEST(CBnaFile, FeatureTextByShapeType)
{
    TestFolder dir;
    struct Case {
        int shapeType;
        const char* header;
    };
    // The header line holds the quoted name and the point count. Shape type 3 negates the count,
    // -3 for three points, while 5, 1 and 8 leave it positive.
    const Case cases[] = {{3, "\"A\",-3\r\n"}, {5, "\"A\",3\r\n"}, {1, "\"A\",3\r\n"}, {8, "\"A\",3\r\n"}};
    for (const Case& c : cases) {
        CBnaFile bna;
        // The path goes in with .shp and the layer comes out as .bna, so Open replaces the
        // extension. The cases share one path, so the exact text also shows that a new layer
        // replaces the one before it.
        ASSERT_TRUE(bna.Open(dir / "layer.shp", c.shapeType, false));
        EXPECT_EQ(bna.WriteFeature(3, kTriangle, "A"), 1);
        bna.Close();
        EXPECT_EQ(ReadFileBytes(dir / "layer.bna"), std::string(c.header) +
                                                        "0.0000000000,0.0000000000\r\n"
                                                        "1.5000000000,2.0000000000\r\n"
                                                        "-3.2500000000,0.1250000000\r\n")
            << c.shapeType;
        EXPECT_FALSE(FileExists(dir / "layer.dbf"));
    }
}

TEST(CBnaFile, NamesAreQuotedWithEmbeddedQuotesDoubled)
{
    TestFolder dir;
    CBnaFile bna;
    ASSERT_TRUE(bna.Open(dir / "q", 1, false));
    const double p[] = {1, 2};
    // The outer quotes keep the comma inside the name, and doubling tells an inner quote from the
    // closing one: "hi" becomes ""hi"".
    bna.WriteFeature(1, p, "say \"hi\", ok");
    bna.Close();
    EXPECT_EQ(ReadFileBytes(dir / "q.bna"), "\"say \"\"hi\"\", ok\",1\r\n1.0000000000,2.0000000000\r\n");
}

TEST(CBnaFile, TableHoldsOneRecordPerFeature)
{
    TestFolder dir;
    {
        // The inner scope ends the writer's life before the table is opened below. No Close is
        // called, so the records checked there depend on the destructor finishing both files.
        CBnaFile bna;
        ASSERT_TRUE(bna.Open(dir / "cells.txt", 5, true));
        EXPECT_TRUE(bna.HasTable());
        EXPECT_EQ(bna.WriteFeatureWithValue(3, kTriangle, "KDensR12C345", 2.5), 1);
        EXPECT_EQ(bna.WriteFeature(3, kTriangle, "NoValue"), 1);
        // One unit in the tenth decimal, the smallest step the Z field of 20.10 can hold; with
        // fewer decimals it would read back as 0.
        EXPECT_EQ(bna.WriteFeatureWithValue(3, kTriangle, "C", -1e-10), 1);
    } // the destructor closes
    CDbfFile table;
    ASSERT_TRUE(table.Open(dir / "cells.dbf", true));
    EXPECT_EQ(FieldNames(table), (std::vector<std::string>{"GRIDCELL 30.0", "Z 20.10"}));
    ASSERT_EQ(table.GetRecordCount(), 3);
    // Text comes back padded with blanks. Thirteen characters are the 12 of the name plus the
    // first blank, which proves that the name ends there.
    EXPECT_EQ(table.ReadText(0, 0).substr(0, 13), "KDensR12C345 "); // the whole name, never cut at 10
    EXPECT_DOUBLE_EQ(table.ReadDouble(0, 1), 2.5);
    EXPECT_EQ(table.ReadText(1, 0).substr(0, 8), "NoValue ");
    EXPECT_TRUE(table.IsNull(1, 1)); // a feature without a value: no value, not 0
    EXPECT_DOUBLE_EQ(table.ReadDouble(2, 1), -1e-10);
    EXPECT_EQ(ReadFileBytes(dir / "cells.bna").substr(0, 20), "\"KDensR12C345\",3\r\n0.");
}

TEST(CBnaFile, ValuesNeedTheTable)
{
    TestFolder dir;
    CBnaFile bna;
    ASSERT_TRUE(bna.Open(dir / "plain", 5, false));
    // Without a table the value has nowhere to go, so the call returns 0 and writes no geometry
    // either: the layer stays empty.
    EXPECT_EQ(bna.WriteFeatureWithValue(3, kTriangle, "A", 1.0), 0);
    bna.Close();
    EXPECT_EQ(ReadFileBytes(dir / "plain.bna"), "");
    EXPECT_EQ(bna.WriteFeature(3, kTriangle, "A"), 0); // closed
}

TEST(CBnaFile, NoLayerWhenTheTableCannotBeMade)
{
    TestFolder dir;
    // A folder that already has the table's name makes creating that file fail, whatever rights
    // the test runs with.
    std::filesystem::create_directory(dir / "blocked.dbf");
    CBnaFile bna;
    CFileException error;
    EXPECT_FALSE(bna.Open(dir / "blocked", 5, true, &error));
    // The error names the table, the file that failed, and not the layer that was asked for. The
    // object is left closed, with no .bna behind it, and can be opened again.
    EXPECT_EQ(error.m_fileName, dir / "blocked.dbf");
    EXPECT_FALSE(FileExists(dir / "blocked.bna"));
    EXPECT_FALSE(bna.IsOpen());
    EXPECT_FALSE(bna.HasTable());
    // Without the table the same name works.
    EXPECT_TRUE(bna.Open(dir / "blocked", 5, false, &error));
}

TEST(CODLineBnaFile, TripTableWithEndsTripsAndDistance)
{
    TestFolder dir;
    struct Case {
        bool observed;
        bool dist;
        std::vector<std::string> fields;
    };
    // The observed flag names the seventh field, TRIPS or FREQ, and the distance flag decides
    // whether DIST follows as the eighth.
    const Case cases[] = {
        {true, true,
         {"ORIGIN 30.0", "DEST 30.0", "ORIGINX 15.6", "ORIGINY 15.6", "DESTX 15.6", "DESTY 15.6", "TRIPS 15.6",
          "DIST 15.6"}},
        {false, false,
         {"ORIGIN 30.0", "DEST 30.0", "ORIGINX 15.6", "ORIGINY 15.6", "DESTX 15.6", "DESTY 15.6", "FREQ 15.6"}},
    };
    for (const Case& c : cases) {
        {
            CODLineBnaFile bna;
            bna.SetObserved(c.observed);
            ASSERT_TRUE(bna.Open(dir / "od", 3, c.dist, true));
            // The distance 12.5 is passed before the two end names, and the trip count 40 after
            // them. The comma in "Z,1" needs no quoting in the table.
            EXPECT_EQ(bna.WriteTrip(3, kTriangle, "ODT1", 12.5, "Z,1", "Z2", 40), 1);
            EXPECT_EQ(bna.WriteFeature(3, kTriangle, "ODT2"), 1);
            bna.Close();
        }
        CDbfFile table;
        ASSERT_TRUE(table.Open(dir / "od.dbf", true));
        EXPECT_EQ(FieldNames(table), c.fields);
        ASSERT_EQ(table.GetRecordCount(), 2);
        EXPECT_EQ(table.ReadText(0, 0).substr(0, 4), "Z,1 ");
        EXPECT_EQ(table.ReadText(0, 1).substr(0, 3), "Z2 ");
        // Fields 2 to 6: first point, last point, trip count. The middle point (1.5, 2) appears in
        // the layer but in no field of the table.
        const double want[] = {0, 0, -3.25, 0.125, 40};
        for (int f = 0; f < 5; ++f)
            EXPECT_DOUBLE_EQ(table.ReadDouble(0, 2 + f), want[f]) << f;
        if (c.dist) {
            EXPECT_DOUBLE_EQ(table.ReadDouble(0, 7), 12.5);
        }
        // The feature without trip attributes has its record: its ends, nothing else.
        EXPECT_DOUBLE_EQ(table.ReadDouble(1, 4), -3.25);
        EXPECT_TRUE(table.IsNull(1, 6));
        EXPECT_EQ(ReadFileBytes(dir / "od.bna").substr(0, 12), "\"ODT1\",-3\r\n0");
    }
}

TEST(CODLineBnaFile, TripsNeedTheTable)
{
    TestFolder dir;
    CODLineBnaFile bna;
    ASSERT_TRUE(bna.Open(dir / "od", 3, true, false));
    EXPECT_FALSE(bna.HasTable());
    // The refused trip must leave no text behind: the layer below holds just the plain feature,
    // whose two points give the count -2.
    EXPECT_EQ(bna.WriteTrip(3, kTriangle, "T", 1, "A", "B", 2), 0);
    EXPECT_EQ(bna.WriteFeature(2, kTriangle, "T"), 1);
    bna.Close();
    EXPECT_EQ(ReadFileBytes(dir / "od.bna"), "\"T\",-2\r\n0.0000000000,0.0000000000\r\n1.5000000000,2.0000000000\r\n");
    EXPECT_FALSE(FileExists(dir / "od.dbf"));
}

TEST(CODLineBnaFile, ThroughTheLayerOutput)
{
    TestFolder dir;
    // The prefix does two jobs here: it picks the name of the trip field, TRIPS for LOAD and FREQ
    // for TNET, and it goes in front of the feature names, so shape "1" becomes "LOAD1".
    for (const char* prefix : {"LOAD", "TNET"}) {
        {
            CFileOutput out(prefix, dir / prefix, 4);
            out.Open(3, true, true, false);
            EXPECT_EQ(out.GetCode(), 5);
            EXPECT_EQ(out.WriteShapeWithAttributes("1", 2, kTriangle, 7.5, "A", "B", 3), 1);
            EXPECT_EQ(out.WriteShapeWithValue("2", 2, kTriangle, 8.5, 0), 1); // distance only
            EXPECT_EQ(out.WriteODShape("3", 2, kTriangle, "C", "D", 4), 1);   // no table values
            out.Close();
        }
        CDbfFile table;
        ASSERT_TRUE(table.Open(dir / (std::string(prefix) + ".dbf"), true));
        std::string name;
        int w, d;
        table.GetFieldInfo(6, name, w, d);
        EXPECT_EQ(name, std::string(prefix) == "LOAD" ? "TRIPS" : "FREQ");
        ASSERT_EQ(table.GetRecordCount(), 3);
        EXPECT_DOUBLE_EQ(table.ReadDouble(0, 6), 3);
        EXPECT_DOUBLE_EQ(table.ReadDouble(0, 7), 7.5);
        // A shape with a value alone gets 0 trips, not a null, and its 8.5 lands in DIST. The
        // shape from WriteODShape has a record too, but its distance is null.
        EXPECT_DOUBLE_EQ(table.ReadDouble(1, 6), 0);
        EXPECT_DOUBLE_EQ(table.ReadDouble(1, 7), 8.5);
        EXPECT_TRUE(table.IsNull(2, 7));
        EXPECT_EQ(ReadFileBytes(dir / (std::string(prefix) + ".bna")).substr(0, 10), "\"" + std::string(prefix) + "1\",-2");
    }
}
