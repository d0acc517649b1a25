#pragma once
// The "Project directory" page, first page of the travel-demand tab: the
// folder of a travel-demand project. "Run" makes one subfolder per stage of
// the model in it and makes them the default folders of the travel-demand
// pages' output selectors (routines/traveldemand/ProjectFolders.h), which
// ask the page for them through their owner (CProjectFoldersLink). The page
// starts no routine.
#include <string>

#include "app/shell/TabRegistry.h"
#include "routines/common/page/RecordPage.h"
#include "routines/traveldemand/ProjectDirSettings.h"
#include "routines/traveldemand/ProjectFolders.h"
#include "routines/traveldemand/page/TravelDemandLinks.h"

class CSaveOutputDlg;

class CProjectDirDlg : public CRecordPage<CProjectDirSettings>, public CProjectFoldersLink {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    // No project is set up until "Run".
    explicit CProjectDirDlg(CPageOwner* owner);

    const std::string& GetProjectDirectory() const { return m_fields.directory; }
    // CProjectFoldersLink: the folders of the directory "Run" took last
    // (whether or not they could be made).
    std::string GetProjectFolder(ProjectStage stage) const override;

    void OnBrowse();
    void OnRun();

private:
    static Rules EnablingRules();
    // The directory of the project "Run" set up; empty before.
    std::string m_projectDirectory;
};

// Opens a travel-demand page's output selector in its stage's project folder,
// asked of the Project directory page through the page's owner (a selector
// keeps its own default while no project is set up).
int OpenStageOutputSelector(const CChildDlg& page, CSaveOutputDlg& selector, ProjectStage stage);
