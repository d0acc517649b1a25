// GIS layer output: the writer chosen by code and prefix, the error texts, and
// one layer per output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "data/SpatialException.h"
#include "data/formats/FileOutput.h"
#include "data/formats/ShapeFile.h"
#include "platform/BinaryFile.h"
#include "platform/Executor.h"
#include "tests/support/TestFolder.h"

namespace {
// Returns the text of whatever Open throws, or an empty string when it throws nothing, so a test
// that expects a message fails on a wrong text and on a missing error alike.
std::string OpenError(CFileOutput& out, int shapeType)
{
    try {
        out.Open(shapeType, false, false, false);
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

// Reads a finished layer back and returns its attribute names in column order. A layer that cannot
// be opened gives an empty list, which equals none of the expected lists below.
std::vector<std::string> FieldNames(const std::string& path)
{
    CShapeFile in;
    std::vector<std::string> names;
    if (!in.Open(path, true))
        return names;
    for (int f = 0; f < in.GetAttributeCount(); ++f) {
        std::string name;
        int w, d;
        in.GetAttributeInfo(f, name, w, d);
        names.push_back(name);
    }
    return names;
}
} // namespace

TEST(CFileOutput, OriginDestinationPrefixes)
{
    struct Case {
        const char* prefix;
        int code;
        int adjusted;
    };
    // A matching prefix adds one to codes 2, 4 and 8 and leaves 16 and 32 alone. ODT matches at
    // the start of a longer name, as in ODTrips, while DRAW and LOAD match only as the whole word:
    // DRAWX and LOADS stay at 2. Case counts, as odt shows, and ODT later in a word, as in XODT,
    // does not match.
    const Case cases[] = {
        {"ODTrips", 2, 3}, {"PODTx", 4, 5},  {"TripMode1", 8, 9}, {"ROUTE", 16, 16}, {"ROUTEs", 2, 3},
        {"DRAW", 2, 3},    {"DRAWX", 2, 2},  {"LOAD", 4, 5},      {"TNET", 8, 9},    {"LOADS", 2, 2},
        {"odt", 2, 2},     {"Cell", 2, 2},   {"", 2, 2},          {"ODT", 32, 32},   {"XODT", 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileOutput::AdjustCode(c.prefix, c.code), c.adjusted) << c.prefix << " " << c.code;
}

TEST(CFileOutput, CodeAndPrefixChooseTheShapefileKind)
{
    TestFolder dir;
    // Three points as x, y pairs: (1, 2), (3, 4) and (5, 6).
    const double line[] = {1, 2, 3, 4, 5, 6};
    {
        // The extension given is dropped: od.txt is read back below as the layer od.
        CFileOutput out("ODTrips", dir / "od.txt", 2);
        out.Open(3, false, true, false);
        // GetCode reports the adjusted code, not the one passed in: the prefix ODTrips turns 2
        // into 3.
        EXPECT_EQ(out.GetCode(), 3);
        EXPECT_EQ(out.WriteODShape("1", 3, line, "A", "B", 4.5), 1);
        // The 9.5 lands in DIST, column 9, and the 1.5 in PREDTRIPS, column 8, as the reads of
        // record 1 confirm.
        EXPECT_EQ(out.WriteShapeWithAttributes("2", 3, line, 9.5, "C", "D", 1.5), 1);
        out.Close();
    }
    EXPECT_EQ(FieldNames(dir / "od"), (std::vector<std::string>{"ID", "FEATURE", "ORIGIN", "DEST", "ORIGINX", "ORIGINY",
                                                                "DESTX", "DESTY", "PREDTRIPS", "DIST"}));
    {
        CODLineShapeFile in;
        ASSERT_TRUE(in.Open(dir / "od", true));
        // The ID is the prefix followed by the caller's id. The blank after it is the padding of
        // the fixed-width dBase field, so an ID with more characters would fail the comparison.
        EXPECT_EQ(in.ReadAttributeText(0, 1).substr(0, 9), "ODTrips1 ");
        EXPECT_EQ(in.ReadAttributeText(0, 2).substr(0, 2), "A ");
        EXPECT_DOUBLE_EQ(in.ReadAttributeDouble(0, 8), 4.5);
        EXPECT_DOUBLE_EQ(in.ReadAttributeDouble(1, 9), 9.5);
        EXPECT_DOUBLE_EQ(in.ReadAttributeDouble(1, 8), 1.5);
    }
    {
        CFileOutput out("DRAWX", dir / "plain", 2);
        out.Open(3, true, false, true);
        EXPECT_EQ(out.GetCode(), 2);
        EXPECT_EQ(out.WriteShapeWithValue("a", 3, line, 2.5, 3), 1);
        // A layer without origin and destination columns still takes such a feature: the names A
        // and B have no column to go to, and FREQ reads back as 0.
        EXPECT_EQ(out.WriteODShape("b", 3, line, "A", "B", 4.5), 1);
    } // the destructor closes
    // A plain layer starts with ID_ instead of ID and has no origin or destination columns. Z and
    // FREQ are there because Open was called with true, false, true.
    EXPECT_EQ(FieldNames(dir / "plain"), (std::vector<std::string>{"ID_", "FEATURE", "Z", "FREQ"}));
    {
        CShapeFile in;
        ASSERT_TRUE(in.Open(dir / "plain", true));
        EXPECT_EQ(in.GetRecordCount(), 2);
        EXPECT_EQ(in.ReadAttributeText(0, 0).substr(0, 7), "DRAWXa ");
        EXPECT_DOUBLE_EQ(in.ReadAttributeDouble(0, 2), 2.5);
        EXPECT_EQ(in.ReadAttributeValue(0, 3), 3);
        EXPECT_EQ(in.ReadAttributeValue(1, 3), 0);
    }
    // Both prefixes give an origin-destination layer, but column 8 is named TRIPS for LOAD and
    // PREDTRIPS for TNET.
    for (const char* prefix : {"LOAD", "TNET"}) {
        CFileOutput out(prefix, dir / prefix, 2);
        out.Open(3, false, false, false);
        out.Close();
    }
    EXPECT_EQ(FieldNames(dir / "LOAD")[8], "TRIPS");
    EXPECT_EQ(FieldNames(dir / "TNET")[8], "PREDTRIPS");
}

TEST(CFileOutput, ReopeningChecksTheShapeType)
{
    TestFolder dir;
    CFileOutput out("Ell", dir / "e.shp", 2);
    out.Open(5, false, false, false);
    // While the layer is open, opening it again with the same shape type is accepted, even with
    // different flags.
    EXPECT_NO_THROW(out.Open(5, true, true, true));
    // A refused reopen leaves the layer open and usable, so the write that follows still succeeds.
    EXPECT_EQ(OpenError(out, 3), "Trying to reopen file with a different shape type.");
    EXPECT_TRUE(out.IsOpen());
    // A closed clockwise ring of five points, the last repeating the first.
    const double ring[] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(out.WriteShape("1", 5, ring, 0), 1);
    out.Close();
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.WriteShape("2", 5, ring, 0), 0);
    // Opening again makes a new layer over the old one.
    out.Open(3, false, false, false);
    // Only the first two points of the ring array are used here, as a line from (0, 0) to (0, 1).
    EXPECT_EQ(out.WriteShape("3", 2, ring, 0), 1);
    out.Close();
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "e", true));
    int count, type;
    in.GetInfo(count, type);
    // One record of type 3 is left: the polygon written before Close went with the old layer.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(type, 3);
}

