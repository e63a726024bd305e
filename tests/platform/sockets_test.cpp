// The socket layer's error lines: errno values named by the classic socket error table, with their
// numbers there; others write nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/sockets/sockets.h"

namespace sockets_test {

// Looks errors up in two ways, as a printable line and as a number, and checks address resolution
// apart from that. An error may have a number without having a line, so callers have to expect a
// null line.
TEST(SocketErrors, LinesAndCodesFromErrno)
{
    struct Case {
        int error;
        int code;
        const char* line;
    };
    // The negated ETIMEDOUT shows that the sign does not matter.
    const Case cases[] = {
        {ECONNREFUSED, 10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
        {-ETIMEDOUT, 10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {EWOULDBLOCK, 10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {EPROTONOSUPPORT, 10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
        {EMSGSIZE, 10040, "Error (WSAEMSGSIZE): message too long\n"},
        {ENOPROTOOPT, 10042, "Error (WSAENOPROTOOPT): bad protocol option / protocol not available\n"},
    };
    for (const Case& c : cases) {
        // Stops the test on null, since a std::string must not be built from it.
        ASSERT_NE(Socket_ErrorLine(c.error), nullptr) << c.error;
        EXPECT_EQ(std::string(Socket_ErrorLine(c.error)), c.line);
        EXPECT_EQ(Socket_ErrorCode(c.error), c.code);
    }
    EXPECT_EQ(Socket_ErrorLine(EADDRINUSE), nullptr);
    EXPECT_EQ(Socket_ErrorCode(EADDRINUSE), 10048);
    EXPECT_EQ(Socket_ErrorLine(ENOENT), nullptr);
    // An error outside the table comes back as its own errno value, made positive.
    EXPECT_EQ(Socket_ErrorCode(-ENOENT), ENOENT);
}

TEST(SocketResolve, LocalhostAndDottedTextWithoutTheResolver)
{
    SocketAddress a;
    ASSERT_EQ(Socket_Resolve("localhost", &a), 0);
    // Fits the longest dotted address: 15 characters and the terminator.
    char text[16];
    SocketAddress_Text(a.ip, text);
    EXPECT_STREQ(text, "127.0.0.1");
    // This address has the same bits as inet_addr's failure value, so it must not be mistaken for
    // an error.
    ASSERT_EQ(Socket_Resolve("255.255.255.255", &a), 0);
    SocketAddress_Text(a.ip, text);
    EXPECT_STREQ(text, "255.255.255.255");
    EXPECT_NE(Socket_Resolve("", &a), 0);
}

}  // namespace sockets_test
