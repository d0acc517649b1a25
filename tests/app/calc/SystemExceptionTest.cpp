/*
 * Checks that system exception codes turn into distinct names, and that a code and an address
 * become one line of report text without any call to the host.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/calc/SystemException.h"
#include "platform/HostServices.h"

TEST(SystemException, NamesAndTheMessage)
{
    EXPECT_STREQ(SystemExceptionName(EXCEPTION_ACCESS_VIOLATION), "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_STREQ(SystemExceptionName(EXCEPTION_INT_DIVIDE_BY_ZERO), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(SystemExceptionName(EXCEPTION_STACK_OVERFLOW), "EXCEPTION_STACK_OVERFLOW");
    // A code with no name of its own gives the text Unknown rather than a null pointer, so the
    // result can always go into a message.
    EXPECT_STREQ(SystemExceptionName(0x12345678u), "Unknown");
    // Twenty codes, each with a name of its own.
    const unsigned codes[] = {0xC0000005u, 0x80000002u, 0x80000003u, 0x80000004u, 0xC000008Cu, 0xC000008Du, 0xC000008Eu,
                              0xC000008Fu, 0xC0000090u, 0xC0000091u, 0xC0000092u, 0xC0000093u, 0xC0000094u, 0xC0000095u,
                              0xC0000096u, 0xC0000006u, 0xC000001Du, 0xC0000025u, 0xC00000FDu, 0xC0000026u};
    // A set keeps equal strings once, so two codes sharing a name would leave fewer than 20
    // entries.
    std::set<std::string> names;
    for (unsigned code : codes)
        names.insert(SystemExceptionName(code));
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(names.count("Unknown"), 0u);

    // The text is made for the report: no window is opened.
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    // The address is padded to eight hex digits: 0x4010a0 has six and becomes 004010a0.
    EXPECT_EQ(SystemExceptionText(EXCEPTION_ACCESS_VIOLATION, reinterpret_cast<const void*>(0x4010a0)),
              "Exception: EXCEPTION_ACCESS_VIOLATION at 004010a0");
    EXPECT_EQ(SystemExceptionText(0x1u, nullptr), "Exception: Unknown at 00000000");
    EXPECT_TRUE(host.Events().empty());
}
