// The reasons the program gives for a file it cannot open: a process with no
// descriptor left is told so, not that its file cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/System.h"
#include "tests/support/DescriptorsUsedUp.h"
#include "tests/support/TestFolder.h"

TEST(OpenErrorReason, TheReasonsAUserMeetsInTheProgramsWords)
{
    struct Case {
        int error;
        std::string reason;
    };
    const Case cases[] = {
        {EMFILE, "too many open files"},
        {ENFILE, "too many open files in the system"},
        {ENOENT, "it does not exist"},
        {EACCES, "permission denied"},
        {EPERM, "permission denied"},
        {EISDIR, "it is a folder"},
        {ENOMEM, "not enough memory"},
        {EIO, std::strerror(EIO)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenErrorReason(c.error), c.reason) << c.error;
}

TEST(WhyFileCannotBeOpened, SaysTooManyOpenFilesWhenNoDescriptorIsLeft)
{
    TestFolder folder;
    const std::string good = folder / "good.param";
    std::ofstream(good) << "[Options]\r\nDumpSimData=1\r\n";
    EXPECT_EQ(WhyFileCannotBeOpened(good), "");
    EXPECT_EQ(WhyFileCannotBeOpened(folder / "missing.param"), "it does not exist");
    std::string reason;
    {
        DescriptorsUsedUp full;
        ASSERT_TRUE(full.Take());
        reason = WhyFileCannotBeOpened(good);
    }
    EXPECT_EQ(reason, "too many open files");
    // Once descriptors are free the file opens again.
    EXPECT_EQ(WhyFileCannotBeOpened(good), "");
}
