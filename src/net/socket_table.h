#pragma once
// The socket table and the network's state: every socket or server a script creates lives in one
// of 1024 entries, and the entry's index is the number the script holds. Once per step
// Network_ProcessAsync polls the whole table: it moves asynchronous connects and handshakes along,
// lets each server accept and read its clients, reads every socket, and runs the reliable-UDP pass;
// what happened reaches scripts as Networking async events (subtype 68) carrying a ds map:
//
//   type 1 (a server accepted a client, after the handshake unless raw) and type 2 (it left):
//       "type", "id" server index, "socket" client index, "port" the server's port, "other_port"
//       the client's own port, "ip" its address text;
//   type 3 (data): "type", "id" socket index, "buffer" (freed after the event), "size", "ip",
//       "port" and, for WebSocket messages only, "message_type" (1 binary, 2 text);
//   type 4 (an asynchronous connect finished): "type", "socket", "id", "succeeded", "ip", "port".
//
// Lock: "SocketMutex" (recursive) guards the table, every socket and server and the reliable-UDP
// lists; then "DsMutex" (event maps), then "HttpMutex" (the event queue).
#include <array>
#include <cstdint>

#include "core/mutex.h"
#include "net/reliable_udp.h"

class qzSocket;
class qzServer;

constexpr int32_t kSocketTableSize = 1024;
constexpr int32_t kAsyncNetworking = 68;

struct SocketTableEntry {
    bool inUse = false;
    bool serverClient = false;  // accepted by a server: polled and freed through it
    qzSocket* socket = nullptr;
    qzServer* server = nullptr;
};

// The network's state, with one reset.
struct NetState {
    Mutex mutex{"SocketMutex"};
    std::array<SocketTableEntry, kSocketTableSize> table{};
    // One past the highest entry ever taken: the per-step poll looks no further.
    int32_t takenEnd = 0;
    bool started = false;           // the socket layer has been started
    bool asyncConnect = false;      // connects return at once and finish during the poll
    int32_t connectTimeout = 50000; // milliseconds: connects, WebSocket opening, each handshake step
    int32_t lastError = 0;          // the last connect result or resolver code
    bool networkDebug = false;      // -networkdebug: dump every packet read and written
    ReliableUdpState reliable;
};
extern NetState g_Net;

// Frees every entry (with its socket or server) and the reliable-UDP lists; the settings go back
// to their defaults.
void Network_Reset();
// Frees every entry (shutdown list).
void Network_Shutdown();

// The first free entry, taken (in use, nothing in it yet), or -1.
int32_t Socket_AllocateSlot();
// Frees an entry with its socket or server (a server's clients with it). An index outside the
// table logs "FreeSocket: Specified socket %d invalid\n".
void FreeSocket(int32_t index);
// The in-use entry holding that socket freed; its index, or -1.
int32_t FreeSocket(qzSocket* socket);
// The socket of an in-use entry, or its server's listening socket; null otherwise.
qzSocket* Socket_FromIndex(int32_t index);

int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw);
// Sends size bytes to host:port (framed: with the runner header, or through reliable UDP when the
// socket has it on). -1 for a bad index.
int32_t Network_SendUdpBytes(int32_t index, const char* host, int32_t port, const void* bytes, int32_t size, bool framed);
void Network_ProcessAsync();
void Network_PollServers();
void Network_Startup();

void Network_PostConnectEvent(int32_t server, int32_t socket, int32_t port, int32_t otherPort, const char* ip, bool connected);
void Network_PostDataEvent(int32_t socket, int32_t buffer, int32_t size, int32_t messageType);
void Network_PostConnectResultEvent(int32_t socket, bool succeeded);

// The network_ built-ins ("Networking.." stage); clears the table first.
void Network_Init();
