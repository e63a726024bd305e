// The runner's socket object: its OS socket operations, the packet header and splitting, the data
// events and the three send paths.
#include "net/qz_socket.h"

#include <cerrno>
#include <cstring>

#include "core/clock.h"
#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/qz_server.h"
#include "net/reliable_udp.h"
#include "net/socket_table.h"

namespace {

// The first bytes of a runner header (the magic, then the header size 12) and nothing else.
bool IsHeaderStart(const uint8_t* p, size_t n)
{
    uint8_t header[8];
    Net_WriteWord(header, kPacketMagic);
    Net_WriteWord(header + 4, kPacketHeaderSize);
    // Compares at most 8 bytes, because the length word after them can hold anything. With 3 bytes
    // at hand only those 3 are compared; with 11, the first 8.
    return std::memcmp(p, header, n < 8 ? n : 8) == 0;
}

// Scratch buffers grow and do not shrink here, so their size() says nothing about how many bytes
// are in use.
void Grow(std::vector<uint8_t>& v, size_t size)
{
    if (v.size() < size) v.resize(size);
}

}  // namespace

// ---- packets -----------------------------------------------------------------------------------
void PendingBytes::Keep(const uint8_t* p, size_t n)
{
    // Bytes that already start the store need no copy; only the count changes.
    if (n > 0 && p != data.data()) {
        if (data.size() < n) {
            std::vector<uint8_t> copy(p, p + n);  // p may lie in the old store
            data.swap(copy);
        } else {
            // The source may overlap the store, which memcpy would not allow.
            std::memmove(data.data(), p, n);
        }
    }
    // The store may be longer than what it keeps, so readers must go by this count.
    used = n;
}

// The length word counts the payload alone: 20 bytes of payload are announced as 20 and make a
// packet of 32.
void Packet_WriteHeader(uint8_t* out, uint32_t n)
{
    Net_WriteWord(out, kPacketMagic);
    Net_WriteWord(out + 4, kPacketHeaderSize);
    Net_WriteWord(out + 8, n);
}

// Cuts a stream into packets and hands each one to deliver with its header still on; PostData
// strips it later. False means that an incomplete packet was kept in pending for the next call.
// The bytes given to deliver last only for that call.
bool Packet_Split(PendingBytes& pending, const uint8_t* chunk, size_t length, const PacketSink& deliver, bool firstOnly)
{
    std::vector<uint8_t> joined;
    // Bytes kept from the last read go in front of the new ones: 8 kept and 24 new form one packet
    // of 32. The join is a separate copy, and the count is cleared so that the remainder can be
    // kept afresh.
    if (pending.used > 0) {
        joined.assign(pending.data.begin(), pending.data.begin() + static_cast<std::ptrdiff_t>(pending.used));
        joined.insert(joined.end(), chunk, chunk + length);
        chunk = joined.data();
        length = joined.size();
        pending.used = 0;
    }
    size_t at = 0;
    while (at < length) {
        const uint8_t* p = chunk + at;
        const size_t left = length - at;
        uint64_t packet = 0;
        // A runner header counts its payload, so 12 is added; a debugger header's third word is
        // already the size of the whole packet. The sum is made in 64 bits because a length of
        // 0xFFFFFFFF plus 12 would wrap to 11 in 32.
        if (left >= 12 && Net_ReadWord(p) == kPacketMagic && Net_ReadWord(p + 4) == kPacketHeaderSize) packet = 12 + uint64_t{Net_ReadWord(p + 8)};
        else if (left >= 12 && Net_ReadWord(p) == kDebuggerMagic && Net_ReadWord(p + 4) == kDebuggerHeaderSize) packet = Net_ReadWord(p + 8);
        if (packet == 0 && left < 12 && IsHeaderStart(p, left)) {
            // A runner header cut by the read: kept until its packet arrives.
            pending.Keep(p, left);
            return false;
        }
        // Bytes without a known header give no length to step by, so all that is left is delivered
        // as one piece.
        if (packet == 0) {
            deliver(p, static_cast<int32_t>(left));
            return true;
        }
        // The rest of the packet has not arrived, so the part at hand is kept, header included,
        // and looked at again with the next chunk.
        if (packet > left) {
            pending.Keep(p, left);
            return false;
        }
        deliver(p, static_cast<int32_t>(packet));
        // The rest of the chunk after the first packet is ignored. Client-side WebSockets use
        // this, taking one packet from each message.
        if (firstOnly) return true;
        at += static_cast<size_t>(packet);
    }
    return true;
}

