#pragma once
// The nearest-neighbour hierarchical clustering block that two hot-spot
// pages show (the incidents' "'Hot Spot' Analysis I" and the zones' page):
// the ellipse-size and search-radius sliders and the two unit combos, shown
// from the record's NNH sub-record, and the search radius's level taken
// from its slider position.
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "routines/hotspots/HotSpotSettings.h"

// A clustering's outputs as its pages lay them out: the ellipses' size
// slider (1X, 1.5X, 2X under its three positions) and the buttons that save
// the result, its ellipses and its hulls.
struct CClusterOutputIds {
    int clusterMult, saveResult, saveEllipses, saveHulls;
};
void LayoutClusterOutputs(CTemplateBuilder& b, const CClusterOutputIds& ids, const char* hullsCaption);

// The search radius's choice (the random nearest-neighbour distance or a
// fixed one, its value and unit) and its slider, as both pages lay them out.
struct CSearchRadiusIds {
    int randomNn, fixedDistance, fixedValue, fixedUnit, likelihood;
};
void LayoutSearchRadius(CTemplateBuilder& b, const CSearchRadiusIds& ids);

// The page's controls of the block.
struct CNnhControlIds {
    int clusterMult, likelihood, outputUnit, fixedUnit;
};

// The sliders' ranges, the sliders at the record's positions and the unit
// combos at its units.
void ShowNnhControls(CDialog& page, const CNnhSettings& nnh, const CNnhControlIds& ids);
// The sliders at the record's positions, kept within their ranges (after a
// parameter file was loaded).
void ShowNnhSliders(CDialog& page, const CNnhSettings& nnh, const CNnhControlIds& ids);

// After the page's fields were read: the level follows the search radius's
// position.
inline void TakeNnhLevel(const CDataExchange* dx, CNnhSettings& nnh)
{
    if (dx->m_bSaveAndValidate)
        nnh.significance = SearchRadiusLevel(nnh.likelihood);
}
