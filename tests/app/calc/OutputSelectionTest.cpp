// Layers of an output selection follow the run's data coordinates: MIF/MID
// of projected data without a chosen projection are a plane in the data
// unit, and KML of projected data is not written, the user told why once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "data/DataPoint.h"
#include "data/formats/FileOutput.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"
#include "tests/support/TestFolder.h"

namespace {
CRunContext Context(int coordinateType, int dataUnit)
{
    CRunContext context;
    context.coordinateType = coordinateType;
    context.dataUnit = dataUnit;
    context.projectedKmlNoticeGiven = std::make_shared<std::atomic<bool>>(false);
    return context;
}

// The CoordSys line of the ".mif" written for the selection in the context.
std::string WrittenCoordSys(const TestFolder& dir, const COutputSelection& selection, const CRunContext* context)
{
    std::unique_ptr<CFileOutput> output = CreateFileOutput(selection, "", context);
    if (!output)
        return "<none>";
    output->Open(1, false, false, false);
    const double point[] = {100.0, 200.0};
    output->WriteShape("P", 1, point, 0);
    output->Close();
    const std::string text = ReadFileBytes(dir / "layer.mif");
    const std::size_t start = text.find("CoordSys");
    if (start == std::string::npos)
        return "<no clause>";
    return text.substr(start, text.find("\r\n", start) - start);
}
} // namespace

TEST(OutputSelection, MifOfProjectedDataWithoutAChosenProjectionIsAPlaneInTheDataUnit)
{
    TestFolder dir;
    const CRunContext feet = Context(COORD_PROJECTED, 1);
    const CRunContext metres = Context(COORD_PROJECTED, 2);
    const CRunContext spherical = Context(COORD_SPHERICAL, 0);
    const std::string plane = "CoordSys NonEarth Units \"ft\" Bounds (99.5000000000, 199.5000000000) (100.5000000000, 200.5000000000)";
    const std::string utm = "CoordSys Earth Projection 8, 104, \"m\", -87, 0, 0.9996, 500000, 0";
    struct Case {
        const char* what;
        std::string clause;
        const CRunContext* context;
        std::string expected;
    };
    const Case cases[] = {
        {"no projection chosen", "", &feet, plane},
        {"longitude/latitude kept from the list", "CoordSys Earth Projection 1, 104\n", &feet, plane},
        {"in metres", "", &metres, "CoordSys NonEarth Units \"m\" Bounds (99.5000000000, 199.5000000000) (100.5000000000, 200.5000000000)"},
        {"a chosen projection", utm + "\n", &feet, utm},
        {"spherical data", "CoordSys Earth Projection 1, 104\n", &spherical, "CoordSys Earth Projection 1, 104"},
        {"no run known", "CoordSys Earth Projection 1, 33\n", nullptr, "CoordSys Earth Projection 1, 33"},
    };
    for (const Case& c : cases) {
        COutputSelection selection(OUTPUT_MIF, dir / "layer.mif");
        selection.coordSys = c.clause;
        EXPECT_EQ(WrittenCoordSys(dir, selection, c.context), c.expected) << c.what;
    }
}

// Directions are no longitude and latitude either: their KML is refused with
// its own reason (no advice of another layer), and the Options page's
// "Save Primary file to KML" refuses them by the same check.
TEST(OutputSelection, KmlOfDirectionsDataIsNotWrittenAndTheUserIsToldWhy)
{
    TestFolder dir;
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    const CRunContext run = Context(COORD_DIRECTIONS, 0);
    const COutputSelection kml(OUTPUT_KML, dir / "layer.kml");
    EXPECT_EQ(CreateFileOutput(kml, "DM", &run), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "DMlayer.kml"));
    const auto events = host.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text,
        "No KML file was written to " + (dir / "layer.kml")
            + ": KML holds longitude and latitude only, and the data are directions (angles).");
    EXPECT_EQ(KmlRefusal(dir / "layer.kml", COORD_DIRECTIONS), events[0].text);
    // Other layers of directions data are written as chosen.
    EXPECT_NE(CreateFileOutput(COutputSelection(OUTPUT_SHAPEFILE, dir / "layer.shp"), "DM", &run), nullptr);
}