// Bytes without a runner header are all payload. With one, the payload pointer moves past it but
// still points into the caller's bytes.
bool Packet_Payload(const uint8_t* bytes, int32_t length, const uint8_t** payload, int32_t* payloadLength)
{
    *payload = bytes;
    *payloadLength = length;
    if (length >= 12 && Net_ReadWord(bytes) == kPacketMagic && Net_ReadWord(bytes + 4) == kPacketHeaderSize) {
        const uint32_t n = Net_ReadWord(bytes + 8);
        // The length is at least 12 here, so the subtraction cannot go negative. Of 40 bytes, 28
        // can be payload: a header announcing 28 or less is accepted and 29 is refused.
        if (n > static_cast<uint32_t>(length - 12)) return false;
        *payload = bytes + 12;
        *payloadLength = static_cast<int32_t>(n);
    }
    return true;
}

void Network_HexDump(const uint8_t* bytes, int32_t n)
{
    for (int32_t row = 0; row < n; row += 16) {
        std::string line;
        char piece[16];
        std::snprintf(piece, sizeof piece, "%08x :: ", row);
        line += piece;
        // The last row may be short: 20 bytes give a row of 16 and a row of 4.
        const int32_t end = row + 16 < n ? row + 16 : n;
        for (int32_t i = row; i < end; ++i) {
            std::snprintf(piece, sizeof piece, " %02x", bytes[i]);
            line += piece;
        }
        line += "\t";
        for (int32_t i = row; i < end; ++i) {
            const char c = static_cast<char>(bytes[i]);
            // Only ASCII letters and digits are printed as they are, so control bytes cannot
            // disturb the console.
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            line += ' ';
            line += plain ? c : '.';
        }
        OutputConsole->Output("%s\n", line.c_str());
    }
}

void Network_LogError(int error)
{
    // A code without a line of its own is passed over silently.
    if (const char* line = Socket_ErrorLine(error)) OutputConsole->Output("%s", line);
}

// ---- life --------------------------------------------------------------------------------------
qzSocket::qzSocket(int32_t k) { Init(k); }

qzSocket::qzSocket(int os, int32_t k, bool clientBuffer)
{
    // Runs before the handle is stored, because Init resets osSocket and would lose it.
    Init(k);
    osSocket = os;
    if (clientBuffer) SetReceiveBuffer(kClientReceiveBuffer);
}

qzSocket::~qzSocket()
{
    FreeBuffers();
    Close();
    // The broadcast socket is a separate OS socket that Close does not touch.
    Socket_Close(broadcastSocket);
    broadcastSocket = kNoSocket;
}

// Overwrites both OS handles without closing them, so it suits a new object and not one with open
// sockets. It also clears the global lastError.
void qzSocket::Init(int32_t k)
{
    osSocket = kNoSocket;
    broadcastSocket = kNoSocket;
    g_Net.lastError = 0;
    kind = k;
    // CreateOsSocket applies these two values when it sets up the OS socket; SetTimeouts can
    // change them before that.
    receiveTimeout = sendTimeout = 120;
    state = SOCKSTATE_NEW;
    debugger = connecting = webSocketOpening = handshakeWanted = handshakeEnabled = handshaking = reliableUdp = dropped = false;
    handshakeStep = 0;
    handshakeStart = connectStart = 0;
    receive.clear();
    sendScratch.clear();
    dataScratch.clear();
    subprotocol.clear();
    url.reset();
    client.reset();
    owner = nullptr;
    fragments.clear();
    lastMessageText = false;
    peerText[0] = 0;
}

