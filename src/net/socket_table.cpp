// The socket table: entries, freeing, the per-step poll, servers, datagram sends and the events.
#include "net/socket_table.h"

#include "core/console.h"
#include "data/async_events.h"
#include "data/ds_native.h"
#include "net/qz_server.h"
#include "net/qz_socket.h"
#include "net/reliable_udp.h"
#include "script/error.h"

// Keeps the fixed table that owns sockets and servers, and drives them once per step. An entry is
// reserved by Socket_AllocateSlot, filled by its creator, advanced by Network_ProcessAsync and
// released through FreeSocket. Functions that change or walk the table take g_Net.mutex, which is
// recursive because they call one another while holding it. The posting functions turn results
// into ds maps, reading the address from the entry, so they have to run while the entry still
// holds its socket.
NetState g_Net;

void Network_Startup() { g_Net.started = true; }

// Takes the lowest free index. The caller must then fill the entry or clear it, since it counts as
// in use from here on.
int32_t Socket_AllocateSlot()
{
    MutexLock lock(g_Net.mutex);
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        SocketTableEntry& e = g_Net.table[static_cast<size_t>(i)];
        if (!e.inUse) {
            e = SocketTableEntry{true, false, nullptr, nullptr};
            // Grows but is not lowered when entries are freed: with entries 0 to 2 taken, taking 3
            // makes it 4, and freeing and retaking entry 1 leaves it at 4.
            if (i >= g_Net.takenEnd) g_Net.takenEnd = i + 1;
            return i;
        }
    }
    return -1;
}

// Detaches the object from whatever refers to it, deletes it, then clears the entry. An entry
// already free is left alone, so a second call has no effect.
void FreeSocket(int32_t index)
{
    if (index < 0 || index >= kSocketTableSize) {
        OutputConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    MutexLock lock(g_Net.mutex);
    SocketTableEntry& e = g_Net.table[static_cast<size_t>(index)];
    if (!e.inUse) return;
    // Cleared first so that the table scans below pass over this entry while its server or socket
    // is being taken apart.
    e.inUse = false;
    if (qzServer* server = e.server) {
        for (SocketTableEntry& c : g_Net.table) {
            // RemoveClient both detaches the client and tells whether it belonged to this server,
            // so clients of other servers keep their entries.
            if (c.inUse && c.serverClient && c.socket && server->RemoveClient(c.socket)) {
                c.serverClient = false;
                delete c.socket;
                c.socket = nullptr;
                c.inUse = false;
            }
        }
        delete server;
    }
    if (qzSocket* socket = e.socket) {
        // Offered to every server before the delete, so that none keeps a pointer to a socket that
        // is gone.
        for (SocketTableEntry& s : g_Net.table)
            if (s.inUse && s.server) s.server->RemoveClient(socket);
        socket->Close();
        socket->state = SOCKSTATE_CLOSED;
        delete socket;
    }
    // Also resets serverClient, which would otherwise make the poll skip the next socket placed
    // here.
    e = SocketTableEntry{};
}

// Finds the entry by pointer and frees it by index; the inner call takes the same lock a second
// time.
int32_t FreeSocket(qzSocket* socket)
{
    MutexLock lock(g_Net.mutex);
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        const SocketTableEntry& e = g_Net.table[static_cast<size_t>(i)];
        if (e.inUse && e.socket == socket) {
            FreeSocket(i);
            return i;
        }
    }
    return -1;
}

// Takes no lock itself. The pointer belongs to the table and is valid only until the entry is
// freed, so callers hold the mutex for as long as they use it.
qzSocket* Socket_FromIndex(int32_t index)
{
    if (index < 0 || index >= kSocketTableSize) return nullptr;
    const SocketTableEntry& e = g_Net.table[static_cast<size_t>(index)];
    if (!e.inUse) return nullptr;
    if (e.socket) return e.socket;
    return e.server ? e.server->listening : nullptr;
}

void Network_Shutdown()
{
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        // Locked per entry rather than around the loop, so another thread may get in between two
        // entries.
        MutexLock lock(g_Net.mutex);
        FreeSocket(i);
    }
}

// Frees the entries before the reliable-UDP lists. takenEnd keeps its value, which only makes
// later polls pass over some free entries.
void Network_Reset()
{
    Network_Shutdown();
    MutexLock lock(g_Net.mutex);
    ReliableUdp_Reset();
    g_Net.started = false;
    g_Net.asyncConnect = false;
    g_Net.connectTimeout = 50000;
    g_Net.lastError = 0;
    g_Net.networkDebug = false;
}