TEST(CFileOutput, ErrorTexts)
{
    TestFolder dir;
    struct Case {
        const char* prefix;
        std::string path;
        int code;
        int shapeType;
        const char* text;
    };
    // Each row has a single fault: an empty path, a missing folder, a shape type of 13 or 0, or a
    // code of 32, 0 or 64. The ODT row shows that a matching prefix does not make an unknown code
    // valid.
    const Case cases[] = {
        {"X", "", 2, 5, "Invalid path."},
        {"X", dir / "missing/out.shp", 2, 5, "Output path is wrong. Close output window and define correct path"},
        {"X", dir / "a", 2, 13, "Unknown shape type"},
        {"X", dir / "a", 2, 0, "Unknown shape type"},
        {"X", dir / "a", 32, 1, "Unknown file type"},
        {"X", dir / "a", 0, 1, "Unknown file type"},
        {"ODT", dir / "a", 64, 1, "Unknown file type"},
    };
    for (const Case& c : cases) {
        CFileOutput out(c.prefix, c.path, c.code);
        try {
            out.Open(c.shapeType, false, false, false);
            // Reached only when Open throws nothing.
            ADD_FAILURE() << c.text;
        } catch (const CSpatialException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(out.WriteShape("a", 0, nullptr, 0), 0);
    }
    // The shape type and the code are checked before anything is created, so the rows that use the
    // path a leave no a.shp behind.
    EXPECT_FALSE(FileExists(dir / "a.shp"));
}

TEST(CFileOutput, EveryLayerCodeMakesItsFiles)
{
    TestFolder dir;
    struct Case {
        const char* prefix;
        int code;
        bool withValue;
        int adjusted;
        std::vector<const char*> files;
    };
    // Asking for a value adds a .dbf beside the .bna of code 4. The prefix changes the code but
    // not the extensions: ODT with code 8 becomes 9 and still gives .mif and .mid.
    const Case cases[] = {
        {"Hull", 4, false, 4, {"bna"}},          {"Hull", 4, true, 4, {"bna", "dbf"}},
        {"ODT", 4, true, 5, {"bna", "dbf"}},     {"Hull", 8, false, 8, {"mif", "mid"}},
        {"ODT", 8, false, 9, {"mif", "mid"}},    {"Hull", 16, false, 16, {"kml"}},
        {"ODT", 16, true, 16, {"kml"}},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A fresh base name for each row keeps the files of one row from deciding the checks of
        // the next.
        const std::string base = dir / ("layer" + std::to_string(round++));
        CFileOutput out(c.prefix, base + ".txt", c.code);
        out.Open(1, c.withValue, false, false);
        EXPECT_TRUE(out.IsOpen());
        EXPECT_EQ(out.GetCode(), c.adjusted);
        const double pt[] = {1, 2};
        EXPECT_EQ(out.WriteShape("a", 1, pt, 0), 1);
        out.Close();
        // Checks all six extensions both ways, so an unwanted file fails the test just as a
        // missing one does.
        for (const char* extension : {"shp", "bna", "dbf", "mif", "mid", "kml"}) {
            const bool wanted = std::find_if(c.files.begin(), c.files.end(), [&](const char* e) {
                                    // Converting to std::string compares the characters; comparing
                                    // the two pointers would compare addresses.
                                    return std::string(e) == extension;
                                }) != c.files.end();
            EXPECT_EQ(FileExists(base + "." + extension), wanted) << c.prefix << " " << c.code << " " << extension;
        }
    }
}

TEST(CFileOutput, TextLayersThatCannotBeMadeThrowAFileException)
{
    TestFolder dir;
    for (int code : {4, 8, 16}) {
        const std::string base = dir / ("held" + std::to_string(code));
        const char* extension = code == 4 ? ".bna" : code == 8 ? ".mif" : ".kml";
        // A folder that already has the target name, such as held4.bna, makes creating the file
        // fail.
        std::filesystem::create_directory(base + extension);
        CFileOutput out("P", base, code);
        try {
            out.Open(1, false, false, false);
            ADD_FAILURE() << code;
        } catch (const CFileException& e) {
            // The exception names the path with the extension the writer added, and carries the
            // system's error code.
            EXPECT_EQ(e.m_fileName, base + extension);
            EXPECT_NE(e.m_osError, 0);
        }
        EXPECT_FALSE(out.IsOpen());
    }
}

TEST(CFileOutput, WritingBeforeOpenWritesNothing)
{
    TestFolder dir;
    CFileOutput out("P", dir / "none", 2);
    const double pt[] = {1, 2};
    // Until Open has run, the four write methods return 0, and neither they nor Close create a
    // file.
    EXPECT_EQ(out.WriteShape("a", 1, pt, 0), 0);
    EXPECT_EQ(out.WriteShapeWithValue("a", 1, pt, 1, 0), 0);
    EXPECT_EQ(out.WriteODShape("a", 1, pt, "", "", 0), 0);
    EXPECT_EQ(out.WriteShapeWithAttributes("a", 1, pt, 1, "", "", 0), 0);
    out.Close();
    EXPECT_FALSE(FileExists(dir / "none.shp"));
    EXPECT_FALSE(FileExists(dir / "none.dbf"));
}

TEST(CFileOutput, FilesThatCannotBeMadeThrowAFileException)
{
    TestFolder dir;
    CBinaryFile holder;
    // Holding the .shx open with writing denied to others blocks one of the layer's files, and the
    // exception must name that one.
    ASSERT_TRUE(holder.Open(dir / "held.shx", CBinaryFile::modeCreate | CBinaryFile::shareDenyWrite));
    CFileOutput out("P", dir / "held.txt", 2);
    try {
        out.Open(1, false, false, false);
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_fileName, dir / "held.shx");
        EXPECT_NE(e.m_osError, 0);
    }
    EXPECT_FALSE(out.IsOpen());
    holder.Close();
    // The same object opens once the holder lets go, so a failed Open must leave behind no state
    // that stands in the way.
    EXPECT_NO_THROW(out.Open(1, false, false, false));
    EXPECT_TRUE(out.IsOpen());
}