// A negative size counts as 0. An empty buffer makes ProcessStream report that nothing was read.
void qzSocket::SetReceiveBuffer(int32_t size) { receive.assign(static_cast<size_t>(size < 0 ? 0 : size), 0); }

void qzSocket::FreeBuffers()
{
    client.reset();
    // Swapping with an empty vector gives the memory back, while clear() would keep the capacity.
    std::vector<uint8_t>().swap(receive);
    std::vector<uint8_t>().swap(dataScratch);
    std::vector<uint8_t>().swap(fragments);
    subprotocol.clear();
}

// ---- the OS socket -----------------------------------------------------------------------------
void qzSocket::OpenSocket() { osSocket = Socket_Open(kind == SOCKET_UDP); }

// Opens the OS socket unless there is one and sets its options. An error from the no-delay, linger
// or timeout options is returned with the socket left open; the destructor or Close releases it.
int32_t qzSocket::CreateOsSocket()
{
    const bool datagram = kind == SOCKET_UDP;
    if (!datagram && kind != SOCKET_TCP && kind != SOCKET_WS && kind != SOCKET_WSS) return -1;
    if (osSocket < 0) {
        osSocket = Socket_Open(datagram);
        if (osSocket < 0) {
            OutputConsole->Output("Error: Can't create socket\n");
            osSocket = kNoSocket;
            return -1;
        }
    }
    if (!datagram) {
        // Turns off the delay that gathers small writes, so short packets leave at once.
        int r = Socket_SetNoDelay(osSocket, true);
        if (r < 0) {
            OutputConsole->Output("Error (0x%8x): Could not set socket option\n", Socket_ErrorCode(r));
            return r;
        }
        // Lingering for 0 seconds makes a close reset the connection and discard unsent data; here
        // it is switched on for debugger sockets only.
        r = Socket_SetLinger(osSocket, debugger, 0);
        if (r < 0) {
            OutputConsole->Output("Error (0x%08x): Could not set socket option\n", Socket_ErrorCode(r));
            return r;
        }
    }
    if (Socket_SetNonBlocking(osSocket, true) < 0) OutputConsole->Output("Error: Can't put socket into ASYNC mode\n");
    int r = Socket_SetReceiveTimeout(osSocket, receiveTimeout);
    // The send timeout is tried only when the receive timeout was accepted, so the first error is
    // the one returned.
    if (r == 0) r = Socket_SetSendTimeout(osSocket, sendTimeout);
    return r;
}

// Address reuse is switched on only after a plain bind has failed, and the bind is then tried once
// more. The result is that of the last attempt.
int32_t qzSocket::Bind(const SocketAddress& address)
{
    int r = Socket_Bind(osSocket, address);
    if (r == 0) return 0;
    OutputConsole->Output("Error (0x%8x): Can't bind port\n", Socket_ErrorCode(r));
    OutputConsole->Output("Setting SO_REUSEADDR and retrying...");
    Socket_SetReuseAddress(osSocket, true);
    r = Socket_Bind(osSocket, address);
    if (r != 0) OutputConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", Socket_ErrorCode(r));
    return r;
}

int32_t qzSocket::Listen(int backlog)
{
    const int r = Socket_Listen(osSocket, backlog);
    if (r < 0) OutputConsole->Output("Error: Can't listen to socket\n");
    return r;
}

int qzSocket::Accept()
{
    // The address lands in the listening socket's own peer field. The new client asks the OS for
    // its peer through GetPeerName.
    const int r = Socket_Accept(osSocket, &peer);
    if (r < 0) {
        Network_LogError(r);
        return kNoSocket;
    }
    return r;
}

