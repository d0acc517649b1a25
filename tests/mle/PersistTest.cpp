// Depot, typed records, DString and FltMatrix.
// Record bytes: tools/verify/mle_algebra_reference.py (struct.pack).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestSupport.h"

using namespace MLE;
using namespace MLETest;

namespace {

// Gives a test its own directory and deletes the whole tree when the object goes out of scope,
// also when the test ends early. The constructor asks googletest for the current test, so create
// it inside a running TEST body and not as a global.
class TempDir {
public:
    TempDir()
    {
        // The directory name joins the random seed and the bare test name without the suite name,
        // so two tests with equal names in different suites would share a directory.
        path = std::filesystem::temp_directory_path() /
               ("zmle_persist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// Reads a whole file and returns two lower-case hex digits per byte, so byte 0x3f becomes "3f". A
// file that cannot be opened yields an empty string, which then fails the comparison with the
// expected bytes.
std::string Hex(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The loop variable must be unsigned: a plain char may be negative from 0x80 up, and its
    // shifted value would then index before the digit table.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Takes a std::string because its stored length lets zero bytes through. Binary mode prevents
// newline translation, and the stream is flushed and closed on return, so the file can be read at
// once.
void WriteBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

TEST(MleDepot, Operations)
{
    Depot d(3, 10);
    EXPECT_EQ(d.GetType(), 3);
    EXPECT_EQ(d.GetDim(), 10u);
    const char text[] = "0123456789";
    d.AddData(text, 0, 10);
    // Offset 2 plus 8 bytes ends exactly at the 10 bytes held, the largest extract allowed from
    // there. The Extract(4, 8) case below needs 12 and must throw.
    const Depot e = d.Extract(2, 8, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.Data()), 8), "23456789");
    // The receiver's bytes come first, giving 8 + 10 = 18. The type of the result is the argument
    // 5, not the 3 that both inputs carry.
    const Depot c = e.Concat(d, 5);
    EXPECT_EQ(c.GetType(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Data()), 18), "23456789" "0123456789");
    char out[4];
    // Offset 14 lies 6 bytes into the second part, since the first takes 8, so the copy gives
    // "6789" and ends exactly at byte 18.
    c.CopyData(out, 14, 4);
    EXPECT_EQ(std::string(out, 4), "6789");
    Depot copy(c);
    Depot assigned;
    assigned = c;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(assigned.Data()), 18),
              std::string(reinterpret_cast<const char*>(copy.Data()), 18));
    const Depot empty;
    EXPECT_EQ(empty.GetType(), 0);
    EXPECT_EQ(empty.GetDim(), 0u);
    EXPECT_EQ(empty.Data(), nullptr);
    // The failing ranges step just past the 10 bytes: 5 + 6 and 3 + 8 both make 11. The "AddData
    // pos" case adds nothing at all, but position 11 is itself beyond the end and is still
    // refused.
    CheckErrorTable({
        {"Extract(4,8)", [&] { return ReportOf<DepotError>([&] { (void)d.Extract(4, 8, 3); }); },
         "\nDepotError: Extract: not enough data to extract\n"},
        {"AddData", [&] { return ReportOf<DepotError>([&] { d.AddData(text, 5, 6); }); },
         "\nDepotError: AddData: the data will not fit in Buffer\n"},
        {"AddData pos", [&] { return ReportOf<DepotError>([&] { d.AddData(text, 11, 0); }); },
         "\nDepotError: AddData: the data will not fit in Buffer\n"},
        {"CopyData", [&] { char b[8]; return ReportOf<DepotError>([&] { d.CopyData(b, 3, 8); }); },
         "\nDepotError: CopyData: the data will not fit in aBuff\n"},
    });
}

