/*
 * Maps each stage of a project to a subfolder path and creates the subfolders that are not there.
 * The path function and the creating function share one name array, indexed by the stage's enum
 * value.
 */
#include "routines/traveldemand/ProjectFolders.h"

#include "platform/System.h"

namespace {
// Must stay in the order of ProjectStage: ModeSplit is 2, so directory "/p" gives "/p/mode split".
const char* const kStageNames[kProjectStageCount]
    = {"trip generation", "trip distribution", "mode split", "network assignment"};
} // namespace

const char* ProjectStageName(ProjectStage stage)
{
    const int index = static_cast<int>(stage);
    return index >= 0 && index < kProjectStageCount ? kStageNames[index] : "";
}

std::string ProjectStageFolder(const std::string& directory, ProjectStage stage)
{
    const int index = static_cast<int>(stage);
    if (directory.empty() || index < 0 || index >= kProjectStageCount)
        return std::string();
    return directory + "/" + kStageNames[index];
}

ProjectFolderResult MakeProjectFolders(const std::string& directory)
{
    ProjectFolderResult result;
    result.allExisted = true;
    // A first pass only looks, so a complete project returns with created at 0 and no folder call
    // made. Once one folder is found absent, the && skips the remaining checks.
    for (int stage = 0; stage < kProjectStageCount; ++stage)
        result.allExisted
            = result.allExisted && IsFolder(ProjectStageFolder(directory, static_cast<ProjectStage>(stage)));
    if (result.allExisted)
        return result;
    for (int stage = 0; stage < kProjectStageCount; ++stage) {
        const std::string folder = ProjectStageFolder(directory, static_cast<ProjectStage>(stage));
        std::string reason;
        // A failed creation counts as an error only if no folder stands there afterwards. An
        // existing folder therefore adds neither to created nor to failures, and one failure does
        // not stop the later stages.
        if (CreateFolder(folder, reason))
            ++result.created;
        else if (!IsFolder(folder))
            result.failures.push_back(folder + ": " + (PathExists(folder) ? "a file of that name is in the way" : reason));
    }
    return result;
}