// Starts a non-blocking connect and then either returns at once, when the global async flag is
// set, or waits for the result up to the connect timeout. Returns 0 on success; a failure after
// the socket was opened closes it again.
int32_t qzSocket::Connect(const char* host, int32_t portNumber)
{
    SocketAddress address;
    if (Socket_Resolve(host, &address) != 0) return -1;
    address.port = static_cast<uint16_t>(portNumber);
    SocketAddress_Text(address.ip, peerText);
    port = portNumber;
    if (osSocket < 0) {
        osSocket = Socket_Open(false);
        if (osSocket < 0) {
            osSocket = kNoSocket;
            return -1;
        }
    }
    Socket_SetNoDelay(osSocket, true);
    int r = Socket_SetLinger(osSocket, true, 0);
    if (r < 0) OutputConsole->Output("Error (0x%08x): Could not set socket option\n", Socket_ErrorCode(r));
    // Non-blocking mode lets Socket_Connect return at once, so the wait below can have a time
    // limit of its own.
    r = Socket_SetNonBlocking(osSocket, true);
    if (r < 0) OutputConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(r));
    r = Socket_Connect(osSocket, address);
    g_Net.lastError = r;
    // These two codes mean that the connect is under way; any other error is final.
    if (r < 0 && r != -EINPROGRESS && r != -EAGAIN) {
        OutputConsole->Output("%d\n", Socket_ErrorCode(r));
        Close();
        return r;
    }
    g_Net.lastError = 0;
    if (g_Net.asyncConnect) {
        // Returning 0 here means started, not connected. The flag and the start time record the
        // open connect, whose outcome PollConnect can tell.
        connecting = true;
        connectStart = Timer_GetTime();
        return 0;
    }
    const int ready = Socket_WaitWritable(osSocket, g_Net.connectTimeout);
    // A socket also becomes writable when its connect fails, so the pending error has to be read
    // to tell the two apart.
    if (ready > 0 && Socket_PendingError(osSocket) == 0) {
        // The socket goes back to blocking mode after a waited connect; the async path above
        // leaves it non-blocking.
        Socket_SetNonBlocking(osSocket, false);
        return g_Net.lastError;
    }
    OutputConsole->Output(ready > 0 ? "Socket error connecting\n" : "Socket timeout connecting\n");
    Close();
    g_Net.lastError = -1;
    return -1;
}

// Asks without waiting: 0 while the connect is still open, 1 when it succeeded, -1 when it failed
// or there is no OS socket.
int32_t qzSocket::PollConnect()
{
    if (osSocket < 0) return -1;
    const int ready = Socket_WaitWritable(osSocket, 0);
    if (ready == 0) return 0;
    return ready > 0 && Socket_PendingError(osSocket) == 0 ? 1 : -1;
}

int32_t qzSocket::BytesAvailable()
{
    if (osSocket < 0) return 0;
    const int n = Socket_BytesAvailable(osSocket);
    // An error counts as no bytes, so callers see an idle socket rather than a negative size.
    return n < 0 ? 0 : n;
}

int32_t qzSocket::Read(void* bytes, int32_t size) { return Socket_Receive(osSocket, bytes, size); }

int32_t qzSocket::ReadFrom(void* bytes, int32_t size, char senderText[64], int32_t* senderPort)
{
    SocketAddress from;
    const int n = Socket_ReceiveFrom(osSocket, bytes, size, &from);
    // On an error the sender's text and port are left unwritten, so callers must test the count
    // before using them.
    if (n >= 0) {
        SocketAddress_Text(from.ip, senderText);
        *senderPort = from.port;
    }
    return n;
}

int32_t qzSocket::Write(const void* bytes, int32_t length) { return Socket_Send(osSocket, bytes, length); }