TEST(CFileOutput, PointLayersTakeOnePointPerFeature)
{
    TestFolder dir;
    CFileOutput out("Pt", dir / "p", 2);
    out.Open(1, true, false, false);
    const double pts[] = {1, 2, 3, 4};
    EXPECT_EQ(out.WriteShape("a", 1, pts, 0), 1);
    // A point layer refuses a feature of two points and reports it by returning 0.
    EXPECT_EQ(out.WriteShape("b", 2, pts, 0), 0);
}

TEST(CFileOutput, ThreadsSharingAnOutputAreSerialised)
{
    TestFolder dir;
    constexpr int kThreads = 4, kEach = 200;
    {
        CFileOutput out("T", dir / "shared", 2);
        out.Open(1, true, false, true);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&out, t] {
                for (int i = 0; i < kEach; ++i) {
                    const double pt[] = {static_cast<double>(t), static_cast<double>(i)};
                    // Each thread calls Open before each write. With the same shape type this must
                    // neither throw nor start the layer again, or records already written would be
                    // lost.
                    out.Open(1, true, false, true);
                    // The value ties the attributes to the point: thread 2 at i = 57 writes the
                    // point (2, 57) with Z 2057 and FREQ 2. As i stays below 1000, no two writes
                    // share a value.
                    out.WriteShapeWithValue(std::to_string(t), 1, pt, t * 1000.0 + i, t);
                }
            });
        for (auto& th : threads)
            th.join();
    }
    // By now the threads are joined and the end of the block has destroyed the output, which
    // closes its files.
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "shared", true));
    ASSERT_EQ(in.GetRecordCount(), kThreads * kEach);
    for (int r = 0; r < kThreads * kEach; ++r) {
        int n, parts;
        std::unique_ptr<int[]> s;
        auto p = in.ReadShape(r, n, parts, s);
        ASSERT_TRUE(p);
        // Geometry and attributes of one feature stay together.
        EXPECT_DOUBLE_EQ(in.ReadAttributeDouble(r, 2), p[0] * 1000 + p[1]);
        EXPECT_EQ(in.ReadAttributeValue(r, 3), static_cast<long long>(p[0]));
    }
}

