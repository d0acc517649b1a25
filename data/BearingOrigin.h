#pragma once
// The centre bearings are measured from (the Reference File page's
// "Reference origin", by the index parameter files keep): the lower-left or
// the upper-right corner of the data's bounds, or a point given. Any other
// index counts as a point given.
enum class BearingOrigin : int { LowerLeft = 0, UpperRight = 1, Given = 2 };
