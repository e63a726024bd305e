// TCP sockets and servers stepped in one process: the runner handshake from both ends, the client
// limit, a failed login, packets cut from reads (two in one, one over two, bytes without a header),
// a client leaving, and connects that finish during the poll.
#include <gtest/gtest.h>

#include "net/qz_server.h"
#include "net/qz_socket.h"
#include "support/net_fixture.h"

namespace tcp_test {

// Built with an explicit size, so a zero byte inside the greeting would not cut the string short.
std::string Greeting() { return std::string(kHandshakeGreeting, kGreetingSize); }
std::string Reply() { return Net_Words({kClientProof1, kClientProof2, 16, 0}); }
std::string Answer() { return Net_Words({kServerProof1, kServerProof2, 12}); }

class TcpTest : public NetTest {
protected:
    // A server of that kind on a free port; its index.
    int Server(bool raw, int limit = 8)
    {
        // Kept in the fixture because peers and clients made later in a test connect to this port.
        port_ = FreePort();
        const double index = Num(raw ? "network_create_server_raw" : "network_create_server", {N(0), N(port_), N(limit)});
        EXPECT_GE(index, 0);
        return static_cast<int>(index);
    }
    // A peer that has passed the handshake of a non-raw server; the server's type-1 event checked.
    int LoggedInPeer(int server)
    {
        // Follows the handshake in its fixed order: greeting from the server, reply from the peer,
        // answer from the server, and only then the connect event. Each step waits for the one
        // before it.
        const int peer = Peer(port_);
        EXPECT_EQ(Receive(peer, kGreetingSize), Greeting());
        Send(peer, Reply());
        EXPECT_EQ(Receive(peer, 12), Answer());
        const std::vector<NetEvent> events = PumpEvents();
        EXPECT_EQ(events.size(), 1u);
        // A helper that returns a value cannot use the ASSERT macros, which return without one.
        // The emptiness check keeps a failed expectation from reading a missing event.
        if (!events.empty()) {
            EXPECT_EQ(events[0].type, 1);
            EXPECT_EQ(events[0].id, server);
            lastClient_ = events[0].socket;
        }
        return peer;
    }

    int port_ = 0;
    // Table index of the client the server accepted last, not the peer's descriptor. Each
    // LoggedInPeer call overwrites it, so a test with two clients copies it in between.
    int lastClient_ = -1;
};

TEST_F(TcpTest, ServerPostsConnectOnlyAfterTheReply)
{
    const int server = Server(false);
    const int peer = Peer(port_);
    EXPECT_EQ(Receive(peer, kGreetingSize), Greeting());
    EXPECT_TRUE(TakeEvents().empty());  // greeted, not yet connected
    Send(peer, Reply());
    EXPECT_EQ(Receive(peer, 12), Answer());
    const std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    const NetEvent& e = events[0];
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.id, server);
    // The event is raised under the server's index, while the socket field names the new entry
    // made for this client. Its port is the one the server listens on; the peer's own is in
    // otherPort.
    EXPECT_NE(e.socket, server);
    EXPECT_EQ(e.port, port_);
    EXPECT_EQ(e.ip, "127.0.0.1");
    EXPECT_GT(e.otherPort, 0);
}

TEST_F(TcpTest, SynchronousConnectPassesTheHandshakeAndSendsPackets)
{
    const int server = Server(false);
    const double client = Num("network_create_socket", {N(0)});
    EXPECT_EQ(Num("network_connect", {N(client), T("127.0.0.1"), N(port_)}), 0);
    std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);  // the server's, none for the client
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].id, server);
    const int accepted = events[0].socket;

    // The result counts the 12-byte header as well: 5 + 12 = 17 here and 4 + 12 = 16 for the way
    // back. The event's data holds the payload alone.
    EXPECT_EQ(Num("network_send_packet", {N(client), BufferOf("hello"), N(5)}), 17);
    events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 3);
    EXPECT_EQ(events[0].id, accepted);
    EXPECT_EQ(events[0].data, "hello");
    EXPECT_EQ(events[0].messageType, -1);

    // And back: the server's client entry sends to the script socket.
    EXPECT_EQ(Num("network_send_packet", {N(accepted), BufferOf("back"), N(4)}), 16);
    events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, client);
    EXPECT_EQ(events[0].data, "back");
}

