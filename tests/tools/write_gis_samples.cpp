// Writes one sample of every layer, grid and table kind into a folder, for
// tools/verify/check_gis_outputs.py to read back with other tools. The values
// here and in the script belong together: change both.
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/formats/BnaFile.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/formats/GridCellShapeWriter.h"
#include "data/formats/GridFiles.h"
#include "data/formats/KmlFile.h"
#include "data/formats/MifFile.h"
#include "data/geometry/ReferenceGrid.h"
#include "data/geometry/ResultShape.h"
#include "data/formats/ShapeFile.h"

namespace {
// Set by Check and never cleared, so main can let the remaining writers run and still return 1 at
// the end.
bool g_failed = false;

// Records a failure without stopping: the caller carries on, so one run can name several failed
// samples on stderr.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "write_gis_samples: %s failed\n", what);
        g_failed = true;
    }
}

// Coordinates are passed as x,y pairs with a vertex count. Points have no parts, hence the 0 and
// the null part list.
void WritePoints(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/points", SHAPE_POINT, true, nullptr, true), "points");
    const double p1[] = {1.5, 2.5}, p2[] = {-3.25, 10}, p3[] = {100, -50};
    shp.WriteShapeWithValues(1, 0, nullptr, p1, "P1", 2.5, 3);
    shp.WriteShapeWithValues(1, 0, nullptr, p2, "P2", -1.125, 0);
    shp.WriteShapeWithValues(1, 0, nullptr, p3, "P3", 1e10, 7);
    shp.Close();
}

void WriteLines(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/lines", SHAPE_POLYLINE, false), "lines");
    const double l1[] = {0, 0, 1, 1, 2, 0, 5, 5, 6, 6};
    // Parts are given by the index of their first vertex, not of their first number: L1 has five
    // vertices, 0 to 2 in the first part and 3 and 4 in the second.
    const int parts1[] = {0, 3};
    const double l2[] = {-1, -1, 3, 2};
    shp.WriteShape(5, 2, parts1, l1, "L1", 0);
    shp.WriteShape(2, 1, nullptr, l2, "L2", 0);
    shp.Close();
}

void WritePolygons(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/polygons", SHAPE_POLYGON, true), "polygons");
    // A counter-clockwise open square with a clockwise open hole, and a
    // counter-clockwise closed triangle: written as valid shapefile rings.
    const double a[] = {0, 0, 10, 0, 10, 10, 0, 10, 2, 2, 2, 8, 8, 8, 8, 2};
    // The hole starts at vertex 4, which is a[8]; the square before it has four vertices because
    // its ring is left open.
    const int partsA[] = {0, 4};
    const double b[] = {20, 0, 30, 0, 25, 5, 20, 0};
    // The value is the area: 10 x 10 for the square less 6 x 6 for the hole gives 64.
    shp.WriteShapeWithValues(8, 2, partsA, a, "A", 64.0, 0);
    // Four vertices for a triangle, as the last repeats the first; its area is 10 x 5 / 2 = 25.
    shp.WriteShapeWithValues(4, 1, nullptr, b, "B", 25.0, 0);
    shp.Close();
}

void WriteMultipoints(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/multipoints", SHAPE_MULTIPOINT, false, nullptr, true), "multipoints");
    const double m1[] = {1, 1, 2, 3, -4, 0}, m2[] = {7, 8};
    // The last argument repeats the number of points, 3 for M1 and 1 for M2, so change it with the
    // coordinates.
    shp.WriteShape(3, 0, nullptr, m1, "M1", 3);
    shp.WriteShape(1, 0, nullptr, m2, "M2", 1);
    shp.Close();
}

void WriteLinesZ(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/linesz", SHAPE_POLYLINE_Z, false), "linesz");
    const double pts[] = {0, 0, 1, 2, 3, 3};
    // One height for each vertex, in the order of the x,y pairs; the vertex count passed below
    // covers both arrays.
    const double z[] = {1, 2, 3};
    // The geometry goes first because its return value is the table row that the attributes are
    // written to.
    int r = shp.WriteGeometry(3, 0, nullptr, pts, z);
    shp.GetTable().WriteText(r, 0, "Z1");
    shp.GetTable().WriteText(r, 1, "Z1");
    shp.Close();
}

