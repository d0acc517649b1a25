/*
 * Checks what surrounds the windows: the numeric locale, file filter and extension handling, the
 * scripted dialogs, the host services and printing. Worker threads ask for message boxes, wait
 * windows and progress, while the test thread pumps events so that the requests can be served.
 * Results are read only after the pump has seen them arrive. The scripted dialogs answer from
 * queues first and from defaults otherwise, and record each request for later inspection.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/TempFiles.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/QtDialogs.h"
#include "tests/support/UiTestHelpers.h"
#include "tests/support/UiTestMain.h"

TEST(Locale, NumbersKeepTheDecimalPointAfterTheUserInterfaceStarts)
{
    // A null locale argument only asks for the current setting. QApplication adopts the user's
    // locale on Unix, and under a decimal-comma locale printf would write "0,5" and sscanf would
    // stop reading "2.75" at the point.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32];
    std::snprintf(text, sizeof text, "%g", 0.5);
    EXPECT_STREQ(text, "0.5");
    double value = 0.0;
    EXPECT_EQ(std::sscanf("2.75", "%lf", &value), 1);
    EXPECT_DOUBLE_EQ(value, 2.75);
    // The checks above run under any locale; only the proof that a comma locale was active is
    // skipped.
    if (!DecimalCommaLocaleActive())
        GTEST_SKIP() << "no decimal-comma locale (de_DE.UTF-8) on this machine";
    // The rest of the user's locale is in force: the test really ran under it.
    EXPECT_NE(std::string(std::setlocale(LC_MONETARY, nullptr)).find("de_DE"), std::string::npos);
}

TEST(FileFilters, ConvertedToQtNameFilters)
{
    // The input is a chain of caption|pattern pairs closed by a double bar. Each pair becomes one
    // Qt name filter.
    EXPECT_EQ(ConvertFileFilter("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"), (std::vector<std::string>{"Text Files (*.txt)", "All Files (*.*)"}));
    EXPECT_EQ(ConvertFileFilter("Zentrafel parameter files (*.param)|*.param|All Files (*.*)|*.*||"),
        (std::vector<std::string>{"Zentrafel parameter files (*.param)", "All Files (*.*)"}));
    // Semicolons between patterns become blanks, and a caption without a pattern list gets one
    // appended. In the next case the caption's shorter list is replaced, not doubled.
    EXPECT_EQ(ConvertFileFilter("Tables|*.dbf;*.dat||"), (std::vector<std::string>{"Tables (*.dbf *.dat)"}));
    EXPECT_EQ(ConvertFileFilter("Shapes (*.shp)|*.shp;*.SHP||"), (std::vector<std::string>{"Shapes (*.shp *.SHP)"}));
    EXPECT_TRUE(ConvertFileFilter("").empty());
}

TEST(FileFilters, DefaultExtension)
{
    EXPECT_EQ(ApplyDefaultExtension("/tmp/out", ".txt"), "/tmp/out.txt");
    EXPECT_EQ(ApplyDefaultExtension("/tmp/out", "txt"), "/tmp/out.txt");
    EXPECT_EQ(ApplyDefaultExtension("/tmp/out.csv", ".txt"), "/tmp/out.csv");
    EXPECT_EQ(ApplyDefaultExtension("/tmp.d/out", ".txt"), "/tmp.d/out.txt") << "a dot in a folder is no extension";
    // Backslashes separate folders too, so the dot in "a.b" is not taken for an extension.
    EXPECT_EQ(ApplyDefaultExtension("C:\\a.b\\out", ".kml"), "C:\\a.b\\out.kml");
    EXPECT_EQ(ApplyDefaultExtension("/tmp/out", ""), "/tmp/out");
}

TEST(ScriptedDialogs, AnswersFromQueuesAndDefaults)
{
    ScriptedDialogs dialogs;
    EXPECT_EQ(dialogs.MessageBox({}, "Exit program?", "Zentrafel", MB_YESNO), IDYES);
    EXPECT_EQ(dialogs.MessageBox({}, "x", "Zentrafel", MB_OK), IDOK);
    // A queued answer is used once and comes before the default, which was IDYES for the same
    // question above.
    dialogs.QueueMessageAnswer(IDNO);
    EXPECT_EQ(dialogs.MessageBox({}, "Exit program?", "Zentrafel", MB_YESNO), IDNO);

    FileDialogRequest request;
    request.defaultExtension = ".param";
    std::string path = "unchanged";
    EXPECT_FALSE(dialogs.OpenFile({}, request, path)) << "no answer: cancelled";
    EXPECT_EQ(path, "unchanged");
    dialogs.QueueFileAnswer(true, "/data/run1");
    EXPECT_TRUE(dialogs.SaveFile({}, request, path));
    // The queued path has no extension, so the request's default one is added, as a real file
    // dialog would do.
    EXPECT_EQ(path, "/data/run1.param");
    dialogs.QueueFileAnswer(false);
    EXPECT_FALSE(dialogs.SaveFile({}, request, path));

    COLORREF colour = RGB(102, 0, 0);
    EXPECT_FALSE(dialogs.ChooseColor({}, colour, true));
    dialogs.QueueColourAnswer(true, RGB(0, 102, 0));
    EXPECT_TRUE(dialogs.ChooseColor({}, colour, true));
    EXPECT_EQ(colour, RGB(0, 102, 0));

    std::string error;
    EXPECT_FALSE(dialogs.PrintText({}, "Report", {"a"}, error));
    EXPECT_EQ(error, "No printer");
    dialogs.QueuePrintAnswer(true);
    EXPECT_TRUE(dialogs.PrintText({}, "Report", {"a", "b"}, error));
    // Requests are counted whatever their outcome: three message boxes, and two prints although
    // the first one failed.
    EXPECT_EQ(dialogs.Count("message"), 3);
    EXPECT_EQ(dialogs.Count("printtext"), 2);
    EXPECT_EQ(dialogs.Requests().back().lines, (std::vector<std::string>{"a", "b"}));
}

TEST(ScriptedDialogs, MessageBoxFromAWorkerIsAnsweredOnTheUiThread)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    dialogs.QueueMessageAnswer(IDNO);
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = AfxMessageBox("Continue?", MB_YESNO); });
    // The pump has to come before the join. The worker waits for this thread to answer the box, so
    // joining first would leave both waiting for each other. Zero serves as "no answer yet".
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    ASSERT_EQ(dialogs.Count("message"), 1);
    EXPECT_EQ(dialogs.Requests()[0].caption, "Zentrafel");
}

TEST(QtHostServices, MessagesWaitWindowAndProgressFromAWorker)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    QtHostServices host;
    ScopedHostServices installed(&host);
    // Only the first box takes this answer; the warning that follows finds the queue empty and
    // gets the default.
    dialogs.QueueMessageAnswer(IDCANCEL);

    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = GetHostServices().MessageBox("Overwrite?", "Zentrafel", MB_OKCANCEL);
        GetHostServices().Warning("Record 12 was skipped");
        GetHostServices().BeginWait("Reading file...");
        GetHostServices().BeginWait("Reading file 2...");
        GetHostServices().Progress("Kernel density", 40);
        done = true;
    });
    // Both conditions are needed: the worker can be done while its progress request is still
    // waiting to be handled on this thread.
    ASSERT_TRUE(PumpUntil([&] { return done.load() && host.IsProgressShown(); }));
    worker.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.Count("message") == 2; })) << "the warning did not block the worker";
    EXPECT_EQ(dialogs.Requests()[1].text, "Record 12 was skipped");
    EXPECT_TRUE(host.IsWaitShown());
    EXPECT_EQ(host.WaitText(), "Reading file 2...");
    EXPECT_EQ(host.ProgressValue(), 40);
    EXPECT_EQ(host.ProgressCaption(), "Kernel density");

    // One of the two waits is ended, so the window stays. The 250 is clamped to 100.
    std::thread ender([] {
        GetHostServices().EndWait();
        GetHostServices().Progress("Kernel density", 250);
    });
    ender.join();
    // The ender's requests take effect only when this thread handles its events, hence the pump
    // after the join.
    Pump();
    EXPECT_TRUE(host.IsWaitShown()) << "waits nest";
    EXPECT_EQ(host.ProgressValue(), 100);
    GetHostServices().EndWait(); // on the user-interface thread: at once
    GetHostServices().EndProgress();
    EXPECT_FALSE(host.IsWaitShown());
    EXPECT_FALSE(host.IsProgressShown());
    GetHostServices().EndWait(); // one too many is harmless
    EXPECT_FALSE(host.IsWaitShown());
}

TEST(QtCommonDialogs, PrintsTextAndImagesToPdf)
{
    QtCommonDialogs dialogs;
    const std::string pdf = CTemporaryFiles::Instance().NewFileName("print", ".pdf");
    // Printing goes to this file, so the test needs no printer.
    dialogs.SetPrintToFile(pdf);
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back("Line " + std::to_string(i) + ": 0.5");
    std::string error;
    ASSERT_TRUE(dialogs.PrintText({}, "Report", lines, error)) << error;
    std::ifstream in(pdf, std::ios::binary);
    // A PDF file begins with the bytes "%PDF", which is enough to show that a document was
    // written.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");

    ImageData image;
    image.width = 4;
    image.height = 3;
    // Twelve pixels fill the 4 by 3 image exactly. The default-made image below has none and must
    // fail with an error text.
    image.pixels.assign(12, 0xFFFF0000u);
    ASSERT_TRUE(dialogs.PrintImage({}, "Window", image, error)) << error;
    ImageData empty;
    EXPECT_FALSE(dialogs.PrintImage({}, "Window", empty, error));
    EXPECT_FALSE(error.empty());
}
