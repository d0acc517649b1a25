/*
 * Wraps a C stdio stream opened in binary, so that line ends are converted here and not by the
 * library. Open resets the state left by an earlier file, and a failed WriteString is remembered
 * so that Finish throws as well.
 */
#include "platform/TextFile.h"

#include <cerrno>

#include "platform/Exceptions.h"

CTextFile::~CTextFile()
{
    Close();
}

bool CTextFile::Open(const std::string& fileName, unsigned flags)
{
    Close();
    const bool write = (flags & (modeWrite | modeReadWrite)) != 0;
    const bool create = (flags & modeCreate) != 0;
    const char* mode = "rb";
    // modeNoTruncate matters only together with modeCreate; writing without modeCreate needs an
    // existing file, since "r+b" makes none.
    if (write && create)
        mode = (flags & modeNoTruncate) ? "ab" : "wb";
    else if (write)
        mode = "r+b";
    m_file = std::fopen(fileName.c_str(), mode);
    if (!m_file) {
        m_lastError = errno;
        return false;
    }
    m_path = fileName;
    // A reported name has to be set after Open, which drops the old one.
    m_reportedName.clear();
    m_failed = false;
    m_text = (flags & typeBinary) == 0;
    m_lastError = 0;
    return true;
}

void CTextFile::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CTextFile::Finish()
{
    const std::string& name = m_reportedName.empty() ? m_path : m_reportedName;
    if (!m_file) {
        if (m_failed)
            throw CFileException(name, m_lastError, "Unable to write to the file");
        return;
    }
    std::FILE* file = m_file;
    // Cleared first, so that the file counts as closed even when this throws, and the destructor
    // does not close it again.
    m_file = nullptr;
    bool ok = std::fflush(file) == 0;
    int error = ok ? 0 : errno;
    // fclose stands before ok so that it runs even after a failed flush, whose error is kept.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        m_failed = true;
        m_lastError = error;
    }
    if (m_failed)
        throw CFileException(name, m_lastError, "Unable to write to the file");
}

void CTextFile::WriteString(const std::string& text)
{
    if (!m_file)
        throw CFileException(m_reportedName.empty() ? m_path : m_reportedName, EBADF, "The file is not open");
    bool ok = true;
    if (!m_text) {
        ok = std::fwrite(text.data(), 1, text.size(), m_file) == text.size();
    } else {
        std::size_t start = 0;
        while (ok && start <= text.size()) {
            std::size_t nl = text.find('\n', start);
            std::size_t end = nl == std::string::npos ? text.size() : nl;
            // A CR already before the LF is kept as it is.
            std::size_t len = end - start;
            // For "a\r\n" len drops from 2 to 1, and the CR LF added below brings back a single
            // CR.
            if (nl != std::string::npos && len > 0 && text[end - 1] == '\r')
                --len;
            ok = std::fwrite(text.data() + start, 1, len, m_file) == len;
            if (nl == std::string::npos)
                break;
            ok = ok && std::fputs("\r\n", m_file) >= 0;
            start = nl + 1;
        }
    }
    if (!ok) {
        m_failed = true;
        m_lastError = errno;
        throw CFileException(m_reportedName.empty() ? m_path : m_reportedName, m_lastError, "Unable to write to the file");
    }
}

bool CTextFile::ReadString(std::string& line)
{
    line.clear();
    if (!m_file)
        return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(m_file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    // A last line without a line end still counts, and an empty line returns true; only reading
    // nothing means the end.
    if (!any)
        return false;
    if (m_text && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void CTextFile::Flush()
{
    if (m_file)
        std::fflush(m_file);
}