void WriteCustom(const std::string& dir)
{
    CShapeFile shp;
    // Each field is a name, type, width and number of decimals. The writes below address the
    // fields by their position in this list, so reordering it means renumbering them.
    Check(shp.CreateWithFields(dir + "/custom", SHAPE_POINT,
                               {{"Name", CDbfFile::FIELD_TEXT, 12, 0},
                                {"Count", CDbfFile::FIELD_INTEGER, 10, 0},
                                {"Small", CDbfFile::FIELD_INTEGER, 4, 0},
                                {"Value", CDbfFile::FIELD_DECIMAL, 12, 4}}),
          "custom");
    CDbfFile& t = shp.GetTable();
    const double p[] = {0.5, 0.25};
    int r = shp.WriteGeometry(1, 0, nullptr, p);
    t.WriteText(r, 0, "ten digits");
    // Fits the ten-digit width but is beyond a signed 32-bit integer, whose largest value is
    // 2147483647.
    t.WriteInt(r, 1, 4000000000LL);
    t.WriteInt(r, 2, 123456);                 // too wide even in exponent notation: null
    t.WriteDouble(r, 3, 1.23456789e15);       // exponent notation
    // A second record at the same point; from here r names the new row.
    r = shp.WriteGeometry(1, 0, nullptr, p);
    // The first letter takes two bytes in UTF-8, so the text is 15 bytes long for a field 12 wide.
    t.WriteText(r, 0, "\xc3\xa4rger und mehr"); // cut at the width, not inside a character
    t.WriteInt(r, 1, -42);
    // The largest number that four digits hold, next to the one above that does not fit.
    t.WriteInt(r, 2, 9999);
    t.WriteDouble(r, 3, std::nan(""));        // null
    shp.Close();
}

void WriteOD(const std::string& dir)
{
    CFileOutput out("ODTrips", dir + "/od.txt", 2);
    // Shape kinds are given to Open as shapefile type numbers: 1 point, 3 polyline, 5 polygon.
    out.Open(3, true, true, false);
    const double t1[] = {1, 2, 3, 4, 5, 6};
    const double t2[] = {10, 10, 20, 30};
    out.WriteShapeWithAttributes("1", 3, t1, 12.5, "Z1", "Z2", 40.0);
    // The fourth argument is the length of the line: from (10, 10) to (20, 30) is the square root
    // of 10² + 20² = 500, about 22.36068.
    out.WriteShapeWithAttributes("2", 2, t2, 22.36068, "Z3", "Z4", 7.5);
    out.Close();
}

void WriteGrid(const std::string& dir)
{
    // 2 rows and 3 columns of cells 10 wide from the origin.
    CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    auto out = std::make_unique<CFileOutput>("Cell", dir + "/grid", 2);
    // Opened before the move below, after which out is null and the layer can only be closed
    // through the writer.
    out->Open(5, true, false, false);
    CGridCellShapeWriter writer(std::move(out));
    // One value for each of the 2 x 3 cells; the fraction in the last shows whether decimals
    // survive.
    const std::vector<double> values = {1, 2, 3, 4, 5, 6.5};
    Check(writer.WriteCells(grid, values) == 1, "grid");
    writer.Close();
}

// A layer that is created and closed without a single shape, the case of a routine that finds
// nothing.
void WriteEmpty(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/empty", SHAPE_POLYGON, false), "empty");
    shp.Close();
}

