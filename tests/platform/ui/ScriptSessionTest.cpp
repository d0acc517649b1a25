#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ScriptSession.h"

TEST(ScriptSession, ParsesCommandsCommentsAndQuotes)
{
    const std::string text =
        "# a session\n"
        "\n"
        "select   Spatial Distribution   # the page\n"
        "set \"Primary File\" 1040 \"a b\"\n"
        "SAVE-RESULTS /tmp/out\r\n"
        "screenshot results /tmp/r.png\n"
        "quit\n";
    std::vector<ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(CScriptSession::Parse(text, commands, error)) << error;
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].line, 3);
    EXPECT_EQ(commands[0].name, "select");
    EXPECT_EQ(commands[0].rest, "Spatial Distribution");
    EXPECT_EQ(commands[0].words, (std::vector<std::string>{"Spatial", "Distribution"}));
    EXPECT_EQ(commands[1].words, (std::vector<std::string>{"Primary File", "1040", "a b"}));
    EXPECT_EQ(commands[2].name, "save-results") << "command names ignore case";
    EXPECT_EQ(commands[2].rest, "/tmp/out");
    EXPECT_EQ(commands[3].words, (std::vector<std::string>{"results", "/tmp/r.png"}));
    EXPECT_EQ(commands[4].line, 7);
}

TEST(ScriptSession, RejectsUnknownCommandsAndOpenQuotesNamingTheLine)
{
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(CScriptSession::Parse("compute\nlaunch rockets\n", commands, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_NE(error.find("launch"), std::string::npos) << error;
    EXPECT_FALSE(CScriptSession::Parse("select \"Primary File\nquit\n", commands, error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    EXPECT_TRUE(CScriptSession::Parse("compute\npause 5\nquit\n", commands, error)) << error;
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].name, "pause");
    EXPECT_EQ(commands[1].words, (std::vector<std::string>{"5"}));
    EXPECT_TRUE(CScriptSession::Parse("", commands, error));
    EXPECT_TRUE(commands.empty());
}
