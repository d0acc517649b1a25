// The exception, named-lock factories and small utilities.
#include <gtest/gtest.h>

#include <cstring>

#include "data/BitArray.h"
#include "data/BlockArray.h"
#include "data/MergeCursor.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "platform/System.h"
#include "platform/TempFiles.h"

// Catching by std::exception and casting back proves that the thrown type derives from it.
TEST(CSpatialException, CarriesItsMessage)
{
    try {
        RaiseSpatialError("Unknown unit type");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown unit type");
        auto* spatial = dynamic_cast<const CSpatialException*>(&e);
        ASSERT_NE(spatial, nullptr);
        // Eight bytes hold seven characters and the terminator, so the message is cut after
        // "Unknown" and the call still returns true.
        char buffer[8];
        // Starts at 99 so that the 0 expected below must have been written by the call.
        unsigned help = 99;
        EXPECT_TRUE(spatial->GetErrorMessage(buffer, sizeof buffer, &help));
        EXPECT_STREQ(buffer, "Unknown");
        EXPECT_EQ(help, 0u);
    }
}

// A name joins kind, process id and object address with hyphens, so two objects of one process get
// different names; the factories that take no object leave the address out.
TEST(SyncFactories, NamesFollowKindProcessAndAddress)
{
    int objectA = 0, objectB = 0;
    const std::string pid = std::to_string(GetCurrentProcessId());
    auto a = CreateNamedMutex("CPointSetMutex", &objectA);
    auto b = CreateNamedMutex("CPointSetMutex", &objectB);
    EXPECT_NE(a->GetName(), b->GetName());
    char expected[64];
    std::snprintf(expected, sizeof expected, "CPointSetMutex-%s-%llx", pid.c_str(),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&objectA)));
    EXPECT_EQ(a->GetName(), expected);
    EXPECT_EQ(CreateProcessMutex("DistanceMatrix")->GetName(), "DistanceMatrix-" + pid);
    EXPECT_EQ(CreateProcessMutexName(), pid);
    auto s = CreateNamedSemaphore("CMainResultDlg", &objectA, 1, 1);
    EXPECT_EQ(s->GetName(), "CMainResultDlg" + a->GetName().substr(std::strlen("CPointSetMutex")));
}

TEST(SyncFactories, RegistryDeletesEverythingOnce)
{
    // The registry is shared state, so it is emptied first; objects registered earlier would spoil
    // the counts below.
    DeleteSyncObjects();
    EXPECT_EQ(RegisteredSyncObjectCount(), 0);
    // The registry owns this mutex: m is borrowed and must not be used after the next
    // DeleteSyncObjects.
    CMutex* m = CreateRegisteredMutex("SapdIterator");
    EXPECT_EQ(m->GetName(), "SapdIterator-" + std::to_string(GetCurrentProcessId()));
    RegisterSyncObject(std::make_unique<CMutex>("other"));
    EXPECT_EQ(RegisteredSyncObjectCount(), 2);
    DeleteSyncObjects();
    EXPECT_EQ(RegisteredSyncObjectCount(), 0);
    DeleteSyncObjects(); // a second call finds nothing to do
}

TEST(SyncFactories, TemporaryTextFileIsOpenForWriting)
{
    auto file = OpenTemporaryTextFile();
    ASSERT_TRUE(file->IsOpen());
    file->WriteString("line\n");
    std::string name = file->GetFilePath();
    // The file object goes first, so that this test holds no open handle when the temporary files
    // are deleted.
    file.reset();
    CTemporaryFiles::Instance().DeleteAll();
}

// Trimming acts on the finished text, after padding: 0.5 in "%12.6f" is four blanks and
// "0.500000", and loses five zeros but no blanks. The point itself stays, so zero ends as "0.".
TEST(FormatString, TrimsZerosOnlyAfterADecimalPoint)
{
    EXPECT_EQ(FormatString("%12.6f", 0.5), "    0.5");
    EXPECT_EQ(FormatString("%d", 100), "100");
    EXPECT_EQ(FormatString("%12.6f", 0.0), "    0.");
    EXPECT_EQ(FormatString("    p-value (one tail) ................:  %12.6f", 0.0125),
              "    p-value (one tail) ................:      0.0125");
    // A point earlier in the text is not enough: the last 0 belongs to "20", and other characters
    // stand between it and the point. "1.0e10" below stays whole in the same way.
    EXPECT_EQ(FormatString("%.2f and %d", 1.5, 20), "1.50 and 20");
    EXPECT_EQ(FormatString("%g", 1e100), "1e+100");
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"100", "100"}, {"0.000000", "0."}, {"12.340", "12.34"}, {"", ""}, {"abc0", "abc0"}, {"1.0e10", "1.0e10"}};
    for (const Case& c : cases)
        EXPECT_EQ(TrimTrailingZeros(c.in), c.out) << c.in;
}

// Lengths must agree too: "POP" begins "POPDEN" and still differs. Digits must match as they are,
// so "A1" is not "a2".
TEST(EqualsIgnoringCase, LettersInEitherCaseOnlyAndTheWholeText)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {{"PREDORIG", "PredOrig", true}, {"predorig", "PREDORIG", true}, {"", "", true},
                          {"PREDORIG", "PREDORIGX", false}, {"POP", "POPDEN", false}, {"A1", "a2", false},
                          {"Z_1", "z_1", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << c.b << " " << c.a;
    }
}

