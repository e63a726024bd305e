#pragma once
// A listening server made by network_create_server or network_create_server_raw. Stream servers
// (kinds 0 and 6) accept clients up to a limit and refuse the rest with "MV:BYE", give each client
// a table entry, greet it and check its handshake reply unless the server is raw, answer the HTTP
// upgrade first on WebSocket servers (kind 6), and turn what clients send into data events and
// their arrivals and departures into connect and disconnect events. Datagram servers (kind 1) read
// every datagram that reaches their port.
#include <array>
#include <cstdint>
#include <vector>

#include "net/qz_socket.h"

constexpr int32_t kServerMaxClients = 1014;
constexpr int32_t kClientSetSize = 1024;

// The runner handshake: greeting from the server, 16-byte reply from the client, 12-byte answer.
constexpr char kHandshakeGreeting[] = "RW:Uoqfit-Bfzxrix";  // sent with its zero byte: 18 bytes
constexpr int32_t kGreetingSize = 18;
constexpr uint32_t kClientProof1 = 0x4E56524F;  // "ORVN"
constexpr uint32_t kClientProof2 = 0x544E4C43;  // "CLNT"
constexpr uint32_t kServerProof1 = 0x4E56524F;  // "ORVN"
constexpr uint32_t kServerProof2 = 0x52565253;  // "SRVR"
constexpr char kRefusal[] = "MV:BYE";           // sent without its zero byte

class qzServer {
public:
    explicit qzServer(bool raw);
    ~qzServer();
    qzServer(const qzServer&) = delete;
    qzServer& operator=(const qzServer&) = delete;

    int32_t Init(int32_t kind, int32_t port, int32_t clientLimit, bool debugger);
    void SetIndex(int32_t index);
    void Poll();
    // Takes the socket out of the client set; true (and one client fewer) when it was there.
    bool RemoveClient(qzSocket* socket);
    void OnClientData(qzSocket* client, const uint8_t* packet, int32_t length, int32_t messageType);
    void UpgradeWebSocket(qzSocket* client, const uint8_t* request, int32_t length);

    qzSocket* listening = nullptr;
    std::array<qzSocket*, kClientSetSize> clients{};  // the listening socket is the first member
    std::vector<uint8_t> receive;
    int32_t tableIndex = -1;
    bool raw = false;
    int32_t kind = 0;
    int32_t clientLimit = kServerMaxClients;
    int32_t clientCount = 0;

private:
    // The members with an OS socket, in slot order; their count.
    int GatherMembers(int* fds, qzSocket** members) const;
    void PollStream();
    void PollDatagrams();
    void AcceptClient();
    void Refuse(qzSocket* client);
    void AddMember(qzSocket* socket);
    void Drop(qzSocket* client);
};

// The debugger link behind a debugger's server (one made with the debugger flag, which listens on
// 127.0.0.1 only): `packet` receives each request of a logged-in debugger (0xBE11C0DE, 44, ...; other
// packets take the ordinary data path), `connected` its login (true) and its departure (false).
struct NetDebuggerHooks {
    void (*packet)(qzSocket* socket, const uint8_t* bytes, int32_t length) = nullptr;
    void (*connected)(bool on) = nullptr;
};
void Net_SetDebuggerHooks(const NetDebuggerHooks* hooks);

// The reasons an upgrade request is refused, in the server's words; empty when it is accepted, with
// the key in *key.
std::string WebSocket_CheckUpgradeRequest(const uint8_t* request, int32_t length, std::string* key);
