#include "routines/traveldemand/ProjectFolders.h"

#include <array>
#include <mutex>

#include "platform/System.h"

namespace {
std::mutex g_mutex;
std::array<std::string, kProjectStageCount> g_folders;

const char* const kStageNames[kProjectStageCount] = {"trip generation", "trip distribution", "mode split",
                                                     "network assignment"};

std::string StageFolder(const std::string& directory, int stage)
{
    return directory + "/" + kStageNames[stage];
}
} // namespace

const char* ProjectStageName(ProjectStage stage)
{
    const int index = static_cast<int>(stage);
    return index >= 0 && index < kProjectStageCount ? kStageNames[index] : "";
}

std::string GetProjectFolder(ProjectStage stage)
{
    const int index = static_cast<int>(stage);
    if (index < 0 || index >= kProjectStageCount)
        return std::string();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folders[static_cast<std::size_t>(index)];
}

void SetProjectFolders(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int stage = 0; stage < kProjectStageCount; ++stage)
        g_folders[static_cast<std::size_t>(stage)] = StageFolder(directory, stage);
}

void ClearProjectFolders()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (std::string& folder : g_folders)
        folder.clear();
}

ProjectFolderResult MakeProjectFolders(const std::string& directory)
{
    SetProjectFolders(directory);
    ProjectFolderResult result;
    result.allExisted = true;
    for (int stage = 0; stage < kProjectStageCount; ++stage)
        result.allExisted = result.allExisted && IsFolder(StageFolder(directory, stage));
    if (result.allExisted)
        return result;
    for (int stage = 0; stage < kProjectStageCount; ++stage) {
        const std::string folder = StageFolder(directory, stage);
        std::string reason;
        if (CreateFolder(folder, reason))
            ++result.created;
        else if (!IsFolder(folder))
            result.failures.push_back(folder + ": " + (PathExists(folder) ? "a file of that name is in the way" : reason));
    }
    return result;
}
