// Writes one sample of every layer and table kind into a folder, for
// tools/verify/check_gis_outputs.py to read back with other tools. The values
// here and in the script belong together: change both.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/DbfFile.h"
#include "data/FileOutput.h"
#include "data/GridCellShapeWriter.h"
#include "data/ReferenceGrid.h"
#include "data/ShapeFile.h"

namespace {
bool g_failed = false;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "write_gis_samples: %s failed\n", what);
        g_failed = true;
    }
}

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
    const int partsA[] = {0, 4};
    const double b[] = {20, 0, 30, 0, 25, 5, 20, 0};
    shp.WriteShapeWithValues(8, 2, partsA, a, "A", 64.0, 0);
    shp.WriteShapeWithValues(4, 1, nullptr, b, "B", 25.0, 0);
    shp.Close();
}

void WriteMultipoints(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/multipoints", SHAPE_MULTIPOINT, false, nullptr, true), "multipoints");
    const double m1[] = {1, 1, 2, 3, -4, 0}, m2[] = {7, 8};
    shp.WriteShape(3, 0, nullptr, m1, "M1", 3);
    shp.WriteShape(1, 0, nullptr, m2, "M2", 1);
    shp.Close();
}

void WriteLinesZ(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/linesz", SHAPE_POLYLINE_Z, false), "linesz");
    const double pts[] = {0, 0, 1, 2, 3, 3};
    const double z[] = {1, 2, 3};
    int r = shp.WriteGeometry(3, 0, nullptr, pts, z);
    shp.GetTable().WriteText(r, 0, "Z1");
    shp.GetTable().WriteText(r, 1, "Z1");
    shp.Close();
}

void WriteCustom(const std::string& dir)
{
    CShapeFile shp;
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
    t.WriteInt(r, 1, 4000000000LL);
    t.WriteInt(r, 2, 123456);                 // too wide even in exponent notation: null
    t.WriteDouble(r, 3, 1.23456789e15);       // exponent notation
    r = shp.WriteGeometry(1, 0, nullptr, p);
    t.WriteText(r, 0, "\xc3\xa4rger und mehr"); // cut at the width, not inside a character
    t.WriteInt(r, 1, -42);
    t.WriteInt(r, 2, 9999);
    t.WriteDouble(r, 3, std::nan(""));        // null
    shp.Close();
}

void WriteOD(const std::string& dir)
{
    CFileOutput out("ODTrips", dir + "/od.txt", 2);
    out.Open(3, true, true, false);
    const double t1[] = {1, 2, 3, 4, 5, 6};
    const double t2[] = {10, 10, 20, 30};
    out.WriteShapeWithAttributes("1", 3, t1, 12.5, "Z1", "Z2", 40.0);
    out.WriteShapeWithAttributes("2", 2, t2, 22.36068, "Z3", "Z4", 7.5);
    out.Close();
}

void WriteGrid(const std::string& dir)
{
    // 2 rows and 3 columns of cells 10 wide from the origin.
    CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    auto out = std::make_unique<CFileOutput>("Cell", dir + "/grid", 2);
    out->Open(5, true, false, false);
    CGridCellShapeWriter writer(std::move(out));
    const std::vector<double> values = {1, 2, 3, 4, 5, 6.5};
    Check(writer.WriteCells(grid, values) == 1, "grid");
    writer.Close();
}

void WriteEmpty(const std::string& dir)
{
    CShapeFile shp;
    Check(shp.Create(dir + "/empty", SHAPE_POLYGON, false), "empty");
    shp.Close();
}

void WriteTables(const std::string& dir)
{
    for (int mode : {CDbfFile::MODE_DBF, CDbfFile::MODE_DAT}) {
        CDbfFile dbf;
        dbf.SetMode(mode);
        Check(dbf.Create(dir + "/table"), "table");
        dbf.AddField("Long text", CDbfFile::FIELD_TEXT, 300, 0);
        dbf.AddField("Id", CDbfFile::FIELD_INTEGER, 10, 0);
        dbf.AddField("Mean x-dist", CDbfFile::FIELD_DECIMAL, 15, 6);
        const long long ids[] = {1, 2147483648LL, 9999999999LL};
        const double xs[] = {0.5, -123.456789, 1e10};
        for (int r = 0; r < 3; ++r) {
            dbf.WriteText(r, 0, std::string(static_cast<std::size_t>(100 * (r + 1)), static_cast<char>('a' + r)));
            dbf.WriteInt(r, 1, ids[r]);
            dbf.WriteDouble(r, 2, xs[r]);
        }
        dbf.Close();
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_gis_samples FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_gis_samples: %s\n", e.what());
        return 1;
    }
    return g_failed ? 1 : 0;
}
