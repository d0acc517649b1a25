// Interchange layers: the exact header, geometry and attribute lines, the
// column block of each kind of layer, quoted fields and refused features.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/formats/FileOutput.h"
#include "data/formats/MifFile.h"
#include "tests/support/TestFolder.h"

namespace {
// Four x, y pairs, an open ring: the first corner is not repeated at the end, and the expected
// regions list four points as well. A smaller count takes a prefix, so count 1 is the point (0, 0)
// and count 2 the line from (0, 0) to (0, 1).
const double kSquare[] = {0, 0, 0, 1, 1, 1, 1, 0};
// Ends in a bare "\n", while the header is expected to hold the same line with "\r\n" like its
// neighbours.
const char* const kClause = "CoordSys Earth Projection 1, 33\n";

// The header expected once SetCoordSys(kClause) has been called. The column block has to bring its
// own line ends, because "Data" is appended directly behind it.
std::string Head(const char* columns)
{
    return std::string("Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
                       "CoordSys Earth Projection 1, 33\r\n") +
           columns + "Data\r\n";
}

// Stops after the Pen line because the Brush line differs by writer: CMifFile::Write gives pattern
// 2 and CMifFile::WriteWithValue pattern 1, so each test appends its own.
const char* const kSquareRegionPoints = "REGION 1\r\n4\r\n0.0000000000 0.0000000000\r\n0.0000000000 1.0000000000\r\n"
                                        "1.0000000000 1.0000000000\r\n1.0000000000 0.0000000000\r\n"
                                        "    Pen (1,2,0)\r\n";
} // namespace

// Two regions with a frequency column, compared byte for byte. The bytes are read after Close,
// when the layer is complete under its own name.
TEST(CMifFile, RegionLayerWithFrequency)
{
    TestFolder dir;
    CMifFile mif("Earth Projection", 1, 33);
    // The given extension is replaced: "cells.txt" becomes cells.mif and cells.mid. The last
    // argument asks for the Freq column.
    ASSERT_TRUE(mif.Open(dir / "cells.txt", 5, false, nullptr, true));
    // May follow Open because the header goes out with the first feature, not on opening. The
    // constructor's projection arguments alone give no CoordSys line.
    mif.SetCoordSys(kClause);
    EXPECT_EQ(mif.Write(4, kSquare, "R1C1", 4), 1);
    EXPECT_EQ(mif.Write(4, kSquare, "R1C2", 0), 1);
    EXPECT_EQ(mif.GetFeatureCount(), 2);
    mif.Close();
    // Close resets the count, so it has to be asked for before closing.
    EXPECT_EQ(mif.GetFeatureCount(), 0);
    const std::string region = std::string(kSquareRegionPoints) + "    Brush (2,55555555,33333333)\r\n";
    EXPECT_EQ(ReadFileBytes(dir / "cells.mif"),
              Head("Columns 2\r\n  DummyVariable Char(25)\r\n  Freq integer\r\n") + region + region);
    // The frequency stands between two blanks and one blank; a frequency of 0 is written as a
    // number, not left empty.
    EXPECT_EQ(ReadFileBytes(dir / "cells.mid"), "\"R1C1\",  4 \r\n\"R1C2\",  0 \r\n");
}

