#include "routines/hotspots/page/NnhControls.h"

#include <algorithm>

#include "routines/hotspots/page/HotSpotParamsDlgs.h"

void LayoutClusterOutputs(CTemplateBuilder& b, const CClusterOutputIds& ids, const char* hullsCaption)
{
    b.Label("Number of standard deviations for the ellipses:");
    b.Slider(ids.clusterMult);
    b.BeginRow();
    b.Label("1X");
    b.Stretch();
    b.Label("1.5X");
    b.Stretch();
    b.Label("2X");
    b.End();
    b.BeginRow();
    b.Button(ids.saveResult, "Save result to...");
    b.Button(ids.saveEllipses, "Save ellipses to...");
    b.Button(ids.saveHulls, hullsCaption);
    b.Stretch();
    b.End();
}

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
