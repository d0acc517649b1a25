// The toolkit's notices about its platform layer stay out of scripted and
// offscreen runs; the program's own lines and other messages are kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QLoggingCategory>
#include <QtGlobal>

#include "platform/ui/PlatformNotices.h"

namespace {
// The message logged under this category has none of the "does not support" wording, so the
// category name alone has to mark it as a notice.
Q_LOGGING_CATEGORY(kQpaNoticeCategory, "qt.qpa.plugin")
Q_LOGGING_CATEGORY(kOwnCategory, "zentrafel.notices")
} // namespace

TEST(PlatformNotices, WhichMessagesArePlatformNotices)
{
    // A message counts as a notice by its wording, under "default" or no category, or by a
    // category below "qt.qpa". The "qt.widgets" row shows that coming from the toolkit is not
    // enough, and the last row that a null category with an empty message is accepted.
    const struct {
        const char* category;
        const char* message;
        bool notice;
    } cases[] = {
        {"default", "This plugin does not support propagateSizeHints()", true},
        {"default", "This plugin does not support raise()", true},
        {"qt.qpa.xcb", "XKeyboard extension not present", true},
        {"qt.qpa.plugin", "Could not find the Qt platform plugin", true},
        {nullptr, "This plugin does not support setParent()", true},
        {"default", "zentrafel script: the session runs offscreen", false},
        {"qt.widgets", "QWidget::repaint: Recursive repaint detected", false},
        {nullptr, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlatformNotice(c.category, c.message), c.notice) << c.message;
}

TEST(PlatformNotices, AScriptedRunKeepsThemOffStandardError)
{
    const char* before = std::getenv("ZENTRAFEL_SCRIPT");
    // The value is copied because the text getenv points to may change with the environment. Later
    // the pointer is only tested for null, to tell an unset variable from an empty one.
    const std::string kept = before ? before : "";
    ::unsetenv("ZENTRAFEL_SCRIPT");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string platformKept = platform ? platform : "";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_FALSE(QuietPlatformNoticesInScripts()) << "a run by hand on a display keeps every message";
    ::setenv("ZENTRAFEL_SCRIPT", "/tmp/session.zs", 1);
    // The platform is still "xcb", so the script variable alone turns the answer from false to
    // true. Without that answer the captured output below would prove nothing.
    ASSERT_TRUE(QuietPlatformNoticesInScripts());
    testing::internal::CaptureStderr();
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("This plugin does not support raise()");
    qCWarning(kQpaNoticeCategory, "a platform notice");
    qWarning("a line of the program");
    qCWarning(kOwnCategory, "another line");
    const std::string err = testing::internal::GetCapturedStderr();
    // This fragment is common to both plugin warnings, so one search covers the two.
    EXPECT_EQ(err.find("does not support"), std::string::npos) << err;
    EXPECT_EQ(err.find("a platform notice"), std::string::npos) << err;
    EXPECT_NE(err.find("a line of the program"), std::string::npos) << err;
    EXPECT_NE(err.find("another line"), std::string::npos) << err;
    // A variable that was unset before is removed again, not left behind as an empty one.
    if (before)
        ::setenv("ZENTRAFEL_SCRIPT", kept.c_str(), 1);
    else
        ::unsetenv("ZENTRAFEL_SCRIPT");
    if (platform)
        ::setenv("QT_QPA_PLATFORM", platformKept.c_str(), 1);
    else
        ::unsetenv("QT_QPA_PLATFORM");
}