// The value flag swaps the DummyVariable column for GRIDCELL and Z, and the frequency flag adds
// Freq at the end. Which write method is called changes the .mid line but not the columns.
TEST(CMifFile, ColumnBlocksFollowTheOpenFlags)
{
    TestFolder dir;
    const double pt[] = {-1.5, 2.25};
    struct Case {
        bool value;
        bool freq;
        bool withValueWrite; // WriteWithValue, else Write
        const char* columns;
        const char* mid;
    };
    // The frequency is laid out by the kind of layer: ",  7 " without a value column, ", 7" with
    // one. When Write leaves Z empty its comma stays, so `"P",, 7` still has three fields.
    const Case cases[] = {
        {false, false, false, "Columns 1\r\n  DummyVariable Char(25)\r\n", "\"P\"\r\n"},
        {false, true, false, "Columns 2\r\n  DummyVariable Char(25)\r\n  Freq integer\r\n", "\"P\",  7 \r\n"},
        {true, false, true, "Columns 2\r\n  GRIDCELL char (16)\r\n  Z decimal (12,6)\r\n",
         "\"P\",        2.5000000000\r\n"},
        {true, true, true, "Columns 3\r\n  GRIDCELL char (16)\r\n  Z decimal (12,6)\r\n  Freq integer\r\n",
         "\"P\",        2.5000000000, 7\r\n"},
        // A layer with a value column written without a value: the column stays empty.
        {true, false, false, "Columns 2\r\n  GRIDCELL char (16)\r\n  Z decimal (12,6)\r\n", "\"P\",\r\n"},
        {true, true, false, "Columns 3\r\n  GRIDCELL char (16)\r\n  Z decimal (12,6)\r\n  Freq integer\r\n",
         "\"P\",, 7\r\n"},
    };
    for (const Case& c : cases) {
        CMifFile mif("Earth Projection", 1, 33);
        // The cases share the name "p", so each one also has to replace the files of the case
        // before it.
        ASSERT_TRUE(mif.Open(dir / "p", 1, c.value, nullptr, c.freq));
        mif.SetCoordSys(kClause);
        // Frequency 7 is passed in each case; in layers opened without the Freq column it must not
        // show up in the .mid.
        EXPECT_EQ(c.withValueWrite ? mif.WriteWithValue(1, pt, "P", 2.5, 7) : mif.Write(1, pt, "P", 7), 1);
        mif.Close();
        EXPECT_EQ(ReadFileBytes(dir / "p.mif"),
                  Head(c.columns) + "Point -1.5000000000 2.2500000000\r\nSymbol (35,0,10,\"MapInfo Symbols\",0,0)\r\n")
            << c.columns;
        EXPECT_EQ(ReadFileBytes(dir / "p.mid"), c.mid) << c.columns;
    }
}

// The shape type given to Open, not the number of points, selects the geometry: the same four
// points become a PLINE (3), a REGION (5) or a MULTIPOINT (8).
TEST(CMifFile, GeometryByShapeType)
{
    TestFolder dir;
    struct Case {
        int shapeType;
        bool withValueWrite;
        std::string geometry;
    };
    const std::string plinePoints = "0.0000000000 0.0000000000\r\n0.0000000000 1.0000000000\r\n"
                                    "1.0000000000 1.0000000000\r\n1.0000000000 0.0000000000\r\n";
    const Case cases[] = {
        {3, false, "PLINE 4\r\n" + plinePoints + "    Pen (1,2,0)\r\n"},
        // A polyline stays a polyline with a value too; it is never closed into a region.
        {3, true, "PLINE 4\r\n" + plinePoints + "    Pen (1,2,0)\r\n"},
        {5, true, std::string(kSquareRegionPoints) + "    Brush (1,55555555,33333333)\r\n"},
        {8, false, "MULTIPOINT 4\r\n" + plinePoints + "Symbol (35,0,10,\"MapInfo Symbols\",0,0)\r\n"},
    };
    for (const Case& c : cases) {
        CMifFile mif("Earth Projection", 1, 33);
        ASSERT_TRUE(mif.Open(dir / "g", c.shapeType, true));
        EXPECT_EQ(c.withValueWrite ? mif.WriteWithValue(4, kSquare, "G", 1, 0) : mif.Write(4, kSquare, "G", 0), 1);
        mif.Close();
        const std::string text = ReadFileBytes(dir / "g.mif");
        const std::size_t data = text.find("Data\r\n");
        // Without this stop a missing "Data" line would go unnoticed here: npos + 6 wraps round to
        // 5, and the comparison would start inside the header.
        ASSERT_NE(data, std::string::npos);
        // Skips the six bytes of "Data\r\n", which leaves the geometry with its Pen, Brush or
        // Symbol lines.
        EXPECT_EQ(text.substr(data + 6), c.geometry) << c.shapeType;
    }
}

