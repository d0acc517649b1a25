// KML layers: the exact document, point and line placemarks, escaped names and
// complete documents however few placemarks they hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/formats/FileOutput.h"
#include "data/formats/KmlFile.h"
#include "tests/support/TestFolder.h"

namespace {
// The exact start of a mode 1 document, CRLF line ends included, since the point test compares the
// whole file byte for byte. The style RedLineGreenPoly, which each placemark names in its
// styleUrl, holds a PointStyle here; line mode puts a LineStyle and a PolyStyle under the same id.
const std::string kPointHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<kml xmlns=\"http://earth.google.com/kml/2.1\">\r\n"
    "<Document>\r\n"
    "<name>Zentrafel Places</name>\r\n"
    "<Style id=\"highlightPlacemark\"><IconStyle><Icon><href>placemark_highlight.png</href></Icon></IconStyle>"
    "</Style>\r\n"
    "<Style id=\"normalPlacemark\"><IconStyle><Icon><href>placemark_normal.png</href></Icon></IconStyle></Style>\r\n"
    "<Style id=\"RedLineGreenPoly\">\r\n"
    "<PointStyle><color>ff0000ff</color><width>2</width></PointStyle></Style>\r\n";

// The coordinates come as finished text, such as "1.000000,2.000000", so the expected rounding is
// spelled out by each test; only the height ",0" is added here. The name goes in as it is, so it
// must hold no character that XML escapes.
std::string PointPlacemark(const std::string& name, const char* coordinates)
{
    return "<Placemark>\r\n<name>" + name +
           "</name>\r\n<styleUrl>#RedLineGreenPoly</styleUrl>\r\n"
           "<altitudeMode>relativeToGround</altitudeMode><altitude>100</altitude>\r\n"
           "<Point><coordinates> " +
           coordinates + ",0</coordinates></Point>\r\n</Placemark>\r\n";
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character after the start of each match, not after its end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(CKmlFile, PointModeWritesOnePlacemarkPerPoint)
{
    TestFolder dir;
    CKmlFile kml;
    // The extension given is replaced: "pts.shp" is opened and pts.kml is read back below.
    ASSERT_TRUE(kml.Open(dir / "pts.shp", 1));
    // Coordinates are x, y pairs, so six numbers make three points. 0.1234567 has one digit more
    // than is written and comes out as 0.123457.
    const double three[] = {1, 2, -3.5, 4.25, 0.1234567, 0};
    const double two[] = {10, 20, 30, 40};
    EXPECT_EQ(kml.Write(3, three, "A"), 1);
    EXPECT_EQ(kml.Write(2, two, "B"), 1);
    // Counts the calls of Write, not the five points they wrote; Close sets it back to 0.
    EXPECT_EQ(kml.GetWriteCount(), 2);
    kml.Close();
    EXPECT_EQ(kml.GetWriteCount(), 0);
    kml.Close(); // the end is written once
    EXPECT_EQ(ReadFileBytes(dir / "pts.kml"),
              kPointHeader + PointPlacemark("A", "1.000000,2.000000") + PointPlacemark("A", "-3.500000,4.250000") +
                  PointPlacemark("A", "0.123457,0.000000") + PointPlacemark("B", "10.000000,20.000000") +
                  PointPlacemark("B", "30.000000,40.000000") + "</Document></kml>");
}

TEST(CKmlFile, LineModeWritesOnePlacemarkPerWrite)
{
    TestFolder dir;
    CKmlFile kml;
    ASSERT_TRUE(kml.Open(dir / "line", 5));
    // An open path of four vertices. The expected text lists just these four, so the writer must
    // not repeat the first one to close the line.
    const double four[] = {0, 0, 0, 1, 1, 1, 1, 0};
    EXPECT_EQ(kml.Write(4, four, "Ell"), 1);
    kml.Close();
    const std::string text = ReadFileBytes(dir / "line.kml");
    EXPECT_NE(text.find("<Style id=\"RedLineGreenPoly\">\r\n<LineStyle><color>ff0000ff</color><width>2</width>"
                        "</LineStyle><PolyStyle><color>7f00ff00</color></PolyStyle></Style>\r\n"),
              std::string::npos);
    // Compares from the first placemark to the end of the file, so anything extra between the line
    // and the closing tags fails too. Line vertices carry the height 20, where points have 0.
    EXPECT_EQ(text.substr(text.find("<Placemark>")),
              "<Placemark>\r\n<name>Ell</name>\r\n<styleUrl>#RedLineGreenPoly</styleUrl>\r\n"
              "<LineString><extrude>1</extrude><tessellate>1</tessellate><altitudeMode>relativeToGround"
              "</altitudeMode><altitude>100</altitude>\r\n"
              "<coordinates>\r\n0.000000,0.000000,20\r\n0.000000,1.000000,20\r\n1.000000,1.000000,20\r\n"
              "1.000000,0.000000,20\r\n</coordinates>\r\n</LineString></Placemark>\r\n</Document></kml>");
    EXPECT_EQ(Count(text, "<Placemark>"), 1);
}

TEST(CKmlFile, ADocumentWithoutPlacemarksIsComplete)
{
    TestFolder dir;
    // Both passes write the same name, so the second must replace the first document; appending to
    // it would give two <Document> tags.
    for (int mode : {1, 3}) {
        CKmlFile kml;
        ASSERT_TRUE(kml.Open(dir / "empty", mode));
        kml.Close();
        const std::string text = ReadFileBytes(dir / "empty.kml");
        EXPECT_EQ(text.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        EXPECT_EQ(Count(text, "<Document>"), 1);
        EXPECT_EQ(Count(text, "<Style id=\"RedLineGreenPoly\">"), 1);
        // The 17 characters of the closing tags are the very last bytes, with no line break after
        // them.
        EXPECT_EQ(text.substr(text.size() - 17), "</Document></kml>");
        EXPECT_EQ(Count(text, "<Placemark>"), 0);
    }
}

TEST(CKmlFile, NamesAreEscaped)
{
    TestFolder dir;
    CKmlFile kml;
    ASSERT_TRUE(kml.Open(dir / "names", 1));
    const double pt[] = {1, 2};
    kml.Write(1, pt, "Ripley's <K> & \"L\"");
    // The single byte E4 (a-umlaut in Latin-1) must become the two bytes C3 A4, because the header
    // declares UTF-8.
    kml.Write(1, pt, "\xe4rger");
    kml.Close();
    const std::string text = ReadFileBytes(dir / "names.kml");
    EXPECT_NE(text.find("<name>Ripley&apos;s &lt;K&gt; &amp; &quot;L&quot;</name>"), std::string::npos);
    EXPECT_NE(text.find("<name>\xc3\xa4rger</name>"), std::string::npos);
}

TEST(CKmlFile, OpeningAgainFinishesTheFirstDocument)
{
    TestFolder dir;
    CKmlFile kml;
    ASSERT_TRUE(kml.Open(dir / "first", 1));
    const double pt[] = {1, 2};
    kml.Write(1, pt, "x");
    // No Close comes before this: Open itself has to end first.kml, whose closing tags and single
    // placemark are checked below.
    ASSERT_TRUE(kml.Open(dir / "second", 3));
    // The path is kept as it was given, without .kml, whereas the error further down names the
    // real file, held.kml.
    EXPECT_EQ(kml.GetPath(), dir / "second");
    EXPECT_EQ(kml.GetMode(), 3);
    kml.Close();
    const std::string first = ReadFileBytes(dir / "first.kml");
    EXPECT_EQ(first.substr(first.size() - 17), "</Document></kml>");
    EXPECT_EQ(Count(first, "<Placemark>"), 1);
    const std::string second = ReadFileBytes(dir / "second.kml");
    EXPECT_NE(second.find("<LineStyle>"), std::string::npos);

    // A folder that has the output's name makes Open fail; a Write after that returns 0.
    std::filesystem::create_directory(dir / "held.kml");
    CFileException error;
    EXPECT_FALSE(kml.Open(dir / "held", 1, &error));
    EXPECT_EQ(error.m_fileName, dir / "held.kml");
    EXPECT_EQ(kml.Write(1, pt, "x"), 0);
}

TEST(CKmlFile, ThroughTheLayerOutput)
{
    TestFolder dir;
    {
        // Code 16 selects KML. Close is not called, so the end of the block, which destroys the
        // output, must finish the file before it is read.
        CFileOutput out("ROUTE", dir / "route", 16);
        out.Open(3, true, true, false);
        const double line[] = {1, 2, 3, 4};
        EXPECT_EQ(out.WriteShapeWithAttributes("1", 2, line, 1, "o", "d", 2), 1);
        EXPECT_EQ(out.WriteShapeWithValue("2", 2, line, 1, 0), 1);
        EXPECT_EQ(out.WriteODShape("3", 2, line, "o", "d", 2), 1);
        EXPECT_EQ(out.WriteShape("4", 2, line, 0), 1);
    }
    const std::string text = ReadFileBytes(dir / "route.kml");
    EXPECT_EQ(Count(text, "<LineString>"), 4);
    // The placemark's name is the layer's name followed by the shape's id, here "ROUTE" and "4".
    EXPECT_NE(text.find("<name>ROUTE4</name>"), std::string::npos);
    {
        CFileOutput out("M", dir / "multi", 16);
        out.Open(8, false, false, false);
        const double points[] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(out.WriteShape("1", 3, points, 0), 1);
    }
    const std::string multi = ReadFileBytes(dir / "multi.kml");
    EXPECT_EQ(Count(multi, "<Point>"), 3); // a multipoint's points, not a line through them
    EXPECT_EQ(Count(multi, "<LineString>"), 0);
}
