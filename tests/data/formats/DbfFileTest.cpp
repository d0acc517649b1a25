// dBase tables: the bytes written, the rules for numbers and names, reading
// back, and the refusal of damaged tables.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <limits>

#include "data/formats/DbfFile.h"
#include "platform/HostServices.h"
#include "tests/support/DecimalCommaLocale.h"
#include "tests/support/TestFolder.h"

namespace {
// A table with the given fields, created under the folder; asserts on failure.
void MakeTable(CDbfFile& dbf, const std::string& path)
{
    // ASSERT_TRUE returns from the function it stands in, which gtest allows only in a function
    // returning void; hence the table comes in by reference and is not returned.
    ASSERT_TRUE(dbf.Create(path));
}

std::string FieldBytes(double value, int width, int decimals)
{
    // The '?' filling shows up in the comparison wherever FormatNumber leaves a byte of the field
    // unwritten.
    std::string out(static_cast<std::size_t>(width), '?');
    CDbfFile::FormatNumber(value, width, decimals, out.data());
    return out;
}

// A hand-made table: header, descriptors (name, type, width, decimals), an
// optional gap after the terminator, then records.
struct RawField {
    std::string name;
    char type;
    int width;
    int decimals;
};

// Builds the file's bytes by hand, so that reading can be tested on layouts CDbfFile does not
// write itself. Each record string must be exactly as long as the field widths together, because
// nothing here pads or checks it.
std::string RawTable(const std::vector<RawField>& fields, const std::vector<std::string>& records, unsigned char version = 3,
                     int gapAfterTerminator = 0)
{
    // The length starts at 1 for the deletion flag in front of the fields.
    int recordLength = 1;
    for (const RawField& f : fields)
        recordLength += f.width;
    // The gap counts as part of the header. Two fields and a gap of 263 give 32 + 64 + 1 + 263 =
    // 360, stored low byte first as 0x68, 0x01.
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1 + gapAfterTerminator;
    std::string b(32, '\0');
    b[0] = static_cast<char>(version);
    PutLe32In(b, 4, static_cast<std::uint32_t>(records.size()));
    b[8] = static_cast<char>(headerLength & 0xFF);
    b[9] = static_cast<char>(headerLength >> 8);
    b[10] = static_cast<char>(recordLength & 0xFF);
    b[11] = static_cast<char>(recordLength >> 8);
    for (const RawField& f : fields) {
        // The descriptor starts as zero bytes, which also pads the name behind its last letter.
        std::string d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.width & 0xFF);
        // A character field keeps the high byte of its width where the other types keep their
        // decimals, so its width may exceed 255.
        d[17] = static_cast<char>(f.type == 'C' ? (f.width >> 8) : f.decimals);
        b += d;
    }
    b += '\x0D';
    b += std::string(static_cast<std::size_t>(gapAfterTerminator), '\0');
    // The blank in front is the deletion flag of a record in use.
    for (const std::string& r : records)
        b += " " + r;
    b += '\x1A';
    return b;
}
} // namespace

TEST(CDbfFile, EmptyTableKeepsZeroDateAndCountAndEndsWithTerminator)
{
    TestFolder dir;
    {
        CDbfFile dbf;
        MakeTable(dbf, dir / "t.txt"); // the path's own extension is replaced
        ASSERT_TRUE(dbf.AddField("Name", CDbfFile::FIELD_TEXT, 12, 0));
        ASSERT_TRUE(dbf.AddField("Value", CDbfFile::FIELD_DECIMAL, 15, 6));
        dbf.Close();
    }
    ASSERT_FALSE(FileExists(dir / "t.txt"));
    const std::string b = ReadFileBytes(dir / "t.dbf");
    // The file ends at the terminator: a table without records gets no 0x1A end mark.
    ASSERT_EQ(b.size(), 32u + 64u + 1u);
    EXPECT_EQ(b[0], 3);
    // Bytes 1-3 are the date and 4-7 the record count; both stay zero as long as no record is
    // written.
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(b[i], 0) << "byte " << i;
    EXPECT_EQ(Le16At(b, 8), 97u);      // header length
    EXPECT_EQ(Le16At(b, 10), 28u);     // record length 1 + 12 + 15
    for (int i = 12; i < 29; ++i)
        EXPECT_EQ(b[i], 0);
    EXPECT_EQ(b[29], 3);
    EXPECT_EQ(b[30], 0);
    EXPECT_EQ(b[31], 0);
    // Descriptors.
    EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    // Within a descriptor the type is at byte 11, the width at 16 and the decimals at 17. The
    // first descriptor starts at 32, giving 43, 48 and 49; the second starts at 64, giving 75, 80
    // and 81.
    EXPECT_EQ(b[43], 'C');
    EXPECT_EQ(b[48], 12);
    EXPECT_EQ(b[49], 0);
    EXPECT_EQ(b.substr(64, 11), std::string("VALUE\0\0\0\0\0\0", 11));
    EXPECT_EQ(b[75], 'N');
    EXPECT_EQ(b[80], 15);
    EXPECT_EQ(b[81], 6);
    // Samples of the descriptor bytes outside name, type, width and decimals: they must be zero,
    // not leftovers of memory.
    for (int i : {44, 45, 46, 47, 50, 63, 76, 82, 95})
        EXPECT_EQ(b[i], 0) << "byte " << i;
    EXPECT_EQ(static_cast<unsigned char>(b.back()), 0x0D);
}

