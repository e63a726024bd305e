// WebSocket servers (kind 6) against a test client over plain sockets: the upgrade and its
// refusals, the runner handshake inside WebSocket messages, text and binary messages, fragments,
// pings and the three length forms of the frames the server writes.
#include <gtest/gtest.h>

#include "net/qz_server.h"
#include "platform/websocket/websocket.h"
#include "support/net_fixture.h"

namespace websocket_server_test {

// Drives kind-6 servers from a plain socket with hand-built bytes, so requests can be split or
// malformed and replies compared byte for byte. A test starts a server, which sets port_, then
// opens a peer and passes a request to Upgrade(); Connected() bundles these steps for raw servers
// and leaves the accepted socket in client_. From then on ClientFrame() builds what the peer
// sends, and the server's side is seen through events and console lines. The server advances when
// the test pumps it, so waits have to pump instead of just blocking.
const char kKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
const char kAccept[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";  // the example of RFC 6455

// keyLine brings its own line end, so an empty one leaves the header out altogether and another
// can change its spacing. Connection holds a list, which makes the server look for Upgrade among
// several values.
std::string Request(const std::string& keyLine = std::string("Sec-WebSocket-Key: ") + kKey + "\r\n")
{
    return "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" + keyLine +
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

// A client frame: masked, as clients send them.
std::string ClientFrame(int opcode, const std::string& payload, bool fin = true)
{
    const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
    // Sized for header, mask and payload together: "hello" takes 2 + 4 + 5 = 11 bytes.
    std::string out(WebSocket_FrameLength(payload.size(), true), '\0');
    int32_t capacity = static_cast<int32_t>(out.size());
    WebSocket_EncodeFrameOp(reinterpret_cast<uint8_t*>(out.data()), &capacity, payload.data(), static_cast<int32_t>(payload.size()), mask, opcode);
    // Clears the final-frame bit, so a text frame's 0x81 becomes 0x01. Masking covers just the
    // payload, which is why the header can be changed after encoding.
    if (!fin) out[0] = static_cast<char>(out[0] & 0x7F);
    return out;
}

class WebSocketServerTest : public NetTest {
protected:
    int Server(bool raw)
    {
        port_ = FreePort();
        const double index = Num(raw ? "network_create_server_raw" : "network_create_server", {N(6), N(port_), N(8)});
        EXPECT_GE(index, 0);
        return static_cast<int>(index);
    }
    // The response head to a request sent in the given pieces.
    std::string Upgrade(int peer, const std::vector<std::string>& pieces)
    {
        for (const std::string& piece : pieces) {
            Send(peer, piece);
            // Lets the server read this piece before the next is sent; otherwise two pieces could
            // arrive as one read and the split would go untested.
            for (int i = 0; i < 5; ++i) Network_ProcessAsync();
        }
        std::string head;
        PumpUntil([&] {
            char c;
            // Stops exactly at the blank line, so a frame sent right behind the head, such as the
            // runner's greeting, stays in the socket for Receive(). When no byte is ready the loop
            // ends and the server is pumped again.
            while (::recv(peer, &c, 1, 0) == 1) {
                head += c;
                if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return true;
            }
            return false;
        });
        return head;
    }
    // A raw server's connected client: its peer, with the connect event taken.
    int Connected(int server)
    {
        const int peer = Peer(port_);
        EXPECT_NE(Upgrade(peer, {Request()}).find(kAccept), std::string::npos);
        const std::vector<NetEvent> events = PumpEvents();
        EXPECT_EQ(events.size(), 1u);
        // The EXPECT above does not stop the function, so an empty list must not be indexed.
        if (!events.empty()) {
            EXPECT_EQ(events[0].type, 1);
            EXPECT_EQ(events[0].id, server);
            client_ = events[0].socket;
        }
        return peer;
    }

    int port_ = 0;
    // Stays -1 until Connected() has seen the connect event; sends from the server's side are
    // addressed to it.
    int client_ = -1;
};

TEST_F(WebSocketServerTest, UpgradeAnswersWithTheAcceptKey)
{
    Server(true);
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    // The split at byte 40 falls inside a header name: the first two lines take 20 and 17 bytes,
    // so the first piece ends with "Upg".
    const std::string request = Request();
    const Case cases[] = {
        {"one read", {request}},
        {"split over reads", {request.substr(0, 40), request.substr(40)}},
        {"no blank after the colon", {Request(std::string("Sec-WebSocket-Key:") + kKey + "\r\n")}},
    };
    for (const Case& c : cases) {
        const int peer = Peer(port_);
        const std::string head = Upgrade(peer, c.pieces);
        // rfind with position 0 tests for a prefix, so nothing may come before the status line.
        EXPECT_EQ(head.rfind("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", 0), 0u) << c.name;
        EXPECT_NE(head.find(std::string("Sec-WebSocket-Accept: ") + kAccept + "\r\n\r\n"), std::string::npos) << c.name;
    }
}

TEST_F(WebSocketServerTest, BadUpgradeRequestsAreRefused)
{
    Server(true);
    struct Case {
        std::string request;
        const char* reason;
    };
    // Wrong values are reported ahead of missing headers: the h2c request also lacks Connection
    // and the key, and the "close" request lacks Upgrade, yet each is refused for the value it did
    // send.
    const Case cases[] = {
        {Request(""), "'Sec-WebSocket-Key' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x\r\n\r\n", "'Connection' was not sent"},
        {"GET / HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: x\r\n\r\n", "'Upgrade' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: h2c\r\n\r\n", "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", "'Connection' does not contain 'Upgrade'"},
        {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
    };
    for (const Case& c : cases) {
        ConsoleCapture out(OutputConsole);
        const int peer = Peer(port_);
        Send(peer, c.request);
        // Waiting for the close comes first, as the server has handled the request by then and its
        // console line can be checked.
        EXPECT_TRUE(SeesClose(peer)) << c.reason;
        EXPECT_NE(out.text().find(std::string("WS handshake failed (") + c.reason + ").\n"), std::string::npos) << out.text();
    }
    EXPECT_TRUE(TakeEvents().empty());
    // A refused peer must give its slot back, or repeated bad requests would fill the table.
    for (int i = 1; i < kSocketTableSize; ++i) EXPECT_FALSE(g_Net.table[static_cast<size_t>(i)].inUse) << i;
}

TEST_F(WebSocketServerTest, RunnerHandshakeTravelsInBinaryMessages)
{
    const int server = Server(false);
    const int peer = Peer(port_);
    ASSERT_NE(Upgrade(peer, {Request()}).find(kAccept), std::string::npos);
    // The frame header is read along with the greeting: 0x82 is a final binary frame and 0x12 its
    // length, 18.
    const std::string greeting = Receive(peer, 2 + kGreetingSize);
    EXPECT_EQ(greeting, std::string("\x82\x12", 2) + std::string(kHandshakeGreeting, kGreetingSize));
    // The upgrade alone is no connection yet; the connect event waits for the client's proof.
    EXPECT_TRUE(TakeEvents().empty());
    Send(peer, ClientFrame(WS_OP_BINARY, Net_Words({kClientProof1, kClientProof2, 16, 0})));
    // Three 4-byte words make 12 bytes, the 0x0c in the header, and 14 with the header itself.
    EXPECT_EQ(Receive(peer, 14), std::string("\x82\x0c", 2) + Net_Words({kServerProof1, kServerProof2, 12}));
    const std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].id, server);
}

TEST_F(WebSocketServerTest, MessagesBecomeDataEvents)
{
    // Holds the peer socket that Connected() returns, so frames are sent and the pong is read on
    // the client's end.
    const int server = Connected(Server(true));
    struct Case {
        const char* name;
        std::string frames;
        std::string data;
        int messageType;
    };
    // A runner header inside a binary message is stripped even on a raw server. Fragments give one
    // event, typed by their first frame, since continuations carry no type. A ping posts no event,
    // and 70000 bytes exceed the 16-bit length form.
    const Case cases[] = {
        {"text", ClientFrame(WS_OP_TEXT, "hello"), "hello", 2},
        {"binary", ClientFrame(WS_OP_BINARY, std::string("\0\1\2", 3)), std::string("\0\1\2", 3), 1},
        {"framed binary", ClientFrame(WS_OP_BINARY, Net_Framed("inner")), "inner", 1},
        {"fragments",
         ClientFrame(WS_OP_TEXT, "frag", false) + ClientFrame(WS_OP_CONTINUATION, "men", false) + ClientFrame(WS_OP_CONTINUATION, "ted"),
         "fragmented", 2},
        {"ping between", ClientFrame(WS_OP_PING, "are you there") + ClientFrame(WS_OP_BINARY, "after"), "after", 1},
        {"long", ClientFrame(WS_OP_BINARY, std::string(70000, 'z')), std::string(70000, 'z'), 1},
    };
    for (const Case& c : cases) {
        Send(server, c.frames);
        const std::vector<NetEvent> events = PumpEvents();
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].type, 3) << c.name;
        EXPECT_EQ(events[0].id, client_) << c.name;
        EXPECT_EQ(events[0].data, c.data) << c.name;
        EXPECT_EQ(events[0].messageType, c.messageType) << c.name;
    }
    // The ping was answered with a pong carrying its payload.
    EXPECT_EQ(Receive(server, 15), std::string("\x8a\x0d", 2) + "are you there");
}

