#pragma once
// The folders of a travel-demand project: one subfolder of the project
// directory for each stage of the model. "Run" on the Project directory page
// makes them; every travel-demand page gives its stage's folder (which it
// asks of that page through its owner) to an output selector as the default
// folder just before opening it. Never stored in parameter files.
#include <string>
#include <vector>

enum class ProjectStage { TripGeneration = 0, TripDistribution, ModeSplit, NetworkAssignment };
inline constexpr int kProjectStageCount = 4;

// The subfolder name of a stage ("trip generation", ...).
const char* ProjectStageName(ProjectStage stage);

// The stage's folder of a project directory: the directory, '/' and the
// stage's name; empty without a directory or for an unknown stage.
std::string ProjectStageFolder(const std::string& directory, ProjectStage stage);

// What making the four subfolders of a project directory came to.
struct ProjectFolderResult {
    bool allExisted = false; // nothing was made
    int created = 0;
    // The folders that could not be made for another reason than that they
    // exist already: "<folder>: <reason>".
    std::vector<std::string> failures;
};
// Makes the subfolders of the project directory that do not exist yet, in
// stage order (the directory itself must exist).
ProjectFolderResult MakeProjectFolders(const std::string& directory);