// Interchange layers: grid cells with values and a CoordSys clause, points
// with frequencies and awkward names, a polyline with values, a multipoint
// layer and an origin-destination layer with distances.
void WriteMif(const std::string& dir)
{
    // The constructors of CMifFile below are given the same projection numbers, 1 and 104, so keep
    // them in step with this text.
    const std::string clause = "CoordSys Earth Projection 1, 104\n";
    {
        CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
        auto out = std::make_unique<CFileOutput>("Cell", dir + "/mif_cells", 8);
        // Here the clause is set before Open, while the CMifFile samples below set it after Open
        // and before the first feature.
        out->SetCoordSys(clause);
        out->Open(5, true, false, false);
        CGridCellShapeWriter writer(std::move(out));
        const std::vector<double> values = {1, 2, 3, 4, 5, 6.5};
        Check(writer.WriteCells(grid, values) == 1, "mif_cells");
        writer.Close();
    }
    {
        CMifFile mif("Earth Projection", 1, 104);
        Check(mif.Open(dir + "/mif_points", 1, false, nullptr, true), "mif_points");
        mif.SetCoordSys(clause);
        const double p1[] = {1.5, 2.5}, p2[] = {-3.25, 10};
        // Attributes of this format are comma-separated quoted text, so a comma or a quote inside
        // a name must not split or end the field when read back.
        mif.Write(1, p1, "P,1", 3);
        mif.Write(1, p2, "say \"hi\"", 0);
        mif.Close();
    }
    {
        CMifFile mif("Earth Projection", 1, 104);
        Check(mif.Open(dir + "/mif_lines", 3, true), "mif_lines");
        mif.SetCoordSys(clause);
        const double line[] = {0, 0, 1, 1, 2, 0};
        mif.WriteWithValue(3, line, "L1", 2.25, 0);
        mif.Close();
    }
    {
        CMifFile mif("Earth Projection", 1, 104);
        // 8 is the shapefile type number of a multipoint; the three points below form one feature.
        Check(mif.Open(dir + "/mif_multipoints", 8, false), "mif_multipoints");
        mif.SetCoordSys(clause);
        const double m1[] = {1, 1, 2, 3, -4, 0};
        mif.Write(3, m1, "M1", 0);
        mif.Close();
    }
    {
        CFileOutput out("LOAD", dir + "/mif_od", 8);
        out.SetCoordSys(clause);
        out.Open(3, true, true, false);
        const double t1[] = {1, 2, 3, 4, 5, 6};
        const double t2[] = {10, 10, 20, 30};
        // The awkward characters are in the zone names this time, which pass through CFileOutput
        // rather than straight to CMifFile.
        out.WriteShapeWithAttributes("1", 3, t1, 12.5, "Z,1", "Z2", 40.0);
        out.WriteShapeWithAttributes("2", 2, t2, 22.36068, "Z3", "Z\"4\"", 7.5);
        out.Close();
    }
}

// KML layers: points, the lines of result shapes and an empty document.
void WriteKml(const std::string& dir)
{
    {
        CFileOutput out("Pt", dir + "/kml_points", 16);
        out.Open(1, false, false, false);
        const double p1[] = {1.5, 2.5}, p2[] = {-3.25, 10};
        // An ampersand and angle brackets are markup in XML, so the document only parses if the
        // name is escaped.
        out.WriteShape("A & <B>", 1, p1, 0);
        out.WriteShape("C", 1, p2, 0);
        out.Close();
    }
    {
        CFileOutput out("Res", dir + "/kml_lines", 16);
        CRectangleShape rect("Box", 0, 0, 2, 1);
        // The shapes are handed an output on which Open was not called here, unlike the points
        // above.
        Check(rect.Write(out) == 1, "kml_lines");
        CEllipseShape ellipse(4, 2, 10, 10, 0);
        // The vertices and the name are set before Write.
        ellipse.ComputeVertices(4, "Ell");
        Check(ellipse.Write(out) == 1, "kml_lines");
        out.Close();
    }
    CKmlFile empty;
    Check(empty.Open(dir + "/kml_empty", 1), "kml_empty");
    empty.Close();
}

// BNA layers: polygons with their table, lines, and origin-destination lines.
void WriteBna(const std::string& dir)
{
    {
        CFileOutput out("Hull", dir + "/bna_polygons", 4);
        out.Open(5, true, false, false);
        // A closed clockwise ring: five vertices, the last equal to the first.
        const double a[] = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0};
        out.WriteShapeWithValue("A", 5, a, 64.0, 0);
        // The comma and quotes test the header line of a BNA feature, where quoted names are
        // separated by commas.
        CRectangleShape rect("B,\"q\"", 20, 0, 10, 5);
        Check(rect.Write(out) == 1, "bna_polygons");
        out.Close();
    }
    {
        CBnaFile bna;
        Check(bna.Open(dir + "/bna_lines", 3, false), "bna_lines");
        const double line[] = {-1, -1, 3, 2};
        bna.WriteFeature(2, line, "L1");
        bna.Close();
    }
    {
        CFileOutput out("ODTrips", dir + "/bna_od", 4);
        out.Open(3, true, true, false);
        const double t1[] = {1, 2, 3, 4, 5, 6};
        out.WriteShapeWithAttributes("1", 3, t1, 12.5, "Z1", "Z2", 40.0);
        out.Close();
    }
}

