#pragma once
#include <utility>

// What is smoothed: a rate with its baseline, a count (volume), or a rate
// created from a numerator and a denominator; none while no type is chosen.
// The numbers are the type radio group's and the parameter file's.
enum class HeadBangType : int { NoneChosen = -1, Rate = 0, Volume = 1, CreatedRate = 2 };
// Its values, first to last.
constexpr std::pair<HeadBangType, HeadBangType> ChoicesOf(HeadBangType)
{
    return {HeadBangType::NoneChosen, HeadBangType::CreatedRate};
}
