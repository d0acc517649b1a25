/*
 * Checks how a script's text becomes commands and who answers dialogs while a session lives. Parse
 * turns the text into a list of commands, or gives an error that names the line; the list is then
 * moved into a CScriptSession, which runs it after Start while the event loop is pumped. The
 * session answers message boxes from its construction until its script ends, and after that they
 * reach the dialogs installed before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ScriptSession.h"
#include "tests/support/UiTestHelpers.h"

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
    // The rest is the text after the name, without the blanks around it and the comment behind it.
    EXPECT_EQ(commands[0].rest, "Spatial Distribution");
    EXPECT_EQ(commands[0].words, (std::vector<std::string>{"Spatial", "Distribution"}));
    // Quotes keep blanks inside one word: "a b" is a single entry, and the quotes are gone.
    EXPECT_EQ(commands[1].words, (std::vector<std::string>{"Primary File", "1040", "a b"}));
    EXPECT_EQ(commands[2].name, "save-results") << "command names ignore case";
    // This line ends in "\r\n"; the carriage return must not stay in the path.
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
    // An empty script is valid. The vector still holds the three commands of the parse before, so
    // Parse must empty it.
    EXPECT_TRUE(CScriptSession::Parse("", commands, error));
    EXPECT_TRUE(commands.empty());
}

TEST(ScriptSession, GivesTheDialogsBackWhenAScriptEndsWithoutQuit)
{
    // The person's dialogs, recording what they are shown.
    ScriptedDialogs person;
    // Installed before the session is made and removed after it is gone, so these are the dialogs
    // the session has to give back.
    ScopedCommonDialogs scope(&person);
    CPlainWindow main;
    ASSERT_TRUE(main.Create());
    main.GetWidget()->show();
    SetMainWindow(main.GetSafeHwnd());

    std::vector<ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(CScriptSession::Parse("answer ok\n", commands, error)) << error;
    {
        CScriptSession session(std::move(commands));
        std::string failure;
        session.SetFailureHandler([&failure](const std::string& message) { failure = message; });
        // While the script runs, its own dialogs answer.
        EXPECT_EQ(AfxMessageBox("asked during the script"), IDOK);
        // The box above came before Start, so the session takes over the dialogs when it is
        // constructed, not when it starts running.
        EXPECT_EQ(person.Count("message"), 0);
        session.Start();
        // The script runs in the event loop, so the test pumps until it ends. Going on earlier
        // would let the session answer the boxes below.
        ASSERT_TRUE(PumpUntil([&] { return session.IsFinished(); }));
        EXPECT_TRUE(failure.empty()) << failure;

        // The script has ended; the program stays open with the session
        // still alive: a message box and a file dialog reach the person.
        AfxMessageBox("No routine was selected.");
        ChooseFileToOpen(WindowHandle {}, "Text Files (*.txt)|*.txt||", "");
        const auto shown = person.Requests();
        // Just these two requests, in the order they were made; the box asked during the script is
        // not among them.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].kind, "message");
        EXPECT_EQ(shown[0].text, "No routine was selected.");
        EXPECT_EQ(shown[1].kind, "open");
    }
    // The window is destroyed at the end of the test, so the main window handle is cleared first
    // and does not outlive it.
    SetMainWindow(WindowHandle {});
}
