#include "routines/hotspots/page/NnhControls.h"

#include <algorithm>

#include "routines/hotspots/page/HotSpotParamsDlgs.h"

void ShowNnhSliders(CDialog& page, const CNnhSettings& nnh, const CNnhControlIds& ids)
{
    page.SliderSetPos(ids.clusterMult, std::clamp(nnh.clusterMult, 1, 3));
    page.SliderSetPos(ids.likelihood, std::clamp(nnh.likelihood, 0, kSearchRadiusPositions - 1));
}

void ShowNnhControls(CDialog& page, const CNnhSettings& nnh, const CNnhControlIds& ids)
{
    page.SliderSetRange(ids.clusterMult, 1, 3);
    // The search radius stands where the settings put it (6, level 0.5, by
    // default), also for a file loaded before the window existed.
    page.SliderSetRange(ids.likelihood, 0, kSearchRadiusPositions - 1);
    ShowNnhSliders(page, nnh, ids);
    page.FillCombo(ids.outputUnit, kMeasureUnitList, static_cast<int>(nnh.outputUnit));
    page.FillCombo(ids.fixedUnit, kMeasureUnitList, static_cast<int>(nnh.fixedDistUnit));
}
