// The program: the application object runs the whole life of the program.
#include "app/shell/MainApp.h"
#include "app/shell/TabRegistry.h"

namespace {
CMainApp theApp;
}

int main(int argc, char** argv)
{
    // Every tab's settings pages and routines, as the build collected them.
    RegisterAllTabs();
    return theApp.Run(argc, argv);
}
