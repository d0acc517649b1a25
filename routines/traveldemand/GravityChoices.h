#pragma once
#include <utility>
// The choices the gravity-model pages (trip distribution and mode split)
// share. Each enumerator carries the number the parameter file and the
// radio group keep.

// How the travel impedance decays: a calibrated function read from its file
// or a mathematical formula with its parameters.
enum class DecayForm : int { Calibrated = 0, Formula = 1 };
// Its values, first to last.
constexpr std::pair<DecayForm, DecayForm> ChoicesOf(DecayForm)
{
    return {DecayForm::Calibrated, DecayForm::Formula};
}

// Where a mode's impedance comes from: the default distance or the street
// network the mode is constrained to.
enum class ImpedanceSource : int { DefaultDistance = 0, Network = 1 };
// Its values, first to last.
constexpr std::pair<ImpedanceSource, ImpedanceSource> ChoicesOf(ImpedanceSource)
{
    return {ImpedanceSource::DefaultDistance, ImpedanceSource::Network};
}

// Where the external zone is drawn: the origins' mean centre, their
// lower-left or upper-right corner, or a given point.
enum class ExternalZonePlace : int { MeanCentre = 0, LowerLeft = 1, UpperRight = 2, Given = 3 };
// Its values, first to last.
constexpr std::pair<ExternalZonePlace, ExternalZonePlace> ChoicesOf(ExternalZonePlace)
{
    return {ExternalZonePlace::MeanCentre, ExternalZonePlace::Given};
}
