#pragma once
// Splitting and rebuilding file names. Names read from parameter files may use
// '\' as well as '/' between folders, so both split a name; the program joins
// names with '/'. A folder part keeps its closing separator ("out/"), a bare
// file name has an empty folder (the current folder), and an extension keeps
// its dot (".txt").
#include <string>

bool IsPathSeparator(char c);

// folder + name + extension == path.
void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& extension);
// SplitPath with the extension dropped.
void SplitPathNoExtension(const std::string& path, std::string& folder, std::string& name);

// folder + "/" + file, or folder + file when the folder is empty, ends in a
// separator or the file begins with one. An empty file part throws
// CUserException.
std::string JoinPath(const std::string& folder, const std::string& file);
// JoinPath(folder, name + extension).
std::string MakePath(const std::string& folder, const std::string& name, const std::string& extension);
// The path with the prefix put in front of its file name (same folder and
// extension): result files are named so from the name the user chose.
std::string PrefixFileName(const std::string& path, const std::string& prefix);
// The path unchanged when it has an extension, else with the extension added.
std::string AddDefaultExtension(const std::string& path, const std::string& extension);

// True when the folder part of a split path names an existing folder; an
// empty folder is the current folder.
bool FolderExists(const std::string& folder);
