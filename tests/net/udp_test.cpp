// Datagram sockets and servers: senders recorded in the events, framed and raw sends, a header that
// announces more than arrived, and reliable UDP (duplicates, acknowledgements, re-sends on a clock
// the test drives, the CRC check).
#include <gtest/gtest.h>

#include "core/clock.h"
#include "net/reliable_udp.h"
#include "support/net_fixture.h"

namespace udp_test {

// The time the code under test sees, in microseconds: 1100000 is a little over a second. It moves
// only when a test adds to it, so no test has to wait for a re-send.
int64_t g_now = 0;
int64_t ManualClock() { return g_now; }

class UdpTest : public NetTest {
protected:
    // The base fixture is set up first and torn down last, so the manual clock is in place only
    // while it exists. Each test starts from the same time, whatever the one before added.
    void SetUp() override
    {
        NetTest::SetUp();
        g_now = 1000000;
        previous_ = Timer_SetTimeSource(ManualClock);
    }
    void TearDown() override
    {
        // Puts back the source that was active before, so tests outside this fixture do not run on
        // a clock that stands still.
        Timer_SetTimeSource(previous_);
        NetTest::TearDown();
    }
    // A bound UDP socket; its index, its port in *port.
    int BoundSocket(int* port)
    {
        *port = FreePort();
        const double index = Num("network_create_socket_ext", {N(1), N(*port)});
        EXPECT_GE(index, 0);
        return static_cast<int>(index);
    }
    // A bound UDP socket with reliable UDP on.
    int ReliableSocket(int* port)
    {
        const int index = BoundSocket(port);
        Call("network_set_config", {N(2), N(index)});
        return index;
    }
    static std::string Frame(uint32_t type, uint32_t sequence, const std::string& payload)
    {
        // 12 bytes of header and then the payload. The string is sized before the call because
        // BuildFrame writes through the bare pointer.
        std::string frame(payload.size() + 12, '\0');
        ReliableUdp_BuildFrame(reinterpret_cast<uint8_t*>(frame.data()), type, sequence, payload.data(), static_cast<int32_t>(payload.size()));
        return frame;
    }
    static uint32_t WordAt(const std::string& s, size_t at)
    {
        uint32_t w = 0;
        // Reads four bytes as a little-endian number, from the highest byte down: 4D 00 00 00
        // gives 77.
        for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
        return w;
    }

    TimeSource previous_ = nullptr;
};

TEST_F(UdpTest, ServerPostsEachDatagramWithItsSender)
{
    const int port = FreePort();
    const double server = Num("network_create_server", {N(1), N(port), N(4)});
    ASSERT_GE(server, 0);
    int peerPort = 0;
    const int peer = UdpPeer(&peerPort);
    ConsoleCapture out(OutputConsole);
    SendTo(peer, port, Net_Framed("framed"));
    SendTo(peer, port, "plain");
    SendTo(peer, port, Net_Framed("cut").substr(0, 13));  // announces 3 bytes, 1 arrived: dropped
    SendTo(peer, port, "last");
    // Four datagrams are sent but three events are awaited, since the cut one is dropped. That
    // "last" still arrives shows the drop does not disturb what follows.
    const std::vector<NetEvent> events = PumpEvents(3);
    ASSERT_EQ(events.size(), 3u);
    const char* payloads[] = {"framed", "plain", "last"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].type, 3);
        EXPECT_EQ(events[i].id, server);
        EXPECT_EQ(events[i].data, payloads[i]);
        EXPECT_EQ(events[i].ip, "127.0.0.1");
        // For datagrams the event's port is the sender's; in a TCP connect event it is the port
        // the server listens on.
        EXPECT_EQ(events[i].port, peerPort);
        EXPECT_EQ(events[i].messageType, -1);
    }
    EXPECT_NE(out.text().find("whose header announces more than the 13 bytes that arrived"), std::string::npos);
}

TEST_F(UdpTest, SocketSendsFramedAndRawDatagrams)
{
    int peerPort = 0;
    const int peer = UdpPeer(&peerPort);
    const double socket = Num("network_create_socket", {N(1)});
    // The framed send counts its header, 3 + 12 = 15. The raw one below sends just the two bytes
    // asked for out of a three-byte buffer.
    EXPECT_EQ(Num("network_send_udp", {N(socket), T("127.0.0.1"), N(peerPort), BufferOf("abc"), N(3)}), 15);
    EXPECT_EQ(ReceiveDatagram(peer), Net_Framed("abc"));
    EXPECT_EQ(Num("network_send_udp_raw", {N(socket), T("localhost"), N(peerPort), BufferOf("xyz"), N(2)}), 2);
    EXPECT_EQ(ReceiveDatagram(peer), "xy");
    // A host that does not resolve gives a negative result, never the resolver's positive code.
    EXPECT_LT(Num("network_send_udp", {N(socket), T(""), N(peerPort), BufferOf("abc"), N(3)}), 0);
}