TEST(CMifFile, RefusedFeatures)
{
    TestFolder dir;
    {
        // A point layer takes one point per feature: the refused feature
        // counts and has had the header written, but no geometry or line.
        CMifFile mif("Earth Projection", 1, 33);
        ASSERT_TRUE(mif.Open(dir / "pt", 1, false));
        // Refusal is reported by the return value 0 and not by an exception, and the layer stays
        // usable: the single point that follows is accepted.
        EXPECT_EQ(mif.Write(2, kSquare, "two", 0), 0);
        EXPECT_EQ(mif.GetFeatureCount(), 1);
        EXPECT_EQ(mif.Write(1, kSquare, "one", 0), 1);
        mif.Close();
        EXPECT_EQ(ReadFileBytes(dir / "pt.mid"), "\"one\"\r\n");
        // Spelled out instead of using Head() because no coordinate system was set, so the header
        // goes from Delimiter straight to Columns.
        EXPECT_EQ(ReadFileBytes(dir / "pt.mif"),
                  "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\nColumns 1\r\n  DummyVariable "
                  "Char(25)\r\nData\r\nPoint 0.0000000000 0.0000000000\r\nSymbol (35,0,10,\"MapInfo Symbols\",0,0)\r\n");
    }
    {
        // Values need a layer opened with value: nothing at all is written.
        CMifFile mif("Earth Projection", 1, 33);
        ASSERT_TRUE(mif.Open(dir / "nv", 5, false));
        // This refusal comes before the header is written and before the feature is counted,
        // unlike the refused point above; hence the count of 0 and the empty files.
        EXPECT_EQ(mif.WriteWithValue(4, kSquare, "v", 1.0, 0), 0);
        EXPECT_EQ(mif.GetFeatureCount(), 0);
        mif.Close();
        EXPECT_EQ(ReadFileBytes(dir / "nv.mif"), "");
        EXPECT_EQ(ReadFileBytes(dir / "nv.mid"), "");
        // After Close a write returns 0 again, so a closed layer refuses features without
        // throwing.
        EXPECT_EQ(mif.Write(4, kSquare, "closed", 0), 0);
    }
}

// A feature without points is accepted, also with a null pointer, and keeps its attribute line.
// The NONE entry keeps the .mif in step with the .mid, one object for each line.
TEST(CMifFile, FeatureWithoutPointsHasNoGeometry)
{
    TestFolder dir;
    CMifFile mif("Earth Projection", 1, 33);
    ASSERT_TRUE(mif.Open(dir / "e", 5, false));
    EXPECT_EQ(mif.Write(0, nullptr, "empty", 0), 1);
    mif.Close();
    const std::string text = ReadFileBytes(dir / "e.mif");
    // The last 12 bytes are "Data\r\n" and "NONE\r\n", six each; this also shows that no Pen or
    // Brush line follows NONE.
    EXPECT_EQ(text.substr(text.size() - 12), "Data\r\nNONE\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "e.mid"), "\"empty\"\r\n");
}

// One object is opened twice under the same name. The mark that the header has been written must
// be cleared between rounds, or the second file would begin with geometry.
TEST(CMifFile, ReopeningStartsANewHeader)
{
    TestFolder dir;
    CMifFile mif("Earth Projection", 1, 33);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(mif.Open(dir / "r", 1, false));
        mif.Write(1, kSquare, "a", 0);
        mif.Write(1, kSquare, "b", 0);
        mif.Close();
        const std::string text = ReadFileBytes(dir / "r.mif");
        EXPECT_EQ(text.find("Version 300"), 0u);
        // Searching from position 1 passes over the header at 0 and finds a second one, such as
        // one written again before feature "b".
        EXPECT_EQ(text.find("Version 300", 1), std::string::npos);
    }
}

