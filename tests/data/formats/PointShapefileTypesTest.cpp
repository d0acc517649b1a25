// Shapefiles of the shape types the GIS converter writes for points (with Z,
// with M, as multipoints) and for other shapes (tests/fixtures/real/shapefile,
// tools/fixtures/make_real_tables.sh; the points GDAL reads,
// tools/verify/dbf_reference.py): the first are read as points, the others
// refused with the reason by the description, the reader and a parameter
// file's load alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/formats/DataFileInfo.h"
#include "data/formats/FileVariableSelector.h"
#include "data/formats/TableSource.h"
#include "platform/HostServices.h"
#include "tests/support/TableTestUtil.h"

namespace {
using Rows = std::vector<std::vector<double>>;

std::string Layer(const std::string& name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/shapefile/" + name + ".shp";
}
} // namespace

TEST(PointShapefileTypes, PointsWithZOrMAndOnePointMultipointsAreRead)
{
    // X and Y of each record; KIND is text (no number), HOUR a number; the
    // null shape of record 3 is skipped and said once.
    for (const char* name : {"pointz", "pointm", "multipoint", "multipointz", "multipointm"}) {
        SCOPED_TRACE(name);
        CDataFileInfo info;
        ASSERT_EQ(info.DescribeShapefile(Layer(name)), 1) << info.GetDescribeError();
        EXPECT_EQ(info.m_columnNames, (std::vector<std::string> {"X", "Y", "KIND", "HOUR"}));
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CShapeTableSource source(Layer(name));
        ASSERT_TRUE(source.IsOpen()) << source.GetOpenError();
        EXPECT_EQ(source.GetRecordCount(), 5);
        EXPECT_EQ(ReadTableRows(source, 4, {{0, "<None>"}, {1, "<None>"}, {3, "<None>"}}),
            (Rows {{151.2093, -33.8688, -1, 3}, {-87.6298, 41.8781, -1, 14}, {179.95, -17.7, -1, 22},
                {-179.95, -16.5, -1, 9}}));
        ASSERT_EQ(host.Count("warning"), 1);
        EXPECT_NE(host.Events()[0].text.find("record 3"), std::string::npos) << host.Events()[0].text;
    }
}

TEST(PointShapefileTypes, OtherShapesAreRefusedWithTheirReason)
{
    struct Case {
        const char* name;
        std::string holds;
    };
    const Case cases[] = {
        {"polygons", "polygons"},
        {"lines", "lines"},
        {"several", "multipoints of several points (record 2 holds 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Layer(c.name);
        const std::string reason = "'" + path + "' holds " + c.holds
            + ", not points: a data file of incidents is a "
              "point layer.";
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeShapefile(path), 0);
        EXPECT_EQ(info.GetDescribeError(), reason);
        EXPECT_TRUE(info.m_columnNames.empty());
        // The reader refuses it when it is opened, for the same reason.
        CShapeTableSource source(path);
        EXPECT_FALSE(source.IsOpen());
        EXPECT_EQ(source.GetOpenError(), reason);
        EXPECT_TRUE(ReadTableRows(source, 3, {{0, "<None>"}}).empty());
        // A parameter file naming it is refused whole, in the load's words.
        CFileVariableSelector selector(nullptr, 3, nullptr, {}, {});
        CMemoryParameterSection section;
        section.Write("pfilecount", "1");
        section.Write("pfilename0", path);
        section.Write("pfiletype0", "3");
        EXPECT_FALSE(selector.LoadParameters(section, "p"));
        EXPECT_EQ(selector.GetLoadError(), "The data file '" + path + "' (pfilename0) cannot be described: " + reason);
        EXPECT_EQ(selector.GetFileCount(), 0);
    }
}
