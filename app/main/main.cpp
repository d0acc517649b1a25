// The program: the application object runs the whole life of the program.
#include <cstdlib>

#include "app/shell/MainApp.h"
#include "app/shell/TabRegistry.h"
#include "platform/HostServices.h"
#include "platform/ui/PlatformNotices.h"
#include "platform/ui/ScriptSession.h"

namespace {
CMainApp theApp;
}

int main(int argc, char** argv)
{
    // Every tab's settings pages and routines, as the build collected them.
    RegisterAllTabs();
    // A scripted session needs no display: without one it runs offscreen.
    RunScriptOffscreenWithoutDisplay();
    // The toolkit's notices about its platform stay out of scripted and
    // offscreen runs, whose standard error is the program's.
    QuietPlatformNoticesInScripts();
    const int status = theApp.Run(argc, argv);
    // A scripted session tells its caller that an output was not written
    // (3) or that a routine's run ended in an error (4).
    const char* script = std::getenv(kScriptVariable);
    if (script && *script)
        return ScriptedSessionStatus(status);
    return status;
}
