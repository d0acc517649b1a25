// The crime travel demand model tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/traveldemand/page/BalanceODDlg.h"
#include "routines/traveldemand/page/CompareODTripsDlg.h"
#include "routines/traveldemand/page/DescribeODTripsDlg.h"
#include "routines/traveldemand/page/MakePredictionDlg.h"
#include "routines/traveldemand/page/ModeSplitDlgs.h"
#include "routines/traveldemand/page/NetworkAssignDlg.h"
#include "routines/traveldemand/page/ODModelDlgs.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TripGenCalibrateDlg.h"
#include "routines/traveldemand/page/WorksheetDlgs.h"

void RegisterTravelDemandTab()
{
    CTabRegistration tab;
    tab.name = "Crime Travel Demand";
    tab.order = 50;
    tab.colour = CTabColour {RGB(0, 0, 0), 1313, "Change \"Crime travel demand\" tab's color"};
    tab.innerGroups = {{"Trip generation", 20}, {"Trip distribution", 30}, {"Mode split", 40}, {"File worksheet", 60}};
    tab.pages.push_back(Placed(CProjectDirDlg::Registration(), 10));
    tab.pages.push_back(Placed(CTripGenCalibrateDlg::Registration(), 10, "Trip generation"));
    tab.pages.push_back(Placed(CDescribeODTripsDlg::Registration(), 10, "Trip distribution"));
    tab.pages.push_back(Placed(CSetupODModelDlg::Registration(), 20, "Trip distribution"));
    tab.pages.push_back(Placed(CODModelDlg::Registration(), 30, "Trip distribution"));
    tab.pages.push_back(Placed(CCompareODTripsDlg::Registration(), 40, "Trip distribution"));
    int sheet = 10;
    for (CPageRegistration& page : WorksheetPageRegistrations()) {
        tab.pages.push_back(Placed(std::move(page), sheet, "File worksheet"));
        sheet += 10;
    }
    tab.pages.push_back(Placed(CMakePredictionDlg::Registration(), 20, "Trip generation"));
    tab.pages.push_back(Placed(CBalanceODDlg::Registration(), 30, "Trip generation"));
    tab.pages.push_back(Placed(CSetupModeSplitDlg::Registration(), 10, "Mode split"));
    tab.pages.push_back(Placed(CModeSplit1Dlg::Registration(), 20, "Mode split"));
    tab.pages.push_back(Placed(CModeSplit2Dlg::Registration(), 30, "Mode split"));
    tab.pages.push_back(Placed(CModeSplit3Dlg::Registration(), 40, "Mode split"));
    tab.pages.push_back(Placed(CNetworkAssignDlg::Registration(), 50));
    // Parameter files load and save the inner groups' pages in this order
    // (the worksheets first), only from files of dBase data.
    tab.innerLoadOrder = {200, 201, 202, 203, 204, 182, 187, 188, 189, 191, 192, 184, 185, 195, 196, 197};
    RegisterTab(std::move(tab));
}