TEST(CMifFile, NoMidWhenTheMifCannotBeMade)
{
    TestFolder dir;
    // A folder that has the file's name makes it impossible to create the file there.
    std::filesystem::create_directory(dir / "blocked.mif");
    CMifFile mif("Earth Projection", 1, 33);
    CFileException error;
    EXPECT_FALSE(mif.Open(dir / "blocked", 5, false, &error));
    // The error names the file that failed, with its extension, not the path that was passed to
    // Open.
    EXPECT_EQ(error.m_fileName, dir / "blocked.mif");
    EXPECT_FALSE(FileExists(dir / "blocked.mid"));
    EXPECT_FALSE(mif.IsOpen());

    // Now the .mif can be made and only the .mid fails. Open has to give up the half it already
    // has, so the object is not left open with one file.
    std::filesystem::create_directory(dir / "late.mid");
    EXPECT_FALSE(mif.Open(dir / "late", 5, false, &error));
    EXPECT_EQ(error.m_fileName, dir / "late.mid");
    EXPECT_FALSE(mif.IsOpen());
}

// WriteTrip takes the distance before the zone names, but the line ends with it: label, origin,
// destination, trips 40, distance 2.828427. A comma inside a quoted field stays as it is, and a
// quote is doubled, so Z"8" becomes "Z""8""".
TEST(CODLineMifFile, TripWithDistanceHasFiveValues)
{
    TestFolder dir;
    const double line[] = {1, 2, 3, 4};
    CODLineMifFile mif("Earth Projection", 1, 33);
    // Names the fourth column Trips; without it the column is called Frequency.
    mif.SetObserved(true);
    ASSERT_TRUE(mif.Open(dir / "od", 3, true, true));
    mif.SetCoordSys(kClause);
    EXPECT_EQ(mif.WriteTrip(2, line, "LOAD1", 2.828427, "Zone, 7", "Z\"8\"", 40), 1);
    EXPECT_EQ(mif.Write(2, line, "LOAD2", "A", "B", 3.5), 1); // the distance column stays empty
    mif.Close();
    // The two methods differ in the geometry too: WriteTrip gives "Pline" with a Pen line, Write
    // gives "PLINE" without one.
    EXPECT_EQ(ReadFileBytes(dir / "od.mif"),
              Head("Columns 5\r\n  GRIDCELL char (16)\r\n  OriginID char (12)\r\n  DestinationID char (12)\r\n"
                   "  Trips decimal (12,6)\r\n  Dist decimal (12,6)\r\n") +
                  "Pline 2\r\n1.0000000000 2.0000000000\r\n3.0000000000 4.0000000000\r\n    Pen (1,2,0)\r\n"
                  "PLINE 2\r\n1.0000000000 2.0000000000\r\n3.0000000000 4.0000000000\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "od.mid"),
              "\"LOAD1\",\"Zone, 7\",\"Z\"\"8\"\"\",  40.0000000000,  2.8284270000\r\n"
              "\"LOAD2\",\"A\",\"B\",3.5000000000,\r\n");
}