int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw)
{
    MutexLock lock(g_Net.mutex);
    Network_Startup();
    // Together with the next check this accepts 1 up to and including kServerMaxClients. All the
    // checks come before the allocation, so a refused call uses up no entry.
    if (maxClients >= kServerMaxClients + 1) {
        Error_Report("Maximum number of clients for server must be less than %d on this platform", kServerMaxClients);
        return -1;
    }
    if (maxClients < 1) {
        Error_Report("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    if (kind == SOCKET_BLUETOOTH) {
        Error_Report("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind == SOCKET_WSS) {
        Error_Report("Error: WSS not yet implemented");
        return -1;
    }
    const int32_t index = Socket_AllocateSlot();
    if (index < 0) {
        Error_Report("Cannot allocate anymore sockets");
        return -1;
    }
    auto* server = new qzServer(raw);
    SocketTableEntry& e = g_Net.table[static_cast<size_t>(index)];
    e.server = server;
    if (server->Init(kind, port, maxClients, false) < 0) {
        delete server;
        // Gives the reserved index back; otherwise the entry would stay in use and point at a
        // deleted server.
        e = SocketTableEntry{};
        return -1;
    }
    server->SetIndex(index);
    return index;
}

int32_t Network_SendUdpBytes(int32_t index, const char* host, int32_t port, const void* bytes, int32_t size, bool framed)
{
    MutexLock lock(g_Net.mutex);
    if (index < 0 || index >= kSocketTableSize) return -1;
    const SocketTableEntry& e = g_Net.table[static_cast<size_t>(index)];
    if (!e.inUse) return -1;
    if (qzSocket* socket = e.socket) {
        // Raw sends bypass reliable UDP even when the socket has it on.
        if (framed && socket->reliableUdp) return ReliableUdp_Send(index, host, port, bytes, size);
        return socket->SendUdp(host, port, bytes, size, framed);
    }
    // A server has no socket of its own in the entry, so it sends from its listening socket,
    // without the reliable path.
    if (e.server && e.server->listening) return e.server->listening->SendUdp(host, port, bytes, size, framed);
    return -1;
}

namespace {

// These two groups choose between ProcessStream and ProcessDatagrams; a socket of a kind in
// neither is not read by the poll.
bool IsStreamRead(int32_t kind) { return kind == SOCKET_TCP || kind == SOCKET_STREAM_LATE || kind == SOCKET_WS || kind == SOCKET_WSS; }
bool IsDatagramRead(int32_t kind) { return kind == SOCKET_UDP || kind == SOCKET_STREAM_DGRAM4 || kind == SOCKET_STREAM_DGRAM5; }

// Whether the poll reads the socket of an entry this step.
bool WantsRead(const SocketTableEntry& e)
{
    const qzSocket* s = e.socket;
    // Server clients are read by their server's poll. A socket still connecting or in its
    // handshake must be left alone, since a read here would take the bytes ReadExact is waiting
    // for.
    return s && !e.server && !e.serverClient && !s->receive.empty() && !s->connecting && !s->webSocketOpening && !s->handshaking &&
           (IsStreamRead(s->kind) || IsDatagramRead(s->kind));
}

}  // namespace

// Works in two passes: the first collects the sockets to query together, the second advances
// connects, polls servers and reads. The order within an entry matters, as a connect can finish
// and be read in the same step.
void Network_ProcessAsync()
{
    MutexLock lock(g_Net.mutex);
    // One readiness query for every plain OS socket the pass will read: those with nothing waiting
    // are not asked again one by one (WebSocket clients read through their client).
    static int fds[kSocketTableSize];
    // The static arrays are shared by all calls, which the lock above makes possible. indices maps
    // a place in the query back to its entry.
    static int32_t indices[kSocketTableSize];
    static uint8_t ready[kSocketTableSize];
    static uint8_t quiet[kSocketTableSize];
    // Entries past the highest one ever taken were never in use (their quiet marks were never
    // set); with none taken and nothing on reliable UDP the step has nothing to do.
    const int32_t end = g_Net.takenEnd;
    if (end == 0 && g_Net.reliable.peers.empty() && g_Net.reliable.pending.empty()) return;
    int count = 0;
    for (int32_t i = 0; i < end; ++i) {
        quiet[i] = 0;
        const SocketTableEntry& e = g_Net.table[static_cast<size_t>(i)];
        if (e.inUse && WantsRead(e) && e.socket->osSocket >= 0 && !(e.socket->kind == SOCKET_WS || e.socket->kind == SOCKET_WSS)) {
            fds[count] = e.socket->osSocket;
            indices[count++] = i;
        }
    }
    // For entries 0, 3 and 7 with ready 0, 1, 0, entries 0 and 7 become quiet and 3 is read. If
    // the query fails, no entry is quiet and each one is tried.
    if (count > 0 && Socket_PollReadable(fds, count, ready) >= 0)
        for (int k = 0; k < count; ++k) quiet[indices[k]] = ready[k] ? 0 : 1;

    // Re-read: a server's poll may take entries (its new clients), read in this pass as before.
    for (int32_t i = 0; i < g_Net.takenEnd; ++i) {
        SocketTableEntry& e = g_Net.table[static_cast<size_t>(i)];
        if (!e.inUse) continue;
        // A socket that finishes connecting here was not part of the query, so its quiet mark is 0
        // and it can be read below.
        if (e.socket) e.socket->ProcessConnection();
        if (e.server) {
            e.server->Poll();
            continue;
        }
        if (!WantsRead(e) || quiet[i]) continue;
        if (IsStreamRead(e.socket->kind)) e.socket->ProcessStream(nullptr);
        else e.socket->ProcessDatagrams();
    }
    ReliableUdp_Step();
}

// Touches servers only, so ConnectWrap can call it while it waits without advancing any other
// socket's connect.
void Network_PollServers()
{
    MutexLock lock(g_Net.mutex);
    for (SocketTableEntry& e : g_Net.table)
        if (e.inUse && e.server) e.server->Poll();
}

// ---- events ------------------------------------------------------------------------------------
namespace {

// The address text and port of an entry's socket, or of its server's listening socket.
void EntryAddress(int32_t index, const char** ip, int32_t* port)
{
    *ip = "";
    *port = 0;
    // The text is a pointer into the socket, not a copy, so it must be used before the entry is
    // freed. A free entry gives an empty text and port 0.
    if (const qzSocket* s = Socket_FromIndex(index)) {
        *ip = s->peerText;
        *port = s->port;
    }
}

}  // namespace

// Type 1 reports an arrival and type 2 a departure; a null ip is sent as an empty text.
void Network_PostConnectEvent(int32_t server, int32_t socket, int32_t port, int32_t otherPort, const char* ip, bool connected)
{
    const int32_t map = DsMap_CreateWithEntries({{"type", connected ? 1.0 : 2.0},
                                                 {"id", static_cast<double>(server)},
                                                 {"socket", static_cast<double>(socket)},
                                                 {"port", static_cast<double>(port)},
                                                 {"other_port", static_cast<double>(otherPort)},
                                                 {"ip", 0, ip ? ip : ""}});
    Async_PostEvent(map, kAsyncNetworking);
}

void Network_PostDataEvent(int32_t socket, int32_t buffer, int32_t size, int32_t messageType)
{
    const char* ip;
    int32_t port;
    EntryAddress(socket, &ip, &port);
    const int32_t map = DsMap_CreateWithEntries({{"type", 3.0},
                                                 {"id", static_cast<double>(socket)},
                                                 {"buffer", static_cast<double>(buffer)},
                                                 {"size", static_cast<double>(size)},
                                                 {"ip", 0, ip},
                                                 {"port", static_cast<double>(port)}});
    // Callers pass 0 for data that is not a WebSocket message, and the key is then left out of the
    // map.
    if (messageType > 0) DsMap_AddReal(map, "message_type", messageType);
    Async_PostEventWithBuffer(map, buffer, kAsyncNetworking);
}

// The index is stored under both "id" and "socket".
void Network_PostConnectResultEvent(int32_t socket, bool succeeded)
{
    const char* ip;
    int32_t port;
    EntryAddress(socket, &ip, &port);
    const int32_t map = DsMap_CreateWithEntries({{"type", 4.0},
                                                 {"socket", static_cast<double>(socket)},
                                                 {"id", static_cast<double>(socket)},
                                                 {"succeeded", succeeded ? 1.0 : 0.0},
                                                 {"ip", 0, ip},
                                                 {"port", static_cast<double>(port)}});
    Async_PostEvent(map, kAsyncNetworking);
}
