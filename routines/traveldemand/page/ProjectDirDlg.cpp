/*
 * Lets the user choose a project directory, makes one subfolder in it for each model stage and
 * tells other pages which folder belongs to a stage. The edit's text lives in m_fields.directory;
 * OnRun copies it, trimmed, to m_projectDirectory, from which GetProjectFolder answers. A
 * directory that was only browsed to therefore does not yet change where outputs go. Other pages
 * reach it through CProjectFoldersLink, as OpenStageOutputSelector does before it opens a
 * selector.
 */
#include "routines/traveldemand/page/ProjectDirDlg.h"

#include "app/setup/SaveOutputDlg.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/traveldemand/page/TablePageHelpers.h"

namespace {
void RegisterProjectDirTemplate()
{
    RegisterPageTemplate(IDD_PROJECT_DIRECTORY, [](CTemplateBuilder& b) {
        b.Label("Project directory:");
        b.BeginRow();
        b.Edit(IDC_PD_DIRECTORY);
        b.Button(IDC_PD_BROWSE, "Browse");
        b.End();
        b.Row({ctl::Button(IDC_PD_RUN, "Run")});
        b.Label("\"Run\" makes one subfolder for each stage of the model in the project directory;");
        b.Label("output files named without a folder are placed in the subfolder of their stage.");
    });
}
} // namespace

const char* const CProjectDirDlg::kCaption = "Project directory";

// The project needs X and Y.
CRecordPage<CProjectDirSettings>::Rules CProjectDirDlg::EnablingRules()
{
    Rules rules;
    for (int id : {IDC_PD_DIRECTORY, IDC_PD_BROWSE, IDC_PD_RUN})
        rules.push_back(EnableWhen<CProjectDirSettings>(
            id, [](const CProjectDirSettings&, const CPageData& d) { return d.primaryXY; }));
    return rules;
}

CProjectDirDlg::CProjectDirDlg(CPageOwner* owner) : CRecordPage(IDD_PROJECT_DIRECTORY, kCaption, owner, EnablingRules())
{
    RegisterProjectDirTemplate();
    MapCommand(IDC_PD_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_PD_RUN, BN_CLICKED, [this] { OnRun(); });
}

// Cancelling, or an empty result, keeps the directory already entered.
void CProjectDirDlg::OnBrowse()
{
    if (IsWindow())
        UpdateData(true);
    std::string folder;
    if (!GetCommonDialogs().BrowseFolder(GetSafeHwnd(), "Pick a Directory", folder) || folder.empty())
        return;
    m_fields.directory = folder;
    if (IsWindow())
        UpdateData(false);
}

void CProjectDirDlg::OnRun()
{
    if (IsWindow())
        UpdateData(true);
    auto message = [this](const std::string& text) {
        ShowMessageBox(GetSafeHwnd(), text, GetApplicationTitle(), MB_OK);
    };
    if (m_fields.directory.empty()) {
        message("Project directory is empty, select a valid directory.");
        return;
    }
    // A closing separator would double in the subfolders' names.
    std::string directory = m_fields.directory;
    // "/data/trips//" becomes "/data/trips"; the size test keeps a lone "/" from being reduced to
    // an empty name.
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    // Stored before the folders are made and whatever the result, so running again on a project
    // whose folders all exist still makes it the current one.
    m_projectDirectory = directory;
    const ProjectFolderResult result = MakeProjectFolders(directory);
    if (result.allExisted) {
        message("Four subdirectories already exist");
        return;
    }
    if (result.created == kProjectStageCount) {
        message("Four subdirectories are created successfully");
        return;
    }
    // Folders that exist already are passed over in silence; those that
    // cannot be made are named with the reason.
    if (!result.failures.empty()) {
        std::string text = "These subdirectories could not be created:";
        for (const std::string& failure : result.failures)
            text += "\n" + failure;
        message(text);
    }
}

CPageRegistration CProjectDirDlg::Registration()
{
    return PageRegistrationOf<CProjectDirDlg>(IDD_PROJECT_DIRECTORY);
}

std::string CProjectDirDlg::GetProjectFolder(ProjectStage stage) const
{
    return ProjectStageFolder(m_projectDirectory, stage);
}

// Sets the default folder anew each time the selector opens, so it follows the current project. A
// page without an owner, or an owner without a project page, gives an empty folder, which also
// clears one set earlier. The dialog's result goes back to the caller.
int OpenStageOutputSelector(const CChildDlg& page, CSaveOutputDlg& selector, ProjectStage stage)
{
    const CProjectFoldersLink* project
        = page.GetOwner() ? page.GetOwner()->FindPageLink<CProjectFoldersLink>() : nullptr;
    selector.SetDefaultFolder(project ? project->GetProjectFolder(stage) : std::string());
    return selector.DoModal();
}
