#pragma once
// The main of the test programs that need the user interface: the Qt
// application is made once, before the tests run, as the program makes it.
// When a decimal-comma locale (de_DE.UTF-8) exists, or can be made cheaply
// into the build folder, the application starts under it, so that the tests
// also show that numbers keep their decimal point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdlib.h>

#include "platform/ui/UiApplication.h"
#include "tests/support/DecimalCommaLocale.h"

inline bool& DecimalCommaLocaleActive()
{
    static bool active = false;
    return active;
}

inline int RunUiTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (PrepareDecimalCommaLocale()) {
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        DecimalCommaLocaleActive() = true;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CUiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