TEST(MleDepot, RecordBytes)
{
    TempDir dir;
    const Matrix m(2, 3, "1 2 3 4 5 6");
    m.Save(dir.File("m.rec"));
    // The record is a 4-byte type (2), a 4-byte body length, the doubles row by row, then rows and
    // columns, all little-endian. The length 0x38 is 56: six doubles take 48 bytes and the two
    // trailing dimensions 8.
    EXPECT_EQ(Hex(dir.File("m.rec")),
              "0200000038000000000000000000f03f00000000000000400000000000000840000000000000104000000000000014400000000000"
              "0018400200000003000000");
    // The targets start with other shapes, one smaller and one larger than 2 x 3, to show that
    // Load takes the dimensions from the record.
    Matrix back(1, 1);
    back.Load(dir.File("m.rec"));
    EXPECT_EQ(back.GetRows(), 2u);
    EXPECT_EQ(back.GetCols(), 3u);
    ExpectNear(back, {1, 2, 3, 4, 5, 6}, 0, "loaded");
    Matrix wide(5, 7);
    wide.Load(dir.File("m.rec"));
    EXPECT_EQ(wide.GetRows(), 2u);

    DString ab("AB");
    ab.Save(dir.File("s.rec"));
    // Type 1 with length 6: two characters, with no terminating zero, followed by the 4-byte text
    // length 2.
    EXPECT_EQ(Hex(dir.File("s.rec")), "0100000006000000414202000000");
    DString sb;
    sb.Load(dir.File("s.rec"));
    EXPECT_EQ(sb.Str(), "AB");

    Vector v = Vec({0.5, -2});
    v.Save(dir.File("v.rec"));
    // Type 3 with length 0x14, which is 20: two doubles of 8 bytes and one 4-byte dimension.
    EXPECT_EQ(Hex(dir.File("v.rec")), "0300000014000000000000000000e03f00000000000000c002000000");
    Vector vb(1);
    vb.Load(dir.File("v.rec"));
    ExpectNear(vb, {0.5, -2}, 0, "vector loaded");

    // Several records one after another, each read takes one.
    {
        std::FILE* f = std::fopen(dir.File("many.rec").c_str(), "wb");
        m.Write(f);
        v.Write(f);
        ab.Write(f);
        std::fclose(f);
    }
    std::FILE* f = std::fopen(dir.File("many.rec").c_str(), "rb");
    Matrix m2(1, 1);
    Vector v2(1);
    DString s2;
    // Reads must follow the order of the writes, because each record starts with its type and a
    // mismatch is an error, as the "wrong type" case of the next test shows.
    m2.Read(f);
    v2.Read(f);
    s2.Read(f);
    std::fclose(f);
    ExpectNear(m2, {1, 2, 3, 4, 5, 6}, 0, "first");
    ExpectNear(v2, {0.5, -2}, 0, "second");
    EXPECT_EQ(s2.Str(), "AB");
}