// Answers 0 for a complete send rather than a count, -2 for a failed send and -3 for a partial
// one. SendUdp turns the 0 into a length.
int32_t qzSocket::SendTo(const char* host, int32_t portNumber, const void* bytes, int32_t length)
{
    SocketAddress to;
    const int resolved = Socket_Resolve(host, &to);
    if (resolved != 0) {
        g_Net.lastError = resolved;
        return resolved < 0 ? resolved : -resolved;  // negative, unlike every count
    }
    to.port = static_cast<uint16_t>(portNumber);
    const int n = Socket_SendTo(osSocket, bytes, length, to);
    if (n < 0) {
        Network_LogError(n);
        return -2;
    }
    return n == length ? 0 : -3;
}

int64_t qzSocket::SendBroadcast(int32_t portNumber, const void* bytes, int32_t length)
{
    // Broadcasts use their own datagram socket, opened by the first one and kept for later ones,
    // so a stream socket can broadcast as well.
    if (broadcastSocket < 0) {
        broadcastSocket = Socket_Open(true);
        if (broadcastSocket < 0) {
            broadcastSocket = kNoSocket;
            return -1;
        }
        Socket_SetBroadcast(broadcastSocket, true);
    }
    const int n = Socket_SendTo(broadcastSocket, bytes, length, SocketAddress{0xFFFFFFFFu, static_cast<uint16_t>(portNumber)});
    if (n < 0) {
        Network_LogError(n);
        return -2;
    }
    return n == length ? 0 : -3;
}

int32_t qzSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs)
{
    // The values are stored even without an OS socket, and CreateOsSocket applies them when it
    // makes one.
    receiveTimeout = receiveMs;
    sendTimeout = sendMs;
    if (osSocket < 0) return 0;
    int r = Socket_SetReceiveTimeout(osSocket, receiveMs);
    if (r == 0) r = Socket_SetSendTimeout(osSocket, sendMs);
    return r;
}

int32_t qzSocket::SetHardClose()
{
    const int r = Socket_SetLinger(osSocket, true, 0);
    if (r == 0) return 0;
    OutputConsole->Output("Error (0x%08x): Could not set socket option\n", Socket_ErrorCode(r));
    return r;
}

void qzSocket::Close()
{
    Socket_Close(osSocket);
    // Forgetting the handle keeps a second Close, such as the destructor's, from closing a number
    // that the OS has since given to another socket.
    osSocket = kNoSocket;
}

void qzSocket::GetPeerName()
{
    SocketAddress a;
    // Falls back to the stored peer address when the socket is closed or the OS cannot name the
    // peer.
    if (osSocket < 0 || Socket_PeerName(osSocket, &a) < 0) a = peer;
    SocketAddress_Text(a.ip, peerText);
    otherPort = a.port;
}