TEST_F(UdpTest, ReliableDuplicatesAreDeliveredOnceAndAcknowledgedAfterASecond)
{
    int port = 0;
    ReliableSocket(&port);
    int peerPort = 0;
    const int peer = UdpPeer(&peerPort);
    ConsoleCapture out(OutputConsole);
    const std::string frame = Frame(1, 77, "payload");
    SendTo(peer, port, frame);
    // The same number twice, as when an acknowledgement was lost and the sender tried again. Only
    // the first copy becomes an event; the second is logged.
    SendTo(peer, port, frame);
    SendTo(peer, port, Frame(1, 78, "next"));
    std::vector<NetEvent> events = PumpEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].data, "payload");
    EXPECT_EQ(events[1].data, "next");
    EXPECT_NE(out.text().find("Already received packet 77 from 127.0.0.1:" + std::to_string(peerPort) + "\n"), std::string::npos);

    // A second later the numbers are acknowledged in one type-2 frame.
    g_now += 1100000;
    Network_ProcessAsync();
    const std::string ack = ReceiveDatagram(peer);
    // 12 bytes of header and two numbers of four bytes. Number 77 is listed once although it
    // arrived twice.
    ASSERT_EQ(ack.size(), 20u);
    EXPECT_EQ(static_cast<uint8_t>(ack[4]), 2);
    EXPECT_EQ(WordAt(ack, 12), 77u);
    EXPECT_EQ(WordAt(ack, 16), 78u);
}

TEST_F(UdpTest, ReliableSendsGoAgainEveryThreeSecondsUntilAcknowledged)
{
    int peerPort = 0;
    const int peer = UdpPeer(&peerPort);
    int port = 0;
    const int socket = ReliableSocket(&port);
    EXPECT_EQ(Num("network_send_udp", {N(socket), T("127.0.0.1"), N(peerPort), BufferOf("data"), N(4)}), 4);
    // A size of 0 still sends a frame, of the header alone, and it waits for its acknowledgement
    // like the other one. The result is -4 in this case.
    EXPECT_EQ(Num("network_send_udp", {N(socket), T("127.0.0.1"), N(peerPort), BufferOf("data"), N(0)}), -4);
    const std::string first = ReceiveDatagram(peer);
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(first.substr(12), "data");
    EXPECT_EQ(ReceiveDatagram(peer).size(), 12u);  // the empty one
    EXPECT_EQ(ReliableUdp_PendingCount(), 2);

    struct Step {
        int64_t advance;
        bool resent;
    };
    // Counted from the first send, 2.9 seconds bring nothing and 3.1 seconds bring a re-send. The
    // second pair repeats this, which shows that the three seconds start again at each re-send.
    const Step steps[] = {{2900000, false}, {200000, true}, {2900000, false}, {200000, true}};
    for (const Step& s : steps) {
        g_now += s.advance;
        Network_ProcessAsync();
        char chunk[64];
        // Does not block: with nothing waiting it returns -1, which the checks read as no re-send.
        const ssize_t n = ::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
        EXPECT_EQ(n > 0, s.resent) << s.advance;
        if (n > 0) {
            // One re-send a step, oldest first: the empty frame follows at the next step.
            EXPECT_EQ(n, 16);
            g_now += 1;
            Network_ProcessAsync();
            EXPECT_EQ(::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT), 12);
        }
    }
    // An acknowledgement of both ends their re-sends.
    SendTo(peer, port, Frame(2, 500, Net_Words({WordAt(first, 8), WordAt(first, 8) + 1})));
    PumpUntil([] { return ReliableUdp_PendingCount() == 0; });
    EXPECT_EQ(ReliableUdp_PendingCount(), 0);
}

TEST_F(UdpTest, ReliableSocketDropsDatagramsWithoutItsHeader)
{
    int port = 0;
    ReliableSocket(&port);
    int peerPort = 0;
    const int peer = UdpPeer(&peerPort);
    ConsoleCapture out(OutputConsole);
    std::string unknownType(13, '\0');
    // Built by the real function, so the checksum is right and the frame gets as far as the check
    // of its type. The datagram framed the ordinary way already fails at the checksum.
    ReliableUdp_BuildFrame(reinterpret_cast<uint8_t*>(unknownType.data()), 7, 5, "x", 1);
    SendTo(peer, port, Net_Framed("plain"));
    SendTo(peer, port, unknownType);
    // Sent last on purpose: once its event is there, the two datagrams before it have been handled
    // and their messages logged.
    SendTo(peer, port, Frame(1, 9, "kept"));
    const std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "kept");
    const std::string from = "127.0.0.1:" + std::to_string(peerPort);
    EXPECT_NE(out.text().find("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"), std::string::npos);
    EXPECT_NE(out.text().find("RELY: malformed packet from " + from + " (unknown type).  discarding!\n"), std::string::npos);
}

TEST_F(UdpTest, TwoReliablePeersExchangeData)
{
    int portA = 0, portB = 0;
    const int a = ReliableSocket(&portA);
    const int b = ReliableSocket(&portB);
    EXPECT_EQ(Num("network_send_udp", {N(a), T("127.0.0.1"), N(portB), BufferOf("ping"), N(4)}), 4);
    std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    // The event is raised under the receiver's index and carries the sender's port, which is what
    // a script needs to answer.
    EXPECT_EQ(events[0].id, b);
    EXPECT_EQ(events[0].data, "ping");
    EXPECT_EQ(events[0].port, portA);
    // B acknowledges after a second; A's frame is then released.
    g_now += 1100000;
    PumpUntil([] { return ReliableUdp_PendingCount() == 1; });  // only B's acknowledgement waits
    EXPECT_EQ(ReliableUdp_PendingCount(), 1);
}

}  // namespace udp_test