TEST(CDbfFile, OneRecordStampsDateAndCountAndEndMark)
{
    TestFolder dir;
    {
        CDbfFile dbf;
        MakeTable(dbf, dir / "t");
        ASSERT_TRUE(dbf.AddField("Name", CDbfFile::FIELD_TEXT, 5, 0));
        ASSERT_TRUE(dbf.AddField("N", CDbfFile::FIELD_INTEGER, 4, 0));
        ASSERT_TRUE(dbf.WriteText(0, 0, "ab"));
        ASSERT_TRUE(dbf.WriteInt(0, 1, 42));
        dbf.Close();
    }
    const std::string b = ReadFileBytes(dir / "t.dbf");
    // The record takes 1 + 5 + 4 = 10 bytes, and the last byte is the end mark that a table with
    // records gets.
    ASSERT_EQ(b.size(), 32u + 64u + 1u + 10u + 1u);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Both tm_year and the header's year byte count from 1900, so they compare directly; tm_mon
    // starts at 0 and needs the 1 added.
    EXPECT_EQ(static_cast<unsigned char>(b[1]), local.tm_year);
    EXPECT_EQ(static_cast<unsigned char>(b[2]), local.tm_mon + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[3]), local.tm_mday);
    EXPECT_EQ(Le32At(b, 4), 1u);
    EXPECT_EQ(static_cast<unsigned char>(b[96]), 0x0D);
    // After the flag byte, text stands at the left of its five bytes and the number at the right
    // of its four.
    EXPECT_EQ(b.substr(97, 10), " ab     42");
    EXPECT_EQ(static_cast<unsigned char>(b.back()), 0x1A);
}

TEST(CDbfFile, DatModeWritesTheSameTable)
{
    TestFolder dir;
    for (int mode : {CDbfFile::MODE_DBF, CDbfFile::MODE_DAT}) {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.SetMode(mode));
        // Both passes give the same path; the mode decides whether .out is replaced by .dbf or
        // .dat, so the second table does not overwrite the first.
        MakeTable(dbf, dir / "same.out");
        ASSERT_TRUE(dbf.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6));
        for (int r = 0; r < 3; ++r)
            ASSERT_TRUE(dbf.WriteDouble(r, 0, r * 1.5));
        dbf.Close();
    }
    const std::string a = ReadFileBytes(dir / "same.dbf");
    const std::string b = ReadFileBytes(dir / "same.dat");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    CDbfFile dat;
    // SetMode is not called on this object: opening goes by the path given and reads a .dat table
    // in the default mode too.
    ASSERT_TRUE(dat.Open(dir / "same.dat", true));
    EXPECT_EQ(dat.GetRecordCount(), 3);
    EXPECT_DOUBLE_EQ(dat.ReadDouble(2, 0), 3.0);
}

TEST(CDbfFile, SetModeAcceptsOnlyTableModes)
{
    CDbfFile dbf;
    EXPECT_EQ(dbf.GetMode(), 128);
    // A refused value leaves the mode that was in force.
    EXPECT_FALSE(dbf.SetMode(256));
    EXPECT_EQ(dbf.GetMode(), 128);
    EXPECT_TRUE(dbf.SetMode(512));
    EXPECT_EQ(dbf.GetMode(), 512);
}

TEST(CDbfFile, FieldNamesAndKinds)
{
    TestFolder dir;
    CDbfFile dbf;
    MakeTable(dbf, dir / "t");
    EXPECT_TRUE(dbf.AddField("Mean x-dist", CDbfFile::FIELD_DECIMAL, 15, 6));
    EXPECT_FALSE(dbf.AddField("I", CDbfFile::FIELD_INTEGER, 8, 2)); // integers have no decimals
    EXPECT_FALSE(dbf.AddField("T", CDbfFile::FIELD_TEXT, 8, 1));
    EXPECT_FALSE(dbf.AddField("W", CDbfFile::FIELD_INTEGER, 256, 0)); // a number descriptor holds 255 at most
    // The digits after the point need a point and one digit before them, so four decimals take a
    // width of at least 6.
    EXPECT_FALSE(dbf.AddField("W", CDbfFile::FIELD_DECIMAL, 5, 4));   // no room for the point and a digit
    EXPECT_FALSE(dbf.AddField("W", CDbfFile::FIELD_TEXT, 0, 0));
    EXPECT_FALSE(dbf.AddField("W", 7, 5, 0));
    EXPECT_TRUE(dbf.AddField("x", CDbfFile::FIELD_INTEGER, 10, 0));
    // Text may be wider than 255 because its width has two bytes in the descriptor.
    EXPECT_TRUE(dbf.AddField("Long text", CDbfFile::FIELD_TEXT, 300, 0));
    // Names need not be unique: "x" above has already become X, and this field is added all the
    // same.
    EXPECT_TRUE(dbf.AddField("X", CDbfFile::FIELD_TEXT, 4, 0));
    // The refused calls leave nothing behind; only the four accepted fields count.
    EXPECT_EQ(dbf.GetFieldCount(), 4);

    std::string name;
    int width = 0, decimals = 0;
    // The result tells the kind: 0 for text, 1 for integer, 2 for decimal and 3 for an index
    // without a field.
    EXPECT_EQ(dbf.GetFieldInfo(0, name, width, decimals), 2);
    // Letters become capitals, the blank and the hyphen become underscores, and the eleven
    // characters of MEAN_X_DIST are cut to ten.
    EXPECT_EQ(name, "MEAN_X_DIS");
    EXPECT_EQ(width, 15);
    EXPECT_EQ(decimals, 6);
    EXPECT_EQ(dbf.GetFieldInfo(1, name, width, decimals), 1);
    EXPECT_EQ(name, "X");
    EXPECT_EQ(dbf.GetFieldInfo(2, name, width, decimals), 0);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(dbf.GetFieldInfo(4, name, width, decimals), 3);
    EXPECT_EQ(dbf.GetFieldInfo(-1, name, width, decimals), 3);

    EXPECT_EQ(dbf.FindField("x"), 3); // the last of two fields named X
    EXPECT_EQ(dbf.FindField("mean_x_dis"), 0);
    // FindField ignores case but does not turn the name into a field name first, so a caller
    // holding the original title must pass it through MakeFieldName.
    EXPECT_EQ(dbf.FindField("Mean x-dist"), -1);
    EXPECT_EQ(dbf.FindField("nothing"), -1);

    // The first record fixes the layout, since a further field would change the length of records
    // already in the file.
    ASSERT_TRUE(dbf.WriteInt(0, 1, 1));
    EXPECT_FALSE(dbf.AddField("Late", CDbfFile::FIELD_INTEGER, 5, 0)); // after the first write
    dbf.Close();

    const std::string b = ReadFileBytes(dir / "t.dbf");
    // Descriptor 2 (from byte 96): text width 300 = 44 + 256 x 1.
    EXPECT_EQ(b[96 + 11], 'C');
    EXPECT_EQ(static_cast<unsigned char>(b[96 + 16]), 44);
    EXPECT_EQ(static_cast<unsigned char>(b[96 + 17]), 1);
    CDbfFile back;
    ASSERT_TRUE(back.Open(dir / "t.dbf", true));
    // Reading joins the two width bytes again and reports no decimals, although the byte at 17 is
    // 1.
    EXPECT_EQ(back.GetFieldInfo(2, name, width, decimals), 0);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(decimals, 0);
    EXPECT_EQ(back.GetFieldInfo(0, name, width, decimals), 2);
    EXPECT_EQ(decimals, 6);
}

