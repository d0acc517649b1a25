// Shapefiles: header, record and index bytes, the attribute tables of the
// plain and origin-destination layers, reading back, and the refusal of
// malformed files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>

#include "data/formats/ShapeFile.h"
#include "data/formats/TableSource.h"
#include "platform/Executor.h"
#include "platform/HostServices.h"
#include "tests/support/TestFolder.h"

namespace {
// Checks the first 68 bytes, which .shp and .shx lay out alike; words is the file length in 16-bit
// units, so a file of 100 bytes gives 50. An ASSERT in here ends only this helper and not the
// calling test, so a test that reads further into the bytes needs its own size check.
void ExpectMainHeader(const std::string& b, std::uint32_t words, int shapeType, double xmin, double ymin, double xmax,
                      double ymax)
{
    ASSERT_GE(b.size(), 100u);
    // The length 4 has to be given because the code begins with zero bytes; built from the literal
    // alone, the string would be empty.
    EXPECT_EQ(b.substr(0, 4), std::string("\x00\x00\x27\x0A", 4));
    for (int i = 4; i < 24; ++i)
        EXPECT_EQ(b[i], 0);
    // The byte order changes within the header: code and length are big-endian, while version,
    // shape type and box are little-endian.
    EXPECT_EQ(Be32At(b, 24), words);
    EXPECT_EQ(Le32At(b, 28), 1000u);
    EXPECT_EQ(Le32At(b, 32), static_cast<std::uint32_t>(shapeType));
    EXPECT_DOUBLE_EQ(LeDoubleAt(b, 36), xmin);
    EXPECT_DOUBLE_EQ(LeDoubleAt(b, 44), ymin);
    EXPECT_DOUBLE_EQ(LeDoubleAt(b, 52), xmax);
    EXPECT_DOUBLE_EQ(LeDoubleAt(b, 60), ymax);
}

// Coordinates are flat x, y pairs, the layout WriteShape takes and ReadShape returns: point i sits
// at 2 * i and 2 * i + 1.
std::vector<double> Points(std::initializer_list<double> xy)
{
    return std::vector<double>(xy);
}

// Signed area of the ring (positive counter-clockwise).
double Area(const double* p, int n)
{
    // Shoelace sum over the n - 1 edges between neighbouring points. The edge back to the start is
    // not added, so n must count a repeated closing point. For 0,0 0,2 3,2 3,0 0,0 the terms are
    // 0, -6, -6 and 0, giving -6: a clockwise ring of area 6.
    double s = 0;
    for (int i = 0; i + 1 < n; ++i)
        s += p[2 * i] * p[2 * i + 3] - p[2 * i + 2] * p[2 * i + 1];
    return s / 2;
}
} // namespace

TEST(CShapeFile, EmptyLayerHasHundredByteFilesAndABareTable)
{
    TestFolder dir;
    {
        CShapeFile shp;
        // The extension of the given name is replaced, not kept: the layer becomes empty.shp,
        // empty.shx and empty.dbf, and the last check makes sure that no empty.txt appears.
        ASSERT_TRUE(shp.Create(dir / "empty.txt", SHAPE_POLYGON, false));
        shp.Close();
    }
    for (const char* ext : {".shp", ".shx"}) {
        std::string b = ReadFileBytes(dir / (std::string("empty") + ext));
        ASSERT_EQ(b.size(), 100u) << ext;
        ExpectMainHeader(b, 50, SHAPE_POLYGON, 0, 0, 0, 0);
        // Bytes 68 to 99 hold the Z and M ranges, which stay zero in a layer without either.
        for (int i = 68; i < 100; ++i)
            EXPECT_EQ(b[i], 0);
    }
    std::string dbf = ReadFileBytes(dir / "empty.dbf");
    // 32 bytes of table header, 32 for each of the two field descriptors and one terminator. The
    // terminator is also the last byte of the file, so nothing may be written after it while there
    // are no records.
    ASSERT_EQ(dbf.size(), 32u + 64u + 1u); // ID_ and FEATURE, no records
    EXPECT_EQ(Le32At(dbf, 4), 0u);
    EXPECT_EQ(static_cast<unsigned char>(dbf.back()), 0x0D);
    EXPECT_FALSE(FileExists(dir / "empty.txt"));
}

TEST(CShapeFile, PolygonRecordsAndIndexBytes)
{
    TestFolder dir;
    // A clockwise rectangle and a clockwise triangle, both closed.
    auto rect = Points({0, 0, 0, 2, 3, 2, 3, 0, 0, 0});
    auto tri = Points({10, 10, 11, 12, 12, 10, 10, 10});
    {
        CShapeFile shp;
        ASSERT_TRUE(shp.Create(dir / "poly", SHAPE_POLYGON, false));
        const int part[] = {0};
        // WriteShape returns the record number counted from 0, while the number stored in the file
        // counts from 1, as the record headers checked below show.
        EXPECT_EQ(shp.WriteShape(5, 1, part, rect.data(), "A", 0), 0);
        EXPECT_EQ(shp.WriteShape(4, 1, part, tri.data(), "B", 0), 1);
        shp.Close();
    }
    const std::string shp = ReadFileBytes(dir / "poly.shp");
    const std::string shx = ReadFileBytes(dir / "poly.shx");
    // Record 1: content (44 + 4 + 80) / 2 = 64 words; record 2 starts at 100 + 8 + 128.
    const std::size_t second = 100 + 8 + 128;
    // Record 2 has an 8-byte header, 44 bytes up to the part starts, one start of 4 bytes and four
    // points of 16. That makes 236 + 120 = 356 bytes, or 178 words in the main header.
    const std::size_t total = second + 8 + 44 + 4 + 64;
    ASSERT_EQ(shp.size(), total);
    ExpectMainHeader(shp, static_cast<std::uint32_t>(total / 2), SHAPE_POLYGON, 0, 0, 12, 12);
    // Each index entry takes 8 bytes, or 4 words, so two records give 58 words and the 116 bytes
    // asserted next. The box is that of the whole layer, the same as in the main file.
    ExpectMainHeader(shx, 50 + 4 * 2, SHAPE_POLYGON, 0, 0, 12, 12);
    ASSERT_EQ(shx.size(), 116u);
    // An index entry is the record's offset and its content length, both big-endian and in words:
    // word 50 is byte 100, just behind the main header. The length leaves out the 8 bytes of the
    // record header.
    EXPECT_EQ(Be32At(shx, 100), 50u);
    EXPECT_EQ(Be32At(shx, 104), 64u);
    EXPECT_EQ(Be32At(shx, 108), second / 2);
    EXPECT_EQ(Be32At(shx, 112), (44u + 4 + 64) / 2);
    // Record header and content of record 1.
    EXPECT_EQ(Be32At(shp, 100), 1u);
    EXPECT_EQ(Be32At(shp, 104), 64u);
    // The content starts at byte 108, behind the record header, and opens with the shape type; the
    // box follows at 112.
    EXPECT_EQ(Le32At(shp, 108), 5u);
    EXPECT_DOUBLE_EQ(LeDoubleAt(shp, 112), 0);  // box
    EXPECT_DOUBLE_EQ(LeDoubleAt(shp, 120), 0);
    EXPECT_DOUBLE_EQ(LeDoubleAt(shp, 128), 3);
    EXPECT_DOUBLE_EQ(LeDoubleAt(shp, 136), 2);
    EXPECT_EQ(Le32At(shp, 144), 1u); // parts
    EXPECT_EQ(Le32At(shp, 148), 5u); // points
    EXPECT_EQ(Le32At(shp, 152), 0u); // first part start
    // The points start at 156 = 108 + 44 + 4, directly after the only part start. The ring was
    // already closed and clockwise, so it must come out exactly as given.
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(LeDoubleAt(shp, 156 + 8 * i), rect[i]);
    EXPECT_EQ(Be32At(shp, second), 2u);
    EXPECT_EQ(Be32At(shp, second + 4), (44u + 4 + 64) / 2);
    // Box of record 2.
    EXPECT_DOUBLE_EQ(LeDoubleAt(shp, second + 12), 10);
    // Offset 28 is the box's xmax: 8 bytes of record header, 4 of type, then xmin and ymin of 8
    // bytes each.
    EXPECT_DOUBLE_EQ(LeDoubleAt(shp, second + 28), 12);
}

