#pragma once
// Which routine class a page's choices start.
#include <optional>

// Rows 52 and 53: the head-bang routine or the interpolated one.
enum class HeadBangMethod { Plain, Interpolated };

// Which head-bang routine (if any) the two options start: the interpolated
// one whenever it is ticked.
std::optional<HeadBangMethod> SelectHeadBangMethod(bool headBang, bool interpolated);