TEST(CDbfFile, MakeFieldName)
{
    EXPECT_EQ(CDbfFile::MakeFieldName("Mean x-dist"), "MEAN_X_DIS");
    EXPECT_EQ(CDbfFile::MakeFieldName("Origin ID"), "ORIGIN_ID");
    EXPECT_EQ(CDbfFile::MakeFieldName("z_median"), "Z_MEDIAN");
    // Each accented letter is two bytes in UTF-8, and each byte becomes one underscore.
    EXPECT_EQ(CDbfFile::MakeFieldName("\xc3\xa9t\xc3\xa9"), "__T__");
}

struct NumberCase {
    double value;
    int width;
    int decimals;
    const char* text;
};

TEST(CDbfFile, NumbersThatDoNotFitAreNeverCut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The steps are tried in order. 123456.789 in width 8 needs ten characters with three decimals
    // and nine with two, so it is written with one. 12345678901 has eleven digits for ten places
    // and takes an exponent; its negative gives up one more digit for the sign. 250 in width 2
    // fits in neither form and becomes asterisks, so that no shortened number can pass for a real
    // one.
    const NumberCase cases[] = {
        {3.14159, 8, 2, "    3.14"},
        {2.5, 15, 6, "       2.500000"},
        {0.0, 15, 6, "       0.000000"},
        {-0.5, 2, 0, " 0"},                     // truncated toward zero, no minus
        {7.9, 3, 0, "  7"},
        {-7.9, 3, 0, " -7"},
        {9999999999.0, 10, 0, "9999999999"},    // ten-digit ids fit
        {1e10, 15, 6, "10000000000.000"},       // decimals dropped until it fits
        {123456.789, 8, 3, "123456.8"},
        {-1234.5, 6, 1, " -1234"},
        {12345678901.0, 10, 0, "1.2346e+10"},   // then exponent notation
        {-12345678901.0, 10, 0, "-1.235e+10"},
        {6.02e23, 15, 6, "6.020000000e+23"},
        {1.5e-300, 15, 6, "       0.000000"},
        {250.0, 2, 0, "**"},                    // cannot fit at all
        {1e300, 5, 0, "*****"},
        {nan, 8, 2, "        "},                // no value
        {inf, 8, 2, "        "},
        {-inf, 4, 0, "    "},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(FieldBytes(c.value, c.width, c.decimals), c.text) << c.value << " in " << c.width << "." << c.decimals;
}

TEST(CDbfFile, WritesAndReadsBackNumbersAndText)
{
    TestFolder dir;
    {
        CDbfFile dbf;
        MakeTable(dbf, dir / "v");
        ASSERT_TRUE(dbf.AddField("Id", CDbfFile::FIELD_INTEGER, 10, 0));
        ASSERT_TRUE(dbf.AddField("Small", CDbfFile::FIELD_INTEGER, 2, 0));
        ASSERT_TRUE(dbf.AddField("Value", CDbfFile::FIELD_DECIMAL, 15, 6));
        ASSERT_TRUE(dbf.AddField("Label", CDbfFile::FIELD_TEXT, 6, 0));
        // The value is beyond the largest signed 32-bit integer, 2147483647, so it shows that ids
        // pass through in 64 bits.
        ASSERT_TRUE(dbf.WriteInt(0, 0, 4000000000LL));
        ASSERT_TRUE(dbf.WriteInt(0, 1, 250)); // does not fit: '*'
        ASSERT_TRUE(dbf.WriteDouble(0, 2, -12.345678));
        ASSERT_TRUE(dbf.WriteText(0, 3, "abcdefgh")); // cut at the width
        // Record 1 does not exist yet: a write to the index just past the end appends it. NaN is
        // then stored as blanks.
        ASSERT_TRUE(dbf.WriteDouble(1, 2, std::nan("")));
        ASSERT_TRUE(dbf.WriteDouble(1, 1, -0.5));
        // Four letters of two bytes each make eight bytes; the field of six holds the first three
        // of them.
        ASSERT_TRUE(dbf.WriteText(1, 3, "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f")); // not cut inside a character
        EXPECT_EQ(dbf.GetRecordCount(), 2);
        dbf.Close();
    }
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "v.dbf", true));
    ASSERT_EQ(dbf.GetRecordCount(), 2);
    EXPECT_EQ(dbf.ReadValue(0, 0), 4000000000LL);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 0), 4e9);
    // ReadText gives the stored bytes, so asterisks remain visible here, while IsNull reports no
    // value and ReadDouble gives 0. A caller that must tell an overflow from a true zero has to
    // ask IsNull.
    EXPECT_EQ(dbf.ReadText(0, 1), "**");
    EXPECT_TRUE(dbf.IsNull(0, 1));
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 1), 0.0);
    // The text comes back in the full width of 15, with its leading blanks.
    EXPECT_EQ(dbf.ReadText(0, 2), "     -12.345678");
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 2), -12.345678);
    // Reading a decimal field as a whole number drops the fraction toward zero.
    EXPECT_EQ(dbf.ReadValue(0, 2), -12);
    EXPECT_EQ(dbf.ReadText(0, 3), "abcdef");
    EXPECT_EQ(dbf.ReadText(1, 2), std::string(15, ' '));
    EXPECT_TRUE(dbf.IsNull(1, 2));
    EXPECT_FALSE(dbf.IsNull(1, 0)); // appended records hold 0 in numeric fields
    EXPECT_EQ(dbf.ReadText(1, 0), "         0");
    EXPECT_EQ(dbf.ReadText(1, 1), " 0");
    EXPECT_EQ(dbf.ReadText(1, 3), "\xc3\xa4\xc3\xb6\xc3\xbc");

    // The result owns its text. It is empty for a record or field outside the table, so it must be
    // tested before use.
    auto text = dbf.ReadFieldText(0, 3);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.get(), "abcdef");
    EXPECT_FALSE(dbf.ReadFieldText(2, 0));
    EXPECT_FALSE(dbf.ReadFieldText(-1, 0));
    EXPECT_FALSE(dbf.ReadFieldText(0, 4));

    // The variant holds a double for a numeric field, a string for a text field and monostate
    // where there is no such record.
    DbfFieldValue id = dbf.ReadFieldValue(0, 0);
    ASSERT_TRUE(std::holds_alternative<double>(id));
    EXPECT_DOUBLE_EQ(std::get<double>(id), 4e9);
    DbfFieldValue label = dbf.ReadFieldValue(0, 3);
    ASSERT_TRUE(std::holds_alternative<std::string>(label));
    EXPECT_EQ(std::get<std::string>(label), "abcdef");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(dbf.ReadFieldValue(5, 0)));

    // Reads outside the table, and of text as a number, give 0 or an empty text and do not fail.
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 9), 0.0);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 3), 0.0); // text that is no number
    EXPECT_EQ(dbf.ReadText(3, 0), "");
}