// ---- receiving ---------------------------------------------------------------------------------
bool qzSocket::ProcessStream(qzServer* server)
{
    // Makes a packet sink for a message type: 0 for plain bytes, 1 for a binary and 2 for a text
    // WebSocket message. Packets go to the server's OnClientData when there is a server, which
    // checks the client's state, and otherwise straight to a data event.
    auto deliver = [this, server](int32_t messageType) {
        return [this, server, messageType](const uint8_t* bytes, int32_t length) {
            // One read can hold several packets; once a packet has caused the client to be
            // dropped, those after it are discarded.
            if (dropped) return;
            if (server) server->OnClientData(this, bytes, length, messageType);
            else PostData(length, bytes, messageType);
        };
    };
    // On the connecting side the client object reads the socket and unpacks the frames, so none of
    // the buffer handling below applies.
    if ((kind == SOCKET_WS || kind == SOCKET_WSS) && !server) {
        if (!client) return false;
        const uint8_t* bytes;
        int32_t length;
        bool text;
        bool any = false;
        while (client && client->Receive(&bytes, &length, &text)) {
            any = true;
            if (length == 0 && pendingPacket.used == 0) {
                OutputConsole->Output("Got a WebSocket message, but UnpackMVS() didn't like it, dropping!\n");
                continue;
            }
            if (!Packet_Split(pendingPacket, bytes, static_cast<size_t>(length), deliver(text ? 2 : 1), true))
                OutputConsole->Output("Got a WebSocket message, but UnpackMVS() didn't like it, dropping!\n");
        }
        return any;
    }
    const int32_t waiting = BytesAvailable();
    // The server calls this only for readable members. A readable stream with no bytes waiting has
    // been closed by its peer, and the false tells PollStream so.
    if (waiting == 0 || receive.empty()) return false;
    size_t got = 0;
    for (;;) {
        // Keeps room for one more read of the same size. With a 4096-byte buffer, 1000 bytes read
        // and reads of 4000, the free 3096 are too few and the buffer grows to 21384.
        if (receive.size() - got < static_cast<size_t>(waiting)) receive.resize(got + static_cast<size_t>(waiting) + 16384);
        const int n = Read(receive.data() + got, waiting);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        // Stops when a read brought all it asked for or when nothing more is waiting; bytes that
        // arrive later are left for the next poll.
        if (n == waiting || BytesAvailable() == 0) break;
    }
    if (got == 0) return false;
    if (kind == SOCKET_WS && server) {
        ReadWebSocketFrames(receive.data(), got, [&](const uint8_t* message, int32_t length, bool text) {
            // Before the upgrade the message is the HTTP request, which has no packet header, so
            // it skips the splitting. The state is read for each message.
            if (state == SOCKSTATE_UPGRADE) deliver(0)(message, length);
            else Packet_Split(pendingPacket, message, static_cast<size_t>(length), deliver(text ? 2 : 1));
        });
    } else {
        Packet_Split(pendingPacket, receive.data(), got, deliver(0));
    }
    return true;
}

void qzSocket::ProcessDatagrams()
{
    for (;;) {
        const int32_t waiting = BytesAvailable();
        if (waiting <= 0) return;
        // Grows by 32768, or straight to the waiting size if that is not enough: 65536 becomes
        // 98304 for 70000 waiting bytes, while 1000 becomes 40000 for 40000.
        if (static_cast<int32_t>(receive.size()) < waiting) receive.resize(receive.size() + 32768 > static_cast<size_t>(waiting) ? receive.size() + 32768 : static_cast<size_t>(waiting));
        char sender[64];
        int32_t senderPort = 0;
        const int n = ReadFrom(receive.data(), static_cast<int32_t>(receive.size()), sender, &senderPort);
        if (n <= 0) return;
        std::memcpy(peerText, sender, sizeof peerText);
        port = senderPort;
        if (reliableUdp) {
            int32_t offset = 0;
            // The offset skips what reliable UDP put in front of the data. A false result means
            // that there is nothing to report from this datagram.
            if (ReliableUdp_Receive(tableIndex, receive.data(), n, peerText, port, &offset)) PostData(n - offset, receive.data() + offset, 0);
        } else {
            PostData(n, receive.data(), 0);
        }
    }
}

void qzSocket::PostData(int32_t length, const uint8_t* bytes, int32_t messageType)
{
    // Null stands for the socket's own receive buffer.
    if (!bytes) bytes = receive.data();
    if (length < 0) length = 0;
    if (g_Net.networkDebug) {
        OutputConsole->Output("RCV : ");
        Network_HexDump(bytes, length);
    }
    // The payload pointer found below points into this scratch copy, so it must not be resized
    // before the payload has been copied out.
    Grow(dataScratch, static_cast<size_t>(length));
    if (length > 0) std::memcpy(dataScratch.data(), bytes, static_cast<size_t>(length));
    const uint8_t* payload;
    int32_t payloadLength;
    // The packet is dropped whole, as a buffer of the announced size would have to be filled with
    // bytes that did not arrive.
    if (!Packet_Payload(dataScratch.data(), length, &payload, &payloadLength)) {
        OutputConsole->Output("Socket(%d): dropping a packet from %s:%d whose header announces more than the %d bytes that arrived\n",
                              tableIndex, peerText, port, length);
        return;
    }
    // Each event gets a fresh buffer of exactly the payload's size, so a 32-byte packet with its
    // header gives 20 bytes. Its index goes into the event, and this method does not delete it.
    const int32_t buffer = Buffer_Create(payloadLength, BUFFER_FIXED, 1);
    if (IBuffer* b = Buffer_Get(buffer); b && payloadLength > 0) std::memcpy(b->data, payload, static_cast<size_t>(payloadLength));
    Network_PostDataEvent(tableIndex, buffer, payloadLength, messageType);
}

