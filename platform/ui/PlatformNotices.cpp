/*
 * Filters the toolkit's message output in scripted or offscreen runs: platform notices are
 * dropped, and the rest is passed to the handler that was installed before.
 */
#include "platform/ui/PlatformNotices.h"

#include <cstdlib>
#include <cstring>

#include <QtGlobal>

#include "platform/ui/ScriptSession.h"

namespace {
QtMessageHandler g_previous = nullptr;

void FilterPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Faults of the toolkit are always said.
    if (type != QtFatalMsg && IsPlatformNotice(context.category, message.toStdString()))
        return;
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

bool IsPlatformNotice(const char* category, const std::string& message)
{
    // Compares the first six characters, so subcategories such as "qt.qpa.plugin" match too.
    if (category && std::strncmp(category, "qt.qpa", 6) == 0)
        return true;
    return message.rfind("This plugin does not support ", 0) == 0;
}

bool QuietPlatformNoticesInScripts()
{
    const char* script = std::getenv(kScriptVariable);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool scripted = script && *script;
    const bool offscreen = platform && std::strcmp(platform, "offscreen") == 0;
    if (!scripted && !offscreen)
        return false;
    // Installing twice would store the filter itself in g_previous, and it would then call itself
    // without end.
    static bool installed = false;
    if (!installed) {
        g_previous = qInstallMessageHandler(FilterPlatformNotices);
        installed = true;
    }
    return true;
}