TEST(CDbfFile, WholeNumberFieldsReadLongIdsAndExponents)
{
    TestFolder dir;
    WriteFileBytes(dir / "ids.dbf", RawTable({{"ID", 'N', 12, 0}, {"F", 'F', 8, 0}},
                                             {"  4294967297   12.7 ", "  1.2346e+10  -3.9  "}));
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "ids.dbf", true)) << dbf.GetErrorText();
    EXPECT_EQ(dbf.GetRecordCount(), 2);
    // 4294967297 is 2^32 + 1, which would come out as 1 if it were cut to 32 bits anywhere on the
    // way.
    EXPECT_EQ(dbf.ReadValue(0, 0), 4294967297LL);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 1), 12.0); // whole-number field: truncated
    // The exponent form is what FormatNumber writes for an id too long for its field, so a
    // whole-number field must read it back: 1.2346e+10 is 12346000000.
    EXPECT_EQ(dbf.ReadValue(1, 0), 12346000000LL);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(1, 1), -3.0);
}

TEST(CDbfFile, WriteRulesForRecordIndexes)
{
    TestFolder dir;
    CDbfFile dbf;
    EXPECT_FALSE(dbf.WriteInt(0, 0, 1)); // nothing open
    MakeTable(dbf, dir / "r");
    ASSERT_TRUE(dbf.AddField("T", CDbfFile::FIELD_TEXT, 3, 0));
    ASSERT_TRUE(dbf.AddField("N", CDbfFile::FIELD_INTEGER, 4, 0));
    ASSERT_TRUE(dbf.AddField("D", CDbfFile::FIELD_DECIMAL, 8, 2));
    // The table is still empty, so index 0 is the sole record that can be written; skipping it
    // would leave a hole.
    EXPECT_FALSE(dbf.WriteInt(1, 1, 5));  // beyond the end
    EXPECT_FALSE(dbf.WriteInt(-1, 1, 5));
    EXPECT_TRUE(dbf.WriteInt(0, 1, 5));
    EXPECT_TRUE(dbf.WriteInt(1, 1, 6));
    EXPECT_FALSE(dbf.WriteInt(3, 1, 7)); // a table of 2 records takes record 2 at most
    EXPECT_FALSE(dbf.WriteInt(2, 3, 7)); // no field 3
    // Two records were appended, and the refused calls changed nothing.
    EXPECT_EQ(dbf.GetRecordCount(), 2);
    // Writing one field appends the whole record. The fields not written start as 0 in the numeric
    // columns, with their decimals, and as blanks in the text column.
    EXPECT_TRUE(dbf.WriteText(2, 0, "x"));
    EXPECT_EQ(dbf.GetRecordCount(), 3);
    EXPECT_EQ(dbf.ReadText(2, 1), "   0");
    EXPECT_EQ(dbf.ReadText(2, 2), "    0.00");
    EXPECT_EQ(dbf.ReadText(1, 0), "   ");
    // A shorter text over a longer one blanks the rest of the field.
    EXPECT_TRUE(dbf.WriteText(0, 0, "abc"));
    // The write to record 1 lies between the two to record 0, so the shorter text goes over a
    // record that was left and returned to.
    EXPECT_TRUE(dbf.WriteText(1, 0, "zz"));
    EXPECT_TRUE(dbf.WriteText(0, 0, "d"));
    EXPECT_EQ(dbf.ReadText(0, 0), "d  ");
    // Mismatched forms: text into a number field is read as a number, a number into text.
    EXPECT_TRUE(dbf.WriteText(0, 2, " 12.5 "));
    EXPECT_EQ(dbf.ReadText(0, 2), "   12.50");
    // Text that is no number stores blanks, meaning no value, and not 0.
    EXPECT_TRUE(dbf.WriteText(0, 1, "n/a"));
    EXPECT_EQ(dbf.ReadText(0, 1), "    ");
    EXPECT_TRUE(dbf.WriteDouble(0, 0, 1.5));
    EXPECT_EQ(dbf.ReadText(0, 0), "1.5");
    // AppendRecord returns the index of the record it added, which is the old count.
    EXPECT_EQ(dbf.AppendRecord(), 3);
    EXPECT_EQ(dbf.ReadText(3, 1), "   0");
    dbf.Close();
    // After Close the object refuses writes, as it did before Create.
    EXPECT_FALSE(dbf.WriteInt(0, 1, 1));

    CDbfFile back;
    ASSERT_TRUE(back.Open(dir / "r.dbf", true));
    EXPECT_EQ(back.GetRecordCount(), 4);
    EXPECT_EQ(back.ReadText(0, 0), "1.5");
    EXPECT_EQ(back.ReadValue(1, 1), 6);
    EXPECT_EQ(back.ReadText(1, 0), "zz ");
}

