/*
 * Checks the settings store by writing values through the set functions, reading them back by
 * query or by index, and in one test reading the settings file itself. The registry folder is
 * state of the whole process, so the fixture points it at a fresh temporary folder before each
 * test and takes that setting away again before the next. One test drops the override early to see
 * how environment variables choose the folder, and puts those variables back at its end. The
 * others leave the override in place, so what they write stays in the temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/Registry.h"
#include "platform/System.h"

namespace {
const std::string kKey = "SOFTWARE\\Vellacore\\Zentrafel";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = GetTemporaryFolder() + "/zentrafel-reg-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends
        // in a null character.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        m_folder = buffer.data();
        // The fixture creates just the outer folder; the config folder below it is left to the
        // registry code.
        SetRegistryFolder(m_folder + "/config");
    }
    void TearDown() override
    {
        // The override goes first, so that nothing looks for settings in a folder that is about to
        // be deleted.
        SetRegistryFolder(std::string());
        std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string m_folder;
};
} // namespace

TEST_F(RegistryTest, FolderFollowsTheEnvironment)
{
    // SetUp has set an override, which would hide the environment variables tested here.
    SetRegistryFolder(std::string());
    const char* saved = std::getenv("ZENTRAFEL_CONFIG_DIR");
    // The text is copied because later setenv and unsetenv calls may invalidate the pointer from
    // getenv; afterwards the pointer serves just to tell set from unset.
    std::string savedValue = saved ? saved : "";
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    std::string savedXdgValue = savedXdg ? savedXdg : "";
    ::unsetenv("ZENTRAFEL_CONFIG_DIR");
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(GetRegistryFolder(), "/xdg/Vellacore/Zentrafel");
    EXPECT_EQ(GetRegistryFile(RegistryHive::LocalMachine), "/etc/xdg/Vellacore/Zentrafel/settings.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetRegistryFolder(), GetHomeFolder() + "/.config/Vellacore/Zentrafel");
    ::setenv("ZENTRAFEL_CONFIG_DIR", "/tmp/cfg", 1);
    // This variable names the folder itself: no subfolders are appended, and the machine hive
    // moves out of /etc/xdg to a second file beside the user's.
    EXPECT_EQ(GetRegistryFile(RegistryHive::CurrentUser), "/tmp/cfg/settings.ini");
    EXPECT_EQ(GetRegistryFile(RegistryHive::LocalMachine), "/tmp/cfg/machine.ini");
    if (saved)
        ::setenv("ZENTRAFEL_CONFIG_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv("ZENTRAFEL_CONFIG_DIR");
    // No else is needed: XDG_CONFIG_HOME was already unset above, before the home folder check.
    if (savedXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdgValue.c_str(), 1);
}

TEST_F(RegistryTest, StringsAndNumbersUnderSubkeys)
{
    ASSERT_TRUE(RegistrySetDword(RegistryHive::CurrentUser, kKey + "\\Options\\Colors", "Hot Spot Analysis", 0x00FF00u));
    ASSERT_TRUE(RegistrySetString(RegistryHive::CurrentUser, kKey + "\\References", "City grid", "1.000000,2.000000,3.000000,4.000000,1,0.500000,20"));
    RegistryValue value;
    // Key and value names are found whatever their case, here all in lower case.
    ASSERT_TRUE(RegistryQueryValue(RegistryHive::CurrentUser, "software\\vellacore\\zentrafel\\options\\colors", "hot spot analysis", value));
    EXPECT_EQ(value.type, RegistryValue::Dword);
    EXPECT_EQ(value.number, 0x00FF00u);
    // A forward slash separates subkeys as well as a backslash does.
    ASSERT_TRUE(RegistryQueryValue(RegistryHive::CurrentUser, kKey + "/References", "City grid", value));
    EXPECT_EQ(value.type, RegistryValue::String);
    EXPECT_EQ(value.text, "1.000000,2.000000,3.000000,4.000000,1,0.500000,20");
    EXPECT_FALSE(RegistryQueryValue(RegistryHive::CurrentUser, kKey + "\\References", "Other", value));
    EXPECT_FALSE(RegistryQueryValue(RegistryHive::LocalMachine, kKey + "\\References", "City grid", value)) << "hives are apart";

    std::ifstream in(GetRegistryFile(RegistryHive::CurrentUser));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[SOFTWARE\\Vellacore\\Zentrafel\\Options\\Colors]"), std::string::npos);
    // Numbers are stored as eight lower-case hex digits, so 0x00FF00 becomes 0000ff00.
    EXPECT_NE(text.str().find("Hot Spot Analysis=dword:0000ff00"), std::string::npos);
}

TEST_F(RegistryTest, AnyNameAndTextComeBack)
{
    // These names and texts hold characters that mean something in a settings file: the equals
    // sign, outer blanks, a leading semicolon or bracket, and line ends. The last pair looks like
    // percent escapes: decoded by mistake, %41 would come back as A.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a=b", "x=y"},
        {" padded ", " text with blanks "},
        {";starts like a comment", "line\nbreak\r\n"},
        {"[bracket", "100%"},
        {"", "default value"},
        {"%25", "%41"},
    };
    const std::string key = kKey + "\\References";
    // All pairs are written before the first is read, so one that overwrote or cut off another
    // would show.
    for (const auto& [name, text] : cases)
        ASSERT_TRUE(RegistrySetString(RegistryHive::CurrentUser, key, name, text)) << name;
    for (const auto& [name, text] : cases) {
        RegistryValue value;
        ASSERT_TRUE(RegistryQueryValue(RegistryHive::CurrentUser, key, name, value)) << name;
        EXPECT_EQ(value.text, text) << name;
    }
    // Enumeration gives the values in the order they were first written.
    std::string name;
    RegistryValue value;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(RegistryEnumValue(RegistryHive::CurrentUser, key, static_cast<int>(i), name, value));
        EXPECT_EQ(name, cases[i].first);
        EXPECT_EQ(value.text, cases[i].second);
    }
    // With six values the indexes 0 to 5 succeed and 6 ends the enumeration.
    EXPECT_FALSE(RegistryEnumValue(RegistryHive::CurrentUser, key, static_cast<int>(cases.size()), name, value));
}

TEST_F(RegistryTest, CreateDeleteAndEnumerate)
{
    const std::string key = kKey + "\\References";
    EXPECT_FALSE(RegistryKeyExists(RegistryHive::CurrentUser, key));
    ASSERT_TRUE(RegistryCreateKey(RegistryHive::CurrentUser, key));
    EXPECT_TRUE(RegistryKeyExists(RegistryHive::CurrentUser, key));
    std::string name;
    RegistryValue value;
    EXPECT_FALSE(RegistryEnumValue(RegistryHive::CurrentUser, key, 0, name, value)) << "an empty key has no values";
    ASSERT_TRUE(RegistrySetString(RegistryHive::CurrentUser, key, "A", "1"));
    ASSERT_TRUE(RegistrySetString(RegistryHive::CurrentUser, key, "B", "2"));
    // Deleting ignores case too: "a" removes the value written as "A".
    EXPECT_TRUE(RegistryDeleteValue(RegistryHive::CurrentUser, key, "a"));
    EXPECT_FALSE(RegistryDeleteValue(RegistryHive::CurrentUser, key, "a")) << "gone already";
    // Indexes close up after a deletion, so B moves from 1 to 0.
    ASSERT_TRUE(RegistryEnumValue(RegistryHive::CurrentUser, key, 0, name, value));
    EXPECT_EQ(name, "B");
    EXPECT_FALSE(RegistryEnumValue(RegistryHive::CurrentUser, key, 1, name, value));
    EXPECT_FALSE(RegistryEnumValue(RegistryHive::CurrentUser, key, -1, name, value));
    // Overwriting changes the type.
    ASSERT_TRUE(RegistrySetDword(RegistryHive::CurrentUser, key, "B", 7));
    ASSERT_TRUE(RegistryQueryValue(RegistryHive::CurrentUser, key, "B", value));
    EXPECT_EQ(value.type, RegistryValue::Dword);
    EXPECT_EQ(value.number, 7u);
}
