#pragma once
// Exceptions of the platform layer. Everything the program throws derives from
// std::exception; "any class-library exception" in the program's terms is
// caught as std::exception.
#include <stdexcept>
#include <string>

// Raised by record sources at the end of their data (cause endOfFile) and for
// records that cannot be read (cause generic).
class CArchiveException : public std::runtime_error {
public:
    enum Cause { none = 0, generic = 1, endOfFile = 2, badFormat = 3 };

    explicit CArchiveException(Cause cause = endOfFile, const std::string& text = std::string());

    Cause m_cause;
};

// Raised by the file stand-ins when an operating-system call fails.
class CFileException : public std::runtime_error {
public:
    CFileException(const std::string& fileName, int osError, const std::string& text);

    std::string m_fileName;
    int m_osError;
};
