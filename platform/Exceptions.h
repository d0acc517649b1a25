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

// Raised by the file stand-ins when an operating-system call fails. Also used
// as the record of why an open failed (the out-parameter of the writers' Create
// and Open): a default-made one says "no error".
class CFileException : public std::runtime_error {
public:
    CFileException();
    CFileException(const std::string& fileName, int osError, const std::string& text);

    std::string m_fileName;
    int m_osError;
};

// Ends an operation the way a user's cancel would: raised where the program's
// own logic gives up (an empty file part when joining a path). Callers catch it
// as std::exception like every other failure.
class CUserException : public std::runtime_error {
public:
    CUserException();
};