TEST(CShapeFile, PointLayerBoxStartsAtTheFirstPoint)
{
    TestFolder dir;
    CShapeFile shp;
    ASSERT_TRUE(shp.Create(dir / "pts", SHAPE_POINT, false));
    // The first point lies away from the origin on purpose of the check: a box grown from 0,0
    // would read 0, -3, 5, 0 after it, not 5, -3, 5, -3.
    double p1[] = {5, -3}, p2[] = {-1, 4}, two[] = {1, 1, 2, 2};
    ASSERT_EQ(shp.WriteShape(1, 0, nullptr, p1, "first", 0), 0);
    double box[4];
    // Record number -1 asks for the box of the whole layer, which is already up to date while the
    // layer is still being written.
    ASSERT_TRUE(shp.GetBounds(-1, box));
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{5, -3, 5, -3}));
    ASSERT_EQ(shp.WriteShape(1, 0, nullptr, p2, "second", 0), 1);
    // The refused shape must leave no trace: the box below still covers p1 and p2 only, and the
    // file size later allows for two records.
    EXPECT_EQ(shp.WriteShape(2, 0, nullptr, two, "two points", 0), -1); // a point feature has one point
    shp.GetBounds(-1, box);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{-1, -3, 5, 4}));
    shp.Close();

    const std::string b = ReadFileBytes(dir / "pts.shp");
    // A point record takes 28 bytes: 8 of header, 4 of type and two doubles. A point has no box of
    // its own in the file.
    ASSERT_EQ(b.size(), 100u + 2 * 28u);
    ExpectMainHeader(b, (100 + 56) / 2, SHAPE_POINT, -1, -3, 5, 4);
    EXPECT_EQ(Be32At(b, 104), 10u); // content length 20 bytes
    EXPECT_EQ(Le32At(b, 108), 1u);
    EXPECT_DOUBLE_EQ(LeDoubleAt(b, 112), 5);
    EXPECT_DOUBLE_EQ(LeDoubleAt(b, 120), -3);

    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "pts.shp", true)) << in.GetErrorText();
    int count = 0, type = 0;
    in.GetInfo(count, type);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(type, SHAPE_POINT);
    // For a single point the box is the point itself, given as both corners.
    EXPECT_TRUE(in.GetBounds(1, box));
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{-1, 4, -1, 4}));
    // With two records, number 2 is one past the end. The call fails and also clears the box, so
    // the values of the previous call do not survive in it.
    EXPECT_FALSE(in.GetBounds(2, box));
    EXPECT_EQ(box[0], 0.0);
    int n = -1, parts = -1;
    std::unique_ptr<int[]> starts;
    auto pts = in.ReadShape(0, n, parts, starts);
    ASSERT_TRUE(pts);
    EXPECT_EQ(n, 1);
    // Shapes without parts report 0 parts and leave the array of starts null, so a caller must not
    // read starts[0] for them.
    EXPECT_EQ(parts, 0);
    EXPECT_FALSE(starts);
    EXPECT_EQ(pts[0], 5);
    // Text comes back padded with blanks to the field width of 30, six letters and 24 blanks here.
    // Field 0 and field 1 both receive the one text passed to WriteShape.
    EXPECT_EQ(in.ReadAttributeText(1, 0), "second" + std::string(24, ' '));
    EXPECT_EQ(in.ReadAttributeText(1, 1), "second" + std::string(24, ' '));
    n = 77;
    EXPECT_FALSE(in.ReadShape(2, n, parts, starts));
    EXPECT_EQ(n, 77); // outside the layer: outputs untouched
    // Attribute reads outside the layer return an empty text or zero and give no other sign of
    // failure, so a caller that must tell a real zero apart has to check the record number first.
    EXPECT_EQ(in.ReadAttributeText(2, 0), "");
    EXPECT_EQ(in.ReadAttributeDouble(2, 0), 0.0);
    EXPECT_EQ(in.ReadAttributeValue(-1, 0), 0);
}