// Covers how the observed, distance and value flags combine. Dist appears only in the case with
// both the distance and the value flag; with the distance flag alone there are four columns and no
// trailing comma.
TEST(CODLineMifFile, ColumnBlocks)
{
    TestFolder dir;
    const double line[] = {1, 2, 3, 4};
    struct Case {
        bool observed;
        bool dist;
        bool value;
        const char* columns;
        const char* mid;
    };
    const Case cases[] = {
        {false, false, false,
         "Columns 4\r\n  GRIDCELL char (16)\r\n  OriginID char (12)\r\n  DestinationID char (12)\r\n"
         "  Frequency decimal (12,6)\r\n",
         "\"T\",\"o\",\"d\",1.2500000000\r\n"},
        // A distance column needs the value flag: without it trips cannot be written.
        {true, true, false,
         "Columns 4\r\n  GRIDCELL char (16)\r\n  OriginID char (12)\r\n  DestinationID char (12)\r\n"
         "  Trips decimal (12,6)\r\n",
         "\"T\",\"o\",\"d\",1.2500000000\r\n"},
        {false, true, true,
         "Columns 5\r\n  GRIDCELL char (16)\r\n  OriginID char (12)\r\n  DestinationID char (12)\r\n"
         "  Frequency decimal (12,6)\r\n  Dist decimal (12,6)\r\n",
         "\"T\",\"o\",\"d\",1.2500000000,\r\n"},
    };
    for (const Case& c : cases) {
        CODLineMifFile mif("Earth Projection", 1, 33);
        mif.SetObserved(c.observed);
        ASSERT_TRUE(mif.Open(dir / "od", 1, c.dist, c.value));
        mif.SetCoordSys(kClause);
        // Trips are accepted only with the value flag. This first round checks just the return
        // value, since the next opening replaces its files.
        EXPECT_EQ(mif.WriteTrip(1, line, "T", 1, "o", "d", 2), c.value ? 1 : 0);
        mif.Close();
        // Same object, same name. SetObserved is not repeated, yet the second case still expects a
        // Trips column, so that setting has to outlast Close.
        ASSERT_TRUE(mif.Open(dir / "od", 1, c.dist, c.value));
        mif.SetCoordSys(kClause);
        EXPECT_EQ(mif.Write(1, line, "T", "o", "d", 1.25), 1);
        // Two points are refused in a point layer, and the single expected .mid line shows that
        // nothing of the refused feature was added.
        EXPECT_EQ(mif.Write(2, line, "T", "o", "d", 1.25), 0); // a point layer
        mif.Close();
        EXPECT_EQ(ReadFileBytes(dir / "od.mif"),
                  Head(c.columns) + "Point 1.0000000000 2.0000000000\r\nSymbol (35,0,10,\"MapInfo Symbols\",0,0)\r\n");
        EXPECT_EQ(ReadFileBytes(dir / "od.mid"), c.mid);
    }
}

// Type 5 gives regions from both methods, here with the same Brush line. Only the number layout
// differs: WriteTrip puts two blanks before 1.0000000000, Write none. Without the distance flag
// the distance argument is dropped.
TEST(CODLineMifFile, RegionLayersKeepRegions)
{
    TestFolder dir;
    CODLineMifFile mif("Earth Projection", 1, 33);
    ASSERT_TRUE(mif.Open(dir / "zones", 5, false, true));
    EXPECT_EQ(mif.WriteTrip(4, kSquare, "Z", 0, "", "", 1), 1);
    EXPECT_EQ(mif.Write(4, kSquare, "Z", "", "", 1), 1);
    mif.Close();
    const std::string text = ReadFileBytes(dir / "zones.mif");
    const std::string region = std::string(kSquareRegionPoints) + "    Brush (2,55555555,33333333)\r\n";
    EXPECT_EQ(text.substr(text.find("Data\r\n") + 6), region + region);
    EXPECT_EQ(ReadFileBytes(dir / "zones.mid"), "\"Z\",\"\",\"\",  1.0000000000\r\n\"Z\",\"\",\"\",1.0000000000\r\n");
}

// Reaches both writers through CFileOutput, which puts its own name before each label: "Ell" and
// "1" give "Ell1".
TEST(CMifFile, ThroughTheLayerOutput)
{
    TestFolder dir;
    {
        CFileOutput out("Ell", dir / "ell.shp", 8);
        out.SetCoordSys(kClause);
        out.Open(5, false, false, true);
        EXPECT_EQ(out.GetCode(), 8);
        EXPECT_EQ(out.WriteShape("1", 4, kSquare, 9), 1);
        // A layer without zone columns accepts the call but drops origin, destination and value;
        // the frequency, which this call does not pass, becomes 0.
        EXPECT_EQ(out.WriteODShape("2", 4, kSquare, "a", "b", 1), 1); // frequency 0
        out.Close();
    }
    EXPECT_EQ(ReadFileBytes(dir / "ell.mid"), "\"Ell1\",  9 \r\n\"Ell2\",  0 \r\n");
    EXPECT_EQ(ReadFileBytes(dir / "ell.mif").find(Head("Columns 2\r\n  DummyVariable Char(25)\r\n  Freq integer\r\n")),
              0u);
    {
        CFileOutput out("TNET", dir / "net", 8);
        out.Open(3, true, true, false);
        // Opened with code 8, the output reports 9 once the second and third flags ask for a value
        // and for zones; the columns are then those of CODLineMifFile.
        EXPECT_EQ(out.GetCode(), 9);
        EXPECT_EQ(out.WriteShapeWithAttributes("1", 2, kSquare, 5.5, "o", "d", 2), 1);
        EXPECT_EQ(out.WriteShapeWithValue("2", 2, kSquare, 6.5, 0), 1);
        EXPECT_EQ(out.WriteODShape("3", 2, kSquare, "o", "d", 2), 1);
        EXPECT_EQ(out.WriteShape("4", 2, kSquare, 0), 1);
        out.Close();
    }
    // Four calls fill the same five columns. A plain value goes to the distance column, so 6.5
    // comes last after 0 trips; the calls without a distance end in a bare comma and write their
    // trips without padding.
    EXPECT_EQ(ReadFileBytes(dir / "net.mid"), "\"TNET1\",\"o\",\"d\",  2.0000000000,  5.5000000000\r\n"
                                              "\"TNET2\",\"\",\"\",  0.0000000000,  6.5000000000\r\n"
                                              "\"TNET3\",\"o\",\"d\",2.0000000000,\r\n"
                                              "\"TNET4\",\"\",\"\",0.0000000000,\r\n");
    EXPECT_NE(ReadFileBytes(dir / "net.mif").find("  Frequency decimal (12,6)\r\n  Dist decimal (12,6)\r\n"),
              std::string::npos);
}

