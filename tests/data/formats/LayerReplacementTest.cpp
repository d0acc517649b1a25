// Writers that replace files: an old layer, table or grid stays byte for byte
// as it was until the new one is complete, whatever goes wrong on the way;
// no temporary file is left behind by a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/formats/GridFiles.h"
#include "data/PointSet.h"
#include "platform/BinaryFile.h"
#include "platform/FileReplacement.h"
#include "tests/support/TestFolder.h"
#include "tests/support/TestPointSets.h"

extern char** environ;

namespace {
// Every file of the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : std::string("<folder>");
    return files;
}

// A layer of count points written through the program's layer output.
void WriteLayer(const std::string& path, int code, int count, double shift)
{
    CFileOutput out("", path, code);
    out.Open(1, true, false, false);
    for (int i = 0; i < count; ++i) {
        const double p[2] = {shift + i, 2.0 * i};
        ASSERT_EQ(out.WriteShapeWithValue("f" + std::to_string(i), 1, p, i, 0), 1);
    }
    out.Close();
}

struct LayerCase {
    const char* name;
    int code;
    std::vector<std::string> extensions; // the files of the layer, the last one made last
};

const LayerCase kLayers[] = {
    {"shapefile", 2, {".shp", ".shx", ".dbf"}},
    {"BNA with its table", 4, {".dbf", ".bna"}},
    {"MIF/MID", 8, {".mif", ".mid"}},
    {"KML", 16, {".kml"}},
};
} // namespace

TEST(LayerReplacement, ANewLayerReplacesTheOldOneOnlyWhenComplete)
{
    for (const LayerCase& c : kLayers) {
        TestFolder dir;
        const std::string path = dir / "layer.txt";
        WriteLayer(path, c.code, 3, 0.0);
        const auto old = Snapshot(dir.Path());
        ASSERT_EQ(old.size(), c.extensions.size()) << c.name;

        CFileOutput out("", path, c.code);
        out.Open(1, true, false, false);
        const double p[2] = {7, 8};
        ASSERT_EQ(out.WriteShapeWithValue("new", 1, p, 1.0, 0), 1);
        // While the layer is written the old files are untouched.
        for (const auto& [name, bytes] : old)
            EXPECT_EQ(ReadFileBytes(dir / name), bytes) << c.name << " " << name;
        out.Close();
        const auto now = Snapshot(dir.Path());
        ASSERT_EQ(now.size(), old.size()) << c.name; // no temporary left
        for (const std::string& extension : c.extensions)
            EXPECT_NE(now.at("layer" + extension), old.at("layer" + extension)) << c.name << extension;
    }
}

TEST(LayerReplacement, AFailureLeavesTheOldLayerByteIdentical)
{
    for (const LayerCase& c : kLayers) {
        // The last file of the layer is held by another writer: the layer
        // cannot be made, nothing of it is written.
        {
            TestFolder dir;
            const std::string path = dir / "layer";
            WriteLayer(path, c.code, 3, 0.0);
            const auto old = Snapshot(dir.Path());
            CBinaryFile holder;
            ASSERT_TRUE(holder.Open(dir / ("layer" + c.extensions.back()), CBinaryFile::modeReadWrite | CBinaryFile::shareDenyWrite));
            CFileOutput out("", path, c.code);
            try {
                out.Open(1, true, false, false);
                ADD_FAILURE() << c.name << ": a held file was replaced";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_fileName, dir / ("layer" + c.extensions.back())) << c.name;
            }
            holder.Close();
            EXPECT_EQ(Snapshot(dir.Path()), old) << c.name;
        }
        // A file of the layer cannot be replaced when the new layer is complete
        // (a folder has taken its name): the others keep their old bytes.
        {
            TestFolder dir;
            const std::string path = dir / "layer";
            WriteLayer(path, c.code, 3, 0.0);
            CFileOutput out("", path, c.code);
            out.Open(1, true, false, false);
            const double p[2] = {7, 8};
            ASSERT_EQ(out.WriteShapeWithValue("new", 1, p, 1.0, 0), 1);
            const std::string blocked = dir / ("layer" + c.extensions.back());
            std::filesystem::remove(blocked);
            std::filesystem::create_directory(blocked);
            std::filesystem::create_directory(blocked + "/inside"); // a folder that is not empty
            auto old = Snapshot(dir.Path());
            std::erase_if(old, [](const auto& file) { return CFileReplacement::IsTemporaryName(file.first); });
            EXPECT_THROW(out.Close(), CFileException) << c.name;
            EXPECT_EQ(Snapshot(dir.Path()), old) << c.name; // the temporaries are gone too
        }
    }
}