TEST(CDbfFile, ReadOnlyTablesRefuseWrites)
{
    TestFolder dir;
    {
        CDbfFile dbf;
        MakeTable(dbf, dir / "ro");
        ASSERT_TRUE(dbf.AddField("N", CDbfFile::FIELD_INTEGER, 4, 0));
        ASSERT_TRUE(dbf.WriteInt(0, 0, 9));
        dbf.Close();
    }
    const std::string before = ReadFileBytes(dir / "ro.dbf");
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Open(dir / "ro.dbf", true));
        EXPECT_TRUE(dbf.IsReadOnly());
        EXPECT_FALSE(dbf.WriteInt(0, 0, 1));
        // Index 1 equals the record count, where a writable table would append.
        EXPECT_FALSE(dbf.WriteInt(1, 0, 1));
        EXPECT_EQ(dbf.AppendRecord(), -1);
        EXPECT_FALSE(dbf.SetFieldName(0, "M"));
        EXPECT_FALSE(dbf.DetachRecords());
        EXPECT_EQ(dbf.ReadValue(0, 0), 9);
        dbf.Close();
    }
    // Not one byte may differ, which covers the header's date and count as well.
    EXPECT_EQ(ReadFileBytes(dir / "ro.dbf"), before);
}

TEST(CDbfFile, OpenedTableTakesNoFieldsButKeepsItsCountWhenRenamed)
{
    TestFolder dir;
    {
        CDbfFile dbf;
        MakeTable(dbf, dir / "n");
        ASSERT_TRUE(dbf.AddField("A", CDbfFile::FIELD_INTEGER, 4, 0));
        for (int r = 0; r < 3; ++r)
            ASSERT_TRUE(dbf.WriteInt(r, 0, r + 1));
        dbf.Close();
    }
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Open(dir / "n.dbf", false));
        EXPECT_FALSE(dbf.AddField("B", CDbfFile::FIELD_INTEGER, 4, 0));
        // The new name goes through the same rules as in AddField: RENAMED_ONE has eleven
        // characters and loses the last.
        EXPECT_TRUE(dbf.SetFieldName(0, "renamed one"));
        EXPECT_FALSE(dbf.SetFieldName(1, "x"));
        dbf.Close();
    }
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "n.dbf", true));
    // Renaming touches the header although no record is written in this session, and the count of
    // 3 must survive that.
    EXPECT_EQ(dbf.GetRecordCount(), 3);
    EXPECT_EQ(dbf.FindField("RENAMED_ON"), 0);
    EXPECT_EQ(dbf.ReadValue(2, 0), 3);
}

TEST(CDbfFile, DetachAddFieldsAndReload)
{
    TestFolder dir;
    {
        CDbfFile dbf;
        MakeTable(dbf, dir / "d");
        ASSERT_TRUE(dbf.AddField("Name", CDbfFile::FIELD_TEXT, 4, 0));
        ASSERT_TRUE(dbf.AddField("N", CDbfFile::FIELD_INTEGER, 3, 0));
        for (int r = 0; r < 3; ++r) {
            ASSERT_TRUE(dbf.WriteText(r, 0, std::string(1, static_cast<char>('a' + r))));
            ASSERT_TRUE(dbf.WriteInt(r, 1, 10 * r));
        }
        EXPECT_FALSE(dbf.AddField("More", CDbfFile::FIELD_DECIMAL, 8, 2));
        // Taking the records out empties the table, which lets AddField work again; ReloadRecords
        // then puts them back in the longer layout. The order matters: AddField was refused just
        // before, and writes are refused in between.
        ASSERT_TRUE(dbf.DetachRecords());
        EXPECT_EQ(dbf.GetRecordCount(), 0);
        EXPECT_FALSE(dbf.WriteInt(0, 1, 1)); // nothing is written while the records are out
        ASSERT_TRUE(dbf.AddField("More", CDbfFile::FIELD_DECIMAL, 8, 2));
        ASSERT_TRUE(dbf.AddField("Note", CDbfFile::FIELD_TEXT, 3, 0));
        ASSERT_TRUE(dbf.ReloadRecords());
        EXPECT_EQ(dbf.GetRecordCount(), 3);
        EXPECT_TRUE(dbf.WriteDouble(1, 2, 2.25));
        // Index 3 is the count after reloading, so this appends a record in the new layout.
        EXPECT_TRUE(dbf.WriteDouble(3, 2, 9.5)); // appending goes on
        dbf.Close();
    }
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "d.dbf", true));
    ASSERT_EQ(dbf.GetFieldCount(), 4);
    ASSERT_EQ(dbf.GetRecordCount(), 4);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(dbf.ReadText(r, 0), std::string(1, static_cast<char>('a' + r)) + "   ");
        EXPECT_EQ(dbf.ReadValue(r, 1), 10 * r);
        EXPECT_EQ(dbf.ReadText(r, 3), "   ");
    }
    // Old records get the usual start values in the added fields: zero with its decimals in a
    // number, blanks in a text.
    EXPECT_EQ(dbf.ReadText(0, 2), "    0.00");
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(1, 2), 2.25);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(3, 2), 9.5);
    const std::string b = ReadFileBytes(dir / "d.dbf");
    // A record now takes 1 + 4 + 3 + 8 + 3 = 19 bytes, so the file has 32 + 128 + 1 + 76 + 1 =
    // 238.
    EXPECT_EQ(b.size(), 32u + 4 * 32u + 1u + 4 * 19u + 1u);
    EXPECT_EQ(static_cast<unsigned char>(b.back()), 0x1A);
}

