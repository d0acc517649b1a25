// The program: the application object runs the whole life of the program.
#include "app/shell/MainApp.h"
#include "routines/description/page/SpatialDistributionDlg.h"

namespace {
CMainApp theApp;
}

int main(int argc, char** argv)
{
    // The settings pages built outside the main dialog, with their routines.
    RegisterSpatialDistribution();
    return theApp.Run(argc, argv);
}
