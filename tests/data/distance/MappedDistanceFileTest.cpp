/*
 * Pins down the on-disk layout and the access rules of mapped distance files. Tests create a file,
 * fill it through the mapping, let go of it, and then either read the raw bytes or open it again
 * with the dimensions and signatures it must match. Letting go comes first because a file still
 * held refuses a second Open or Create. Failures are compared by message text, which ErrorOf
 * extracts. The last test covers the process-wide registry, which shares ownership of the files
 * registered in it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/distance/MappedDistanceFile.h"
#include "data/SpatialException.h"
#include "platform/TempFiles.h"

namespace {
std::vector<unsigned char> ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, so callers notice a missing file by its
    // size.
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators take every byte as it is; formatted iterators would skip bytes
    // that look like white space.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // Truncation matters when a damaged copy is shorter than the file it replaces: without it the
    // old tail could remain and the file would not be cut short.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string NewPath()
{
    return CTemporaryFiles::Instance().NewFileName("disttest", ".dist");
}

// Returns a fixed text when nothing is thrown, so a missing error shows up as a failed comparison.
// Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CSpatialException& e) {
        return e.what();
    }
    return "(no error)";
}

// A 3 x 5 file with distances i * 10 + j.
std::string MakeThreeByFive(double fromSignature, double toSignature)
{
    const std::string path = NewPath();
    auto file = CMappedDistanceFile::Create(path, 3, 5, fromSignature, toSignature);
    for (int i = 0; i < 3; ++i) {
        double row[5];
        for (int j = 0; j < 5; ++j)
            row[j] = i * 10 + j;
        file->WriteRow(i, row);
    }
    // Closed before the path is handed on, since the callers open the file again and an open file
    // is not shared.
    file->Close();
    return path;
}
} // namespace

TEST(MappedDistanceFile, SizeRoundsUpToTheGranularity)
{
    EXPECT_EQ(DistanceFileSize(3, 5), 65536);
    EXPECT_EQ(DistanceFileSize(0, 0), 65536);
    // The largest row that fits one granule: 4096 + 7680 * 8 = 65536 exactly. One more distance
    // gives 65544 bytes, which rounds up to 131072.
    EXPECT_EQ(DistanceFileSize(1, (65536 - 4096) / 8), 65536);
    // One distance past the exact fit must take a whole second granule.
    EXPECT_EQ(DistanceFileSize(1, (65536 - 4096) / 8 + 1), 131072);
    // Sizes beyond 32 bits.
    EXPECT_EQ(DistanceFileSize(40000, 40000), ((4096LL + 40000LL * 40000 * 8 + 65535) / 65536) * 65536);
}

TEST(MappedDistanceFile, NewFileHasTheHeaderAndTheFillBytes)
{
    const std::string path = NewPath();
    {
        // The inner scope ends the mapping before the bytes are read back from disk.
        auto file = CMappedDistanceFile::Create(path, 3, 5, 12.5, -3.25);
        EXPECT_TRUE(file->IsWritable());
        file->Set(0, 0, 1.5);
    }
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 65536u);
    EXPECT_EQ(std::memcmp(bytes.data(), "DIST", 4), 0);
    // Copies the value out of the byte buffer instead of casting a pointer, which would break the
    // aliasing rules.
    auto i32 = [&](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f64 = [&](std::size_t at) {
        double v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    EXPECT_EQ(i32(4), 3);
    EXPECT_EQ(i32(8), 5);
    EXPECT_EQ(i32(12), 0);
    EXPECT_EQ(f64(16), 12.5);
    EXPECT_EQ(f64(24), -3.25);
    // The format version, which the header checks below damage at this same offset.
    EXPECT_EQ(i32(32), 1);
    EXPECT_EQ(i32(36), 0);
    for (std::size_t k = 40; k < 4096; ++k)
        ASSERT_EQ(bytes[k], 0xA5) << k;
    // The distances start right after the 4096-byte header block; element (0, 0) takes bytes 4096
    // to 4103.
    EXPECT_EQ(f64(4096), 1.5);
    // Distances not written and the padding after the data read as 0xA5.
    for (std::size_t k = 4104; k < 65536; ++k)
        ASSERT_EQ(bytes[k], 0xA5) << k;
    ::unlink(path.c_str());
}

TEST(MappedDistanceFile, OpensWhatWasWrittenReadOnly)
{
    const std::string path = MakeThreeByFive(7.0, 8.0);
    auto file = CMappedDistanceFile::Open(path, 3, 5, 7.0, 8.0);
    EXPECT_FALSE(file->IsWritable());
    EXPECT_EQ(file->GetRowCount(), 3);
    EXPECT_EQ(file->GetColumnCount(), 5);
    // Row 2, column 4 was written as 2 * 10 + 4, the last element of the matrix.
    EXPECT_EQ(file->Get(2, 4), 24.0);
    EXPECT_EQ(file->GetRow(1)[3], 13.0);
    EXPECT_EQ(ErrorOf([&] { file->Set(0, 0, 1); }), kDistanceFileReadOnlyError);
    file.reset();
    ::unlink(path.c_str());
}

// Starts from one good file and changes either the arguments of Open or the bytes on disk. The
// expected messages also fix the order of the checks, so reordering them in Open shows up here.
TEST(MappedDistanceFile, HeaderChecksRefuseOtherFiles)
{
    const std::string path = MakeThreeByFive(7.0, 8.0);
    const auto good = ReadBytes(path);
    struct Case {
        const char* what;
        std::int32_t rows, columns;
        double fromSignature, toSignature;
        // Null where the bytes stay good and just the arguments differ.
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* error;
    };
    // The 3 x 5 data take 15 * 8 = 120 bytes, so 4096 + 119 is one byte short. A 20-byte file
    // still holds the magic and fails as a matrix error, while an empty one has no magic to match.
    const Case cases[] = {
        {"sets swapped", 5, 3, 8.0, 7.0, nullptr, kDistanceFileMatrixError},
        {"other sets of the same size", 3, 5, 7.0, 8.5, nullptr, kDistanceFileSignatureError},
        {"from signature", 3, 5, 7.5, 8.0, nullptr, kDistanceFileSignatureError},
        {"fewer rows", 2, 5, 7.0, 8.0, nullptr, kDistanceFileMatrixError},
        {"magic", 3, 5, 7.0, 8.0, [](auto& b) { b[0] = 'X'; }, kDistanceFileMagicError},
        {"version", 3, 5, 7.0, 8.0, [](auto& b) { b[32] = 2; }, kDistanceFileVersionError},
        // Magic is checked before the version, the version before the counts.
        {"magic and version", 3, 5, 7.0, 8.0, [](auto& b) { b[1] = 'X', b[32] = 2; }, kDistanceFileMagicError},
        {"version and counts", 5, 3, 7.0, 8.0, [](auto& b) { b[32] = 0; }, kDistanceFileVersionError},
        // A file cut short is refused before it is mapped (reading it would fault).
        {"cut inside the data", 3, 5, 7.0, 8.0, [](auto& b) { b.resize(4096 + 119); }, kDistanceFileMatrixError},
        {"cut after the header block", 3, 5, 7.0, 8.0, [](auto& b) { b.resize(4096); }, kDistanceFileMatrixError},
        {"cut inside the header", 3, 5, 7.0, 8.0, [](auto& b) { b.resize(20); }, kDistanceFileMatrixError},
        {"empty file", 3, 5, 7.0, 8.0, [](auto& b) { b.clear(); }, kDistanceFileMagicError},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one damage from leaking into the next.
        auto bytes = good;
        if (c.damage)
            c.damage(bytes);
        WriteBytes(path, bytes);
        EXPECT_EQ(ErrorOf([&] { CMappedDistanceFile::Open(path, c.rows, c.columns, c.fromSignature, c.toSignature); }),
                  c.error)
            << c.what;
    }
    // Exactly the header block and the data, without the padding, still opens.
    auto bytes = good;
    // Accepted although shorter than DistanceFileSize(3, 5): the length check asks for the data,
    // not for the padding.
    bytes.resize(4096 + 120);
    WriteBytes(path, bytes);
    EXPECT_EQ(CMappedDistanceFile::Open(path, 3, 5, 7.0, 8.0)->Get(2, 4), 24.0);
    ::unlink(path.c_str());
    EXPECT_EQ(ErrorOf([&] { CMappedDistanceFile::Open(path, 3, 5, 7.0, 8.0); }), kDistanceFileOpenError);
}

TEST(MappedDistanceFile, WritesStayInsideTheMatrix)
{
    const std::string path = NewPath();
    auto file = CMappedDistanceFile::Create(path, 4, 3, 0, 0);
    const double block[4] = {1, 2, 3, 4};
    // The arguments are first row, first column, row count and column count; the block is read row
    // by row.
    file->Write(1, 1, 2, 2, block); // rows 1-2, columns 1-2
    EXPECT_EQ(file->Get(1, 1), 1.0);
    EXPECT_EQ(file->Get(1, 2), 2.0);
    EXPECT_EQ(file->Get(2, 1), 3.0);
    EXPECT_EQ(file->Get(2, 2), 4.0);
    // Rows 3 to 4 of a matrix with rows 0 to 3. With the two counts swapped the block would fit,
    // so this also guards the argument order.
    EXPECT_EQ(ErrorOf([&] { file->Write(3, 0, 2, 1, block); }), kDistanceFileRangeError);
    EXPECT_EQ(ErrorOf([&] { file->Write(0, 2, 1, 2, block); }), kDistanceFileRangeError);
    EXPECT_EQ(ErrorOf([&] { file->Set(-1, 0, 1); }), kDistanceFileRangeError);
    // Column 3 of a 3-column row would land on element (1, 0) if just the linear offset were
    // checked.
    EXPECT_EQ(ErrorOf([&] { file->Set(0, 3, 1); }), kDistanceFileRangeError);
    file.reset();
    ::unlink(path.c_str());
}

TEST(MappedDistanceFile, AFileIsNotShared)
{
    const std::string path = NewPath();
    auto file = CMappedDistanceFile::Create(path, 2, 2, 0, 0);
    // The first mapping is still alive, so neither a reader nor a new writer gets the file until
    // it is released.
    EXPECT_EQ(ErrorOf([&] { CMappedDistanceFile::Open(path, 2, 2, 0, 0); }), kDistanceFileOpenError);
    EXPECT_EQ(ErrorOf([&] { CMappedDistanceFile::Create(path, 2, 2, 0, 0); }), kDistanceFileCreateError);
    file.reset();
    EXPECT_NO_THROW(CMappedDistanceFile::Open(path, 2, 2, 0, 0));
    ::unlink(path.c_str());
    EXPECT_EQ(ErrorOf([&] { CMappedDistanceFile::Create("/nonexistent-folder/x.dist", 2, 2, 0, 0); }),
              kDistanceFileCreateError);
}

TEST(MappedDistanceFile, RegistryKeysAndClosing)
{
    int a = 0, b = 0;
    const std::string key = MappedDistanceKey(&a, &b);
    char expected[64];
    // Eight hex digits are a minimum: shorter addresses are padded with zeros, longer ones are
    // printed in full.
    std::snprintf(expected, sizeof expected, "MapFrom%08llxTo%08llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&a)),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&b)));
    EXPECT_EQ(key, expected);
    EXPECT_EQ(MappedDistanceKey(nullptr, nullptr), "MapFrom00000000To00000000");

    // Empties the registry first, so that the count of 1 below does not depend on files registered
    // earlier in the process.
    CloseMappedDistances();
    const std::string path = NewPath();
    std::shared_ptr<CMappedDistanceFile> file = CMappedDistanceFile::Create(path, 2, 2, 0, 0);
    RegisterMappedDistanceFile(key, file);
    // The file was created without a key; registering it sets the key.
    EXPECT_EQ(file->GetKey(), key);
    EXPECT_EQ(FindMappedDistanceFile(key), file);
    EXPECT_EQ(MappedDistanceFileCount(), 1);
    // Observes the file without owning it, which shows when the last owner lets go.
    std::weak_ptr<CMappedDistanceFile> watch = file;
    file.reset();
    EXPECT_FALSE(watch.expired()); // the registry holds it
    CloseMappedDistances();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(FindMappedDistanceFile(key), nullptr);
    EXPECT_EQ(MappedDistanceFileCount(), 0);
    ::unlink(path.c_str());
}
