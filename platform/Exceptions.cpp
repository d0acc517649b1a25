/*
 * Builds the message once, when an archive, file or cancellation exception is constructed, and
 * hands it to std::runtime_error; the cause, file name or error number is stored beside it for
 * handlers.
 */
#include "platform/Exceptions.h"

#include <cstring>

namespace {
std::string ArchiveText(CArchiveException::Cause cause, const std::string& text)
{
    // A text from the caller replaces the standard one; the cause is still stored.
    if (!text.empty())
        return text;
    switch (cause) {
    case CArchiveException::endOfFile: return "Attempted to read past the end of the data.";
    case CArchiveException::badFormat: return "The data are in a wrong format.";
    case CArchiveException::generic: return "The data could not be read.";
    default: return "No error.";
    }
}

std::string FileText(const std::string& fileName, int osError, const std::string& text)
{
    // Without a text, file a.txt and error 2 give "File error: a.txt (...)", with strerror's words
    // in the brackets. An empty name or an error of 0 leaves its part out.
    std::string message = text.empty() ? std::string("File error") : text;
    if (!fileName.empty())
        message += ": " + fileName;
    if (osError != 0)
        message += std::string(" (") + std::strerror(osError) + ")";
    return message;
}
} // namespace

CArchiveException::CArchiveException(Cause cause, const std::string& text)
    : std::runtime_error(ArchiveText(cause, text)), m_cause(cause)
{
}

CFileException::CFileException() : std::runtime_error("No error."), m_osError(0)
{
}

CFileException::CFileException(const std::string& fileName, int osError, const std::string& text)
    : std::runtime_error(FileText(fileName, osError, text)), m_fileName(fileName), m_osError(osError)
{
}

CUserException::CUserException() : std::runtime_error("The operation was cancelled.")
{
}
