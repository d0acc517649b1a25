#pragma once
// A decimal-comma locale (de_DE.UTF-8) for tests that show numbers keep their
// decimal point whatever the user's locale: the installed one, or one made
// cheaply into the build folder from the system's locale sources.
#include <clocale>
#include <cstdlib>
#include <string>
#include <stdlib.h>
#include <sys/stat.h>

// True when setlocale(..., "de_DE.UTF-8") works from now on (LOCPATH may be
// set for it); the locale in force is left at "C".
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
