// The crime travel demand model tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/common/RoutineOf.h"
#include "routines/traveldemand/CalcOriginDestinTripNum.h"
#include "routines/traveldemand/ODModelRoutines.h"
#include "routines/traveldemand/CalcCompareODTrip.h"
#include "routines/traveldemand/CalcDrawCrimeTrip.h"
#include "routines/traveldemand/CalcMakePrediction.h"
#include "routines/traveldemand/CalcModeSplit.h"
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
#include "routines/tripgeneration/CalcCaliTripGeneration.h"
#include "routines/tripgeneration/CalcCaliTripGenerationMcmc.h"
#include "routines/tripgeneration/TripGenerationClasses.h"

// Collects pages, routine classes and group names in one local record and hands it over at the
// end. Pages are not added in the order of their positions: the number given to Placed carries the
// position and the optional text the group, so a page can be added anywhere in the function.
void RegisterTravelDemandTab()
{
    CTabRegistration tab;
    tab.name = "Crime Travel Demand";
    tab.order = 50;
    tab.colour = CTabColour {RGB(0, 0, 0), 1313, "Change \"Crime travel demand\" tab's color"};
    // The numbers of the groups share one scale with the pages placed in no group: 10 is the
    // project directory, 20 to 40 the first three groups, 50 the network assignment and 60 the
    // worksheets.
    tab.innerGroups = {{"Trip generation", 20}, {"Trip distribution", 30}, {"Mode split", 40}, {"File worksheet", 60}};
    tab.pages.push_back(Placed(CProjectDirDlg::Registration(), 10));
    tab.pages.push_back(Placed(CTripGenCalibrateDlg::Registration(), 10, "Trip generation"));
    // The loop moves the entries out instead of copying them, so they must not be read from that
    // list afterwards.
    for (CRoutineClass& routine : TripGenerationClasses())
        tab.classes.push_back(std::move(routine));
    // These four calibrations are added one by one, each pairing a class name with its routine
    // constant.
    tab.classes.push_back(RoutineOf("CCalcCaliTripGeneration", kCaliTripGenerationRoutine));
    tab.classes.push_back(RoutineOf("CCalcCaliTripGenerationMCMC", kCaliTripGenerationMcmcRoutine));
    tab.classes.push_back(RoutineOf("CCalcCaliTripGenerationLognormal", kCaliTripGenerationLognormalRoutine));
    tab.classes.push_back(RoutineOf("CCalcCaliTripGenerationLinear", kCaliTripGenerationLinearRoutine));
    for (CRoutineClass& routine : TripGenPredictionClasses())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(Placed(CDescribeODTripsDlg::Registration(), 10, "Trip distribution"));
    for (CRoutineClass& routine : ODTripsClasses())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(Placed(CSetupODModelDlg::Registration(), 20, "Trip distribution"));
    tab.pages.push_back(Placed(CODModelDlg::Registration(), 30, "Trip distribution"));
    for (CRoutineClass& routine : ODModelClasses())
        tab.classes.push_back(std::move(routine));
    tab.pages.push_back(Placed(CCompareODTripsDlg::Registration(), 40, "Trip distribution"));
    for (CRoutineClass& routine : CompareTripsClasses())
        tab.classes.push_back(std::move(routine));
    // Started from the Journey-to-Crime page's "Draw crime trips".
    for (CRoutineClass& routine : DrawCrimeTripClasses())
        tab.classes.push_back(std::move(routine));
    // The worksheets take their positions from the order of WorksheetPageRegistrations: five pages
    // get 10, 20, 30, 40 and 50. A sheet put in the middle of that list shifts the ones after it.
    int sheet = 10;
    // The vector comes back by value and lives until the loop ends, which is why its registrations
    // can be moved from.
    for (CPageRegistration& page : WorksheetPageRegistrations()) {
        tab.pages.push_back(Placed(std::move(page), sheet, "File worksheet"));
        sheet += 10;
    }
    // Positions 20 and 30 put these two after "Calibrate model", which took 10 in the same group
    // far above.
    tab.pages.push_back(Placed(CMakePredictionDlg::Registration(), 20, "Trip generation"));
    tab.pages.push_back(Placed(CBalanceODDlg::Registration(), 30, "Trip generation"));
    tab.pages.push_back(Placed(CSetupModeSplitDlg::Registration(), 10, "Mode split"));
    tab.pages.push_back(Placed(CModeSplit1Dlg::Registration(), 20, "Mode split"));
    tab.pages.push_back(Placed(CModeSplit2Dlg::Registration(), 30, "Mode split"));
    tab.pages.push_back(Placed(CModeSplit3Dlg::Registration(), 40, "Mode split"));
    for (CRoutineClass& routine : ModeSplitClasses())
        tab.classes.push_back(std::move(routine));
    // No group is named, so this page stands beside the groups, between "Mode split" (40) and
    // "File worksheet" (60).
    tab.pages.push_back(Placed(CNetworkAssignDlg::Registration(), 50));
    for (CRoutineClass& routine : NetworkAssignClasses())
        tab.classes.push_back(std::move(routine));
    // Parameter files load and save the inner groups' pages in this order
    // (the worksheets first), only from files of dBase data.
    tab.innerLoadOrder = {200, 201, 202, 203, 204, 182, 187, 188, 189, 191, 192, 184, 185, 195, 196, 197};
    // The record is complete only here and is moved away, so additions to the tab belong above
    // this call. The load order holds sixteen ids, as many as the pages placed in the four groups
    // (3 + 4 + 4 + 5).
    RegisterTab(std::move(tab));
}
