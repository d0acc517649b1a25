#pragma once
// Which routine class a page's choices start.
#include <string>

// Rows 52 and 53: which head-bang routine (if any) the two options start.
std::string SelectHeadBangClass(bool headBang, bool interpolated);
