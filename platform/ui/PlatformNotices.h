#pragma once
// The toolkit's notices about its platform layer ("This plugin does not
// support propagateSizeHints()", "... raise()", the qt.qpa categories) say
// nothing to a user of a scripted session or an offscreen run, and bury the
// program's own lines on standard error there. They are kept out of such
// runs; every other message goes to the toolkit's handler as before.
#include <string>

// True for a notice of the platform layer: a message of a qt.qpa category,
// or one of the platform window's "This plugin does not support ..." lines.
bool IsPlatformNotice(const char* category, const std::string& message);

// Installs the filter when the run is scripted (ZENTRAFEL_SCRIPT set) or on
// the offscreen platform (QT_QPA_PLATFORM=offscreen); true when it did.
// Call before the application object is made.
bool QuietPlatformNoticesInScripts();