// Writes the same two records with and without each optional field. The field numbers shift with
// the choice, so the loop finds Z and FREQ by name.
TEST(CShapeFile, ValueAndFrequencyFields)
{
    TestFolder dir;
    struct Case {
        bool withZ, withFreq;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {true, true, {"ID_", "FEATURE", "Z", "FREQ"}},
        {false, true, {"ID_", "FEATURE", "FREQ"}},
        {true, false, {"ID_", "FEATURE", "Z"}},
        {false, false, {"ID_", "FEATURE"}},
    };
    double pt[] = {1, 2};
    for (const Case& c : cases) {
        {
            CShapeFile shp;
            // Every round creates the layer under the same name, so Create also has to replace the
            // files the round before left there.
            ASSERT_TRUE(shp.Create(dir / "zf", SHAPE_POINT, c.withZ, nullptr, c.withFreq));
            EXPECT_EQ(shp.HasZ(), c.withZ);
            EXPECT_EQ(shp.HasFreq(), c.withFreq);
            // Both values are passed in all four cases; where the layer lacks the field, the write
            // still succeeds and the value has nowhere to go.
            ASSERT_EQ(shp.WriteShapeWithValues(1, 0, nullptr, pt, "R1C1", 2.5, 3), 0);
            // WriteShape takes a frequency but no Z, so the Z field of this record must read as
            // 0.000000 and not stay blank.
            ASSERT_EQ(shp.WriteShape(1, 0, nullptr, pt, "R1C2", 4), 1);
            shp.Close();
        }
        CShapeFile in;
        ASSERT_TRUE(in.Open(dir / "zf", true));
        ASSERT_EQ(in.GetAttributeCount(), static_cast<int>(c.fields.size()));
        for (int f = 0; f < in.GetAttributeCount(); ++f) {
            std::string name;
            int width, decimals;
            int kind = in.GetAttributeInfo(f, name, width, decimals);
            EXPECT_EQ(name, c.fields[static_cast<std::size_t>(f)]);
            if (name == "Z") {
                // The kinds seen here are 0 for text, 1 for whole numbers and 2 for decimals.
                EXPECT_EQ(kind, 2);
                EXPECT_EQ(width, 15);
                EXPECT_EQ(decimals, 6);
                // Numbers are right-aligned: 2.500000 has 8 characters, so 7 blanks fill the width
                // of 15.
                EXPECT_EQ(in.ReadAttributeText(0, f), "       2.500000");
                EXPECT_EQ(in.ReadAttributeText(1, f), "       0.000000");
            } else if (name == "FREQ") {
                EXPECT_EQ(kind, 1);
                EXPECT_EQ(width, 8);
                EXPECT_EQ(in.ReadAttributeValue(0, f), 3);
                EXPECT_EQ(in.ReadAttributeValue(1, f), 4); // written whether or not the layer has Z
            } else {
                EXPECT_EQ(kind, 0);
                EXPECT_EQ(width, 30);
            }
        }
        if (c.withFreq && !c.withZ) {
            std::string name;
            int w, d;
            in.GetAttributeInfo(2, name, w, d);
            EXPECT_EQ(name, "FREQ");
        }
    }
}

TEST(CShapeFile, PolygonRingsAreClosedAndOrientedOuterClockwiseHolesCounterClockwise)
{
    TestFolder dir;
    // Outer ring counter-clockwise and open; hole clockwise and open; a second
    // outer ring clockwise and closed.
    auto pts = Points({0, 0, 10, 0, 10, 10, 0, 10,   // outer, CCW, open
                       2, 2, 2, 8, 8, 8, 8, 2,       // hole, CW, open
                       20, 0, 20, 5, 25, 5, 20, 0}); // second outer, CW, closed
    // The first hole and the second outer ring both come in clockwise, so the given direction
    // cannot tell a hole from an outer ring. The hole lies inside the first ring, the second outer
    // ring lies apart from it.
    const int starts[] = {0, 4, 8};
    {
        CShapeFile shp;
        ASSERT_TRUE(shp.Create(dir / "rings", SHAPE_POLYGON, false));
        ASSERT_EQ(shp.WriteShape(12, 3, starts, pts.data(), "rings", 0), 0);
        shp.Close();
    }
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "rings", true));
    int n = 0, parts = 0;
    std::unique_ptr<int[]> s;
    auto out = in.ReadShape(0, n, parts, s);
    ASSERT_TRUE(out);
    ASSERT_EQ(parts, 3);
    // Closing adds one point to each of the two open rings: 5 + 5 + 4 = 14. The part starts move
    // along, from 0, 4, 8 to 0, 5, 10.
    ASSERT_EQ(n, 14);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 5);
    EXPECT_EQ(s[2], 10);
    // Each ring closed.
    for (int r = 0; r < 3; ++r) {
        // A ring ends one point before the next one starts; the last ring ends at the point count.
        int first = s[r], last = (r + 1 < 3 ? s[r + 1] : n) - 1;
        EXPECT_EQ(out[2 * first], out[2 * last]);
        EXPECT_EQ(out[2 * first + 1], out[2 * last + 1]);
    }
    EXPECT_LT(Area(&out[0], 5), 0);  // outer: clockwise
    // The index counts doubles, so out[10] is point 5, the start of the second ring, and out[20]
    // is point 10, the start of the third.
    EXPECT_GT(Area(&out[10], 5), 0); // hole: counter-clockwise
    EXPECT_LT(Area(&out[20], 4), 0); // second outer: clockwise
    // The exact areas show that closing and turning kept the shapes: 10 by 10 for the outer ring,
    // 6 by 6 for the hole, with the sign giving the direction.
    EXPECT_DOUBLE_EQ(Area(&out[0], 5), -100);
    EXPECT_DOUBLE_EQ(Area(&out[10], 5), 36);
}

TEST(CShapeFile, PartStartsMustAscendWithinThePoints)
{
    TestFolder dir;
    CShapeFile shp;
    ASSERT_TRUE(shp.Create(dir / "bad", SHAPE_POLYLINE, false));
    auto pts = Points({0, 0, 1, 1, 2, 2, 3, 3});
    const int notFromZero[] = {1};
    const int descending[] = {0, 3, 2};
    // With four points the valid starts are 0 to 3, so a start of 4 would be a part without
    // points.
    const int outside[] = {0, 4};
    EXPECT_EQ(shp.WriteShape(4, 1, notFromZero, pts.data(), "x", 0), -1);
    EXPECT_EQ(shp.WriteShape(4, 3, descending, pts.data(), "x", 0), -1);
    EXPECT_EQ(shp.WriteShape(4, 2, outside, pts.data(), "x", 0), -1);
    // Refused shapes use up no record number, which is why the good one that follows becomes
    // record 0.
    EXPECT_EQ(shp.GetRecordCount(), 0);
    const int good[] = {0, 2};
    EXPECT_EQ(shp.WriteShape(4, 2, good, pts.data(), "x", 0), 0);
    EXPECT_EQ(shp.WriteShape(-1, 0, nullptr, pts.data(), "x", 0), -1);
}