TEST_F(TcpTest, ClientsOverTheLimitGetGoodbye)
{
    const int server = Server(false, 2);
    LoggedInPeer(server);
    LoggedInPeer(server);
    const int third = Peer(port_);
    // The third peer gets these six bytes where the greeting would be, then the connection closes.
    // The count stays at 2, so a refused client never takes a place.
    EXPECT_EQ(Receive(third, 6), "MV:BYE");
    EXPECT_TRUE(SeesClose(third));
    EXPECT_EQ(g_Net.table[static_cast<size_t>(server)].server->clientCount, 2);
}

TEST_F(TcpTest, WrongReplyFailsTheLoginAndFreesTheEntry)
{
    Server(false);
    ConsoleCapture out(OutputConsole);
    const int peer = Peer(port_);
    EXPECT_EQ(Receive(peer, kGreetingSize), Greeting());
    // The server has entry 0 and the lowest free entry is handed out first, so the client gets 1.
    // It has to be known this way because a client that fails its login posts no event to name it.
    const int client = 1;  // the first entry after the server's
    EXPECT_TRUE(g_Net.table[client].inUse);
    // Only the second word is wrong, so a check of the first word alone would let this reply
    // through.
    Send(peer, Net_Words({kClientProof1, 0x12345678, 16, 0}));
    EXPECT_TRUE(SeesClose(peer));
    EXPECT_FALSE(g_Net.table[client].inUse);
    EXPECT_NE(out.text().find("ERROR: login failed\n"), std::string::npos);
    // Neither a connect nor a disconnect is posted: the script never hears of a client that did
    // not finish the login.
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(TcpTest, ReadsAreCutIntoPackets)
{
    // A raw server sends no greeting, so the peer's first bytes already go to the packet cutting.
    const int server = Server(true);
    const int peer = Peer(port_);
    std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);  // a raw server posts the connect at once
    const int client = events[0].socket;
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // each written and read apart
        std::vector<std::string> payloads;
    };
    const std::string big(3000, 'x');
    // A framed packet is 12 bytes longer than its payload, so the big one has 3012 bytes and
    // arrives as 1500 and 1512. Cuts at 7 and 5 fall inside the header: such a start is held back
    // until the rest comes. The four bytes of "tiny" do not begin like a header and are delivered
    // at once, whole.
    const Case cases[] = {
        {"two in one read", {Net_Framed("one") + Net_Framed("second")}, {"one", "second"}},
        {"one over two reads", {Net_Framed(big).substr(0, 1500), Net_Framed(big).substr(1500)}, {big}},
        {"header cut by the read", {Net_Framed(big).substr(0, 7), Net_Framed(big).substr(7)}, {big}},
        {"header split in its middle", {Net_Framed("ab").substr(0, 5), Net_Framed("ab").substr(5) + Net_Framed("")}, {"ab", ""}},
        {"bytes without a header", {"plain bytes, no magic"}, {"plain bytes, no magic"}},
        {"fewer than 12 bytes", {"tiny"}, {"tiny"}},
    };
    // All cases share one connection, so bytes wrongly left over from one case would spoil the
    // next.
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.writes.size(); ++i) {
            Send(peer, c.writes[i]);
            // Waits until the first part has been read out of the system's buffer. Sent straight
            // after each other, both parts could arrive in one read and the cut would not be
            // tested.
            if (i + 1 < c.writes.size()) {
                // The unfinished part is read and kept: no event for it.
                PumpUntil([&] { return Socket_BytesAvailable(g_Net.table[static_cast<size_t>(client)].socket->osSocket) == 0; });
                Network_ProcessAsync();
                EXPECT_TRUE(TakeEvents().empty()) << c.name;
            }
        }
        events = PumpEvents(c.payloads.size());
        ASSERT_EQ(events.size(), c.payloads.size()) << c.name;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].type, 3) << c.name;
            EXPECT_EQ(events[i].id, client) << c.name;
            EXPECT_EQ(events[i].data, c.payloads[i]) << c.name;
        }
    }
    (void)server;
}

