/*
 * Splits and rebuilds file paths as plain text; only FolderExists asks the file system. SplitPath
 * does the taking apart and JoinPath the putting together, and the other path functions combine
 * the two.
 */
#include "data/PathUtil.h"

#include <sys/stat.h>

#include "platform/Exceptions.h"

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& extension)
{
    // Working on a copy lets an output argument be the same string as path.
    std::string rest = path;
    extension.clear();
    // Searching for a dot and the separators together keeps a dot in a folder name from starting
    // an extension: in "a.b/c" the last mark is the slash.
    std::size_t mark = rest.find_last_of("./\\");
    if (mark != std::string::npos && rest[mark] == '.') {
        extension = rest.substr(mark);
        rest.erase(mark);
    }
    std::size_t sep = rest.find_last_of("/\\");
    if (sep == std::string::npos) {
        folder.clear();
        name = rest;
    } else {
        name = rest.substr(sep + 1);
        folder = rest.substr(0, sep + 1);
    }
}

void SplitPathNoExtension(const std::string& path, std::string& folder, std::string& name)
{
    std::string extension;
    SplitPath(path, folder, name, extension);
}

std::string JoinPath(const std::string& folder, const std::string& file)
{
    if (file.empty())
        throw CUserException();
    if (!folder.empty() && !IsPathSeparator(folder.back()) && !IsPathSeparator(file.front()))
        return folder + "/" + file;
    return folder + file;
}

std::string MakePath(const std::string& folder, const std::string& name, const std::string& extension)
{
    return JoinPath(folder, name + extension);
}

// "out/a.txt" with the prefix "Res" gives "out/Resa.txt".
std::string PrefixFileName(const std::string& path, const std::string& prefix)
{
    std::string folder, name, extension;
    SplitPath(path, folder, name, extension);
    return MakePath(folder, prefix + name, extension);
}

std::string AddDefaultExtension(const std::string& path, const std::string& extension)
{
    std::string folder, name, ext;
    SplitPath(path, folder, name, ext);
    // A lone closing dot counts as an extension, so "a." comes back unchanged.
    if (!ext.empty())
        return path;
    return MakePath(folder, name, extension);
}

bool FolderExists(const std::string& folder)
{
    if (folder.empty())
        return true;
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
