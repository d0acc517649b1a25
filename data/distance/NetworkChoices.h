#pragma once
// The choices of the "Network Parameters" dialog, by the index of their
// radio button or list entry: how links run, where the network is read
// from, what the link weights measure and the units of a travel time and of
// a speed.

// "Segment is bi-directional": links run both ways; "Segment is single
// directional": from their first to their last point unless their flags
// say otherwise.
enum class NetworkDirection : int { BothWays = 0, SingleDirection = 1 };
// "Shape (.shp) file" or "Other files" (segment files).
enum class NetworkInput : int { Shapefile = 0, SegmentFiles = 1 };
// What the weights of the links measure.
enum class NetworkWeight : int { Distance = 0, TravelTime = 1, Speed = 2, TravelCost = 3 };
// "Hours", "Minutes", "Seconds".
enum class TravelTimeUnit : int { Hours = 0, Minutes = 1, Seconds = 2 };
// "Miles per hour", "Kilometers per hour".
enum class SpeedUnit : int { MilesPerHour = 0, KilometresPerHour = 1 };
