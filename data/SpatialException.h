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

[[noreturn]] void RaiseSpatialError(const std::string& text);
