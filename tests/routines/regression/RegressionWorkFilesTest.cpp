// The work files of the maximum-likelihood routines.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "data/SyncFactories.h"
#include "mle/RegFile.h"
#include "mle/Stats.h"
#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/regression/RegressionWorkFiles.h"

namespace {

// Whether another thread gets the lock within the time given (other test
// processes may hold it for a moment, so a free lock is waited for).
bool OtherThreadCanLock(unsigned timeoutMs = 0)
{
    // The question is asked from a separate thread because the lock is recursive for its holder:
    // on the thread that holds it, Lock would succeed and prove nothing.
    bool locked = false;
    std::thread t([&] {
        auto lock = CreateGlobalMutex("Regression");
        locked = lock->Lock(timeoutMs);
        // Released on the thread that took it, so that asking does not leave the lock held.
        if (locked)
            lock->Unlock();
    });
    // The join comes before the return, since the thread writes to this function's locals by
    // reference.
    t.join();
    return locked;
}

// The names are relative, so they are looked up in the current folder. They cover both sets of
// work file names, plain and with a 2.
std::vector<std::string> CurrentFolderWorkFiles()
{
    std::vector<std::string> found;
    for (const char* name : {"tempdata", "tempdata2", "olsreg.rdt", "olsreg.rhd", "olsreg2.rdt", "olsreg2.rhd"})
        if (std::filesystem::exists(name))
            found.push_back(name);
    return found;
}

TEST(RegressionWorkFiles, WritesConvertsAndKeepsEveryValue)
{
    // Very small, very large, negative and inexact decimals, all within the range of a float, so
    // each has a finite, nonzero float to be compared with.
    const std::vector<double> x1 = {0.0000004, 0.000012, 123456.789, -3.25e-20, 7.0, 1e30, 0.1};
    // Declared outside the block so that the path can still be checked once the work files object
    // is gone.
    std::string folder;
    {
        CExecutor executor;
        CRegressionWorkFiles work({"X1", "X2"}, "Y", executor);
        EXPECT_EQ(work.NameList(), "X1,X2,Y");
        folder = work.Folder();
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(GetTemporaryFolder()));
        EXPECT_EQ(std::filesystem::path(work.TextFileName()).filename(), "tempdata");
        EXPECT_EQ(std::filesystem::path(work.BaseName()).filename(), "olsreg");
        // Record i holds x1[i], i and 2i + 0.5; for i = 3 that is -3.25e-20, 3 and 6.5.
        for (size_t i = 0; i < x1.size(); ++i)
            work.AddRecord({x1[i], static_cast<double>(i)}, 2.0 * i + 0.5);
        // The lock is held from before Run. No waiting is needed to show this, while showing below
        // that it is free again needs a timeout.
        EXPECT_FALSE(OtherThreadCanLock());
        // Run converts the text file first, then hands the base name to the callback and returns
        // the callback's result. Here the text file is already gone and 1234 has become the
        // buffer's row count.
        const std::vector<float> stored = work.Run(1234, [&](const std::string& base) {
            EXPECT_FALSE(std::filesystem::exists(work.TextFileName()));
            EXPECT_EQ(MLE::GetBufferRows(), 1234);
            // A block of 100 rows is larger than the 7 records, so a single ReadBlock brings all 7
            // x 3 = 21 values.
            MLE::RegFile r(base, 100);
            EXPECT_EQ(r.GetObs(), 7);
            EXPECT_EQ(r.GetNames(), "X1,X2,Y");
            const size_t floats = r.ReadBlock();
            return std::vector<float>(r.GetBuffer().Data(), r.GetBuffer().Data() + floats);
        });
        ASSERT_EQ(stored.size(), 21u);
        for (size_t i = 0; i < x1.size(); ++i) {
            // Values lie record by record, three to a record. The comparison is exact: the way
            // through the text file must end at the same float as a direct cast.
            EXPECT_EQ(stored[3 * i], static_cast<float>(x1[i])) << i;
            EXPECT_EQ(stored[3 * i + 1], static_cast<float>(i));
            EXPECT_EQ(stored[3 * i + 2], static_cast<float>(2.0 * i + 0.5));
        }
        // The converted files outlive Run; they go with the folder when the object is destroyed.
        EXPECT_TRUE(std::filesystem::exists(work.BaseName() + ".rdt"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(OtherThreadCanLock(60000));
    EXPECT_TRUE(CurrentFolderWorkFiles().empty());
    // The row count is set by a free function, not kept in the work object, so 500 is set here to
    // keep 1234 from reaching later tests.
    MLE::SetBufferRows(500);
}

TEST(RegressionWorkFiles, NoWorkFileRemainsAfterAFailingEstimation)
{
    // Run from a folder of its own, so that nothing can be made in it unseen.
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path cwd = std::filesystem::temp_directory_path() / "zentrafel_workfiles_cwd";
    std::filesystem::create_directories(cwd);
    std::filesystem::current_path(cwd);
    std::string folder;
    try {
        CExecutor executor;
        CRegressionWorkFiles work({"X", "Z"}, "Y", executor, true);
        folder = work.Folder();
        EXPECT_EQ(std::filesystem::path(work.TextFileName()).filename(), "tempdata2");
        EXPECT_EQ(std::filesystem::path(work.BaseName()).filename(), "olsreg2");
        // X and Z get the same value in every record, which makes X'X singular and the estimation
        // fail.
        for (int i = 1; i <= 5; ++i)
            work.AddRecord({1.0 * i, 1.0 * i}, 2.0 * i + 1);
        work.Run(0, [](const std::string& base) {
            // The capture must be ended on both ways out, since GoogleTest allows only one stdout
            // capture at a time. The handler then rethrows, so that the error passes through Run.
            testing::internal::CaptureStdout();
            MLE::OlsStat ols(base, "Y", "X,Z");
            try {
                ols.CalcOlsStats(); // X'X is singular: Z equals X
            } catch (...) {
                testing::internal::GetCapturedStdout();
                throw;
            }
            testing::internal::GetCapturedStdout();
            return 0;
        });
        FAIL() << "the estimation should have failed";
    } catch (const MLE::ModelError& e) {
        EXPECT_STREQ(e.message, "CalcOlsStats: X'X matrix was almost singular.");
    }
    // An empty path would make the next check pass without showing anything.
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
    EXPECT_TRUE(OtherThreadCanLock(60000));
    // The working folder belongs to the whole process, so it is put back before the temporary one
    // is deleted.
    std::filesystem::current_path(here);
    std::filesystem::remove_all(cwd);
    // A failure while writing (a record of the wrong size) cleans up as well.
    try {
        CExecutor executor;
        CRegressionWorkFiles work({"A", "B"}, "Y", executor);
        folder = work.Folder();
        // One value for the two names A and B: AddRecord throws and the next line is not reached.
        work.AddRecord({1.0}, 2.0);
        FAIL();
    } catch (const MLE::RegFileError& e) {
        EXPECT_STREQ(e.message, "a regression work record has the wrong number of values");
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Many records are formatted on several threads and written in their order.
TEST(RegressionWorkFiles, ManyRecordsKeepTheirOrder)
{
    CExecutor executor;
    CRegressionWorkFiles work({"I", "X"}, "Y", executor);
    const int n = 150001;
    for (int i = 0; i < n; ++i)
        work.AddRecord({static_cast<double>(i), i * 0.001}, -1.5 * i);
    const std::string& base = work.Convert(0);
    // Ten rows more than there are records, so one ReadBlock returns all 450003 values.
    MLE::RegFile r(base, n + 10);
    ASSERT_EQ(r.GetObs(), n);
    ASSERT_EQ(r.ReadBlock(), static_cast<size_t>(3 * n));
    // Every 997th record is checked. Rows and columns of val count from 1: record 997 is row 998
    // and holds 997, 0.997 and -1495.5, each rounded to float.
    for (int i = 0; i < n; i += 997) {
        EXPECT_EQ(r.GetBuffer().val(static_cast<size_t>(i) + 1, 1), static_cast<float>(i));
        EXPECT_EQ(r.GetBuffer().val(static_cast<size_t>(i) + 1, 2), static_cast<float>(i * 0.001));
        EXPECT_EQ(r.GetBuffer().val(static_cast<size_t>(i) + 1, 3), static_cast<float>(-1.5 * i));
    }
}

TEST(RegressionWorkFiles, UsesTheRoutinesLock)
{
    auto lock = CreateGlobalMutex("Regression");
    {
        CExecutor executor;
        // The caller's lock is passed in and must outlive the work files, hence its declaration
        // outside the block.
        CRegressionWorkFiles work({"X"}, "Y", executor, false, lock.get());
        EXPECT_FALSE(OtherThreadCanLock());
        // The lock is recursive for its holder.
        EXPECT_TRUE(lock->Lock(0));
        lock->Unlock();
    }
    // The test's lock object still exists here, so this shows that it was released, not merely
    // destroyed.
    EXPECT_TRUE(OtherThreadCanLock(60000));
}

} // namespace