TEST(CShapeFile, MultipointNullAndLineZRoundTrip)
{
    TestFolder dir;
    auto mp = Points({1, 1, 2, 3, -4, 0});
    auto line = Points({0, 0, 1, 0, 1, 1, 5, 5, 6, 6});
    const double z[] = {1, 2, 3, -1, 0.5};
    const int lineParts[] = {0, 3};
    {
        CShapeFile multi;
        ASSERT_TRUE(multi.Create(dir / "mp", SHAPE_MULTIPOINT, false));
        EXPECT_EQ(multi.WriteShape(3, 0, nullptr, mp.data(), "m", 0), 0);
        EXPECT_EQ(multi.WriteShape(0, 0, nullptr, nullptr, "empty", 0), 1); // a null shape
        multi.Close();

        CShapeFile arcz;
        // The false concerns the Z field of the table only. The Z values of the geometry come from
        // the shape type.
        ASSERT_TRUE(arcz.Create(dir / "arcz", SHAPE_POLYLINE_Z, false));
        EXPECT_EQ(arcz.WriteGeometry(5, 2, lineParts, line.data(), z), 0);
        // This shape is written without Z values; they are stored as zeros, as the last check of
        // the test reads back.
        EXPECT_EQ(arcz.WriteShape(2, 0, nullptr, line.data(), "flat", 0), 1);
        arcz.Close();
    }
    const std::string b = ReadFileBytes(dir / "mp.shp");
    // Multipoint content is 4 bytes of type, 32 of box and 4 of point count, then 16 for each of
    // the three points: 88 bytes, or 44 words.
    EXPECT_EQ(Be32At(b, 104), (40u + 48) / 2);
    EXPECT_EQ(Le32At(b, 108), 8u);
    EXPECT_EQ(Le32At(b, 144), 3u);
    // The null shape follows the first record's header and 88 bytes of content. Its own content is
    // the type 0 alone, 4 bytes or 2 words, so the file ends 12 bytes after this offset.
    const std::size_t nullAt = 100 + 8 + 88;
    EXPECT_EQ(Be32At(b, nullAt + 4), 2u);
    EXPECT_EQ(Le32At(b, nullAt + 8), 0u);
    ASSERT_EQ(b.size(), nullAt + 12);

    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "mp", true));
    int n = 0, parts = 0;
    std::unique_ptr<int[]> s;
    auto p = in.ReadShape(0, n, parts, s);
    ASSERT_TRUE(p);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(parts, 0);
    EXPECT_EQ(std::vector<double>(p.get(), p.get() + 6), mp);
    // A null shape yields no points, like a record outside the layer, but here the count is set to
    // 0. Its attributes are readable all the same.
    EXPECT_FALSE(in.ReadShape(1, n, parts, s));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(in.ReadAttributeText(1, 0).substr(0, 5), "empty");
    double box[4];
    EXPECT_FALSE(in.GetBounds(1, box));
    in.Close();

    const std::string zb = ReadFileBytes(dir / "arcz.shp");
    // 44 bytes up to the part starts, two starts, five points, the Z range and five Z values make
    // 188 bytes, or 94 words.
    const std::uint32_t content = 44 + 8 + 80 + 16 + 40;
    EXPECT_EQ(Be32At(zb, 104), content / 2);
    // The range covers both records: the first runs from -1 to 3, and the zeros of the second fall
    // inside it.
    EXPECT_DOUBLE_EQ(LeDoubleAt(zb, 68), -1); // Z range of the layer
    EXPECT_DOUBLE_EQ(LeDoubleAt(zb, 76), 3);
    CShapeFile zin;
    ASSERT_TRUE(zin.Open(dir / "arcz", true));
    int type = 0, count = 0;
    zin.GetInfo(count, type);
    EXPECT_EQ(type, SHAPE_POLYLINE_Z);
    EXPECT_EQ(count, 2);
    p = zin.ReadShape(0, n, parts, s);
    ASSERT_TRUE(p);
    EXPECT_EQ(n, 5);
    ASSERT_EQ(parts, 2);
    EXPECT_EQ(s[1], 3);
    EXPECT_EQ(std::vector<double>(p.get(), p.get() + 10), line);
    EXPECT_EQ(zin.ReadShapeZ(0), std::vector<double>(z, z + 5));
    EXPECT_EQ(zin.ReadShapeZ(1), (std::vector<double>{0, 0}));
}

TEST(CShapeFile, IndexCodeWithThirteenOpensLikeTen)
{
    TestFolder dir;
    {
        CShapeFile shp;
        ASSERT_TRUE(shp.Create(dir / "c", SHAPE_POINT, false));
        double pt[] = {1, 2};
        shp.WriteShape(1, 0, nullptr, pt, "a", 0);
        shp.Close();
    }
    std::string shx = ReadFileBytes(dir / "c.shx");
    // Changes the index's file code from 0x270A to 0x270D, a variant the reader accepts.
    shx[3] = 0x0D;
    WriteFileBytes(dir / "c.shx", shx);
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "c", true)) << in.GetErrorText();
    EXPECT_EQ(in.GetRecordCount(), 1);
    in.Close();
    // Byte 3 still holds 0x0D, so the tolerance must not extend to the other bytes of the code.
    shx[2] = 0x28;
    WriteFileBytes(dir / "c.shx", shx);
    EXPECT_FALSE(in.Open(dir / "c", true));
    // The same object had this layer open before. After a failed Open it must be closed and show
    // no fields of the earlier layer.
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(in.GetAttributeCount(), 0);
}

