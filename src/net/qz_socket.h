#pragma once
// The runner's socket object: one for every script socket, every client a server accepts and
// every server's listening socket. It wraps one OS socket (platform/sockets) or, for WebSocket
// clients, one WebSocket client (platform/websocket), and gives:
// - the operations on the OS socket: creation with options, binding with a retry that sets
//   SO_REUSEADDR, listening, accepting, connecting with a time-out or without waiting, reads,
//   writes, datagrams, broadcast, time-outs and the hard close;
// - the runner's 12-byte packet header (magic 0xDEADC0DE, header size 12, payload size n, all
//   little-endian), the splitting of received bytes into packets (also across reads) and the
//   Networking data event of each packet;
// - the three send paths (framed stream packet, datagram, WebSocket message) and the RFC 6455
//   frames that a server-side WebSocket connection reads and writes itself;
// - connecting and the runner handshake (net/socket_connect.cpp).
//
// Failures are written to the output console and returned as negative numbers; none raises a
// script error. Everything runs under "SocketMutex" (net/socket_table.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sockets/sockets.h"
#include "platform/websocket/websocket.h"

class qzServer;

// Script socket kinds.
enum SocketKind : int32_t {
    SOCKET_TCP = 0,
    SOCKET_UDP = 1,
    SOCKET_BLUETOOTH = 2,
    SOCKET_STREAM_LATE = 3,  // stream socket that gets its OS socket only when it connects
    SOCKET_STREAM_DGRAM4 = 4,
    SOCKET_STREAM_DGRAM5 = 5,
    SOCKET_WS = 6,
    SOCKET_WSS = 7,
};

// Connection states.
enum SocketState : int32_t {
    SOCKSTATE_NEW = 0,
    SOCKSTATE_HANDSHAKE = 1,  // server side: awaiting the handshake reply
    SOCKSTATE_CONNECTED = 2,
    SOCKSTATE_CLOSED = 3,
    SOCKSTATE_UPGRADE = 4,  // server side: awaiting the WebSocket upgrade request
};

constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebuggerMagic = 0xBE11C0DE;
constexpr uint32_t kDebuggerHeaderSize = 44;
constexpr int32_t kSocketReceiveBuffer = 65536;
constexpr int32_t kClientReceiveBuffer = 4096;
// The longest upgrade request a WebSocket server reads before it judges it.
constexpr size_t kUpgradeRequestMax = 8192;

