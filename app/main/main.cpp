// The program: the application object runs the whole life of the program.
#include "app/MainApp.h"

namespace {
CMainApp theApp;
}

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