// The result counts separators, not pieces: "a,,b" gives 2 and two pieces, "a\" gives 1 and one
// piece. Text without a separator gives 0 and appends nothing, not even itself, so a caller has to
// handle that case.
TEST(SplitString, CountsEverySeparatorAndDropsEmptyPieces)
{
    struct Case {
        const char* text;
        const char* separator;
        int count;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"C:\\data\\x.dbf", "\\", 2, {"C:", "data", "x.dbf"}},
        {"nothing here", "\\", 0, {}},
        {"a\\", "\\", 1, {"a"}},
        {"a,,b", ",", 2, {"a", "b"}},
        {"\\lead", "\\", 1, {"lead"}},
        {"a::b::c", "::", 2, {"a", "b", "c"}},
        {"", ",", 0, {}},
    };
    for (const Case& c : cases) {
        // The entry already there shows that pieces are appended and the vector is not cleared.
        std::vector<std::string> pieces{"kept"};
        EXPECT_EQ(SplitString(c.text, c.separator, pieces), c.count) << c.text;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << c.text;
    }
}

// Ten bits take two bytes and the check works on bytes: index 15 is accepted although it lies past
// the bits asked for, and 16, the first of a third byte, throws.
TEST(CBitArray, ChecksIndexesByByte)
{
    CBitArray bits(10);
    EXPECT_EQ(bits.GetByteCount(), 2u);
    bits.Set(15);
    bits.Set(0);
    EXPECT_EQ(bits.Get(15), 1);
    EXPECT_EQ(bits.Get(14), 0);
    EXPECT_EQ(bits.Count(), 2u);
    EXPECT_THROW(bits.Set(16), CSpatialException);
    EXPECT_THROW(bits.Get(16), CSpatialException);
    try {
        bits.Clear(100);
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), "Array-out-of-bound");
    }
    bits.Clear(15);
    EXPECT_EQ(bits.Count(), 1u);
    CBitArray empty(0);
    EXPECT_THROW(empty.Get(0), CSpatialException);
    EXPECT_EQ(empty.Intersects(bits), 0);
}

// The longer array sets the length of the union, and its third byte, which the shorter one lacks,
// is carried over. Bit 3 is in both and counts once; with 17 and 23 that makes 3.
TEST(CBitArray, OrAndIntersects)
{
    CBitArray shortBits(16), longBits(24);
    shortBits.Set(3);
    longBits.Set(3);
    longBits.Set(17);
    longBits.Set(23);
    EXPECT_EQ(shortBits.Intersects(longBits), 1);
    auto both = shortBits.Or(longBits);
    EXPECT_EQ(both->GetBitCount(), 24u);
    EXPECT_EQ(both->GetByte(2), longBits.GetByte(2));
    EXPECT_EQ(both->Count(), 3u);
    CBitArray other(16);
    other.Set(4);
    EXPECT_EQ(other.Intersects(shortBits), 0);
    EXPECT_EQ(other.Or(shortBits)->Count(), 2u);
}

TEST(CBlockArray, CreatesEqualBlocksAndRecreates)
{
    CBlockArray blocks;
    blocks.Create(3, 16);
    EXPECT_EQ(blocks.GetCount(), 3u);
    EXPECT_EQ(blocks.GetBlockSize(), 16u);
    std::memset(blocks.GetBlock(2), 7, 16);
    EXPECT_EQ(blocks.GetBlock(2)[15], 7);
    blocks.Create(1, 4);
    EXPECT_EQ(blocks.GetCount(), 1u);
    EXPECT_EQ(blocks.GetBlockSize(), 4u);
}

namespace {
struct Summary {
    double trips;
    std::int32_t key;
};
} // namespace

// The heads 9 and 9 tie, so list 0 goes first; its next key 4 then waits while list 1 gives 9 and
// 7. Both lists are already in descending order, which a merge relies on.
TEST(CMergeCursor, MergesInDescendingKeyOrderWithTiesToTheLowerList)
{
    const Summary list0[] = {{0, 9}, {0, 4}};
    const Summary list1[] = {{1, 9}, {1, 7}};
    const Summary* lists[] = {list0, list1};
    CMergeCursor<Summary> cursor(2, 2, lists, &Summary::key);
    struct Step {
        int list;
        int key;
    };
    const Step expected[] = {{0, 9}, {1, 9}, {1, 7}, {0, 4}};
    for (const Step& s : expected) {
        int index = -2;
        const Summary* r = cursor.Next(index);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(index, s.list);
        EXPECT_EQ(r->key, s.key);
    }
    int index = 0;
    EXPECT_EQ(cursor.Next(index), nullptr);
    EXPECT_EQ(index, -1);
}

// Both keys are too low to be taken, so the first call already reports the end although the list
// holds two records.
TEST(CMergeCursor, NeverTakesKeysAtOrBelowTheFloor)
{
    const Summary list0[] = {{0, -10000000}, {0, -20000000}};
    const Summary* lists[] = {list0};
    CMergeCursor<Summary> cursor(1, 2, lists, &Summary::key);
    int index = 0;
    EXPECT_EQ(cursor.Next(index), nullptr);
    EXPECT_EQ(index, -1);
}