// Little-endian words of the wire formats.
inline uint32_t Net_ReadWord(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void Net_WriteWord(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes kept between reads: an unfinished packet or WebSocket frame.
struct PendingBytes {
    std::vector<uint8_t> data;
    size_t used = 0;
    // Keeps n bytes that start at p (which may lie inside the store).
    void Keep(const uint8_t* p, size_t n);
};

// One packet to deliver: its bytes and length.
using PacketSink = std::function<void(const uint8_t* bytes, int32_t length)>;
// Cuts a chunk into packets (prepending what the store keeps): a runner packet (magic, 12, n) is
// 12 + n bytes, a debugger packet (0xBE11C0DE, 44, total) its total; an unfinished one is kept in
// the store, and so are fewer than 12 bytes that begin as a runner header does (a header cut by the
// read). Anything else (also other runs of fewer than 12 bytes) is delivered whole. With firstOnly, only
// the first packet is looked at: true when it was delivered, false when it was kept.
bool Packet_Split(PendingBytes& pending, const uint8_t* chunk, size_t length, const PacketSink& deliver, bool firstOnly = false);
// The payload of a delivered packet: after the runner header when the packet starts with one,
// else the whole packet. False when the header announces more payload than the packet holds.
bool Packet_Payload(const uint8_t* bytes, int32_t length, const uint8_t** payload, int32_t* payloadLength);
// Writes the 12-byte header of an n-byte payload.
void Packet_WriteHeader(uint8_t* out, uint32_t n);

class qzSocket {
public:
    explicit qzSocket(int32_t kind);
    // Around an accepted OS socket; with clientBuffer, a 4096-byte receive buffer.
    qzSocket(int osSocket, int32_t kind, bool clientBuffer);
    ~qzSocket();
    qzSocket(const qzSocket&) = delete;
    qzSocket& operator=(const qzSocket&) = delete;

    void Init(int32_t kind);

    // ---- the OS socket ----
    // A datagram socket for kind 1, a stream socket for every other kind; no options.
    void OpenSocket();
    // Servers: a socket of the kind (0, 6, 7 stream; 1 datagram; others -1) with TCP_NODELAY and
    // the linger option, non-blocking, with the time-outs. 0 or the first failure.
    int32_t CreateOsSocket();
    // bind, and once more after setting SO_REUSEADDR when that fails; the last result.
    int32_t Bind(const SocketAddress& address);
    int32_t Listen(int backlog);
    // A new OS socket of a waiting client (its peer in the peer fields), or -1.
    int Accept();
    // Resolves and connects (non-blocking underneath). With async connects on, marks the socket
    // connecting and returns 0; otherwise waits up to the connect time-out. 0 or negative.
    int32_t Connect(const char* host, int32_t port);
    // A pending connect: 0 not ready, 1 connected, -1 failed.
    int32_t PollConnect();
    int32_t BytesAvailable();
    int32_t Read(void* bytes, int32_t size);
    int32_t ReadFrom(void* bytes, int32_t size, char senderText[64], int32_t* senderPort);
    int32_t Write(const void* bytes, int32_t length);
    // 0 when the whole datagram went, -3 when fewer bytes went, -2 on an error, or the negated
    // resolver code when the host cannot be resolved.
    int32_t SendTo(const char* host, int32_t port, const void* bytes, int32_t length);
    int64_t SendBroadcast(int32_t port, const void* bytes, int32_t length);
    int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int32_t SetHardClose();
    void Close();
    // Fills the peer address text and the other port from the connected peer.
    void GetPeerName();

    // ---- buffers, receiving and sending ----
    void SetReceiveBuffer(int32_t size);
    void FreeBuffers();
    // Reads and delivers (to the owning server when one is given); false when nothing was read.
    bool ProcessStream(qzServer* owner);
    void ProcessDatagrams();
    // The data event of a packet (bytes null: the receive buffer); messageType 0 for none.
    void PostData(int32_t length, const uint8_t* bytes, int32_t messageType);
    int32_t SendPacket(const void* bytes, int32_t n);
    int32_t SendUdp(const char* host, int32_t port, const void* bytes, int32_t n, bool framed);
    int32_t SendWebSocket(const void* bytes, int32_t n, bool framed, bool text);
    // Server side: decodes WebSocket frames from a chunk (with what the frame store kept) and hands
    // each whole message out; in the upgrade state, collects the request until its blank line.
    using MessageSink = std::function<void(const uint8_t* bytes, int32_t length, bool text)>;
    void ReadWebSocketFrames(const uint8_t* chunk, size_t length, const MessageSink& deliver);

    // ---- connecting (net/socket_connect.cpp) ----
    int32_t ConnectWrap(const char* hostOrUrl, int32_t port, bool handshake);
    int32_t ProcessMVSHandshake();
    void ProcessConnection();
    void StartWebSocketClient();
    // 2 read, 1 not yet, 0 failed.
    int32_t ReadExact(void* bytes, int32_t n);
    void DeleteWebSocketClient();
    // A connect that came up: the handshake starts when wanted, else the type-4 event with success.
    void ConnectionUp();

    // ---- fields ----
    int osSocket = kNoSocket;
    int broadcastSocket = kNoSocket;
    int32_t kind = 0;
    SocketAddress peer;
    int32_t state = SOCKSTATE_NEW;
    bool debugger = false;
    bool connecting = false;
    bool webSocketOpening = false;
    bool handshakeWanted = false;
    bool handshakeEnabled = false;
    bool handshaking = false;
    bool reliableUdp = false;
    // Set while a packet of this client is being delivered, when the server dropped the client:
    // the server frees it once the read is over.
    bool dropped = false;
    int32_t handshakeStep = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    std::vector<uint8_t> receive;   // the receive buffer (empty: none)
    std::vector<uint8_t> sendScratch;
    std::vector<uint8_t> dataScratch;
    PendingBytes pendingPacket;
    PendingBytes pendingFrame;
    int32_t tableIndex = -1;
    char peerText[64] = {};
    int32_t port = 0;
    int32_t otherPort = 0;
    int32_t receiveTimeout = 120;
    int32_t sendTimeout = 120;
    std::string subprotocol;  // empty: none
    std::unique_ptr<WebSocketURL> url;
    std::unique_ptr<WebSocketClient> client;
    qzServer* owner = nullptr;
    std::vector<uint8_t> fragments;
    bool lastMessageText = false;
};

// Diagnostic rows of 16 bytes: "%08x :: ", " %02x" per byte, "\t", " %c" per byte (letters and
// digits; others as "."), "\n".
void Network_HexDump(const uint8_t* bytes, int32_t n);
// The line of the last socket error, when the table has one.
void Network_LogError(int error);