// The extent is known only when the last point is in, yet it belongs in the header, ahead of the
// points already written.
TEST(CMifFile, APlaneWithoutBoundsGetsTheLayersExtent)
{
    TestFolder dir;
    CMifFile mif("Earth Projection", 1, 33);
    ASSERT_TRUE(mif.Open(dir / "plane.txt", 1, false));
    mif.SetCoordSys("CoordSys NonEarth Units \"ft\"\n");
    // Neither point is a corner of the extent by itself: the smallest x, -250.25, comes from the
    // second point and the smallest y, 2000.5, from the first, so x and y must be tracked
    // separately.
    const double first[] = {1000.0, 2000.5};
    const double second[] = {-250.25, 8000.0};
    EXPECT_EQ(mif.Write(1, first, "A", 0), 1);
    EXPECT_EQ(mif.Write(1, second, "B", 0), 1);
    mif.Close();
    const char* const symbol = "Symbol (35,0,10,\"MapInfo Symbols\",0,0)\r\n";
    EXPECT_EQ(ReadFileBytes(dir / "plane.mif"),
              std::string("Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
                          "CoordSys NonEarth Units \"ft\" Bounds (-250.2500000000, 2000.5000000000) (1000.0000000000, 8000.0000000000)\r\n"
                          "Columns 1\r\n  DummyVariable Char(25)\r\nData\r\n"
                          "Point 1000.0000000000 2000.5000000000\r\n") +
                  symbol + "Point -250.2500000000 8000.0000000000\r\n" + symbol);
    EXPECT_EQ(ReadFileBytes(dir / "plane.mid"), "\"A\"\r\n\"B\"\r\n");

    // One point has bounds of some width around it; a clause with its own
    // bounds is written as it is, at once.
    CMifFile single("Earth Projection", 1, 33);
    ASSERT_TRUE(single.Open(dir / "one.txt", 1, false));
    single.SetCoordSys("CoordSys NonEarth Units \"m\"\n");
    EXPECT_EQ(single.Write(1, first, "A", 0), 1);
    single.Close();
    // The single point (1000, 2000.5) is widened by 0.5 on each side, to 999.5 to 1000.5 in x and
    // 2000 to 2001 in y, so the bounds do not collapse to zero width.
    EXPECT_NE(ReadFileBytes(dir / "one.mif").find("CoordSys NonEarth Units \"m\" Bounds (999.5000000000, 2000.0000000000) (1000.5000000000, 2001.0000000000)\r\n"), std::string::npos);
    EXPECT_FALSE(CMifLayerBase::NeedsBounds("CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)\n"));
    // An Earth clause needs no bounds although it has none, so the missing word "Bounds" cannot be
    // the only criterion.
    EXPECT_FALSE(CMifLayerBase::NeedsBounds(kClause));
}
