// The "Project directory" page: "Run" in a temporary folder, "Browse", its
// key, and the stage folders the other travel-demand pages open their output
// selectors in.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "tests/routines/traveldemand/page/TravelDemandPageFixture.h"

namespace {
// Reduces the scripted dialogs' request log to the texts of the message boxes, in the order they
// were shown. Folder pickers and other kinds are skipped, so comparing the result with an expected
// list checks number, order and wording at once, and an empty list means no message appeared.
std::vector<std::string> Messages(const ScriptedDialogs& dialogs)
{
    std::vector<std::string> texts;
    for (const auto& request : dialogs.Requests())
        if (request.kind == "message")
            texts.push_back(request.text);
    return texts;
}
} // namespace

// Checks the enabling of the page's controls first, then presses Run once per table row on the
// same page, comparing the messages, the folders on disk and the paths the page hands out.
TEST_F(TravelDemandPageTest, RunMakesTheFourStageFolders)
{
    CMainDlg dlg;
    auto* page = OpenTabPage<CProjectDirDlg>(dlg, IDD_PROJECT_DIRECTORY);
    ASSERT_NE(page, nullptr);
    // No X and Y: nothing to press.
    page->EnableControls(false, true, false, false, false, false, false);
    for (int id : {IDC_PD_DIRECTORY, IDC_PD_BROWSE, IDC_PD_RUN})
        EXPECT_FALSE(page->IsItemEnabled(id)) << id;
    page->EnableControls(true, true, false, false, false, false, false);
    for (int id : {IDC_PD_DIRECTORY, IDC_PD_BROWSE, IDC_PD_RUN})
        EXPECT_TRUE(page->IsItemEnabled(id)) << id;

    const std::string project = folder / "project";
    std::filesystem::create_directories(project);
    const std::vector<std::string> stages = {"trip generation", "trip distribution", "mode split", "network assignment"};
    struct Case {
        const char* name;
        std::string directory;
        std::vector<std::string> present; // stage folders made beforehand
        bool fileInTheWay;
        std::vector<std::string> messages;
        int foldersAfter;
    };
    // Never created on disk, so every stage folder must fail for lack of a parent.
    const std::string missing = folder / "no such folder";
    // Row order matters: "second run" finds the four folders that "first run" made in the same
    // directory, given once with a trailing slash and once without. When only some folders were
    // present, the rest are made without any message. With a file in the way, the other three are
    // still made, hence 3.
    const Case cases[] = {
        {"empty", "", {}, false, {"Project directory is empty, select a valid directory."}, 0},
        {"first run", project + "/", {}, false, {"Four subdirectories are created successfully"}, 4},
        {"second run", project, {}, false, {"Four subdirectories already exist"}, 4},
        {"some present", folder / "partly", {"mode split"}, false, {}, 4},
        {"missing directory", missing, {}, false,
         {"These subdirectories could not be created:\n" + missing + "/trip generation: the folder it belongs in does not exist\n" +
          missing + "/trip distribution: the folder it belongs in does not exist\n" + missing +
          "/mode split: the folder it belongs in does not exist\n" + missing + "/network assignment: the folder it belongs in does not exist"},
         0},
        {"a file in the way", folder / "blocked", {}, true,
         {"These subdirectories could not be created:\n" + (folder / "blocked") +
          "/trip distribution: a file of that name is in the way"},
         3},
    };
    for (const Case& c : cases) {
        // Forget the previous row's messages, or they would be counted again here.
        dialogs.Clear();
        // Only rows that need something inside their directory make it here; "missing directory"
        // has to stay absent, and the project folder was made above.
        if (!c.present.empty() || c.fileInTheWay)
            std::filesystem::create_directories(c.directory);
        for (const std::string& stage : c.present)
            std::filesystem::create_directories(c.directory + "/" + stage);
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // Run is pressed.
        if (c.fileInTheWay)
            std::ofstream(c.directory + "/trip distribution") << "x";
        // A directory typed into the box is the one used.
        page->SetDlgItemText(IDC_PD_DIRECTORY, c.directory);
        page->NotifyCommand(IDC_PD_RUN, BN_CLICKED);
        EXPECT_EQ(Messages(dialogs), c.messages) << c.name;
        int folders = 0;
        for (const std::string& stage : stages)
            folders += std::filesystem::is_directory(c.directory + "/" + stage) ? 1 : 0;
        EXPECT_EQ(folders, c.foldersAfter) << c.name;
        if (!c.directory.empty()) {
            // The expected paths have a single slash before the stage name: "project/" and
            // "project" both lead to "project/trip generation".
            std::string base = c.directory;
            if (base.back() == '/')
                base.pop_back();
            // The folders are set even when they could not be made.
            EXPECT_EQ(page->GetProjectFolder(ProjectStage::TripGeneration), base + "/trip generation") << c.name;
            EXPECT_EQ(page->GetProjectFolder(ProjectStage::NetworkAssignment), base + "/network assignment") << c.name;
        }
    }
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, BrowseKeyAndANewPageEmptyTheFolders)
{
    const std::string saved = folder / "saved.param";
    {
        // The inner scope destroys this dialog before the second one is made, so what the second
        // knows can only come from the saved file.
        CMainDlg dlg;
        auto* page = OpenTabPage<CProjectDirDlg>(dlg, IDD_PROJECT_DIRECTORY);
        ASSERT_NE(page, nullptr);
        page->EnableControls(true, true, false, false, false, false, false);
        // A cancelled picker changes nothing; a picked folder replaces the text.
        page->SetDlgItemText(IDC_PD_DIRECTORY, "/typed");
        // No answer is queued for this picker, which therefore counts as cancelled.
        page->NotifyCommand(IDC_PD_BROWSE, BN_CLICKED);
        EXPECT_EQ(page->GetDlgItemText(IDC_PD_DIRECTORY), "/typed");
        dialogs.QueueFileAnswer(true, folder.Path());
        page->NotifyCommand(IDC_PD_BROWSE, BN_CLICKED);
        // Two requests: the cancelled picker and the answered one. Stopping here on a mismatch
        // also keeps back() from being called on an empty list.
        ASSERT_EQ(dialogs.Count("folder"), 2);
        EXPECT_EQ(dialogs.Requests().back().text, "Pick a Directory");
        EXPECT_EQ(page->GetDlgItemText(IDC_PD_DIRECTORY), folder.Path());
        page->NotifyCommand(IDC_PD_RUN, BN_CLICKED);
        EXPECT_EQ(page->GetProjectFolder(ProjectStage::ModeSplit), folder / "mode split");
        ASSERT_TRUE(dlg.SaveParameters(saved));
        dlg.Cleanup();
    }
    const std::string text = ReadAll(saved);
    const auto section = text.find("[Project directory]");
    ASSERT_NE(section, std::string::npos);
    // The key must start right after the section header's line break, that is, be the section's
    // first line. Searching from the header on ignores a match in an earlier section.
    EXPECT_EQ(text.find("CTDprojectdirname=" + folder.Path(), section), text.find('\n', section) + 1);
    CMainDlg dlg;
    auto* page = OpenTabPage<CProjectDirDlg>(dlg, IDD_PROJECT_DIRECTORY);
    ASSERT_NE(page, nullptr);
    // Made again: no project folders; loading does not set them either.
    EXPECT_EQ(page->GetProjectFolder(ProjectStage::TripGeneration), "");
    ASSERT_TRUE(dlg.LoadParameters(saved));
    EXPECT_EQ(page->GetDlgItemText(IDC_PD_DIRECTORY), folder.Path());
    EXPECT_EQ(page->GetProjectFolder(ProjectStage::TripGeneration), "");
    dlg.Cleanup();
}

