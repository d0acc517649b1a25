/*
 * Implements the message copy and the test that separates refused input from program faults.
 */
#include "data/SpatialException.h"

#include <cstdio>

#include "platform/Exceptions.h"

bool CSpatialException::GetErrorMessage(char* buffer, std::size_t maxLength, unsigned* helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    // Passing the text as an argument keeps percent signs in it literal; the terminating zero
    // takes one of the maxLength characters.
    if (buffer && maxLength > 0)
        std::snprintf(buffer, maxLength, "%s", what());
    return true;
}

void RaiseSpatialError(const std::string& text)
{
    throw CSpatialException(text);
}

bool IsInputRefusal(const std::exception& exception)
{
    return dynamic_cast<const CInputRefusal*>(&exception) || dynamic_cast<const CFileException*>(&exception)
        || dynamic_cast<const CArchiveException*>(&exception);
}