TEST(CDbfFile, ClosingWithRecordsStillDetachedLosesNothing)
{
    TestFolder dir;
    {
        CDbfFile dbf;
        MakeTable(dbf, dir / "k");
        ASSERT_TRUE(dbf.AddField("N", CDbfFile::FIELD_INTEGER, 3, 0));
        ASSERT_TRUE(dbf.WriteInt(0, 0, 7));
        ASSERT_TRUE(dbf.WriteInt(1, 0, 8));
        ASSERT_TRUE(dbf.DetachRecords());
        // ReloadRecords was not called, so Close itself must bring the two records back into the
        // file.
        dbf.Close();
    }
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "k.dbf", true));
    ASSERT_EQ(dbf.GetRecordCount(), 2);
    EXPECT_EQ(dbf.ReadValue(1, 0), 8);
}

TEST(CDbfFile, FoxProBacklinkGivesNoPhantomFields)
{
    TestFolder dir;
    // The 263 zero bytes after the terminator belong to the header. Counting fields from the
    // header length of 360 would find ten, so the reader must stop at the terminator, yet still
    // take the first record from byte 360.
    WriteFileBytes(dir / "fox.dbf",
                   RawTable({{"CODE", 'C', 4, 0}, {"VAL", 'N', 6, 2}}, {"ab   12.50", "cd   -1.00"}, 0x30, 263));
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "fox.dbf", true)) << dbf.GetErrorText();
    EXPECT_EQ(dbf.GetFieldCount(), 2);
    EXPECT_EQ(dbf.GetRecordCount(), 2);
    EXPECT_EQ(dbf.ReadText(1, 0), "cd  ");
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 1), 12.5);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(1, 1), -1.0);
}

TEST(CDbfFile, OtherTypeLettersAndWideCharacterFieldsAreRead)
{
    TestFolder dir;
    // 'D' dates are numeric when read; 'L' takes its 16-bit width.
    // A currency field ('Y') keeps its decimals in byte 17: its width stays 8.
    WriteFileBytes(dir / "types.dbf",
                   RawTable({{"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"PRICE", 'Y', 8, 4}}, {"20240115T12345678"}, 0x30));
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "types.dbf", true)) << dbf.GetErrorText();
    std::string name;
    int width = 0, decimals = 0;
    // A date counts as an integer field, so its digits read as the plain number 20240115 and not
    // as a day number.
    EXPECT_EQ(dbf.GetFieldInfo(0, name, width, decimals), 1);
    EXPECT_EQ(dbf.GetFieldInfo(1, name, width, decimals), 0);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(dbf.ReadValue(0, 0), 20240115);
    EXPECT_EQ(dbf.ReadText(0, 1), "T");
    // Reading byte 17 as the high byte of the width would make this field 8 + 4 x 256 = 1032 wide.
    // The field is given as text, and its eight bytes come back unchanged.
    EXPECT_EQ(dbf.GetFieldInfo(2, name, width, decimals), 0);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(dbf.ReadText(0, 2), "12345678");
}

struct DamageCase {
    const char* what;
    std::size_t at;   // byte changed (or the size the file is cut to when cut is set)
    unsigned value;
    bool cut;
};

TEST(CDbfFile, DamagedHeadersAreRefusedWithAMessage)
{
    TestFolder dir;
    const std::string good = RawTable({{"A", 'C', 3, 0}, {"B", 'N', 5, 1}}, {"abc  1.5", "def  2.5"});
    // The intact table has a header of 97 bytes, two records of 9 and an end mark, 116 bytes in
    // all. The records end at 115, so cutting six bytes leaves 110 and the last one incomplete.
    // Byte 7 is the highest of the record count, so 0xFF there gives a count above four thousand
    // million.
    const DamageCase cases[] = {
        {"record count past the end", 4, 200, false},
        {"huge record count", 7, 0xFF, false},
        {"header length past the end", 9, 0xFF, false},
        {"header length below 32", 8, 16, false},
        {"zero record length", 10, 0, false},
        {"fields wider than the record", 10, 4, false},
        {"shorter than a header", 20, 0, true},
        {"empty file", 0, 0, true},
        {"records cut off", good.size() - 6, 0, true},
    };
    for (const DamageCase& c : cases) {
        std::string bytes = good;
        if (c.cut) {
            bytes.resize(c.at);
        } else {
            bytes[c.at] = static_cast<char>(c.value);
            // Bytes 10 and 11 form one number; clearing the high byte makes the record length
            // exactly the case's value.
            if (c.at == 10)
                bytes[11] = 0;
        }
        WriteFileBytes(dir / "bad.dbf", bytes);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CDbfFile dbf;
        EXPECT_FALSE(dbf.Open(dir / "bad.dbf", true)) << c.what;
        EXPECT_FALSE(dbf.IsOpen()) << c.what;
        EXPECT_FALSE(dbf.GetErrorText().empty()) << c.what;
        EXPECT_EQ(host.Count("warning"), 1) << c.what;
        // A refused table must look empty: nothing read from the header before the refusal may
        // remain, and reading gives 0 or an empty text.
        EXPECT_EQ(dbf.GetRecordCount(), 0);
        EXPECT_EQ(dbf.GetFieldCount(), 0);
        EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 0), 0.0);
        EXPECT_EQ(dbf.ReadText(0, 0), "");
    }
    // The intact table opens.
    WriteFileBytes(dir / "good.dbf", good);
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "good.dbf", true));
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(1, 1), 2.5);
}

