/*
 * Lays out the nearest-neighbour clustering controls in a page's template and later puts the
 * record's values on them. The layout functions take their control ids from the caller, so pages
 * with different ids share one arrangement. Data goes one way here, from the settings to the
 * controls; the record is not written.
 */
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
    b.Row({ctl::Button(ids.saveResult, "Save result to..."), ctl::Button(ids.saveEllipses, "Save ellipses to..."),
        ctl::Button(ids.saveHulls, hullsCaption)});
}

void LayoutSearchRadius(CTemplateBuilder& b, const CSearchRadiusIds& ids)
{
    b.BeginGroup(-1, "Type of search radius:");
    b.Radio(ids.randomNn, "Random NN distance", true);
    b.BeginRow();
    b.Radio(ids.fixedDistance, "Fixed distance");
    b.Edit(ids.fixedValue);
    b.Combo(ids.fixedUnit);
    b.End();
    b.End();
    b.BeginColumn();
    b.Label("Search radius:");
    b.BeginRow();
    b.Label("Smaller");
    b.Slider(ids.likelihood);
    b.Label("Larger");
    b.End();
    b.End();
}

void ShowNnhSliders(CDialog& page, const CNnhSettings& nnh, const CNnhControlIds& ids)
{
    // A value beyond the slider's ends is shown at the nearer end and stays unchanged in the
    // record: clusterMult 5 shows at 3, 0 shows at 1.
    page.SliderSetPos(ids.clusterMult, std::clamp(nnh.clusterMult, 1, 3));
    page.SliderSetPos(ids.likelihood, std::clamp(nnh.likelihood, 0, kSearchRadiusPositions - 1));
}

void ShowNnhControls(CDialog& page, const CNnhSettings& nnh, const CNnhControlIds& ids)
{
    page.SliderSetRange(ids.clusterMult, 1, 3);
    // The search radius stands where the settings put it (6, level 0.5, by
    // default), also for a file loaded before the window existed.
    page.SliderSetRange(ids.likelihood, 0, kSearchRadiusPositions - 1);
    // Positions come after both ranges, since a slider still on a narrower range could not hold
    // them.
    ShowNnhSliders(page, nnh, ids);
    page.FillCombo(ids.outputUnit, kMeasureUnitList, static_cast<int>(nnh.outputUnit));
    page.FillCombo(ids.fixedUnit, kMeasureUnitList, static_cast<int>(nnh.fixedDistUnit));
}