TEST(CShapeFile, LayersForReadingAreOpenedReadOnly)
{
    TestFolder dir;
    {
        CShapeFile shp;
        ASSERT_TRUE(shp.Create(dir / "ro", SHAPE_POINT, false));
        double pt[] = {1, 2};
        shp.WriteShape(1, 0, nullptr, pt, "a", 0);
        shp.Close();
    }
    // Without write permission an Open that asked for write access would fail for an ordinary
    // user. Root is not held back by the mode, so there only the refused writes below carry the
    // test.
    for (const char* ext : {".shp", ".shx", ".dbf"})
        ASSERT_EQ(::chmod((dir / (std::string("ro") + ext)).c_str(), 0444), 0);
    const std::string before = ReadFileBytes(dir / "ro.shp");
    {
        CShapeFile in;
        ASSERT_TRUE(in.Open(dir / "ro", true)) << in.GetErrorText();
        double pt[] = {3, 4};
        EXPECT_EQ(in.WriteShape(1, 0, nullptr, pt, "b", 0), -1);
        EXPECT_FALSE(in.GetTable().WriteText(0, 0, "c"));
        // Two readers at once are fine.
        CShapeFile other;
        EXPECT_TRUE(other.Open(dir / "ro", true));
    }
    EXPECT_EQ(ReadFileBytes(dir / "ro.shp"), before);
}

TEST(CShapeFile, GeometryWithoutAttributesGetsBlankRows)
{
    TestFolder dir;
    {
        CShapeFile shp;
        // The caller's fields make up the whole table: field 0 is NAME, with no ID_ or FEATURE in
        // front of it.
        ASSERT_TRUE(shp.CreateWithFields(dir / "g", SHAPE_POINT,
                                         {{"NAME", CDbfFile::FIELD_TEXT, 8, 0}, {"V1", CDbfFile::FIELD_DECIMAL, 12, 3}}));
        double pt[] = {1, 2};
        int r = shp.WriteGeometry(1, 0, nullptr, pt);
        ASSERT_EQ(r, 0);
        // WriteGeometry has already added the table row for its record, so its return value serves
        // directly as the row number.
        ASSERT_TRUE(shp.GetTable().WriteText(r, 0, "one"));
        ASSERT_TRUE(shp.GetTable().WriteDouble(r, 1, 1.25));
        ASSERT_EQ(shp.WriteGeometry(1, 0, nullptr, pt), 1);
        ASSERT_EQ(shp.WriteGeometry(1, 0, nullptr, pt), 2);
        shp.Close();
    }
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "g", true));
    EXPECT_EQ(in.GetRecordCount(), 3);
    // Shapes and table rows are paired by number, so the counts must match even where no attribute
    // was written.
    EXPECT_EQ(in.GetTable().GetRecordCount(), 3);
    EXPECT_DOUBLE_EQ(in.ReadAttributeDouble(0, 1), 1.25);
    // A row never filled in reads as blanks over the full field width, 8 here.
    EXPECT_EQ(in.ReadAttributeText(2, 0), "        ");
}

TEST(CShapeFile, CreateFailsCleanlyAndTellsWhy)
{
    TestFolder dir;
    CShapeFile shp;
    CFileException error;
    EXPECT_FALSE(shp.Create(dir / "missing/x", SHAPE_POINT, false, &error));
    // The error names the file with its extension, not the layer name passed in, so that the
    // caller can tell which of the three failed.
    EXPECT_EQ(error.m_fileName, dir / "missing/x.shp");
    EXPECT_NE(error.m_osError, 0);
    EXPECT_FALSE(shp.IsOpen());
    EXPECT_FALSE(shp.Create(dir / "t11", 11, false, &error));
    // An unsupported shape type must be refused before the first file is made.
    EXPECT_FALSE(FileExists(dir / "t11.shp"));
    // A table held by another writer: nothing of the layer is kept open.
    CDbfFile holder;
    ASSERT_TRUE(holder.Create(dir / "held"));
    holder.Close();
    // Reopened with false, the table is open for writing, and the holder keeps it so while Create
    // is tried.
    ASSERT_TRUE(holder.Open(dir / "held.dbf", false));
    EXPECT_FALSE(shp.Create(dir / "held", SHAPE_POINT, false, &error));
    EXPECT_EQ(error.m_fileName, dir / "held.dbf");
    EXPECT_FALSE(shp.IsOpen());
    holder.Close();
    // The same object succeeds once the holder has let go, so the failed attempts left neither an
    // open file nor a lock behind.
    EXPECT_TRUE(shp.Create(dir / "held", SHAPE_POINT, false, &error));
}

TEST(CODLineShapeFile, TripLineAttributes)
{
    TestFolder dir;
    auto line = Points({1, 2, 3, 4, 5, 6});
    for (bool observed : {false, true}) {
        {
            CODLineShapeFile od;
            // Has to come before Create, which fixes the field names: the setting decides between
            // TRIPS and PREDTRIPS.
            od.SetObserved(observed);
            ASSERT_TRUE(od.Create(dir / "od", SHAPE_POLYLINE, true));
            EXPECT_EQ(od.WriteShape(3, 1, nullptr, line.data(), "ODT1", "Z1", "Z2", 12.5), 0);
            // Starts one point further along, so this line runs from 3,4 to 5,6. The distance
            // comes before the two zone names in the argument list.
            EXPECT_EQ(od.WriteShapeWithDist(2, 1, nullptr, line.data() + 2, "ODT2", 7.25, "Z3", "Z4", 1), 1);
            od.Close();
        }
        CODLineShapeFile in;
        ASSERT_TRUE(in.Open(dir / "od", true));
        const std::vector<std::string> names = {"ID", "FEATURE", "ORIGIN", "DEST", "ORIGINX", "ORIGINY", "DESTX",
                                                "DESTY", observed ? "TRIPS" : "PREDTRIPS", "DIST"};
        ASSERT_EQ(in.GetAttributeCount(), 10);
        for (int f = 0; f < 10; ++f) {
            std::string name;
            int w, d;
            in.GetAttributeInfo(f, name, w, d);
            EXPECT_EQ(name, names[static_cast<std::size_t>(f)]);
        }
        // The ID field counts from 1, one more than the record number the write returned.
        EXPECT_EQ(in.ReadAttributeValue(0, 0), 1);
        EXPECT_EQ(in.ReadAttributeValue(1, 0), 2);
        EXPECT_EQ(in.ReadAttributeText(0, 2).substr(0, 3), "Z1 ");
        // Fields 4 to 7 are filled from the geometry: origin from the first point, 1,2, and
        // destination from the last, 5,6. The middle point 3,4 plays no part.
        EXPECT_EQ(in.ReadAttributeDouble(0, 4), 1);
        EXPECT_EQ(in.ReadAttributeDouble(0, 5), 2);
        EXPECT_EQ(in.ReadAttributeDouble(0, 6), 5);
        EXPECT_EQ(in.ReadAttributeDouble(0, 7), 6);
        EXPECT_EQ(in.ReadAttributeDouble(0, 8), 12.5);
        // WriteShape has no distance argument, so DIST is stored as 0 in a layer that has the
        // field.
        EXPECT_EQ(in.ReadAttributeDouble(0, 9), 0);
        EXPECT_EQ(in.ReadAttributeDouble(1, 4), 3);
        EXPECT_EQ(in.ReadAttributeDouble(1, 9), 7.25);
    }
    CODLineShapeFile noDist;
    ASSERT_TRUE(noDist.Create(dir / "od2", SHAPE_POLYLINE, false));
    EXPECT_EQ(noDist.GetAttributeCount(), 9);
    // Without a DIST field the distance is accepted and dropped; the shape is still written.
    EXPECT_EQ(noDist.WriteShapeWithDist(3, 1, nullptr, line.data(), "x", 5, "", "", 0), 0);
}