TEST(CDbfFile, ATextFileChosenAsATableIsCalledText)
{
    // A text file given the type "dBase files": its first bytes make no
    // header. The message says what the file looks like and which type reads
    // it; a table damaged in its binary header keeps the damage's message.
    TestFolder dir;
    // The strings holding zero bytes are given with their length, since a plain literal would end
    // at the first zero. The last case states a header of 0x7FFF = 32767 bytes in a file of 52, so
    // it is refused as damaged and not as text.
    const struct {
        const char* what;
        std::string bytes;
        bool text;
    } cases[] = {
        {"delimited text with a header row", "ID,X,Y,INTENSITY\r\n1,2147483.8,621740.7,3\r\n2,2147490.1,621750.2,1\r\n",
            true},
        {"blank-separated text", "1 2147483.8 621740.7\n2 2147490.1 621750.2\n3 2147500.0 621760.0\n", true},
        {"tab-separated text", "EI\t12\t13\t14\t15\t16\t17\t18\t19\t20\t21\t22\t23\t24\n", true},
        {"text shorter than a header", "X,Y\n1,2\n", true},
        {"binary bytes shorter than a header", std::string("\x03\x7e\x01\x01\x00\x00", 6), false},
        {"a binary header", std::string("\x03\x7e\x01\x01\x02\x00\x00\x00\xff\x7f\x08\x00", 12) + std::string(40, '\0'),
            false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir / "data.dbf", c.bytes);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CDbfFile dbf;
        EXPECT_FALSE(dbf.Open(dir / "data.dbf", true)) << c.what;
        const std::string text = (dir / "data.dbf")
            + " is not a dBase table: it looks like a text file. Choose the file type \"Ascii files\" for it.";
        // A text file must give exactly this message, with the path in front; for the binary ones
        // it is enough that the hint is absent.
        if (c.text)
            EXPECT_EQ(dbf.GetErrorText(), text) << c.what;
        else
            EXPECT_EQ(dbf.GetErrorText().find("looks like a text file"), std::string::npos) << c.what;
        EXPECT_EQ(host.Count("warning"), 1) << c.what;
    }
}

TEST(CDbfFile, MissingFilesAndFoldersFailQuietlyOrWithTheOutputPathMessage)
{
    TestFolder dir;
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CDbfFile dbf;
    EXPECT_FALSE(dbf.Open(dir / "none.dbf", true));
    // A table that is not there raises no warning, unlike a damaged one, which raises one.
    EXPECT_EQ(host.Count("warning"), 0);

    CFileException error;
    EXPECT_FALSE(dbf.Create(dir / "missing/out.dbf", &error));
    // The text is the caller's to report: no window is opened.
    EXPECT_EQ(host.Count("message"), 0);
    EXPECT_NE(dbf.GetErrorText().find("Output path is wrong. Close output window and define correct path"),
              std::string::npos)
        << dbf.GetErrorText();
    // The reason reaches the caller in two ways, through the table's own error text and through
    // the exception object passed in, which also carries the path and the system's error number.
    EXPECT_NE(std::string(error.what()).find("Output path is wrong"), std::string::npos) << error.what();
    EXPECT_EQ(error.m_fileName, dir / "missing/out.dbf");
    EXPECT_NE(error.m_osError, 0);
    EXPECT_FALSE(dbf.IsOpen());
}

TEST(CDbfFile, BareFileNameIsCreatedInTheCurrentFolder)
{
    TestFolder dir;
    // The current folder belongs to the whole process, so the old one is kept and restored below.
    char previous[4096];
    ASSERT_TRUE(::getcwd(previous, sizeof previous));
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    RecordingHostServices host;
    {
        ScopedHostServices scope(&host);
        CDbfFile dbf;
        // This is an EXPECT because an ASSERT would return before the folder is restored and leave
        // later tests in the wrong one.
        EXPECT_TRUE(dbf.Create("hot"));
        dbf.Close();
    }
    EXPECT_EQ(::chdir(previous), 0);
    EXPECT_EQ(host.Count("message"), 0);
    EXPECT_TRUE(FileExists(dir / "hot.dbf"));
}

TEST(CDbfFile, TableHeldByAnotherWriterCannotBeCreated)
{
    TestFolder dir;
    CDbfFile first;
    ASSERT_TRUE(first.Create(dir / "held"));
    first.Close();
    // The table is closed and opened again for writing, so it is a writer's hold on an existing
    // file that the others meet.
    ASSERT_TRUE(first.Open(dir / "held.dbf", false)); // a writer holds the table
    CDbfFile second;
    CFileException error;
    EXPECT_FALSE(second.Create(dir / "held", &error));
    // The name reported is that of the file really tried, with the extension added.
    EXPECT_EQ(error.m_fileName, dir / "held.dbf");
    CDbfFile reader;
    EXPECT_FALSE(reader.Open(dir / "held.dbf", true)); // the writer denies others while it writes
    first.Close();
    // Once the writer has closed, the same object that was refused can create the table: the
    // failed attempt leaves it usable.
    EXPECT_TRUE(second.Create(dir / "held"));
}

TEST(CDbfFile, NumbersIgnoreTheUserLocale)
{
    // The locale has to be prepared before setlocale can find it, and || keeps that order. Where
    // it cannot be had the test is skipped, as it would prove nothing.
    if (!PrepareDecimalCommaLocale() || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    char check[16];
    // snprintf follows the locale, so "1,5" proves that a decimal comma is in force while the
    // table is written and read.
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5"); // the locale is in force
    TestFolder dir;
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Create(dir / "loc"));
        ASSERT_TRUE(dbf.AddField("V", CDbfFile::FIELD_DECIMAL, 10, 3));
        ASSERT_TRUE(dbf.WriteDouble(0, 0, 1234.5));
        dbf.Close();
    }
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "loc.dbf", true));
    std::string text = dbf.ReadText(0, 0);
    double value = dbf.ReadDouble(0, 0);
    // The value and the text were read under the comma locale. It is set back before they are
    // compared because it holds for the whole process.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "  1234.500");
    EXPECT_DOUBLE_EQ(value, 1234.5);
}