TEST(OutputSelection, KmlOfProjectedDataIsNotWrittenAndTheUserIsToldOncePerRun)
{
    TestFolder dir;
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    const CRunContext run = Context(COORD_PROJECTED, 1);
    const COutputSelection kml(OUTPUT_KML, dir / "layer.kml");
    {
        EXPECT_EQ(CreateFileOutput(kml, "A", &run), nullptr);
        EXPECT_EQ(CreateFileOutput(kml, "B", &run), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Alayer.kml"));
    const auto events = host.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "No KML file was written to " + (dir / "layer.kml") +
                                  ": KML holds longitude and latitude only, and the data are projected. Choose a shapefile, BNA or MIF/MID layer for them.");
    // The next run says it again; spherical data get their file.
    const CRunContext next = Context(COORD_PROJECTED, 1);
    EXPECT_TRUE(RefuseKmlForData(kml, &next));
    EXPECT_EQ(host.Count("warning"), 2);
    const CRunContext spherical = Context(COORD_SPHERICAL, 0);
    EXPECT_FALSE(RefuseKmlForData(kml, &spherical));
    EXPECT_NE(CreateFileOutput(kml, "S", &spherical), nullptr);
}

// The file a layer is written to has the extension of its format, whatever
// name was chosen: that is the file a report names, and the file whose
// presence from before a refused KML layer's line speaks of.
TEST(OutputSelection, ALayerIsNamedByTheFileItsFormatWrites)
{
    TestFolder dir;
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    const CRunContext spherical = Context(COORD_SPHERICAL, 0);
    struct Case {
        int code;
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        {OUTPUT_SHAPEFILE, "harrowgate.shp", "CHullharrowgate.shp"},
        {OUTPUT_SHAPEFILE, "harrowgate", "CHullharrowgate.shp"},
        {OUTPUT_BNA, "harrowgate.shp", "CHullharrowgate.bna"},
        {OUTPUT_MIF, "harrowgate.txt", "CHullharrowgate.mif"},
        {OUTPUT_KML, "harrowgate.shp", "CHullharrowgate.kml"},
        {OUTPUT_KML, "harrowgate.kml", "CHullharrowgate.kml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.chosen);
        const COutputSelection selection(c.code, dir / c.chosen);
        EXPECT_EQ(LayerFileName(selection, "CHull"), dir / c.written);
        // The writer makes that very file.
        std::unique_ptr<CFileOutput> output = CreateFileOutput(selection, "CHull", &spherical);
        ASSERT_NE(output, nullptr);
        output->Open(5, false, false, false);
        const double square[] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
        output->WriteShape("H", 5, square, 0);
        output->Close();
        EXPECT_TRUE(std::filesystem::exists(dir / c.written));
        std::filesystem::remove(dir / c.written);
    }
}

// KML refused for projected data, the name chosen "harrowgate.shp": the
// report's line names the ".kml" KML would have written, and says that a file
// of that name from before is not this run's; an old shapefile of the same
// base name is no concern of the KML layer.
TEST(OutputSelection, ARefusedKmlLayerNamesTheKmlFile)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    for (const char* earlier : {"", "CHullharrowgate.shp", "CHullharrowgate.kml"}) {
        SCOPED_TRACE(std::string("earlier file: ") + earlier);
        TestFolder dir;
        if (*earlier)
            std::ofstream(dir / earlier, std::ios::binary) << "an earlier layer";
        const CRunContext projected = Context(COORD_PROJECTED, 1);
        CHeldReplacements held;
        held.Hold();
        EXPECT_EQ(CreateFileOutput(COutputSelection(OUTPUT_KML, dir / "harrowgate.shp"), "CHull", &projected), nullptr);
        const std::vector<CHeldReplacements::Missing> missing = held.NotWritten();
        held.StopHolding();
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_EQ(missing[0].target, dir / "CHullharrowgate.kml");
        const std::string reason = "KML holds longitude and latitude only, and the data are projected";
        EXPECT_EQ(missing[0].reason,
            std::string(earlier) == "CHullharrowgate.kml" ? reason + "; " + kEarlierFileLeft : reason);
        // The user is told of the file as KML names it.
        EXPECT_EQ(
            host.Events().back().text.rfind("No KML file was written to " + (dir / "harrowgate.kml") + ": ", 0), 0u)
            << host.Events().back().text;
    }
}
