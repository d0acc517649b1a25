#pragma once
// The centre bearings are measured from (the Reference File page's
// "Reference origin", by the index parameter files keep): the lower-left or
// the upper-right corner of the data's bounds, or a point given. A load takes
// no other index; any other counts as a point given.
#include <utility>

enum class BearingOrigin : int { LowerLeft = 0, UpperRight = 1, Given = 2 };
// Its values, first to last.
constexpr std::pair<BearingOrigin, BearingOrigin> ChoicesOf(BearingOrigin)
{
    return {BearingOrigin::LowerLeft, BearingOrigin::Given};
}
