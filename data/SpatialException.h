#pragma once
// The program's one exception: a message text. Thrown by value and caught as
// std::exception (or as CSpatialException where the catcher needs to tell it apart).
#include <cstddef>
#include <stdexcept>
#include <string>

class CSpatialException : public std::runtime_error {
public:
    explicit CSpatialException(const std::string& message) : std::runtime_error(message) {}

    // Copies the message into the buffer ("%s", cut to the buffer's length) and
    // sets the help context to 0 when asked for; always returns true.
    bool GetErrorMessage(char* buffer, std::size_t maxLength, unsigned* helpContext = nullptr) const;
    std::string GetErrorMessage() const { return what(); }
};

// A refusal caused by the user's own settings or data (a file that is not
// there, a street network not given, a grid's corners swapped), not a fault
// of the program: its message is shown as it is, without the words
// "Irrecoverable error" that mark the program's faults (RowErrorText).
class CInputRefusal : public CSpatialException {
public:
    using CSpatialException::CSpatialException;
};

// True for the exceptions that refuse the user's settings or data rather
// than tell of a fault of the program: CInputRefusal, and the file and
// record failures of the platform (CFileException, CArchiveException).
bool IsInputRefusal(const std::exception& exception);

[[noreturn]] void RaiseSpatialError(const std::string& text);