TEST_F(TravelDemandPageTest, SaveEstimatedCoefficientsOpensInTheTripGenerationFolder)
{
    CMainDlg dlg;
    Page* page = OpenTicked(dlg);
    ASSERT_NE(page, nullptr);
    // Looked up rather than opened with OpenTabPage, which would call Create on the same dialog a
    // second time; OpenTicked has already done so.
    auto* project = dynamic_cast<CProjectDirDlg*>(dlg.FindTabPage(IDD_PROJECT_DIRECTORY));
    ASSERT_NE(project, nullptr);
    page->GetCoefficientOutput().SetFormats(OUTPUT_DBF, OUTPUT_DBF);
    page->GetCoefficientOutput().SetFileName("/elsewhere/coefficients.dbf");
    // Presses a button that opens a modal selector and returns the file name shown in it. The
    // timer is set before the press, so that it fires while the selector is open, reads the box
    // and closes it. Any other modal window is closed unread, leaving the result empty.
    auto openAndRead = [&](int button) {
        std::string shown;
        QTimer::singleShot(50, [&shown] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* selector = dynamic_cast<CSaveOutputDlg*>(WndFromWidget(modal)))
                    shown = selector->GetDlgItemText(IDC_OUTPUT_FILE);
                modal->close();
            }
        });
        page->NotifyCommand(static_cast<unsigned>(button), BN_CLICKED);
        return shown;
    };
    // No project yet: the selector keeps its own folder.
    EXPECT_EQ(openAndRead(IDC_TG_SAVECOEFF), "/elsewhere/coefficients.dbf");
    project->EnableControls(true, true, false, false, false, false, false);
    project->SetDlgItemText(IDC_PD_DIRECTORY, folder.Path());
    project->NotifyCommand(IDC_PD_RUN, BN_CLICKED);
    // Once Run has set the project, "/elsewhere/coefficients.dbf" is shown as "coefficients" in
    // the trip generation folder: the directory is replaced and the extension dropped.
    EXPECT_EQ(openAndRead(IDC_TG_SAVECOEFF), folder / "trip generation/coefficients");
    dlg.Cleanup();
}

// The project travels from the Project directory page to the other pages
// through their owner: each main dialog has the project its own page set
// up, and making another dialog does not take it away.
TEST_F(TravelDemandPageTest, EachDialogKeepsTheProjectItsPageSetUp)
{
    CMainDlg first;
    auto* page = OpenTabPage<CProjectDirDlg>(first, IDD_PROJECT_DIRECTORY);
    ASSERT_NE(page, nullptr);
    page->EnableControls(true, true, false, false, false, false, false);
    page->SetDlgItemText(IDC_PD_DIRECTORY, folder.Path());
    page->NotifyCommand(IDC_PD_RUN, BN_CLICKED);
    // Made after Run on the first dialog and before either is queried, so a project shared between
    // dialogs would show up below.
    CMainDlg second;
    const CProjectFoldersLink* own = first.FindPageLink<CProjectFoldersLink>();
    const CProjectFoldersLink* other = second.FindPageLink<CProjectFoldersLink>();
    // The link found is the page itself, seen through its CProjectFoldersLink base.
    ASSERT_EQ(own, page);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(own->GetProjectFolder(ProjectStage::NetworkAssignment), folder / "network assignment");
    EXPECT_EQ(other->GetProjectFolder(ProjectStage::NetworkAssignment), "");
    EXPECT_EQ(ProjectStageFolder("", ProjectStage::ModeSplit), "") << "no directory, no folder";
    // A stage value past the valid ones gives an empty string, even with a directory.
    EXPECT_EQ(ProjectStageFolder("/p", static_cast<ProjectStage>(kProjectStageCount)), "");
    second.Cleanup();
    first.Cleanup();
}