// ---- sending -----------------------------------------------------------------------------------
int32_t qzSocket::SendPacket(const void* bytes, int32_t n)
{
    if (g_Net.networkDebug) {
        OutputConsole->Output("WRI : ");
        Network_HexDump(static_cast<const uint8_t*>(bytes), n);
    }
    Grow(sendScratch, static_cast<size_t>(n) + 12);
    Packet_WriteHeader(sendScratch.data(), static_cast<uint32_t>(n));
    if (n > 0) std::memcpy(sendScratch.data() + 12, bytes, static_cast<size_t>(n));
    // Header and payload go out in one write. The result counts both, so 20 bytes sent in full
    // give 32.
    return Write(sendScratch.data(), n + 12);
}

int32_t qzSocket::SendUdp(const char* host, int32_t portNumber, const void* bytes, int32_t n, bool framed)
{
    const int32_t length = framed ? n + 12 : n;
    Grow(sendScratch, static_cast<size_t>(length));
    uint8_t* at = sendScratch.data();
    if (framed) {
        Packet_WriteHeader(at, static_cast<uint32_t>(n));
        at += 12;
    }
    if (n > 0) std::memcpy(at, bytes, static_cast<size_t>(n));
    const int32_t r = SendTo(host, portNumber, sendScratch.data(), length);
    // SendTo answers 0 for a complete send, so the length is returned instead: 20 bytes give 32
    // when framed and 20 when not. Errors stay negative.
    return r < 0 ? r : length;
}

int32_t qzSocket::SendWebSocket(const void* bytes, int32_t n, bool framed, bool text)
{
    // An owner means a client accepted by a server, a client object means a connection made from
    // here. With neither there is no WebSocket to send on.
    if (!owner && !client) return -1;
    std::vector<uint8_t> message;
    const void* data = bytes;
    int32_t length = n;
    // The runner header becomes part of the message inside the frame, so the receiver can split it
    // like any other packet.
    if (framed) {
        message.resize(static_cast<size_t>(n) + 12);
        Packet_WriteHeader(message.data(), static_cast<uint32_t>(n));
        if (n > 0) std::memcpy(message.data() + 12, bytes, static_cast<size_t>(n));
        data = message.data();
        length = n + 12;
    }
    bool ok;
    if (owner) {
        int32_t capacity = static_cast<int32_t>(sendScratch.size());
        // A failed first call leaves the needed size in capacity, so the scratch buffer is resized
        // and the frame encoded again. After success capacity is the frame's length, which is what
        // gets written.
        if (!WebSocket_EncodeFrame(sendScratch.data(), &capacity, data, length, nullptr, text)) {
            sendScratch.resize(static_cast<size_t>(capacity));
            WebSocket_EncodeFrame(sendScratch.data(), &capacity, data, length, nullptr, text);
        }
        ok = Write(sendScratch.data(), capacity) == capacity;
    } else {
        ok = client->Send(data, length, text);
    }
    // Success is reported as the caller's own byte count, without the packet header or the frame's
    // bytes; a partial write counts as failure.
    return ok ? n : -1;
}
