#pragma once
// What the travel-demand pages ask of each other, found through the owner
// (CPageOwner::FindPageLink), so that no page names another page's class.
#include <string>

#include "routines/traveldemand/ProjectFolders.h"

struct CModeSplitSettings;
struct CODModelSettings;

// The "Setup origin-destination model" page.
class CODModelSetupLink {
public:
    virtual ~CODModelSetupLink() = default;
    // The setup values with the zone tables and field names found.
    virtual void FillRecord(CODModelSettings& record) const = 0;
};

// The "Calibrate mode split" pages: each holds some of the modes.
class CModeSplitModesLink {
public:
    virtual ~CModeSplitModesLink() = default;
    // The page's modes, each with its network's description, into a record.
    virtual void FillModes(CModeSplitSettings& record) = 0;
};

// The "Project directory" page: the project its "Run" set up last.
class CProjectFoldersLink {
public:
    virtual ~CProjectFoldersLink() = default;
    // The stage's folder of that project; empty while none is set up.
    virtual std::string GetProjectFolder(ProjectStage stage) const = 0;
};