TEST(LayerReplacement, TablesAndGridsKeepTheOldFileOnFailure)
{
    TestFolder dir;
    auto set = testpoints::MakeSet({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    const std::vector<double> values = {1, 2, 3, 4};
    // The x,y,z grid: written, then written again but never closed.
    {
        CXyzDatFile file;
        ASSERT_TRUE(file.Open(dir / "grid"));
        ASSERT_EQ(file.WriteGrid(*set, values), 1);
        file.Close();
    }
    const std::string grid = ReadFileBytes(dir / "grid.dat");
    ASSERT_FALSE(grid.empty());
    {
        CXyzDatFile file;
        ASSERT_TRUE(file.Open(dir / "grid"));
        ASSERT_EQ(file.WriteGrid(*set, std::vector<double>{9, 9, 9, 9}), 1);
        // a failure before Close: the writer goes without finishing
    }
    EXPECT_EQ(ReadFileBytes(dir / "grid.dat"), grid);
    // The ASCII grid: its name taken by a folder when it is finished.
    {
        CAsciiGridFile file;
        ASSERT_TRUE(file.Open(dir / "ascii"));
        set->SetColumnCount(2);
        ASSERT_EQ(file.WriteGrid(*set, values), 1);
        std::filesystem::create_directories(dir / "ascii.asc/inside");
        EXPECT_THROW(file.Close(), CFileException);
    }
    // A dBase table abandoned after a write that went wrong.
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(dir / "table"));
        ASSERT_TRUE(table.AddField("A", CDbfFile::FIELD_INTEGER, 5, 0));
        ASSERT_TRUE(table.WriteInt(0, 0, 1));
        table.Close();
    }
    const std::string dbf = ReadFileBytes(dir / "table.dbf");
    {
        CDbfFile table;
        ASSERT_TRUE(table.Create(dir / "table"));
        ASSERT_TRUE(table.AddField("B", CDbfFile::FIELD_TEXT, 5, 0));
        table.Abandon();
    }
    EXPECT_EQ(ReadFileBytes(dir / "table.dbf"), dbf);
    // ".dat" tables are written the same way.
    {
        CDbfFile table;
        table.SetMode(CDbfFile::MODE_DAT);
        ASSERT_TRUE(table.Create(dir / "table"));
        ASSERT_TRUE(table.AddField("A", CDbfFile::FIELD_INTEGER, 5, 0));
        ASSERT_TRUE(table.WriteInt(0, 0, 2));
    }
    EXPECT_TRUE(FileExists(dir / "table.dat"));
    // Nothing but the files themselves is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_FALSE(CFileReplacement::IsTemporaryName(entry.path().string())) << entry.path();
}

TEST(LayerReplacement, AKilledWriterLeavesTheOldLayerIntact)
{
    // A writer of a layer of 1,000,000 points is killed half-way: the old
    // layer of that name stays byte for byte as it was.
    TestFolder dir;
    const std::string path = dir / "big";
    WriteLayer(path, 2, 10, 0.0);
    const auto old = Snapshot(dir.Path());
    ASSERT_EQ(old.size(), 3u);

    const std::string tool = std::string(ZENTRAFEL_BUILD_DIR) + "/tests/tools/write_large_layer";
    ASSERT_TRUE(FileExists(tool)) << tool;
    std::vector<std::string> args = {tool, path, "1000000", "2"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // Kill it once its temporary main file holds a few megabytes.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            std::error_code ignored;
            if (CFileReplacement::IsTemporaryName(entry.path().string()) &&
                entry.path().string().find(".shp.") != std::string::npos && entry.file_size(ignored) > (4u << 20))
                seen = true;
        }
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(seen) << "the writer never got under way";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";

    for (const auto& [name, bytes] : old)
        EXPECT_EQ(ReadFileBytes(dir / name), bytes) << name;
    // What the killed writer left are its temporaries, hidden and recognisable.
    int left = 0;
    for (const auto& [name, bytes] : Snapshot(dir.Path()))
        if (!old.count(name)) {
            EXPECT_TRUE(CFileReplacement::IsTemporaryName(dir / name)) << name;
            ++left;
        }
    EXPECT_GT(left, 0);

    // The next write of the layer removes them (their writer no longer runs).
    std::vector<std::string> again = {tool, path, "10", "2"};
    std::vector<char*> againArgv;
    for (std::string& a : again)
        againArgv.push_back(a.data());
    againArgv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&child, tool.c_str(), nullptr, nullptr, againArgv.data(), environ), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_FALSE(CFileReplacement::IsTemporaryName(entry.path().string())) << entry.path();
}
