// Splitting and rebuilding the file names of result files.
#include <gtest/gtest.h>

#include "data/PathUtil.h"
#include "platform/Exceptions.h"
#include "tests/support/TestFolder.h"

// The folder keeps its last separator and the extension its dot, so the three parts joined give
// back the path.
struct SplitCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
};

// The cut falls after the last separator of either kind, and the extension starts at the last dot
// of what follows: "a.b.c" gives "a.b" and ".c".
TEST(PathUtil, SplitPathTable)
{
    const SplitCase cases[] = {
        {"C:\\out\\hot.txt", "C:\\out\\", "hot", ".txt"},
        {"/home/u/out/hot.txt", "/home/u/out/", "hot", ".txt"},
        {"out\\sub/hot.dbf", "out\\sub/", "hot", ".dbf"},
        {"hot", "", "hot", ""},
        {"hot.txt", "", "hot", ".txt"},
        {"/data.v2/hot", "/data.v2/", "hot", ""}, // a dot in a folder is no extension
        {"a.b.c", "", "a.b", ".c"},
        {"out/", "out/", "", ""},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        std::string folder, name, extension;
        SplitPath(c.path, folder, name, extension);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
        EXPECT_EQ(folder + name + extension, c.path);
        std::string f2, n2;
        SplitPathNoExtension(c.path, f2, n2);
        EXPECT_EQ(f2, c.folder);
        EXPECT_EQ(n2, c.name);
    }
}

// A separator already present on either side is kept in its own style and not doubled. An empty
// folder adds no slash, since "/a.dbf" would point to the root. An empty file name throws.
TEST(PathUtil, JoinUsesSlashOnlyWhereNeeded)
{
    EXPECT_EQ(JoinPath("out", "a.dbf"), "out/a.dbf");
    EXPECT_EQ(JoinPath("out/", "a.dbf"), "out/a.dbf");
    EXPECT_EQ(JoinPath("C:\\out\\", "a.dbf"), "C:\\out\\a.dbf");
    EXPECT_EQ(JoinPath("out", "/a.dbf"), "out/a.dbf");
    EXPECT_EQ(JoinPath("", "a.dbf"), "a.dbf");
    EXPECT_EQ(MakePath("out", "a", ".shp"), "out/a.shp");
    EXPECT_THROW(JoinPath("out", ""), CUserException);
    EXPECT_THROW(MakePath("out", "", ""), CUserException);
}

// The prefix goes between folder and name, and a default extension is added just where there is
// none: "hot.txt" keeps ".txt".
TEST(PathUtil, PrefixAndDefaultExtension)
{
    EXPECT_EQ(PrefixFileName("C:\\out\\hot.txt", "K"), "C:\\out\\Khot.txt");
    EXPECT_EQ(PrefixFileName("/tmp/out/model.dbf", "RegOut"), "/tmp/out/RegOutmodel.dbf");
    EXPECT_EQ(PrefixFileName("hot.txt", "K"), "Khot.txt");
    EXPECT_EQ(PrefixFileName("hot", "JTC"), "JTChot");
    EXPECT_EQ(AddDefaultExtension("C:\\out\\hot", ".dbf"), "C:\\out\\hot.dbf");
    EXPECT_EQ(AddDefaultExtension("C:\\out\\hot.txt", ".dbf"), "C:\\out\\hot.txt");
    EXPECT_EQ(AddDefaultExtension("hot", ".dbf"), "hot.dbf");
}

TEST(PathUtil, FolderExists)
{
    TestFolder dir;
    // SplitPath gives an empty folder for a bare name such as "hot.txt", so the empty text has to
    // count as existing.
    EXPECT_TRUE(FolderExists(""));
    EXPECT_TRUE(FolderExists(dir.Path()));
    EXPECT_TRUE(FolderExists(dir.Path() + "/"));
    EXPECT_FALSE(FolderExists(dir / "missing/"));
    WriteFileBytes(dir / "file", "x");
    EXPECT_FALSE(FolderExists(dir / "file"));
}
