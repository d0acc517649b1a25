#pragma once
// The entries of "Type of model" of the trip-generation calibration and the
// prediction that applies its model: the zones' origins or destinations.
enum class TripModelType : int { Origin = 0, Destination = 1 };
