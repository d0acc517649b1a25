#pragma once
#include <utility>
// The entries of "Type of model" of the trip-generation calibration and the
// prediction that applies its model: the zones' origins or destinations.
enum class TripModelType : int { Origin = 0, Destination = 1 };
// Its values, first to last.
constexpr std::pair<TripModelType, TripModelType> ChoicesOf(TripModelType)
{
    return {TripModelType::Origin, TripModelType::Destination};
}