TEST(CODLineShapeFile, TripLinesAreTheRecordsWrittenOneByOne)
{
    // Lines written at once (in blocks of 4096 on the workers, for polyline
    // layers) against the same lines written one at a time: the three files
    // byte for byte, after records of the caller's own when asked.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        int shapeType;
        bool withDist;
        int before; // records written one at a time first
        int count;
        int workers;
        int written;
    };
    // The counts sit around the block size: 3 * 4096 + 7 ends in a short block of 7 lines, 4096 +
    // 1 in one of a single line.
    const Case cases[] = {
        {"none", SHAPE_POLYLINE, false, 0, 0, 1, 0},
        {"one line", SHAPE_POLYLINE, false, 0, 1, 4, 1},
        {"blocks, one worker", SHAPE_POLYLINE, false, 0, 3 * 4096 + 7, 1, 3 * 4096 + 7},
        {"rounds of blocks, four workers", SHAPE_POLYLINE, true, 0, 9 * 4096 + 123, 4, 9 * 4096 + 123},
        {"after the caller's records", SHAPE_POLYLINE, true, 3, 4096 + 1, 3, 4096 + 1},
        {"polygons one at a time", SHAPE_POLYGON, false, 2, 10, 2, 10},
        {"a point layer takes no line", SHAPE_POINT, false, 0, 5, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<double> ends, trips;
        for (int i = 0; i < c.count; ++i) {
            // The fractions need rounding when written as decimal text, so a difference in number
            // formatting between the two ways of writing would show in the table.
            const double x = 1000.0 + 37.125 * (i % 977) - 0.001 * i, y = -500.0 + 11.0625 * (i % 331) + 1e-7 * i;
            ends.insert(ends.end(), {x, y, x + 40.5 + (i % 13), y - 1.0 / (1 + i % 7)});
            trips.push_back(i % 5 == 0 ? 0.0 : 1.0 / (1 + i % 17) + 1000.0 * (i % 3));
        }
        const double specials[] = {nan, inf, -0.0, 1e300, -1e-300, 123456789012.5};
        for (int k = 0; k < 6 && 7 * k < c.count; ++k) {
            ends[static_cast<std::size_t>(4 * 7 * k + k % 4)] = specials[k];
            trips[static_cast<std::size_t>(7 * k)] = specials[5 - k];
        }
        const auto start = [&](CODLineShapeFile& od, const std::string& path) {
            ASSERT_TRUE(od.Create(path, c.shapeType, c.withDist));
            auto pts = Points({5, 6, 7, 8, 9, 10});
            for (int r = 0; r < c.before; ++r)
                od.WriteShapeWithDist(3, 1, nullptr, pts.data(), "mine", 2.5 * r, "A", "B", 4.0 + r);
        };
        TestFolder dir;
        int oneByOne = 0, atOnce = 0;
        {
            CODLineShapeFile od;
            start(od, dir / "single");
            // The text, zero distance and empty zone names given here are what WriteTripLines must
            // store for its lines, as it is passed only the text LOAD.
            for (int i = 0; i < c.count; ++i)
                if (od.WriteShapeWithDist(2, 1, nullptr, ends.data() + 4 * i, "LOAD", 0.0, "", "", trips[i]) >= 0)
                    ++oneByOne;
            od.Close();
        }
        {
            CODLineShapeFile od;
            start(od, dir / "blocks");
            CExecutor executor(c.workers);
            // Returns the lines written by this call alone; the records put in by start are not
            // counted, as the expected values show.
            atOnce = od.WriteTripLines(c.count, ends.data(), trips.data(), "LOAD", &executor);
            od.Close();
        }
        EXPECT_EQ(oneByOne, c.written);
        EXPECT_EQ(atOnce, c.written);
        // Comparing inside EXPECT_TRUE makes a mismatch print the extension and not the whole
        // content of both files.
        for (const char* ext : {".shp", ".shx", ".dbf"})
            EXPECT_TRUE(ReadFileBytes(dir / (std::string("blocks") + ext))
                == ReadFileBytes(dir / (std::string("single") + ext)))
                << ext;
    }
}

TEST(CODLineShapeFile, TripLinesOnWorkersThatDoNotStartFailWithoutWaiting)
{
    // Ten blocks on four workers, more than the buffers the writing keeps
    // ahead: when some workers' tasks never run, the others take every
    // block (nobody waits for a block no worker took) and the failure comes
    // out of the call; the layer is then abandoned and leaves no file.
    const int count = 10 * 4096 - 5;
    std::vector<double> ends, trips;
    for (int i = 0; i < count; ++i) {
        ends.insert(ends.end(), {1.0 * i, 2.0, 1.0 * i + 3.5, -4.0});
        trips.push_back(0.5 * (i % 9));
    }
    for (int started : {0, 1, 3}) {
        SCOPED_TRACE(started);
        TestFolder dir;
        CODLineShapeFile od;
        ASSERT_TRUE(od.Create(dir / "lines", SHAPE_POLYLINE, true));
        CExecutor executor(4);
        // This setting belongs to the class and not to one executor, so it has to be put back to
        // -1 below or it would reach later tests.
        CExecutor::FailTasksAfter(started);
        EXPECT_THROW(od.WriteTripLines(count, ends.data(), trips.data(), "LOAD", &executor), CExecutorError);
        CExecutor::FailTasksAfter(-1);
        // Abandon takes the place of Close here: the files made by Create must be gone afterwards,
        // not left half written.
        od.Abandon();
        struct stat st { };
        EXPECT_NE(::stat((dir / "lines.shp").c_str(), &st), 0);
        EXPECT_NE(::stat((dir / "lines.dbf").c_str(), &st), 0);
    }
}

