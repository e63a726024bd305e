// The socket table through the built-ins: its limits and their two wordings, refused kinds and
// client limits, freeing by index, configuration options, misuse of the sends and connects.
#include <gtest/gtest.h>

#include "net/qz_server.h"
#include "net/qz_socket.h"
#include "support/builtin_call.h"
#include "support/net_fixture.h"

namespace socket_table_test {

class SocketTableTest : public NetTest {};

TEST_F(SocketTableTest, MisuseReportsAndGivesMinusOne)
{
    // Each row is a built-in, its arguments and the text it must report; the function at the end
    // checks that the call also gave -1. For the client limit, 1015 is the first count refused
    // above the range and 0 the first below it, while LimitsOfTheTable creates a server with 1014.
    Test_ExpectReports(
        {
            {"network_create_socket", {N(2)}, "Error: Bluetooth not yet implemented"},
            {"network_create_server", {N(2), N(FreePort()), N(4)}, "Error: Bluetooth not yet implemented"},
            {"network_create_server", {N(7), N(FreePort()), N(4)}, "Error: WSS not yet implemented"},
            {"network_create_server", {N(0), N(FreePort()), N(1015)}, "Maximum number of clients for server must be less than 1014 on this platform"},
            {"network_create_server", {N(0), N(FreePort()), N(0)}, "Maximum number of clients for server cannot be less than 1"},
            {"network_set_config", {N(9)}, "network_set_config : unknown parameter"},
            {"network_connect", {N(-1), T("127.0.0.1"), N(1)}, "Illegal socket index"},
            {"network_connect_raw", {N(-3), T("127.0.0.1"), N(1)}, "Illegal socket index"},
            {"network_connect", {N(0), T("127.0.0.1")}, "Illegal argument count"},
            {"network_send_raw", {N(0), N(0), N(1), N(3)}, "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
            {"network_send_raw", {N(0), N(0), N(1), N(4)}, "network_send_raw() - Invalid 'options' parameter"},
            {"network_send_broadcast", {N(0), N(9), N(77), N(1)}, "Illegal Buffer ID"},
        },
        [](const ReportCase&, const Value& result) { EXPECT_EQ(Show(result), "-1"); });
}

TEST_F(SocketTableTest, LimitsOfTheTable)
{
    ErrorScope errors(false);
    // The server takes entry 0 and its limit of 1014 reserves nothing: the loop below still gets
    // every other entry, in rising order.
    EXPECT_EQ(Num("network_create_server", {N(0), N(FreePort()), N(1014)}), 0);
    for (int i = 1; i < kSocketTableSize; ++i) ASSERT_EQ(Num("network_create_socket", {N(0)}), i);
    EXPECT_EQ(Num("network_create_socket", {N(0)}), -1);
    // The text is taken right after each refused call, because sockets and servers word the same
    // full table differently ("any more" and "anymore") and the two must not mix.
    EXPECT_NE(errors.Take().find("Cannot allocate any more sockets"), std::string::npos);
    EXPECT_EQ(Num("network_create_server", {N(0), N(FreePort()), N(4)}), -1);
    EXPECT_NE(errors.Take().find("Cannot allocate anymore sockets"), std::string::npos);
    // A freed entry is taken again, lowest first.
    Call("network_destroy", {N(5)});
    // The freed entry held a socket of kind 0 and is reused for kind 1, so an entry is not tied to
    // the kind it held before.
    EXPECT_EQ(Num("network_create_socket", {N(1)}), 5);
}

TEST_F(SocketTableTest, DestroyOutsideTheTableOnlyLogs)
{
    ConsoleCapture out(OutputConsole);
    // Two indices outside the table, one at each end, leave a line each. Index 3 lies inside but
    // is not in use, so it adds nothing to the expected text.
    Call("network_destroy", {N(1024)});
    Call("network_destroy", {N(-1)});
    Call("network_destroy", {N(3)});  // free: nothing
    EXPECT_EQ(out.text(), "FreeSocket: Specified socket 1024 invalid\nFreeSocket: Specified socket -1 invalid\n");
}

TEST_F(SocketTableTest, SendsWithBadIndexBufferOrSizeGiveMinusOneAndTouchNothing)
{
    ConsoleCapture out(OutputConsole);
    const double udp = Num("network_create_socket", {N(1)});
    const Value four = BufferOf("abcd");
    struct Case {
        const char* name;
        std::vector<Value> args;
    };
    // The buffer holds four bytes, so sizes 5, 4096 and -1 are refused, as is 99, which is no
    // buffer. The other rows use an index that is outside the table or, like 1023, has no socket.
    // The first argument is printed on failure to tell rows of the same built-in apart.
    const Case cases[] = {
        {"network_send_packet", {N(1024), four, N(4)}},
        {"network_send_packet", {N(udp), four, N(5)}},
        {"network_send_packet", {N(udp), N(99), N(1)}},
        {"network_send_packet", {N(udp), four, N(-1)}},
        {"network_send_raw", {N(2000), four, N(4)}},
        {"network_send_raw", {N(udp), four, N(4096)}},
        {"network_send_udp", {N(1023), T("127.0.0.1"), N(9), four, N(4)}},
        {"network_send_udp", {N(udp), T("127.0.0.1"), N(9), four, N(5)}},
        {"network_send_udp_raw", {N(-7), T("127.0.0.1"), N(9), four, N(4)}},
        {"network_connect", {N(1024), T("127.0.0.1"), N(9)}},
        {"network_connect_async", {N(5000), T("127.0.0.1"), N(9)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Call(c.name, c.args)), "-1") << c.name << " " << Show(c.args[0]);
    // Unlike network_destroy with a bad index, these calls write nothing to the console; the
    // script only sees the -1.
    EXPECT_EQ(out.text(), "");
}

TEST_F(SocketTableTest, ConfigurationOptions)
{
    const double udp = Num("network_create_socket", {N(1)});
    const double server = Num("network_create_server", {N(1), N(FreePort()), N(2)});
    ASSERT_GE(server, 0);
    // Options 0 and 1 change settings shared by all sockets, while 2, 3 and 5 take a socket index
    // and change only that entry.
    EXPECT_EQ(Num("network_set_config", {N(0), N(1234)}), 0);
    EXPECT_EQ(g_Net.connectTimeout, 1234);
    EXPECT_EQ(Num("network_set_config", {N(1), N(1)}), 0);
    EXPECT_TRUE(g_Net.asyncConnect);
    Call("network_set_config", {N(2), N(udp)});
    EXPECT_TRUE(Socket_FromIndex(static_cast<int32_t>(udp))->reliableUdp);
    Call("network_set_config", {N(3), N(udp)});
    EXPECT_FALSE(Socket_FromIndex(static_cast<int32_t>(udp))->reliableUdp);
    Call("network_set_config", {N(5), N(udp), T("chat")});
    EXPECT_EQ(Socket_FromIndex(static_cast<int32_t>(udp))->subprotocol, "chat");
    EXPECT_EQ(Num("network_set_config", {N(2), N(4000)}), 0);  // outside the table: ignored
    // A server's index is inside the table, so it is not ignored like 4000 above. These options
    // work on a socket, which a server entry does not offer, so each reports in its own words.
    Test_ExpectReports({
        {"network_set_config", {N(2), N(server)}, "unable to enable reliable UDP on a server it must be a socket"},
        {"network_set_config", {N(3), N(server)}, "unable to disable reliable UDP on a server it must be a socket"},
        {"network_set_config", {N(5), N(server), T("x")}, "unable to set WS Protocol on a server it must be a socket"},
    });
}

TEST_F(SocketTableTest, ResolveGivesDottedTextOrEmpty)
{
    EXPECT_EQ(Show(Call("network_resolve", {T("localhost")})), "\"127.0.0.1\"");
    // This address has all bits set, the same value inet_addr returns for an error, so a lookup
    // that tested only for that value would take it for a failure.
    EXPECT_EQ(Show(Call("network_resolve", {T("255.255.255.255")})), "\"255.255.255.255\"");
    EXPECT_EQ(Show(Call("network_resolve", {T("")})), "\"\"");  // refused by the resolver without asking a server
}

TEST_F(SocketTableTest, BindingATakenPortRetriesWithReuseAndLogsBoth)
{
    const int port = FreePort();
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A listening socket keeps its port even from a bind with SO_REUSEADDR, so the second attempt
    // fails as well and both messages appear.
    ASSERT_EQ(::listen(taken, 1), 0);
    ConsoleCapture out(OutputConsole);
    EXPECT_EQ(Num("network_create_server", {N(0), N(port), N(4)}), -1);
    // Compared as a whole, including the places without a line break: the second error follows
    // directly on "retrying...", and the last message ends in a space.
    EXPECT_EQ(out.text(), "Error (0x    2740): Can't bind port\nSetting SO_REUSEADDR and retrying..."
                          "Error (0x    2740): Can't bind port even with SO_REUSEADDR\ncannot bind port ");
    // The failed server must give its entry back; otherwise each failed attempt would use up a
    // place in the table.
    EXPECT_FALSE(g_Net.table[0].inUse);
    ::close(taken);
}

TEST_F(SocketTableTest, NetworkDebugDumpsPacketsInRows)
{
    ConsoleCapture out(OutputConsole);
    // 18 bytes make one full row of 16 and a second of 2, whose offset is 10 in hexadecimal. The
    // text column keeps letters and digits, but '+' and '-' come out as dots although they are
    // printable.
    Network_HexDump(reinterpret_cast<const uint8_t*>("0123456789abcdef+-"), 18);
    EXPECT_EQ(out.text(),
              "00000000 ::  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\t 0 1 2 3 4 5 6 7 8 9 a b c d e f\n"
              "00000010 ::  2b 2d\t . .\n");
}

}  // namespace socket_table_test
