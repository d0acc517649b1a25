#pragma once
// The main of the test programs that need the main dialog: every tab is
// registered as the program registers them, then the user-interface tests run.
#include "app/shell/TabRegistry.h"
#include "tests/support/UiTestMain.h"

inline int RunAppTests(int argc, char** argv)
{
    RegisterAllTabs();
    return RunUiTests(argc, argv);
}
