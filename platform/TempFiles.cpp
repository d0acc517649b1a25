/*
 * Creates uniquely named temporary files and records their names in one process-wide list under a
 * mutex, so that they can be deleted together.
 */
#include "platform/TempFiles.h"

#include <cerrno>
#include <cstdio>
#include <stdlib.h>
#include <unistd.h>

#include "platform/Exceptions.h"
#include "platform/System.h"

CTemporaryFiles& CTemporaryFiles::Instance()
{
    static CTemporaryFiles instance;
    return instance;
}

CTemporaryFiles::~CTemporaryFiles()
{
    DeleteAll();
}

std::string CTemporaryFiles::NewFileName(const std::string& prefix, const std::string& extension)
{
    std::string pattern = GetTemporaryFolder() + "/" + prefix + "-XXXXXX" + extension;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps rewrites the six X in place, hence the writable, terminated buffer; the length (4
    // for ".tmp") tells it where they end.
    int fd = ::mkstemps(buffer.data(), static_cast<int>(extension.size()));
    if (fd < 0)
        throw CFileException(pattern, errno, "Unable to create a temporary file");
    ::close(fd);
    std::string name(buffer.data());
    std::lock_guard<std::mutex> guard(m_mutex);
    m_names.push_back(name);
    return name;
}

void CTemporaryFiles::DeleteAll()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const std::string& name : m_names)
        ::unlink(name.c_str());
    // A later call, such as the destructor's, then leaves these names alone.
    m_names.clear();
}

std::vector<std::string> CTemporaryFiles::Names() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_names;
}