TEST_F(WebSocketServerTest, ServerFramesUseTheLengthFormTheSizeNeeds)
{
    const int peer = Connected(Server(true));
    struct Case {
        int size;
        std::string header;
    };
    // Up to 125 the length sits in the second byte. 200 needs the marker 0x7e and two bytes,
    // 0x00c8; 70000 needs 0x7f and eight bytes, ending in 0x011170. Server frames are unmasked, so
    // the payload follows directly. The explicit sizes keep the zero bytes in the strings.
    const Case cases[] = {
        {125, std::string("\x82\x7d", 2)},
        {200, std::string("\x82\x7e\x00\xc8", 4)},
        {70000, std::string("\x82\x7f\0\0\0\0\0\x01\x11\x70", 10)},
    };
    for (const Case& c : cases) {
        const std::string payload(static_cast<size_t>(c.size), 'p');
        EXPECT_EQ(Num("network_send_raw", {N(client_), BufferOf(payload), N(c.size)}), c.size);
        const std::string frame = Receive(peer, c.header.size() + payload.size());
        EXPECT_EQ(frame.substr(0, c.header.size()), c.header) << c.size;
        EXPECT_EQ(frame.substr(c.header.size()), payload) << c.size;
    }
    // Text with the option; a framed packet carries the runner header inside one binary frame.
    EXPECT_EQ(Num("network_send_raw", {N(client_), BufferOf("hi"), N(2), N(2)}), 2);
    EXPECT_EQ(Receive(peer, 4), "\x81\x02hi");
    EXPECT_EQ(Num("network_send_packet", {N(client_), BufferOf("hi"), N(2)}), 2);
    // 0x0e is 14, a 12-byte runner header plus the two letters.
    EXPECT_EQ(Receive(peer, 16), std::string("\x82\x0e", 2) + Net_Framed("hi"));
}

TEST_F(WebSocketServerTest, CloseFrameIsLoggedAndTheLeavingClientPostsDisconnect)
{
    const int server = Server(true);
    const int peer = Connected(server);
    ConsoleCapture out(OutputConsole);
    // A close frame's payload starts with its code, high byte first: 0x03e8 is 1000.
    Send(peer, ClientFrame(WS_OP_CLOSE, std::string("\x03\xe8", 2)));
    PumpUntil([&] { return out.text().find("Connection closed, error code 1000.") != std::string::npos; });
    EXPECT_NE(out.text().find("Socket(" + std::to_string(client_) + "): Connection closed, error code 1000.\n"), std::string::npos);
    ::shutdown(peer, SHUT_RDWR);
    // The disconnect event is expected once the peer has shut its socket down; the close frame
    // before it is checked by its log line.
    const std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].socket, client_);
}

}  // namespace websocket_server_test
