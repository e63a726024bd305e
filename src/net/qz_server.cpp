// Servers: accepting, greeting, refusing and upgrading clients, and reading them.
#include "net/qz_server.h"

#include <cstring>

#include "core/console.h"
#include "net/socket_table.h"

namespace {

// Stream kinds are listened on, accept clients and keep a state for each one. The server reads
// every other kind as datagrams from its one socket.
bool IsStreamKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 6 || kind == 7; }

// 127.0.0.1 as its bytes in memory: the debugger's server listens on this machine only.
constexpr uint32_t kLoopbackIp = 0x0100007Fu;

// Either pointer may be null, so each is tested before its call.
NetDebuggerHooks g_debuggerHooks;

}  // namespace

// The struct is copied, so the caller's may go away afterwards; null puts back the defaults, which
// switch both hooks off.
void Net_SetDebuggerHooks(const NetDebuggerHooks* hooks) { g_debuggerHooks = hooks ? *hooks : NetDebuggerHooks{}; }

namespace {

}  // namespace

qzServer::qzServer(bool rawFlag) : raw(rawFlag)
{
    // 64 KiB holds the largest UDP datagram. PollDatagrams reads into this buffer, while stream
    // clients read into their own.
    receive.resize(65536);
    Network_Startup();
}

qzServer::~qzServer()
{
    // A debugger's connection has no socket-table entry: the server is its only holder. The
    // others belong to their table entries.
    for (qzSocket*& member : clients) {
        // The listening socket is also a member of the set, so its slot is just cleared here and
        // the socket is deleted once, after the loop.
        if (member == listening) {
            member = nullptr;
        } else if (member && member->tableIndex < 0) {
            delete member;
            member = nullptr;
        }
    }
    delete listening;
    listening = nullptr;
}