TEST(CFileOutput, TripLinesAreTheFeaturesWrittenOneByOne)
{
    // Every layer code: the lines handed over at once give the files that
    // the same lines written one at a time give.
    std::vector<double> ends, trips;
    for (int i = 0; i < 50; ++i) {
        ends.insert(ends.end(), {0.5 * i, 10.0 - i, 0.5 * i + 3.25, 12.0 - i});
        trips.push_back(i % 4 == 0 ? 0.0 : 100.0 / i);
    }
    for (int code : {OUTPUT_SHAPEFILE, OUTPUT_BNA, OUTPUT_MIF, OUTPUT_KML}) {
        SCOPED_TRACE(code);
        TestFolder dir;
        // Both outputs use the base name assign in folders of their own, so their files can be
        // paired by name.
        std::filesystem::create_directory(dir / "single");
        std::filesystem::create_directory(dir / "lines");
        {
            CFileOutput out("LOAD", dir / "single/assign", code);
            out.Open(3, true, false, false);
            int written = 0;
            for (int i = 0; i < 50; ++i)
                written += out.WriteShapeWithAttributes("LOAD", 2, ends.data() + 4 * i, 0.0, "", "", trips[i]);
            // Lines with 0 trips are written and counted like the others.
            EXPECT_EQ(written, 50);
            out.Close();
        }
        {
            CFileOutput out("LOAD", dir / "lines/assign", code);
            out.Open(3, true, false, false);
            CExecutor executor(2);
            EXPECT_EQ(out.WriteTripLines("LOAD", 50, ends.data(), trips.data(), &executor), 50);
            out.Close();
        }
        int files = 0;
        // Whole files are compared byte for byte, so the batch must also keep the order of the
        // lines, whatever the executor does.
        for (const auto& entry : std::filesystem::directory_iterator(dir / "single")) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(ReadFileBytes(dir / ("single/" + name)) == ReadFileBytes(dir / ("lines/" + name))) << name;
            ++files;
        }
        // Without any file the loop would pass without comparing anything.
        EXPECT_GT(files, 0);
    }
}
