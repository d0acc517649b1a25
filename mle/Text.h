#pragma once
// Text output of the library: every text is formatted on a stream of its own
// and handed to the target stream in one unformatted write, so estimations on
// several threads never change the shared streams' formatting state.
#include <ostream>
#include <string>

namespace MLE {

inline void Put(std::ostream& os, const std::string& text)
{
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace MLE
