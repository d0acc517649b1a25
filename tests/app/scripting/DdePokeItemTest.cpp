/*
 * Checks how a data string is split at vertical bars and how its fields are read as text, numbers
 * or places in a word list. Empty pieces are dropped before fields are numbered from 0, so "a||b"
 * has "b" at 1.
 */
#include <gtest/gtest.h>

#include "app/scripting/DdePokeItem.h"

TEST(CDdePokeItem, FieldsDropEmptyPieces)
{
    struct Case {
        const char* data;
        std::vector<std::string> fields;
    };
    // A lone space is not empty: "4| |1" gives three fields.
    const std::vector<Case> cases = {
        {"a|b", {"a", "b"}},
        {"a||b", {"a", "b"}},
        {"|a|b|", {"a", "b"}},
        {"", {}},
        {"|||", {}},
        {"AddTextFile|data.txt|4| |1", {"AddTextFile", "data.txt", "4", " ", "1"}},
    };
    for (const Case& c : cases) {
        CDdePokeItem item("File", c.data);
        EXPECT_EQ(item.GetFields(), c.fields) << c.data;
        EXPECT_EQ(item.GetFieldCount(), static_cast<int>(c.fields.size()));
    }
}

TEST(CDdePokeItem, FieldReaders)
{
    CDdePokeItem item("X", "points.dbf|12abc|2.5|x2|Projected");
    std::string text;
    EXPECT_TRUE(item.GetField(0, text));
    EXPECT_EQ(text, "points.dbf");
    // The data has fields 0 to 4; the failed read also clears text, which still held "points.dbf".
    EXPECT_FALSE(item.GetField(9, text));
    EXPECT_TRUE(text.empty());
    int n = -1;
    // The leading digits of "12abc" are enough here, while GetDoubleField refuses the same field
    // below.
    EXPECT_TRUE(item.GetIntField(1, n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(item.GetIntField(3, n)) << "text that is no number reads as 0";
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(item.GetIntField(7, n));
    double d = 0.0;
    EXPECT_TRUE(item.GetDoubleField(2, d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_FALSE(item.GetDoubleField(1, d)) << "only a whole number counts";
    EXPECT_FALSE(item.GetDoubleField(8, d));
}

TEST(CDdePokeItem, WordListsIgnoreCase)
{
    static const char* const items[] = {"File", "X", "Y", "Weight", "Intensity", "Direction", "Distance", "Time", "Coordinate", ""};
    // The array carries no length, so nullptr marks where the search for "feet" stops.
    static const char* const systems[] = {"Longtitude, latitude", "Projected", "Direction", nullptr};
    CDdePokeItem item("coordinate", "projected|feet");
    EXPECT_EQ(item.FindItem(items), 8);
    EXPECT_EQ(item.FindField(0, systems), 1);
    EXPECT_EQ(item.FindField(1, systems), -1);
    // Field 5 does not exist, which gives the same -1 as an unlisted word.
    EXPECT_EQ(item.FindField(5, systems), -1);
    EXPECT_EQ(item.FindField(1, std::vector<std::string>{"Decimal degrees", "Feet", "Meters"}), 1);
    // The list ends at its first empty word.
    EXPECT_EQ(item.FindField(1, std::vector<std::string>{"Decimal degrees", "", "Feet"}), -1);
    EXPECT_EQ(CDdePokeItem("Nothing", "").FindItem(items), -1);
}