// Opens, binds and, for stream kinds, listens. A failure deletes the socket and returns nonzero
// with listening still null, so Poll then does nothing.
int32_t qzServer::Init(int32_t k, int32_t port, int32_t limit, bool debuggerFlag)
{
    clientLimit = limit;
    kind = k;
    if (k >= 8 || k == SOCKET_BLUETOOTH) return -1;
    auto* socket = new qzSocket(k);
    // Must be set before CreateOsSocket, which reads it to choose the linger option.
    socket->debugger = debuggerFlag;
    socket->CreateOsSocket();
    if (socket->osSocket < 0) {
        OutputConsole->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    // A debugger's server binds the loopback address, any other server binds all interfaces
    // through IP 0.
    int32_t r = socket->Bind(SocketAddress{debuggerFlag ? kLoopbackIp : 0, static_cast<uint16_t>(port)});
    if (r != 0) {
        OutputConsole->Output("cannot bind port ");
        delete socket;
        return r;
    }
    if (IsStreamKind(k)) {
        r = socket->Listen(5);
        if (r != 0) {
            OutputConsole->Output("cannot listen on selected port");
            delete socket;
            return r;
        }
    }
    // Stored only after every step has succeeded, because from here on the destructor deletes it
    // and Poll uses it.
    listening = socket;
    // AcceptClient copies this port to each client it takes in.
    socket->port = port;
    clients.fill(nullptr);
    // As a member, the listening socket is polled together with the clients: when readable it
    // means a waiting client on a stream server, or datagrams on a datagram server, where it is
    // the only member.
    clients[0] = socket;
    return 0;
}

// The listening socket shares the server's index, because PostData labels its events with the
// socket's own index. Datagrams that reach a server are thus reported under the server.
void qzServer::SetIndex(int32_t index)
{
    tableIndex = index;
    if (listening) listening->tableIndex = index;
}

// Takes the first free slot. Slot 0 belongs to the listening socket, so 1023 of the 1024 slots are
// open to clients, above the default limit of 1014.
void qzServer::AddMember(qzSocket* socket)
{
    for (qzSocket*& slot : clients) {
        if (!slot) {
            slot = socket;
            return;
        }
    }
}

bool qzServer::RemoveClient(qzSocket* socket)
{
    for (qzSocket*& slot : clients) {
        // The listening socket is refused, since it was not counted as a client and has to stay in
        // the set for as long as the server polls.
        if (slot == socket && socket != listening) {
            slot = nullptr;
            --clientCount;
            return true;
        }
    }
    return false;
}

void qzServer::Poll()
{
    if (!listening) return;
    if (IsStreamKind(kind)) PollStream();
    else PollDatagrams();
}

// Packs the members, so position i in both arrays means the same socket but not slot i: members in
// slots 0, 2 and 5 come out at 0, 1 and 2. Both arrays need room for kClientSetSize entries.
int qzServer::GatherMembers(int* fds, qzSocket** members) const
{
    int count = 0;
    for (qzSocket* s : clients)
        if (s && s->osSocket >= 0) {
            fds[count] = s->osSocket;
            members[count++] = s;
        }
    return count;
}

void qzServer::PollDatagrams()
{
    int fds[kClientSetSize];
    qzSocket* members[kClientSetSize];
    const int count = GatherMembers(fds, members);
    uint8_t ready[kClientSetSize];
    if (count == 0 || Socket_PollReadable(fds, count, ready) <= 0) return;
    for (int i = 0; i < count; ++i) {
        if (!ready[i]) continue;
        qzSocket* member = members[i];
        // One ready mark can stand for several waiting datagrams, so the socket is read until
        // nothing is left.
        for (;;) {
            const int32_t waiting = member->BytesAvailable();
            if (waiting <= 0) break;
            // A datagram longer than the buffer would be cut, so the buffer grows first: 70000
            // waiting bytes make it 102768 long.
            if (static_cast<int32_t>(receive.size()) < waiting) receive.resize(static_cast<size_t>(waiting) + 32768);
            char sender[64];
            int32_t senderPort = 0;
            const int n = member->ReadFrom(receive.data(), static_cast<int32_t>(receive.size()), sender, &senderPort);
            if (n <= 0) break;
            std::memcpy(member->peerText, sender, sizeof member->peerText);
            // All senders share this one socket, so its address fields are rewritten for each
            // datagram before the data is handed on.
            member->port = senderPort;
            member->otherPort = senderPort;
            OnClientData(member, receive.data(), n, 0);
        }
    }
}

void qzServer::PollStream()
{
    // Held for the whole pass, since accepting and freeing clients both change the socket table.
    MutexLock lock(g_Net.mutex);
    int fds[kClientSetSize];
    qzSocket* members[kClientSetSize];
    // The pass works on this snapshot, so clients accepted during it wait for the next poll.
    const int count = GatherMembers(fds, members);
    uint8_t ready[kClientSetSize];
    const int r = Socket_PollReadable(fds, count, ready);
    if (r < 0) Network_LogError(r);
    if (r <= 0) return;
    for (int i = 0; i < count; ++i) {
        if (!ready[i]) continue;
        qzSocket* member = members[i];
        // A member freed earlier in this pass is no longer in the set.
        bool present = false;
        // Only the pointers are compared, because the member itself may have been deleted already.
        for (qzSocket* s : clients) present = present || s == member;
        if (!present) continue;
        if (member == listening) {
            AcceptClient();
            continue;
        }
        const bool read = member->ProcessStream(this);
        // Tested before the read result, as a client can be dropped in the middle of a successful
        // read. Drops come from a failed upgrade or login, before the client was announced as
        // connected, so no disconnect event is posted.
        if (member->dropped) {
            RemoveClient(member);
            FreeSocket(member);
            continue;
        }
        if (read) continue;
        // Nothing could be read from a readable client: it left.
        OutputConsole->Output("Client(%d) Disconnected: %s\n", member->tableIndex, member->peerText);
        // Copied now because the member is deleted before the disconnect event is posted.
        const int32_t index = member->tableIndex, port = member->port, otherPort = member->otherPort;
        const std::string ip = member->peerText;
        const int32_t stateBefore = member->state;
        RemoveClient(member);
        member->Close();
        member->state = SOCKSTATE_CLOSED;
        // A debugger's connection has no table entry, so it is deleted directly and its departure
        // goes to the hook instead of the script.
        if (member->debugger) {
            delete member;
            if (g_debuggerHooks.connected) g_debuggerHooks.connected(false);
            continue;
        }
        FreeSocket(member);
        // A client that left while its handshake reply was awaited has had no connect event, so it
        // gets no disconnect event either.
        if (stateBefore == SOCKSTATE_CONNECTED || stateBefore == SOCKSTATE_UPGRADE)
            Network_PostConnectEvent(tableIndex, index, port, otherPort, ip.c_str(), false);
    }
}

// The client is in neither the set nor the table at this point, so this method is its last holder
// and deletes it. The peer's name is read before the close, while the OS socket can still give it.
void qzServer::Refuse(qzSocket* client)
{
    client->GetPeerName();
    OutputConsole->Output("Client Refused: %s\n", client->peerText);
    if (client->Write(kRefusal, 6) < 6) OutputConsole->Output("send error");
    client->Close();
    delete client;
}

void qzServer::AcceptClient()
{
    const int os = listening->Accept();
    if (os < 0) return;
    auto* client = new qzSocket(os, kind, true);
    // The owner makes SendWebSocket encode and write frames itself instead of looking for a
    // client-side connection.
    client->owner = this;
    // With a limit of 2 the third client is refused, as the count is already 2 when it arrives.
    if (clientCount >= clientLimit) {
        Refuse(client);
        return;
    }
    int32_t index = -1;
    // A debugger's client takes no table slot and keeps index -1, the mark by which the destructor
    // knows that it has to delete it.
    if (!listening->debugger) {
        index = Socket_AllocateSlot();
        if (index < 0) {
            Refuse(client);
            return;
        }
        SocketTableEntry& entry = g_Net.table[static_cast<size_t>(index)];
        entry.serverClient = true;
        entry.socket = client;
        entry.server = nullptr;
    } else {
        client->debugger = true;
    }
    // Counted and added before the greeting is sent, so RemoveClient can undo both if that send
    // fails.
    ++clientCount;
    AddMember(client);
    client->tableIndex = index;
    client->GetPeerName();
    OutputConsole->Output("Client(%d) Connected: %s\n", index, client->peerText);
    client->port = listening->port;
    // On a WebSocket server the HTTP upgrade has to come first; UpgradeWebSocket then sends the
    // greeting inside a frame.
    if (!raw && kind != SOCKET_WS) {
        client->state = SOCKSTATE_HANDSHAKE;
        if (client->Write(kHandshakeGreeting, kGreetingSize) < kGreetingSize) {
            OutputConsole->Output("send error");
            RemoveClient(client);
            FreeSocket(client);
            return;
        }
    }
    if (kind == SOCKET_WS) {
        client->state = SOCKSTATE_UPGRADE;
    } else if (raw) {
        // A raw server awaits no proof, so the script hears of the client right away.
        client->state = SOCKSTATE_CONNECTED;
        Network_PostConnectEvent(tableIndex, index, client->port, client->otherPort, client->peerText, true);
    }
}

// The client's ProcessStream is still running when this is called, so deleting the client here
// would pull the object from under it.
void qzServer::Drop(qzSocket* client)
{
    // Freed by the poll once the client's read is over.
    client->dropped = true;
}

// Routes data by the client's state: the HTTP request first on WebSocket servers, then the
// handshake proof unless the server is raw, then data events. Datagrams have no such states and go
// straight to PostData.
void qzServer::OnClientData(qzSocket* client, const uint8_t* packet, int32_t length, int32_t messageType)
{
    if (client->dropped) return;
    const bool datagram = !IsStreamKind(kind);
    if (!datagram && client->state == SOCKSTATE_UPGRADE) {
        UpgradeWebSocket(client, packet, length);
        return;
    }
    if (!datagram && client->state == SOCKSTATE_HANDSHAKE) {
        // The length is tested first so that the three words can be read. The third word has to be
        // 16, the size of the client's reply.
        if (length >= 12 && Net_ReadWord(packet) == kClientProof1 && Net_ReadWord(packet + 4) == kClientProof2 && Net_ReadWord(packet + 8) == 16) {
            uint8_t answer[12];
            Net_WriteWord(answer, kServerProof1);
            Net_WriteWord(answer + 4, kServerProof2);
            Net_WriteWord(answer + 8, 12);
            // After the upgrade a WebSocket client expects frames, so the same 12 bytes go out as
            // one binary message.
            if (kind == SOCKET_WS) client->SendWebSocket(answer, 12, false, false);
            else client->Write(answer, 12);
            // The connect event waits for this point, so the script is not told of clients whose
            // proof failed.
            client->state = SOCKSTATE_CONNECTED;
            if (!client->debugger)
                Network_PostConnectEvent(tableIndex, client->tableIndex, client->port, client->otherPort, client->peerText, true);
            else if (g_debuggerHooks.connected)
                g_debuggerHooks.connected(true);
        } else {
            OutputConsole->Output("ERROR: login failed\n");
            Drop(client);
        }
        return;
    }
    // The hook gets the whole packet, header included. A debugger's packet that is too short, or
    // has another header, falls through to the ordinary data path.
    if (!datagram && client->debugger && client->state == SOCKSTATE_CONNECTED && g_debuggerHooks.packet && length >= 16 &&
        Net_ReadWord(packet) == kDebuggerMagic && Net_ReadWord(packet + 4) == kDebuggerHeaderSize) {
        g_debuggerHooks.packet(client, packet, length);
        return;
    }
    if (datagram || client->state == SOCKSTATE_CONNECTED) client->PostData(length, packet, messageType);
}

// Reads the request line by line and returns the first problem it meets; missing headers are found
// only after the last line. UpgradeWebSocket uses the reason for its log.
std::string WebSocket_CheckUpgradeRequest(const uint8_t* request, int32_t length, std::string* key)
{
    if (length < 4 || std::memcmp(request, "GET", 3) != 0) return "first packet isn't a HTTP request";
    bool upgrade = false, connection = false, hasKey = false;
    int32_t at = 0;
    while (at < length) {
        int32_t end = at;
        while (end < length && request[end] != '\r' && request[end] != '\n') ++end;
        const std::string line(reinterpret_cast<const char*>(request) + at, static_cast<size_t>(end - at));
        at = end;
        // Accepts CR LF as well as a lone CR or LF. The blank line that ends the request has no
        // colon and is skipped below.
        if (at < length && request[at] == '\r') ++at;
        if (at < length && request[at] == '\n') ++at;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        size_t valueAt = colon + 1;
        while (valueAt < line.size() && (line[valueAt] == ' ' || line[valueAt] == '\t')) ++valueAt;
        const std::string value = line.substr(valueAt);
        if (name == "Upgrade") {
            // Only the first nine characters are compared, so a value such as "websocket/13"
            // passes too.
            if (value.compare(0, 9, "websocket") != 0) return "'Upgrade' is not 'websocket'";
            upgrade = true;
        } else if (name == "Connection") {
            // The header may list several values, so "keep-alive, Upgrade" is accepted.
            if (value.find("Upgrade") == std::string::npos) return "'Connection' does not contain 'Upgrade'";
            connection = true;
        } else if (name == "Sec-WebSocket-Key") {
            *key = value;
            hasKey = true;
        }
    }
    if (!hasKey) return "'Sec-WebSocket-Key' was not sent";
    if (!connection) return "'Connection' was not sent";
    if (!upgrade) return "'Upgrade' was not sent";
    return "";
}

void qzServer::UpgradeWebSocket(qzSocket* client, const uint8_t* request, int32_t length)
{
    std::string key;
    const std::string reason = WebSocket_CheckUpgradeRequest(request, length, &key);
    if (!reason.empty()) {
        // The request is dumped only when it is not a GET at all; for a GET with a bad header the
        // reason is enough.
        if (length < 4 || std::memcmp(request, "GET", 3) != 0) {
            std::string dump = "Request data:";
            char piece[8];
            for (int32_t i = 0; i < length; ++i) {
                // Bytes above 31 are shown as characters and the others as two hex digits: 65
                // gives " A" and 10 gives " 0a".
                std::snprintf(piece, sizeof piece, request[i] > 31 ? " %c" : " %02x", request[i]);
                dump += piece;
            }
            OutputConsole->Output("%s\n", dump.c_str());
        }
        OutputConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->tableIndex, reason.c_str());
        Drop(client);
        return;
    }
    const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                 WebSocket_AcceptKey(key) + "\r\n\r\n";
    // Goes out through plain Write, since frames begin only after this response. It answers with a
    // key computed from the client's, as the WebSocket protocol requires.
    client->Write(response.data(), static_cast<int32_t>(response.size()));
    OutputConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->tableIndex);
    if (raw) {
        client->state = SOCKSTATE_CONNECTED;
        Network_PostConnectEvent(tableIndex, client->tableIndex, client->port, client->otherPort, client->peerText, true);
    } else {
        // The next message from this client is then checked as its handshake proof.
        client->state = SOCKSTATE_HANDSHAKE;
        char greeting[kGreetingSize];
        std::memcpy(greeting, kHandshakeGreeting, kGreetingSize);
        client->SendWebSocket(greeting, kGreetingSize, false, false);
    }
}
