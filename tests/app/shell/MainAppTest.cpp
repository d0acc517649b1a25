/*
 * Checks the application shell's helpers: version text, the about box that doubles as the splash,
 * path splitting, temporary files and the registry wrappers. Tests that show the box modally queue
 * their clicks on timers first, since DoModal returns only once the box has closed. Tests that
 * write values first build a RegistryFolder, so that they work on a folder of their own. The
 * version string and the double-click pause outlast a single dialog, so tests that disturb them
 * restore the string or wait the pause out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/shell/MainApp.h"
#include "platform/Registry.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// True for a folder as well as a file; a path that stat fails on for whatever reason counts as
// absent.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Points the registry stand-in at a fresh folder for the test.
class RegistryFolder {
public:
    // The member is built before this body runs, so its path is ready to hand over.
    RegistryFolder() { SetRegistryFolder(m_folder.Path()); }
    // Runs before m_folder is destroyed, so the setting changes while the folder object still
    // exists.
    ~RegistryFolder() { SetRegistryFolder(std::string()); }

private:
    TestFolder m_folder;
};
} // namespace

TEST(MainApp, VersionStringFromTheFileVersion)
{
    // Each number holds two 16-bit parts, high half first: 0x0003000C gives 3.12 and 0x00070063
    // gives 7.99. The last part is padded to two digits but not cut, so 1 reads 01 and 0x123 reads
    // 291.
    struct Case {
        std::uint32_t ms, ls;
        const char* text;
    };
    const Case cases[] = {
        {0x00010000u, 0x00020001u, "1.0.2.01"},
        {0x00000001u, 0x00000000u, "0.1.0.00"},
        {0x0003000Cu, 0x00070063u, "3.12.7.99"},
        {0x00020000u, 0x00000123u, "2.0.0.291"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFileVersion(c.ms, c.ls), c.text);
}

TEST(MainApp, BuildVersionIsTheProjectVersion)
{
    std::uint32_t ms = 0, ls = 0;
    // The expected text is a literal, so raising the project's version means changing it here too.
    ASSERT_TRUE(GetBuildFileVersion(ms, ls));
    // The project is version 0.1.0.1.
    EXPECT_EQ(FormatFileVersion(ms, ls), "0.1.0.01");
}

TEST(MainApp, AboutBoxShowsVersionAndReleaseDate)
{
    // The version string is shared by the whole program: it is kept here, replaced before the
    // dialog is built, and put back at the end.
    const std::string before = GetVersionString();
    SetVersionString(FormatFileVersion(0x00010000u, 0x00020001u));
    CAboutDlg about(0);
    EXPECT_EQ(about.GetVersionText(), "Version 1.0.2.01");
    EXPECT_EQ(about.GetDateText(), "December 1, 2026");
    ASSERT_TRUE(about.Create(IDD_ABOUTBOX, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_VERSION), "Version 1.0.2.01");
    EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_DATE), "December 1, 2026");
    EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_NAME), "Zentrafel");
    about.DestroyWindow();
    SetVersionString(before);
}

TEST(MainApp, SplashClosesByItselfAfterItsTimeOut)
{
    CAboutDlg about(300);
    const auto start = std::chrono::steady_clock::now();
    about.DoModal();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The lower bound leaves 50 ms for a timer that fires early; the upper one is loose, for a
    // slow machine.
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 5000);
}

TEST(MainApp, AboutBoxClosesOnAClick)
{
    CAboutDlg about(0); // as from the window menu: no time-out
    bool clicked = false;
    QTimer::singleShot(200, [&] {
        QWidget* window = QApplication::activeModalWidget();
        // A failed assertion here leaves only the lambda, so clicked stays false and the check
        // after DoModal reports it.
        ASSERT_NE(window, nullptr);
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        clicked = true;
    });
    // Without the click the box would stay; a guard ends the test otherwise.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* window = QApplication::activeModalWidget())
            window->hide();
    });
    // Must stay above the 4000 ms limit checked below: a box closed by the guard rather than by
    // the click at 200 ms then fails the test.
    guard.start(5000);
    const auto start = std::chrono::steady_clock::now();
    about.DoModal();
    EXPECT_TRUE(clicked);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(), 4000);
    // Clicks are the program's again after a double click's time.
    Pump(QApplication::doubleClickInterval() + 100);
}

TEST(MainApp, TheClickThatClosesTheSplashDoesNotReachTheWindowBeneath)
{
    // A button where the splash was: the rest of the click that closed the
    // splash (the second half of a double click) lands on it.
    QPushButton beneath("Compute");
    beneath.show();
    int clicks = 0;
    QObject::connect(&beneath, &QPushButton::clicked, [&] { ++clicks; });
    auto click = [](QWidget* widget) {
        const QPointF at(5, 5);
        QMouseEvent press(
            QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A push button emits clicked on the release, so both halves are sent; by then no button
        // is held, hence NoButton.
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    };
    // The time-out lies far beyond the click at 200 ms, so the click is what closes the splash,
    // yet DoModal still ends without it.
    CAboutDlg splash(20000);
    QTimer::singleShot(200, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        click(window);
    });
    splash.DoModal();
    // The splash is gone; the double click's second half arrives now.
    click(&beneath);
    EXPECT_EQ(clicks, 0);
    // A click of its own, a moment later, is the button's.
    Pump(QApplication::doubleClickInterval() + 100);
    click(&beneath);
    EXPECT_EQ(clicks, 1);
}

TEST(MainApp, SplitPathParts)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    };
    // Either slash separates, and trailing ones are dropped. The extension starts at the last dot
    // of the name and keeps it, so a.b.c gives a.b and .c, while the dot in /tmp.d belongs to the
    // folder.
    const Case cases[] = {
        {"C:\\data\\in\\file.dbf", "C:\\data\\in", "file", ".dbf"},
        {"C:\\", "C:", "", ""},
        {"/data/in/file.dbf", "/data/in", "file", ".dbf"},
        {"/data/in//", "/data/in", "", ""},
        {"file.txt", "", "file", ".txt"},
        {"/tmp.d/noext", "/tmp.d", "noext", ""},
        {"relative/dir/a.b.c", "relative/dir", "a.b", ".c"},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a part left unwritten shows up where an empty one is expected.
        std::string folder = "x", name = "x", extension = "x";
        SplitPathParts(c.path, folder, name, extension);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

TEST(MainApp, TemporaryFilesGoWithTheApplicationObject)
{
    // Declared outside the block, as the paths are needed after the application object is gone.
    std::string first, second;
    {
        CMainApp app;
        MakeTempFileName(first);
        MakeTempFileName(second);
        EXPECT_NE(first, second);
        // The call creates the file, not just a name for it.
        EXPECT_TRUE(Exists(first));
        EXPECT_NE(first.find("/ztf"), std::string::npos) << first;
    }
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(second));
}

TEST(MainApp, ReadRegStringGivesTheDefaultWhenMissingOrEmpty)
{
    RegistryFolder folder;
    // The old text shows that a failed read still overwrites its output, with the default or,
    // without one, with nothing.
    std::string text = "stale";
    EXPECT_FALSE(ReadRegString("Missing", text, "fallback"));
    EXPECT_EQ(text, "fallback");
    EXPECT_FALSE(ReadRegString("Missing", text));
    EXPECT_EQ(text, "");
    // A value stored empty counts as missing: the read returns false and gives the default.
    ASSERT_TRUE(WriteRegString("Empty", ""));
    EXPECT_FALSE(ReadRegString("Empty", text, "fallback"));
    EXPECT_EQ(text, "fallback");
    ASSERT_TRUE(WriteRegString("Name", "value with = and \\ in it"));
    EXPECT_TRUE(ReadRegString("Name", text, "fallback"));
    EXPECT_EQ(text, "value with = and \\ in it");
    // Values live under the program's key.
    RegistryValue raw;
    EXPECT_TRUE(RegistryQueryValue(RegistryHive::CurrentUser, "SOFTWARE\\Vellacore\\Zentrafel", "Name", raw));
}

TEST(MainApp, RegistryDwordsSubkeysAndHives)
{
    RegistryFolder folder;
    std::uint32_t number = 7;
    EXPECT_FALSE(ReadRegDword("Colour", number, "Options\\Colors"));
    EXPECT_EQ(number, 0xFFFFFFFFu) << "a value that cannot be read reads as -1";
    ASSERT_TRUE(WriteRegDword("Colour", 26112, "Options\\Colors"));
    EXPECT_TRUE(ReadRegDword("Colour", number, "Options\\Colors"));
    EXPECT_EQ(number, 26112u);
    EXPECT_FALSE(ReadRegDword("Colour", number)) << "the subkey is part of the key";
    // A number stored as text is read as its leading digits.
    ASSERT_TRUE(WriteRegString("Count", "42 points"));
    EXPECT_TRUE(ReadRegDword("Count", number));
    EXPECT_EQ(number, 42u);
    // The machine's hive is another place.
    ASSERT_TRUE(WriteRegDword("Colour", 5, "Options\\Colors", 1));
    EXPECT_TRUE(ReadRegDword("Colour", number, "Options\\Colors", 1));
    EXPECT_EQ(number, 5u);
    // The last argument picks the hive, 1 for the machine's and 0 for the user's, which is also
    // the default: 26112 is still there after 5 went to the other.
    EXPECT_TRUE(ReadRegDword("Colour", number, "Options\\Colors", 0));
    EXPECT_EQ(number, 26112u);
    // Deleting.
    EXPECT_TRUE(DeleteRegValue("Colour", "Options\\Colors"));
    EXPECT_FALSE(ReadRegDword("Colour", number, "Options\\Colors"));
}

TEST(MainApp, EnumRegValueListsTheValuesOfAKey)
{
    RegistryFolder folder;
    ASSERT_TRUE(WriteRegString("Town", "0.0,0.0,10.0,10.0,1,0.5,20", "References"));
    ASSERT_TRUE(WriteRegDword("Count", 3, "References"));
    std::string name, data;
    // Values come in the order they were written, not by name, or Count would precede Town.
    ASSERT_TRUE(EnumRegValue(0, name, data, "References"));
    EXPECT_EQ(name, "Town");
    EXPECT_EQ(data, "0.0,0.0,10.0,10.0,1,0.5,20");
    ASSERT_TRUE(EnumRegValue(1, name, data, "References"));
    EXPECT_EQ(name, "Count");
    // A number is listed as decimal text.
    EXPECT_EQ(data, "3");
    // False marks the end of the list, and a key that does not exist gives it at index 0.
    EXPECT_FALSE(EnumRegValue(2, name, data, "References"));
    EXPECT_FALSE(EnumRegValue(0, name, data, "Nothing\\Here"));
}