TEST(MleDepot, ReadFailures)
{
    TempDir dir;
    Vec({1, 2}).Save(dir.File("v.rec"));
    WriteBytes(dir.File("empty.rec"), "");
    // Six bytes end inside the 8-byte header. The explicit count is needed because construction
    // from a plain literal would stop at the first zero byte.
    WriteBytes(dir.File("short.rec"), std::string("\x02\x00\x00\x00\x38\x00", 6));
    // The header is complete and announces 56 body bytes, but only two follow, so the failure
    // moves on from the header to the buffer.
    WriteBytes(dir.File("body.rec"), std::string("\x02\x00\x00\x00\x38\x00\x00\x00\x01\x02", 10));
    // A 2 x 3 trailer on a body of 16 bytes of doubles.
    WriteBytes(dir.File("trailer.rec"),
               std::string("\x02\x00\x00\x00\x18\x00\x00\x00", 8) + std::string(16, '\0') +
                   std::string("\x02\x00\x00\x00\x03\x00\x00\x00", 8));
    // The body length 12 matches the bytes present, so reading succeeds. The trailer claims
    // dimension 2, which would need 2 * 8 + 4 = 20, and FromDepot rejects it.
    WriteBytes(dir.File("vtrailer.rec"), std::string("\x03\x00\x00\x00\x0c\x00\x00\x00", 8) + std::string(8, '\0') +
                                             std::string("\x02\x00\x00\x00", 4));
    // The literal is split before "AB" because A and B are hex digits and would otherwise be
    // absorbed into the preceding \x00 escape. The trailer claims 5 characters where the body
    // holds 2.
    WriteBytes(dir.File("strailer.rec"), std::string("\x01\x00\x00\x00\x06\x00\x00\x00" "AB\x05\x00\x00\x00", 14));
    // The parent directories do not exist either, so the same path fails for saving as well as for
    // loading.
    const std::string missing = dir.File("no/such/file");
    CheckErrorTable({
        {"wrong type", [&] { return ReportOf<DepotError>([&] { Matrix m(1, 1); m.Load(dir.File("v.rec")); }); },
         "\nDepotError: Read: attempt to read wrong object type\n"},
        {"empty file", [&] { return ReportOf<DepotError>([&] { Matrix m(1, 1); m.Load(dir.File("empty.rec")); }); },
         "\nDepotError: Read: failure to read TypeHeader from file\n"},
        {"short header", [&] { return ReportOf<DepotError>([&] { Matrix m(1, 1); m.Load(dir.File("short.rec")); }); },
         "\nDepotError: Read: failure to read TypeHeader from file\n"},
        {"short body", [&] { return ReportOf<DepotError>([&] { Matrix m(1, 1); m.Load(dir.File("body.rec")); }); },
         "\nDepotError: Read: failure to read Buffer from file\n"},
        {"matrix trailer", [&] { return ReportOf<DepotError>([&] { Matrix m(1, 1); m.Load(dir.File("trailer.rec")); }); },
         "\nDepotError: Matrix::FromDepot: the body length disagrees with the dimensions\n"},
        {"vector trailer", [&] { return ReportOf<DepotError>([&] { Vector v(1); v.Load(dir.File("vtrailer.rec")); }); },
         "\nDepotError: Vector::FromDepot: the body length disagrees with the dimension\n"},
        {"dstring trailer", [&] { return ReportOf<DepotError>([&] { DString s; s.Load(dir.File("strailer.rec")); }); },
         "\nDepotError: DString::FromDepot: the body length disagrees with the text length\n"},
        {"load missing", [&] { return ReportOf<PersistError>([&] { Matrix m(1, 1); m.Load(missing); }); },
         "\nPersistError: Load: cannot open the input file\n"},
        {"save missing", [&] { return ReportOf<PersistError>([&] { Matrix(1, 1).Save(missing); }); },
         "\nPersistError: Save: cannot open the output file\n"},
        {"empty depot", [&] { return ReportOf<DepotError>([&] { Matrix m(1, 1); m.FromDepot(Depot()); }); },
         "\nDepotError: Matrix::FromDepot: the record holds no dimensions\n"},
    });
    // At end of file the Depot becomes empty without an error; handing it to
    // FromDepot is refused.
    std::FILE* f = std::fopen(dir.File("v.rec").c_str(), "rb");
    Vector v(1);
    v.Read(f);
    char c;
    // Confirms that the vector record was consumed to its last byte, and also sets the stream's
    // end-of-file indicator before the next Read. The empty.rec case above, which goes through
    // Load, expects an error instead.
    EXPECT_EQ(std::fread(&c, 1, 1, f), 0u);
    // Starts with a type and a size so that the zeros checked below prove that Read cleared them.
    Depot d(3, 4);
    d.Read(f, VectorTypeNum);
    EXPECT_EQ(d.GetDim(), 0u);
    EXPECT_EQ(d.GetType(), 0);
    EXPECT_EQ(ReportOf<DepotError>([&] { v.Read(f); }),
              "\nDepotError: Vector::FromDepot: the record holds no dimension\n");
    std::fclose(f);
    // A failed load leaves the target as it was.
    Matrix keep(1, 1, 4.0);
    // This record reads without error and is rejected only in FromDepot, so the check covers a
    // failure late in the load.
    EXPECT_THROW(keep.Load(dir.File("trailer.rec")), DepotError);
    EXPECT_EQ(keep.at(1, 1), 4.0);
}

TEST(MleDepot, WriteFailures)
{
    Depot empty;
    std::FILE* f = std::tmpfile();
    // The stream is writable and the message names Buffer rather than TypeHeader: it is the depot
    // without data that makes Write fail.
    EXPECT_EQ(ReportOf<DepotError>([&] { empty.Write(f, 1); }), "\nDepotError: Write: failure to write Buffer\n");
    std::fclose(f);
    // A stream opened for reading cannot be written.
    TempDir dir;
    WriteBytes(dir.File("ro"), "x");
    std::FILE* ro = std::fopen(dir.File("ro").c_str(), "rb");
    Depot d(1, 4);
    // This depot does have a body, so the read-only stream is the cause, and it shows at the first
    // item written, the header.
    EXPECT_EQ(ReportOf<DepotError>([&] { d.Write(ro, 1); }), "\nDepotError: Write: failure to write TypeHeader\n");
    std::fclose(ro);
}

