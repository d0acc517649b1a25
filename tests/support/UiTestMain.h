#pragma once
// The main of the test programs that need the user interface: the Qt
// application is made once, before the tests run, as the program makes it.
// When a decimal-comma locale (de_DE.UTF-8) exists, or can be made cheaply
// into the build folder, the application starts under it, so that the tests
// also show that numbers keep their decimal point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/ui/UiApplication.h"

inline bool& DecimalCommaLocaleActive()
{
    static bool active = false;
    return active;
}

inline bool PrepareDecimalCommaLocale()
{
    const char* name = "de_DE.UTF-8";
    if (std::setlocale(LC_ALL, name)) {
        std::setlocale(LC_ALL, "C");
        return true;
    }
#ifdef ZENTRAFEL_BUILD_DIR
    const std::string folder = std::string(ZENTRAFEL_BUILD_DIR) + "/test-locales";
    struct stat st {};
    if (::stat((folder + "/" + name).c_str(), &st) != 0 && ::stat("/usr/share/i18n/locales/de_DE", &st) == 0) {
        ::mkdir(folder.c_str(), 0755);
        // Made beside and renamed, so that test programs starting together
        // never see half a locale.
        std::string scratch = folder + "/making-XXXXXX";
        if (::mkdtemp(scratch.data())) {
            const std::string command = "localedef -i de_DE -f UTF-8 '" + scratch + "/" + name + "' >/dev/null 2>&1; mv -T '" + scratch + "/" + name + "' '" + folder + "/" + name + "' 2>/dev/null; rm -rf '" + scratch + "'";
            // localedef reports warnings with a non-zero status too: the
            // locale counts when it loads.
            [[maybe_unused]] int status = std::system(command.c_str());
        }
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_ALL, name)) {
        std::setlocale(LC_ALL, "C");
        return true;
    }
    ::unsetenv("LOCPATH");
#endif
    return false;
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
