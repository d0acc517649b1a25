// The crime travel demand model tab: its settings pages and routines.
#include "app/shell/TabRegistry.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"
#include "routines/traveldemand/page/TripGenCalibrateDlg.h"
#include "routines/tripgeneration/TripGenerationClasses.h"

void RegisterTravelDemandTab()
{
    CTabRegistration tab;
    tab.pages.push_back(CProjectDirDlg::Registration());
    tab.pages.push_back(CTripGenCalibrateDlg::Registration());
    for (CRoutineClass& routine : TripGenerationClasses())
        tab.classes.push_back(std::move(routine));
    // Pages whose routines are not built yet hold their places.
    tab.pages.push_back(PlaceholderPageRegistration(187, "Make prediction"));
    tab.pages.push_back(PlaceholderPageRegistration(188, "Balance origins/destinations"));
    tab.pages.push_back(PlaceholderPageRegistration(189, "Describe origin-destination trips"));
    tab.pages.push_back(PlaceholderPageRegistration(184, "Setup origin-destination model"));
    tab.pages.push_back(PlaceholderPageRegistration(191, "Origin-destination model"));
    tab.pages.push_back(PlaceholderPageRegistration(192, "Compare observed & predicted  "));
    tab.pages.push_back(PlaceholderPageRegistration(185, "Setup for mode split model"));
    tab.pages.push_back(PlaceholderPageRegistration(195, "Calibrate mode split:I"));
    tab.pages.push_back(PlaceholderPageRegistration(196, "Calibrate mode split:II"));
    tab.pages.push_back(PlaceholderPageRegistration(197, "Calibrate mode split:III"));
    tab.pages.push_back(PlaceholderPageRegistration(186, "Network assignment"));
    tab.pages.push_back(PlaceholderPageRegistration(200, "File Worksheet1"));
    tab.pages.push_back(PlaceholderPageRegistration(201, "File Worksheet 2"));
    tab.pages.push_back(PlaceholderPageRegistration(202, "File Worksheet3"));
    tab.pages.push_back(PlaceholderPageRegistration(203, "File Worksheet4"));
    tab.pages.push_back(PlaceholderPageRegistration(204, "File Worksheet5"));
    RegisterTab(std::move(tab));
}