// ---------------------------------------------------------------- malformed files

namespace {
// A polyline layer of one record with two parts and four points.
std::string MakeLine(const TestFolder& dir)
{
    CShapeFile shp;
    // EXPECT is used because ASSERT returns without a value, which a function returning a string
    // does not allow.
    EXPECT_TRUE(shp.Create(dir / "m", SHAPE_POLYLINE, false));
    auto pts = Points({0, 0, 1, 1, 2, 2, 3, 3});
    const int parts[] = {0, 2};
    shp.WriteShape(4, 2, parts, pts.data(), "line", 0);
    shp.Close();
    // Only the main file's bytes are returned; m.shx and m.dbf stay in the folder, and the tests
    // below read or damage them there.
    return ReadFileBytes(dir / "m.shp");
}
} // namespace

// One 32-bit little-endian value overwritten in the record. In the content the part count is at
// 36, the point count at 40 and the two part starts at 44 and 48.
struct MalformedCase {
    const char* what;
    std::size_t at;   // byte of the record content changed (from the content start, byte 108)
    std::uint32_t value;
};

TEST(CShapeFile, MalformedRecordsAreRefusedNeverReadPast)
{
    TestFolder dir;
    const std::string good = MakeLine(dir);
    const std::string goodShx = ReadFileBytes(dir / "m.shx");
    // Some values are chosen for overflow: 0x40000000 points of 16 bytes come to 0 in 32 bits, and
    // 0x7FFFFFF0 parts of 4 bytes come to -64, so a size check in 32-bit arithmetic would let them
    // through.
    const MalformedCase cases[] = {
        {"part count far too large", 36, 0x7FFFFFF0u},
        {"part count one too many", 36, 4},
        {"point count too large", 40, 1000000},
        {"point count huge", 40, 0x40000000u},
        {"negative point count", 40, 0xFFFFFFFFu},
        {"negative part count", 36, 0x80000000u},
        {"part start beyond the points", 48, 4},
        {"part starts descending", 48, 0xFFFFFFFFu},
        {"first part not at 0", 44, 1},
    };
    for (const MalformedCase& c : cases) {
        std::string b = good;
        PutLe32In(b, 108 + c.at, c.value);
        WriteFileBytes(dir / "m.shp", b);
        CShapeFile in;
        // Open succeeds because the damage lies inside a record; it must come to light in
        // ReadShape.
        ASSERT_TRUE(in.Open(dir / "m", true)) << c.what;
        // Starting from -1 shows that a failed read of an existing record sets both counts to 0.
        int n = -1, parts = -1;
        std::unique_ptr<int[]> s;
        EXPECT_FALSE(in.ReadShape(0, n, parts, s)) << c.what;
        EXPECT_EQ(n, 0) << c.what;
        EXPECT_EQ(parts, 0) << c.what;
        EXPECT_FALSE(s) << c.what;
        EXPECT_FALSE(in.GetErrorText().empty()) << c.what;
    }

    // Index entries that point outside the main file, or a record header
    // claiming less than the index.
    struct IndexCase {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool inShx;
    };
    // In the index, bytes 100 and 104 are the entry's offset and length; in the main file, 104 is
    // the length in the record header. All are in words: offset 10 is byte 20, inside the main
    // header, and length 1 is 2 bytes, less than the 4 of a shape type.
    const IndexCase index[] = {
        {"offset past the end", 100, 5000, true},
        {"offset inside the header", 100, 10, true},
        {"length past the end", 104, 5000, true},
        {"length below a shape type", 104, 1, true},
        {"record header shorter than the counts", 104, 10, false},
    };
    for (const IndexCase& c : index) {
        // Both files are written afresh from intact copies in each round, so the damage of one
        // case does not carry into the next.
        std::string shp = good, shx = goodShx;
        PutBe32In(c.inShx ? shx : shp, c.at, c.value);
        WriteFileBytes(dir / "m.shp", shp);
        WriteFileBytes(dir / "m.shx", shx);
        CShapeFile in;
        ASSERT_TRUE(in.Open(dir / "m", true)) << c.what;
        int n = -1, parts = -1;
        std::unique_ptr<int[]> s;
        EXPECT_FALSE(in.ReadShape(0, n, parts, s)) << c.what;
        EXPECT_EQ(n, 0) << c.what;
        double box[4] = {9, 9, 9, 9};
        // Selects the two bad offsets and the length of 1. For the other two cases the test leaves
        // open whether a box can be had.
        if (c.at == 100 || c.value == 1) {
            EXPECT_FALSE(in.GetBounds(0, box)) << c.what;
        }
    }

    // A main file cut short in its header, and a record cut short.
    WriteFileBytes(dir / "m.shx", goodShx);
    WriteFileBytes(dir / "m.shp", good.substr(0, 60));
    CShapeFile in;
    EXPECT_FALSE(in.Open(dir / "m", true));
    // Cuts off the last y coordinate. Open still accepts the file although the length in its
    // header no longer fits, and only reading the record fails.
    WriteFileBytes(dir / "m.shp", good.substr(0, good.size() - 8));
    ASSERT_TRUE(in.Open(dir / "m", true));
    int n = 0, parts = 0;
    std::unique_ptr<int[]> s;
    EXPECT_FALSE(in.ReadShape(0, n, parts, s));

    // The intact file reads.
    WriteFileBytes(dir / "m.shp", good);
    // The object still has the damaged file open; Open replaces that layer without a Close in
    // between.
    ASSERT_TRUE(in.Open(dir / "m", true));
    auto p = in.ReadShape(0, n, parts, s);
    ASSERT_TRUE(p);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(parts, 2);
}