TEST(MleDString, Names)
{
    // CountNames splits at commas only, so blanks may stand inside a name: "my var" and "A 1" each
    // count as one.
    EXPECT_EQ(DString("A,B,C").CountNames(), 3u);
    EXPECT_EQ(CountNames("X1, my var,Z"), 3u);
    EXPECT_EQ(DString("A 1").CountNames(), 1u);
    struct Case {
        const char* text;
        std::string report;
    };
    // Empty, blank and purely numeric names are refused. A bad first name has its own message,
    // while a later one is preceded by its position counted from 1: the trailing comma in "A,B,"
    // leaves an empty name 3.
    const std::vector<Case> cases = {
        {"", "\nDStringError: CountNames: first name is not valid\n"},
        {",A", "\nDStringError: CountNames: first name is not valid\n"},
        {"12,A", "\nDStringError: CountNames: first name is not valid\n"},
        {" 1 \t", "\nDStringError: CountNames: first name is not valid\n"},
        {"A,,B", "at name 2\n\nDStringError: CountNames: a name is not valid\n"},
        {"A,B,", "at name 3\n\nDStringError: CountNames: a name is not valid\n"},
        {"A,B, 7 ", "at name 3\n\nDStringError: CountNames: a name is not valid\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Capture starts before the call and ends after Report, so text printed at either point is
        // compared. Each path must fetch the captured text exactly once, because the next pass
        // starts a new capture.
        testing::internal::CaptureStderr();
        try {
            DString(c.text).CountNames();
            out = testing::internal::GetCapturedStderr() + "<no exception>";
        } catch (const DStringError& e) {
            e.Report();
            out = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(out, c.report) << c.text;
    }
    // Each character of the argument is a separator by itself, and runs of them produce no empty
    // tokens. The next line shows that a carriage return stays in the token when it is not listed.
    EXPECT_EQ(DString(",,a, b,,c ").Tokens(", "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(DString("a\rb c").Tokens(" "), (std::vector<std::string>{"a\rb", "c"}));
    // The result holds 1-based positions in the argument's list, in the order of the receiver's
    // names. With true as second argument an unknown name gives 0, with false it throws. Matching
    // is case-sensitive.
    EXPECT_EQ(DString("X2, X1").VarPos("X1,X2,X3", false), (std::vector<size_t>{2, 1}));
    EXPECT_EQ(DString("X3\tX1\nX2").VarPos("X1,X2,X3", false), (std::vector<size_t>{3, 1, 2}));
    EXPECT_EQ(DString("X2,Q,X1").VarPos("X1,X2,X3", true), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(DString("x1").VarPos("X1,x1", true), (std::vector<size_t>{2}));
    // The form without a flag returns a single number, the position of the first name: X3 is
    // third, and X1 is not reported.
    EXPECT_EQ(DString("X3,X1").VarPos("X1,X2,X3"), 3u);
    for (const char* list : {"Q,X1", "X1,Q", "X1,X2,Q"})
        EXPECT_EQ(ReportOf<DStringError>([&] { DString(list).VarPos("X1,X2,X3", false); }),
                  "\nDStringError: VarPos: variable name not found\n")
            << list;
    EXPECT_EQ(ReportOf<DStringError>([] { DString("Q").VarPos("X1"); }),
              "\nDStringError: VarPos: variable name not found\n");
    EXPECT_EQ(ReportOf<DStringError>([] { DString("").VarPos("X1"); }),
              "\nDStringError: VarPos: variable name not found\n");
    EXPECT_EQ(DString("ab", "cd").Str(), "abcd");
    EXPECT_EQ(DString("a", "b", "c").Str(), "abc");
    std::ostringstream os;
    os << DString("X1,X2");
    EXPECT_EQ(os.str(), "X1,X2");
}

TEST(MleDString, CharacterIO)
{
    std::FILE* f = std::tmpfile();
    DString s("HelloWorld");
    EXPECT_EQ(s.WriteChars(f, 5), 5u);
    // The count is capped at the text length, and each call starts again from the first character,
    // so the file now holds "HelloHelloWorld".
    EXPECT_EQ(s.WriteChars(f, 99), 10u);
    // The C library requires a repositioning call between writing and reading the same stream.
    std::rewind(f);
    DString r(std::string(5, ' '));
    EXPECT_EQ(r.ReadChars(f, 5), 5u);
    EXPECT_EQ(r.Str(), "Hello");
    // A text shorter than n is made long enough first.
    DString shortText;
    EXPECT_EQ(shortText.ReadChars(f, 10), 10u);
    EXPECT_EQ(shortText.Str(), "HelloWorld");
    DString tail(std::string(3, ' '));
    EXPECT_EQ(tail.ReadChars(f, 3), 0u);
    std::fclose(f);
}

TEST(MleFltMatrix, ShapeAccessAndFloats)
{
    // Resize reports its errors with the constructor's text, and rows are checked before columns,
    // as Resize(0, 0) shows. Three floats exceed the 1 x 2 storage in the last two cases.
    CheckErrorTable({
        {"rows 0", [] { return ReportOf<RangeError>([] { FltMatrix f(0, 1); }); },
         "\nRangeError: Value 0, Bound 1 : FltMatrix(size_t aRows, size_t aCols),(aRows < 1)\n"},
        {"cols 0", [] { return ReportOf<RangeError>([] { FltMatrix f(1, 0); }); },
         "\nRangeError: Value 0, Bound 1 : FltMatrix(size_t aRows, size_t aCols),(aCols < 1)\n"},
        {"resize rows 0", [] { return ReportOf<RangeError>([] { FltMatrix f(1, 1); f.Resize(0, 0); }); },
         "\nRangeError: Value 0, Bound 1 : FltMatrix(size_t aRows, size_t aCols),(aRows < 1)\n"},
        {"resize cols 0", [] { return ReportOf<RangeError>([] { FltMatrix f(1, 1); f.Resize(2, 0); }); },
         "\nRangeError: Value 0, Bound 1 : FltMatrix(size_t aRows, size_t aCols),(aCols < 1)\n"},
        {"read past storage", [] { return ReportOf<MatrixError>([] { FltMatrix f(1, 2); f.ReadFloats(stdin, 3); }); },
         "\nMatrixError: FltMatrix::ReadFloats: more floats than the buffer holds\n"},
        {"write past storage", [] { return ReportOf<MatrixError>([] { FltMatrix f(1, 2); f.WriteFloats(stdout, 3); }); },
         "\nMatrixError: FltMatrix::WriteFloats: more floats than the buffer holds\n"},
    });
    FltMatrix f(2, 2);
    f.val(1, 1) = 1.5f;
    f.val(2, 2) = -3.0f;
    // Resize keeps the elements in flat row order rather than by row and column: (2,2) of a 2 x 2
    // is the fourth element and so becomes (1,4).
    f.Resize(1, 4);
    EXPECT_EQ(f.val(1, 1), 1.5f);
    EXPECT_EQ(f.val(1, 4), -3.0f);
    // Growing to six elements puts the fourth at (2,1) and fills the new ones with zero.
    f.Resize(2, 3);
    EXPECT_EQ(f.val(2, 1), -3.0f);
    EXPECT_EQ(f.val(2, 3), 0.0f);
    // Shrinking to two elements drops the rest for good: after growing again the fourth element is
    // zero, not the old -3.
    f.Resize(1, 2);
    f.Resize(2, 3);
    EXPECT_EQ(f.val(2, 1), 0.0f);
    f.val(2, 1) = -3.0f;
    std::FILE* t = std::tmpfile();
    // Writes the first four elements in row order, 1.5, 0, 0 and -3, so the last one lands at
    // (2,2) of the 2 x 2 matrix that reads them.
    EXPECT_EQ(f.WriteFloats(t, 4), 4u);
    std::rewind(t);
    FltMatrix g(2, 2);
    EXPECT_EQ(g.ReadFloats(t, 4), 4u);
    EXPECT_EQ(g.val(1, 1), 1.5f);
    EXPECT_EQ(g.val(2, 2), -3.0f);
    EXPECT_EQ(g.ReadFloats(t, 4), 0u);
    std::fclose(t);
}

TEST(MleMissing, Code)
{
    // The missing code is a float value widened to double, so the nearby double literal does not
    // match it, while a round trip through float leaves it recognisable.
    EXPECT_FALSE(IsMissingValue(-7.7777e34));
    EXPECT_TRUE(IsMissingValue(MissingValue()));
    EXPECT_EQ(MissingValue(), -7.777699968261244e+34);
    EXPECT_TRUE(IsMissingValue(static_cast<double>(static_cast<float>(MissingValue()))));
}

} // namespace

namespace {
// Records for tools/verify/mle_read_records.py, which reads them back with numpy.
TEST(MleDepot, RecordsForNumpy)
{
    // Uses the build directory instead of TempDir because the records must still exist after the
    // test has ended.
    const std::filesystem::path dir = std::filesystem::path(ZENTRAFEL_BUILD_DIR) / "mle_records";
    std::filesystem::create_directories(dir);
    Matrix(2, 3, "1 2 3 4 5 6.5").Save((dir / "matrix.rec").string());
    Vec({0.25, -1e300, 3}).Save((dir / "vector.rec").string());
    DString("CONSTANT,X1,X2").Save((dir / "dstring.rec").string());
    Matrix m(1, 1);
    m.Load((dir / "matrix.rec").string());
    EXPECT_EQ(m.at(2, 3), 6.5);
}
} // namespace
