// The buffered binary file: what is read is what was written, whatever the
// order of writes and reads, and the sharing rules of its openers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/BinaryFile.h"
#include "platform/TempFiles.h"

namespace {
// Reads the file through a standard stream instead of CBinaryFile, so the tests compare what is
// really in the file and not what the class still holds in memory. A file that can't be opened
// gives an empty string, the same as an empty file.
std::string Slurp(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

// A string stands in for the file: each step applies the same write to both, compares the lengths
// and, on every third step, compares a read at a random place.
TEST(CBinaryFile, RandomWritesAndReadsMatchAPlainModel)
{
    const std::string name = CTemporaryFiles::Instance().NewFileName("zbin", ".bin");
    std::string model;
    // The fixed seed gives the same sequence on each run, so a failure comes back at the same
    // step.
    std::mt19937 rng(7);
    {
        CBinaryFile f;
        ASSERT_TRUE(f.Open(name, CBinaryFile::modeCreate | CBinaryFile::modeReadWrite | CBinaryFile::shareDenyWrite));
        for (int step = 0; step < 2000; ++step) {
            // Mostly appends, some rewrites, a few blocks past the cache and buffer sizes.
            std::size_t length = 1 + rng() % 300;
            if (rng() % 20 == 0)
                length = CBinaryFile::kReadCacheSize + 5;
            else if (rng() % 200 == 0)
                length = CBinaryFile::kWriteBufferSize + 17;
            // About a quarter of the writes start inside the existing data and may run past its
            // end; the rest append.
            std::uint64_t offset = rng() % 4 == 0 && !model.empty() ? rng() % model.size() : model.size();
            if (rng() % 50 == 0)
                offset = model.size() + 1000; // a gap, read back as zeros
            // The fill value repeats after 256 steps, so a random byte at every 97th position
            // helps to tell one block from another.
            std::string data(length, static_cast<char>(step));
            for (std::size_t k = 0; k < length; k += 97)
                data[k] = static_cast<char>(rng());
            f.WriteAt(offset, data.data(), data.size());
            // The model has to grow before replace, which throws when the offset lies past the
            // end. With 10 bytes, an offset of 1010 and a length of 5, it grows to 1015 and bytes
            // 10 to 1009 stay zero.
            if (model.size() < offset + length)
                model.resize(offset + length, '\0');
            model.replace(offset, length, data);
            ASSERT_EQ(f.GetLength(), model.size());
            if (step % 3 == 0) {
                std::uint64_t at = rng() % model.size();
                std::size_t want = 1 + rng() % 5000;
                std::string got(want, '\0');
                std::size_t n = f.ReadAt(at, got.data(), want);
                // A read that crosses the end is short: at 990 of 1000 bytes, asking for 50 gives
                // 10.
                ASSERT_EQ(n, std::min<std::size_t>(want, model.size() - at));
                got.resize(n);
                ASSERT_EQ(got, model.substr(at, n)) << "step " << step;
            }
        }
        // Closing comes first because the last comparison reads the file without going through f.
        f.Close();
    }
    EXPECT_EQ(Slurp(name), model);
}

TEST(CBinaryFile, SharingAndModes)
{
    const std::string name = CTemporaryFiles::Instance().NewFileName("zbin", ".bin");
    const unsigned write = CBinaryFile::modeReadWrite | CBinaryFile::shareDenyWrite;
    const unsigned read = CBinaryFile::modeRead | CBinaryFile::shareDenyWrite;
    CBinaryFile writer, other;
    ASSERT_TRUE(writer.Open(name, write));
    CFileException error;
    EXPECT_FALSE(other.Open(name, write, &error));
    EXPECT_EQ(error.m_fileName, name);
    // This opener only reads, but it denies writing, which conflicts with the writer that is
    // already open.
    EXPECT_FALSE(other.Open(name, read));
    EXPECT_TRUE(other.Open(name, CBinaryFile::modeRead)); // an opener that does not deny writes
    other.Close();
    writer.Close();

    // Two readers that both deny writing can share the file, and together they keep a writer out.
    CBinaryFile r1, r2;
    ASSERT_TRUE(r1.Open(name, read));
    EXPECT_TRUE(r2.Open(name, read));
    EXPECT_FALSE(writer.Open(name, write));
    EXPECT_THROW(r1.WriteAt(0, "x", 1), CFileException);
    EXPECT_TRUE(r1.IsReadOnly());

    CBinaryFile f;
    EXPECT_FALSE(f.Open(std::filesystem::path(name).parent_path().string(), CBinaryFile::modeRead, &error));
    EXPECT_FALSE(f.Open(name + ".missing", CBinaryFile::modeRead, &error));
    EXPECT_NE(error.m_osError, 0);
    // Neither Open succeeded, so f has no file, and reading then throws instead of returning a
    // count of zero.
    EXPECT_THROW(f.ReadAt(0, &error, 1), CFileException);
}

TEST(CBinaryFile, CreateTruncatesOnlyOnceTheFileIsFree)
{
    const std::string name = CTemporaryFiles::Instance().NewFileName("zbin", ".bin");
    {
        std::ofstream out(name, std::ios::binary);
        out << "keep me";
    }
    CBinaryFile holder;
    ASSERT_TRUE(holder.Open(name, CBinaryFile::modeRead | CBinaryFile::shareDenyWrite));
    CBinaryFile creator;
    EXPECT_FALSE(creator.Open(name, CBinaryFile::modeCreate | CBinaryFile::shareDenyWrite));
    // The refused Open must not have touched the contents, so the sharing check has to come before
    // the truncation. Checking the return value alone would not show a file emptied on the way to
    // a refusal.
    EXPECT_EQ(Slurp(name), "keep me");
    holder.Close();
    ASSERT_TRUE(creator.Open(name, CBinaryFile::modeCreate | CBinaryFile::shareDenyWrite));
    EXPECT_EQ(creator.GetLength(), 0u);
}