TEST(CShapeFile, LayerWithDamagedTableIsRefused)
{
    TestFolder dir;
    MakeLine(dir);
    std::string dbf = ReadFileBytes(dir / "m.dbf");
    PutLe32In(dbf, 4, 1000); // more records than the file holds
    WriteFileBytes(dir / "m.dbf", dbf);
    // Installed for the scope of the test, it records messages so that the single warning can be
    // counted.
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CShapeFile in;
    EXPECT_FALSE(in.Open(dir / "m", true));
    EXPECT_FALSE(in.IsOpen());
    EXPECT_NE(in.GetErrorText().find("damaged"), std::string::npos);
    EXPECT_EQ(host.Count("warning"), 1);
}

TEST(CShapeFile, RandomlyDamagedLayersAreReadSafely)
{
    // Bytes of every file flipped at random: opening and reading every record
    // must stay within the data (the AddressSanitizer build checks it).
    TestFolder dir;
    {
        CShapeFile shp;
        ASSERT_TRUE(shp.Create(dir / "f", SHAPE_POLYGON, true, nullptr, true));
        auto ring = Points({0, 0, 0, 5, 5, 5, 5, 0, 0, 0, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1});
        const int parts[] = {0, 5};
        // Even numbers write the outer ring alone, odd ones both rings, so the records differ in
        // length and part count.
        for (int i = 0; i < 6; ++i)
            shp.WriteShapeWithValues(i % 2 ? 10 : 5, i % 2 ? 2 : 1, parts, ring.data(), "F" + std::to_string(i), i, i);
        shp.Close();
    }
    const std::string files[] = {"f.shp", "f.shx", "f.dbf"};
    std::string original[3];
    for (int k = 0; k < 3; ++k)
        original[k] = ReadFileBytes(dir / files[k]);
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    // A fixed seed makes each run damage the same bytes; the unsigned arithmetic wraps at 32 bits,
    // which is well defined.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        for (int k = 0; k < 3; ++k) {
            // Each round starts from the intact bytes, so damage does not pile up. A file gets 0
            // to 3 replaced bytes and, one time in ten, is cut to a shorter length that may be 0.
            std::string b = original[k];
            int flips = static_cast<int>(next() % 4);
            for (int f = 0; f < flips; ++f)
                b[next() % b.size()] = static_cast<char>(next() >> 24);
            if (next() % 10 == 0)
                b.resize(next() % b.size());
            WriteFileBytes(dir / files[k], b);
        }
        CShapeFile in;
        // Refusing a damaged layer is a correct outcome; only layers that open are read further.
        if (!in.Open(dir / "f", true))
            continue;
        ++opened;
        // Runs one step past both ends. For GetBounds, -1 is the whole layer; for the other calls
        // it is a record that does not exist.
        for (int r = -1; r <= in.GetRecordCount(); ++r) {
            int n = 0, parts = 0;
            std::unique_ptr<int[]> s;
            auto p = in.ReadShape(r, n, parts, s);
            if (p) {
                double sum = 0;
                // Touches every coordinate the count promises, so that a buffer shorter than n
                // points is caught.
                for (int i = 0; i < 2 * n; ++i)
                    sum += p[i];
                for (int i = 0; i < parts; ++i)
                    EXPECT_LT(s[i], n);
                (void)sum;
            }
            double box[4];
            in.GetBounds(r, box);
            // The extra step asks for a field number one past the last.
            for (int f = 0; f < in.GetAttributeCount() + 1; ++f) {
                in.ReadAttributeText(r, f);
                in.ReadAttributeDouble(r, f);
            }
        }
    }
    // Guards against a test that passes because nearly nothing was read: at least 51 of the 400
    // rounds must get past Open.
    EXPECT_GT(opened, 50);
}

TEST(CShapeFile, DamagedIndexesAreRefusedNamingTheFile)
{
    // A point layer of three records; each case damages its index the way a
    // file found in the wild was damaged.
    TestFolder dir;
    {
        CShapeFile out;
        ASSERT_TRUE(out.Create(dir / "p", SHAPE_POINT, false, nullptr));
        for (int i = 0; i < 3; ++i) {
            const double xy[2] = {1.0 + i, 2.0 + i};
            ASSERT_EQ(out.WriteShape(1, 0, nullptr, xy, "p", 0), i);
        }
        out.Close();
    }
    const std::string shx = ReadFileBytes(dir / "p.shx");
    ASSERT_EQ(shx.size(), 124u);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string wrap = shx;
    PutBe32In(wrap, 108, 0x80000032u); // entry 2: doubled in 32 bits it would be record 1's offset
    std::string negativeLength = shx;
    // Entry 3 starts at 116 and its length at 120; as a signed number, 0xFFFFFFF0 is -16.
    PutBe32In(negativeLength, 116 + 4, 0xFFFFFFF0u);
    std::string type = shx;
    PutLe32In(type, 32, SHAPE_POLYGON);
    // The reason is searched for within the error text, so it need only be a part of the message.
    // The cut index keeps 121 bytes: two whole entries and 5 bytes of the third.
    const Case cases[] = {
        {"offset with its top bit set", wrap, "negative record offset"},
        {"negative length", negativeLength, "negative record offset or length"},
        {"index of another shape type", type, "shape type 5"},
        {"partial last entry", shx.substr(0, shx.size() - 3), "ends inside an index entry"},
    };
    // Only the index is damaged; the main file and the table stay intact, so the error has to come
    // from p.shx and must name it.
    for (const Case& c : cases) {
        WriteFileBytes(dir / "p.shx", c.bytes);
        CShapeFile in;
        EXPECT_FALSE(in.Open(dir / "p", true)) << c.what;
        EXPECT_FALSE(in.IsOpen()) << c.what;
        const std::string text = in.GetErrorText();
        EXPECT_NE(text.find(dir / "p.shx"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
        // The reader of input data shows nothing and delivers nothing: it
        // tells its caller why, naming the file.
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        // Opened by the name of the main file, yet the error must name the index, the file that is
        // really damaged.
        CShapeTableSource source(dir / "p.shp");
        EXPECT_FALSE(source.IsOpen()) << c.what;
        EXPECT_EQ(host.Events().size(), 0u) << c.what;
        EXPECT_NE(source.GetOpenError().find(dir / "p.shx"), std::string::npos) << source.GetOpenError();
    }
    // The intact index reads every record.
    WriteFileBytes(dir / "p.shx", shx);
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "p", true));
    EXPECT_EQ(in.GetRecordCount(), 3);
}
