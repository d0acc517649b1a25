// The Spatial Modeling I tab: the interpolation and journey-to-crime pages
// and routines of this folder, and the space-time analysis page of the
// space-time folder, between the interpolation and journey-to-crime pages;
// the journey-to-crime page draws crime trips with the travel-demand model's
// routine.
#include "app/shell/TabRegistry.h"
#include "routines/interpolation/page/BayesianJtcDlg.h"
#include "routines/interpolation/page/Interpolation1Dlg.h"
#include "routines/interpolation/page/Interpolation2Dlg.h"
#include "routines/interpolation/page/JourneyToCrimeDlg.h"
#include "routines/spacetime/page/SpaceTimeDlg.h"

// The travel-demand model's crime-trip drawing (its library links to the
// tab's pages).
CRoutineClass DrawCrimeTripClass();

void RegisterInterpolationTab()
{
    CTabRegistration tab;
    tab.name = "Spatial Modeling I";
    tab.order = 30;
    tab.colour = CTabColour {RGB(102, 0, 0), 1315, "Change \"Spatial modeling I\" tab's color"};
    tab.pages.push_back(Placed(CInterpolation1Dlg::Registration(), 10));
    tab.pages.push_back(Placed(CJourneyToCrimeDlg::Registration(DrawCrimeTripClass()), 40));
    tab.pages.push_back(Placed(CInterpolation2Dlg::Registration(), 20));
    // Files of dBase data read the page once more after the pages of the
    // inner groups (the second of the pages read again).
    tab.pages.back().readAgainAfterInnerGroups = 2;
    tab.pages.push_back(Placed(CBayesianJtcDlg::Registration(), 50));
    tab.pages.push_back(Placed(CSpaceTimeDlg::Registration(), 30));
    RegisterTab(std::move(tab));
}
