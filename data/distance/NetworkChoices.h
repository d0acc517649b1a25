#pragma once
// The choices of the "Network Parameters" dialog, by the index of their
// radio button or list entry: how links run, where the network is read
// from, what the link weights measure and the units of a travel time and of
// a speed.
#include <utility>

// "Segment is bi-directional": links run both ways; "Segment is single
// directional": from their first to their last point unless their flags
// say otherwise.
enum class NetworkDirection : int { BothWays = 0, SingleDirection = 1 };
// Its values, first to last.
constexpr std::pair<NetworkDirection, NetworkDirection> ChoicesOf(NetworkDirection)
{
    return {NetworkDirection::BothWays, NetworkDirection::SingleDirection};
}
// "Shape (.shp) file" or "Other files" (segment files).
enum class NetworkInput : int { Shapefile = 0, SegmentFiles = 1 };
// Its values, first to last.
constexpr std::pair<NetworkInput, NetworkInput> ChoicesOf(NetworkInput)
{
    return {NetworkInput::Shapefile, NetworkInput::SegmentFiles};
}
// What the weights of the links measure.
enum class NetworkWeight : int { Distance = 0, TravelTime = 1, Speed = 2, TravelCost = 3 };
// Its values, first to last.
constexpr std::pair<NetworkWeight, NetworkWeight> ChoicesOf(NetworkWeight)
{
    return {NetworkWeight::Distance, NetworkWeight::TravelCost};
}
// "Hours", "Minutes", "Seconds".
enum class TravelTimeUnit : int { Hours = 0, Minutes = 1, Seconds = 2 };
// Its values, first to last.
constexpr std::pair<TravelTimeUnit, TravelTimeUnit> ChoicesOf(TravelTimeUnit)
{
    return {TravelTimeUnit::Hours, TravelTimeUnit::Seconds};
}
// "Miles per hour", "Kilometers per hour".
enum class SpeedUnit : int { MilesPerHour = 0, KilometresPerHour = 1 };
// Its values, first to last.
constexpr std::pair<SpeedUnit, SpeedUnit> ChoicesOf(SpeedUnit)
{
    return {SpeedUnit::MilesPerHour, SpeedUnit::KilometresPerHour};
}