TEST(CDbfFile, RowsMadeOutsideTheTableMatchFieldWrites)
{
    // The same records, field by field and as rows appended in one write,
    // between records written field by field.
    TestFolder dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double id;
        const char* text;
        double value;
        const char* number; // text into the numeric field
    };
    // The rows take the special paths of both ways of writing: ids too long for six digits, NaN
    // and infinities, a negative zero, text beyond its width with a two-byte letter, and texts for
    // the number field that are empty, no number or, like 1e400, beyond the range of a double.
    const Row rows[] = {
        {1, "first", 12.5, "3.25"},
        {-2, "", -0.0, ""},
        {3e12, "caf\xc3\xa9 au lait and a long name", 1e300, "x"},
        {nan, "n", nan, "1e400"},
        {inf, " lead", -inf, "-7"},
        {0.5, "z", 123456789.123456, "*"},
    };
    const auto makeTable = [&](CDbfFile& dbf, const std::string& path) {
        MakeTable(dbf, path);
        ASSERT_TRUE(dbf.AddField("ID", CDbfFile::FIELD_INTEGER, 6, 0));
        ASSERT_TRUE(dbf.AddField("NAME", CDbfFile::FIELD_TEXT, 8, 0));
        ASSERT_TRUE(dbf.AddField("V", CDbfFile::FIELD_DECIMAL, 15, 6));
        ASSERT_TRUE(dbf.AddField("W", CDbfFile::FIELD_DECIMAL, 9, 2));
        ASSERT_TRUE(dbf.AddField("T", CDbfFile::FIELD_TEXT, 5, 0));
    };
    // Fields 3 and 4 are crossed on purpose: text goes into a decimal field and a number into a
    // text field. The first write appends the record, and the other four fill it in.
    const auto byFields = [&](CDbfFile& dbf, int record, const Row& r) {
        EXPECT_TRUE(dbf.WriteDouble(record, 0, r.id));
        EXPECT_TRUE(dbf.WriteText(record, 1, r.text));
        EXPECT_TRUE(dbf.WriteDouble(record, 2, r.value));
        EXPECT_TRUE(dbf.WriteText(record, 3, r.number));
        EXPECT_TRUE(dbf.WriteDouble(record, 4, r.value));
    };
    {
        CDbfFile dbf;
        makeTable(dbf, dir / "fields");
        int record = 0;
        // Three passes of six rows give 18 records, to match the three ways of writing used for
        // the other table.
        for (int pass = 0; pass < 3; ++pass)
            for (const Row& r : rows)
                byFields(dbf, record++, r);
        dbf.Close();
    }
    {
        CDbfFile dbf;
        makeTable(dbf, dir / "rows");
        int record = 0;
        for (const Row& r : rows)
            byFields(dbf, record++, r);
        ASSERT_TRUE(dbf.BeginAppend());
        const std::size_t length = static_cast<std::size_t>(dbf.GetRecordLength());
        // The rows lie end to end, each of the full record length including its deletion flag.
        std::vector<unsigned char> block(length * std::size(rows));
        for (std::size_t k = 0; k < std::size(rows); ++k) {
            unsigned char* row = &block[k * length];
            // The block starts as zero bytes, so NewRow has to make a proper blank record of the
            // row before the fields are put in; the file comparison below covers the flag byte as
            // well.
            dbf.NewRow(row);
            dbf.PutNumber(row, 0, rows[k].id);
            dbf.PutText(row, 1, rows[k].text);
            dbf.PutNumber(row, 2, rows[k].value);
            dbf.PutText(row, 3, rows[k].number);
            dbf.PutNumber(row, 4, rows[k].value);
        }
        ASSERT_TRUE(dbf.AppendRows(block.data(), static_cast<int>(std::size(rows))));
        record += static_cast<int>(std::size(rows));
        // Six records were written by field and six came in one call, so the count is 12 and the
        // next index to write is 12.
        EXPECT_EQ(dbf.GetRecordCount(), record);
        for (const Row& r : rows) {
            // Asking for the index just past the end appends a record and gives its row to be
            // filled in place. The pointer is asserted because the Put calls write through it.
            unsigned char* row = dbf.RowForWrite(record++);
            ASSERT_NE(row, nullptr);
            dbf.PutNumber(row, 0, r.id);
            dbf.PutText(row, 1, r.text);
            dbf.PutNumber(row, 2, r.value);
            dbf.PutText(row, 3, r.number);
            dbf.PutNumber(row, 4, r.value);
        }
        // The index now equals the count of 18, so one more lies beyond the place where a record
        // may be appended.
        EXPECT_EQ(dbf.RowForWrite(record + 1), nullptr);
        // A block of no rows succeeds and adds nothing, which the comparison below confirms.
        EXPECT_TRUE(dbf.AppendRows(block.data(), 0));
        dbf.Close();
    }
    // The files must agree byte for byte, so the header's count and the end mark are compared
    // along with the rows.
    EXPECT_EQ(ReadFileBytes(dir / "rows.dbf"), ReadFileBytes(dir / "fields.dbf"));

    // Refused without a writable table.
    CDbfFile closed;
    EXPECT_FALSE(closed.BeginAppend());
    EXPECT_EQ(closed.RowForWrite(0), nullptr);
    const std::string before = ReadFileBytes(dir / "fields.dbf");
    {
        CDbfFile dbf;
        ASSERT_TRUE(dbf.Open(dir / "fields.dbf", true));
        std::vector<unsigned char> row(static_cast<std::size_t>(dbf.GetRecordLength()), ' ');
        // On a table opened for reading, each of the three ways to add or reach a row for writing
        // is refused, and the file stays as it was.
        EXPECT_FALSE(dbf.BeginAppend());
        EXPECT_FALSE(dbf.AppendRows(row.data(), 1));
        EXPECT_EQ(dbf.RowForWrite(0), nullptr);
        dbf.Close();
    }
    EXPECT_EQ(ReadFileBytes(dir / "fields.dbf"), before);
}
