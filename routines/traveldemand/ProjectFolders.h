#pragma once
// The folders of a travel-demand project: one subfolder of the project
// directory for each stage of the model. "Run" on the Project directory page
// sets them; every travel-demand page gives its stage's folder to an output
// selector as the default folder just before opening it. Process-wide, empty
// at start and emptied whenever the Project directory page is made; never
// stored in parameter files.
#include <string>
#include <vector>

enum class ProjectStage { TripGeneration = 0, TripDistribution, ModeSplit, NetworkAssignment };
inline constexpr int kProjectStageCount = 4;

// The subfolder name of a stage ("trip generation", ...).
const char* ProjectStageName(ProjectStage stage);

// The stage's folder; empty while no project is set up.
std::string GetProjectFolder(ProjectStage stage);
// Each stage's folder becomes the directory, '/' and the stage's name.
void SetProjectFolders(const std::string& directory);
void ClearProjectFolders();

// What making the four subfolders of a project directory came to.
struct ProjectFolderResult {
    bool allExisted = false; // nothing was made
    int created = 0;
    // The folders that could not be made for another reason than that they
    // exist already: "<folder>: <reason>".
    std::vector<std::string> failures;
};
// Sets the project folders to the directory's subfolders and makes those
// that do not exist yet, in stage order (the directory itself must exist).
ProjectFolderResult MakeProjectFolders(const std::string& directory);