TEST_F(TcpTest, ClientLeavingPostsDisconnectAndFreesItsEntry)
{
    const int server = Server(false);
    const int peer = LoggedInPeer(server);
    const int client = lastClient_;
    ASSERT_TRUE(g_Net.table[static_cast<size_t>(client)].inUse);
    ::shutdown(peer, SHUT_RDWR);
    // The event still names the client's index, although the entry is free by the time the checks
    // below run. The index may then be given to a new socket.
    const std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[0].socket, client);
    EXPECT_EQ(events[0].ip, "127.0.0.1");
    EXPECT_FALSE(g_Net.table[static_cast<size_t>(client)].inUse);
    EXPECT_EQ(g_Net.table[static_cast<size_t>(server)].server->clientCount, 0);
}

TEST_F(TcpTest, DestroyingAServerFreesItsClientsAndAClientLeavesItsServer)
{
    const int server = Server(false);
    LoggedInPeer(server);
    const int first = lastClient_;
    LoggedInPeer(server);
    const int second = lastClient_;
    // Destroying one client has to lower the server's count while the server lives on. Destroying
    // the server then has to free the client that remains, so the order covers both directions.
    Call("network_destroy", {N(first)});
    EXPECT_EQ(g_Net.table[static_cast<size_t>(server)].server->clientCount, 1);
    Call("network_destroy", {N(server)});
    EXPECT_FALSE(g_Net.table[static_cast<size_t>(second)].inUse);
    EXPECT_FALSE(g_Net.table[static_cast<size_t>(server)].inUse);
}

TEST_F(TcpTest, AsynchronousConnectsReportWithTypeFour)
{
    Server(false);
    struct Case {
        const char* name;
        const char* builtin;
        bool listening;
        int succeeded;
    };
    // The server here expects a handshake, yet the raw connect succeeds, since it reports the bare
    // connection. The refused case uses a free port where nothing listens and still gets a type-4
    // event, with succeeded at 0.
    const Case cases[] = {
        {"handshake", "network_connect_async", true, 1},
        {"raw", "network_connect_raw_async", true, 1},
        {"refused", "network_connect_async", false, 0},
    };
    for (const Case& c : cases) {
        const double client = Num("network_create_socket", {N(0)});
        const int port = c.listening ? port_ : FreePort();
        // Returns the socket's index and not 0 as the synchronous connect does, even for the
        // connect that is refused later: the outcome comes only with the event.
        EXPECT_EQ(Num(c.builtin, {N(client), T("127.0.0.1"), N(port)}), client) << c.name;
        EXPECT_FALSE(g_Net.asyncConnect);  // forced for the call only
        std::vector<NetEvent> got;
        PumpUntil([&] {
            // TakeEvents also hands over what the server posts for the same connection, so only
            // type 4 is kept and the rest is dropped.
            for (const NetEvent& e : TakeEvents())
                if (e.type == 4) got.push_back(e);
            return !got.empty();
        });
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].socket, client) << c.name;
        EXPECT_EQ(got[0].id, client) << c.name;
        EXPECT_EQ(got[0].succeeded, c.succeeded) << c.name;
        EXPECT_EQ(got[0].ip, "127.0.0.1") << c.name;
        EXPECT_EQ(got[0].port, port) << c.name;
    }
}

TEST_F(TcpTest, SynchronousConnectFailures)
{
    // Shortens the wait for the greeting that never comes further down; it has to be set before
    // the connects.
    Call("network_set_config", {N(0), N(200)});
    ConsoleCapture out(OutputConsole);
    // Nothing listens.
    const double a = Num("network_create_socket", {N(0)});
    EXPECT_EQ(Num("network_connect", {N(a), T("127.0.0.1"), N(FreePort())}), -1);
    EXPECT_NE(out.text().find("Socket error connecting\n"), std::string::npos);
    // A raw server never greets: the handshake's first step times out.
    Server(true);
    const double b = Num("network_create_socket", {N(0)});
    // The connection itself is made, because the raw server listens. The failure comes only in the
    // handshake, hence a message different from the one above.
    EXPECT_EQ(Num("network_connect", {N(b), T("localhost"), N(port_)}), -1);
    EXPECT_NE(out.text().find("Handshake step 1 timed out"), std::string::npos);
    // A raw connect to it needs no greeting.
    const double c = Num("network_create_socket", {N(0)});
    EXPECT_EQ(Num("network_connect_raw", {N(c), T("127.0.0.1"), N(port_)}), 0);
}

}  // namespace tcp_test