// Grids: the same values as an ASCII grid and as x,y,z lines, for a grid of
// square cells with a missing value, one of cells that are not square, a grid
// built from its upper-right corner and a grid of one column.
void WriteGrids(const std::string& dir)
{
    // Not-a-number stands for the missing value in the cell values.
    const double none = std::numeric_limits<double>::quiet_NaN();
    struct Sample {
        const char* name;
        std::unique_ptr<CPointSet> grid;
        std::vector<double> values;
    };
    // Filled by push_back because a Sample owns its grid through a unique_ptr: it can be moved in,
    // but not copied from an initializer list.
    std::vector<Sample> samples;
    samples.push_back({"grid_square",
                       std::make_unique<CGridPointSet>(100, 200, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT,
                                                       DATA_METRES, TIME_DAYS),
                       {1, 2, 3, 4, none, 6.5}});
    // Nine values on three columns make three rows, over a height of 25 that cells of 10 do not
    // divide evenly.
    samples.push_back({"grid_oblong",
                       std::make_unique<CGridPointSet>(0, 0, 30, 25, 10, COORD_PROJECTED, DISTANCE_DIRECT,
                                                       DATA_METRES, TIME_DAYS),
                       {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    // The negative extents lead from (30, 20) back to the origin. The values run from 6 down to 1,
    // so in reverse they count up.
    samples.push_back({"grid_reversed",
                       CGridPointSet::CGridPointSetByColumns(30, 20, -30, -20, 3, COORD_PROJECTED, DISTANCE_DIRECT,
                                                             DATA_METRES, TIME_DAYS),
                       {6, 5, 4, 3, 2, 1}});
    // One column 10 wide and 30 high, with three values and so three cells; one value is negative.
    samples.push_back({"grid_column",
                       CGridPointSet::CGridPointSetByColumns(-5, -5, 10, 30, 1, COORD_PROJECTED, DISTANCE_DIRECT,
                                                             DATA_METRES, TIME_DAYS),
                       {0.5, -1.5, 2.5}});
    for (const Sample& sample : samples) {
        const std::string path = dir + "/" + sample.name;
        CAsciiGridFile asc;
        // The && skips WriteGrid when Open fails; either failure is reported under the sample's
        // name.
        Check(asc.Open(path) && asc.WriteGrid(*sample.grid, sample.values) == 1, sample.name);
        asc.Close();
        CXyzDatFile xyz;
        Check(xyz.Open(path) && xyz.WriteGrid(*sample.grid, sample.values) == 1, sample.name);
        xyz.Close();
    }
}

void WriteTables(const std::string& dir)
{
    // The same fields and rows are written in both modes, so the two results can be compared.
    for (int mode : {CDbfFile::MODE_DBF, CDbfFile::MODE_DAT}) {
        CDbfFile dbf;
        dbf.SetMode(mode);
        Check(dbf.Create(dir + "/table"), "table");
        // Wider than the 254 characters that a classic dBase text field allows.
        dbf.AddField("Long text", CDbfFile::FIELD_TEXT, 300, 0);
        dbf.AddField("Id", CDbfFile::FIELD_INTEGER, 10, 0);
        // The name has 11 characters with a space and a hyphen, while dBase field names hold ten.
        dbf.AddField("Mean x-dist", CDbfFile::FIELD_DECIMAL, 15, 6);
        // The second id is one more than a signed 32-bit integer holds; the third is the largest
        // that fits ten digits.
        const long long ids[] = {1, 2147483648LL, 9999999999LL};
        // With six decimals 1e10 needs 18 characters, more than the field's width of 15.
        const double xs[] = {0.5, -123.456789, 1e10};
        for (int r = 0; r < 3; ++r) {
            // Rows get 100 times a, 200 times b and 300 times c, the last filling the field
            // exactly.
            dbf.WriteText(r, 0, std::string(static_cast<std::size_t>(100 * (r + 1)), static_cast<char>('a' + r)));
            dbf.WriteInt(r, 1, ids[r]);
            dbf.WriteDouble(r, 2, xs[r]);
        }
        dbf.Close();
    }
}
} // namespace

// Returns 2 for a wrong number of arguments, 1 when a check failed or an exception ended the run,
// and otherwise 0.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_gis_samples FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    // An exception, unlike a failed Check, ends the run: the writers after it are skipped and
    // their samples are not written.
    try {
        WritePoints(dir);
        WriteLines(dir);
        WritePolygons(dir);
        WriteMultipoints(dir);
        WriteLinesZ(dir);
        WriteCustom(dir);
        WriteOD(dir);
        WriteGrid(dir);
        WriteEmpty(dir);
        WriteTables(dir);
        WriteMif(dir);
        WriteKml(dir);
        WriteBna(dir);
        WriteGrids(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_gis_samples: %s\n", e.what());
        return 1;
    }
    return g_failed ? 1 : 0;
}
