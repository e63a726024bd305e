// Connecting a script socket (TCP through the socket layer, kinds 6 and 7 through a WebSocket
// client), synchronously or step by step, and the client half of the runner handshake.
#include <cstring>
#include <stdexcept>

#include "core/clock.h"
#include "core/console.h"
#include "net/qz_server.h"
#include "net/qz_socket.h"
#include "net/socket_table.h"

namespace {

// Opens the transport for a script socket, then runs the handshake when it was asked for.
// ConnectWrap starts everything; with g_Net.asyncConnect it returns at once and ProcessConnection,
// called from the table poll, finishes the work and posts the result event, otherwise ConnectWrap
// loops until it can return the result. Both routes drive the same ProcessMVSHandshake, a step
// machine that does not wait inside a call. The flags connecting, webSocketOpening and handshaking
// record the stage reached, and are tested in that order.
bool IsWebSocket(int32_t kind) { return kind == SOCKET_WS || kind == SOCKET_WSS; }

// The division turns the timer's difference into the milliseconds of connectTimeout. With 50000, a
// difference of 50000999 gives 50000 and still waits; 50001000 gives 50001 and times out.
bool TimedOut(int64_t start, int64_t now) { return (now - start) / 1000 > g_Net.connectTimeout; }

}  // namespace

// Needs url filled in beforehand, since it is dereferenced here.
void qzSocket::StartWebSocketClient()
{
    client = WebSocketClient_Create(tableIndex, *url, subprotocol.empty() ? nullptr : subprotocol.c_str());
    // Makes ProcessConnection watch the client, and keeps the table poll from reading this socket
    // until the flag is cleared.
    webSocketOpening = true;
}

// Also called on failure for sockets of other kinds, where there is no client and the reset
// changes nothing.
void qzSocket::DeleteWebSocketClient()
{
    client.reset();
    webSocketOpening = false;
}

// Returns 2 when exactly n bytes were read, 1 when the caller should try again later, 0 on
// failure.
int32_t qzSocket::ReadExact(void* bytes, int32_t n)
{
    if (IsWebSocket(kind)) {
        const uint8_t* message;
        int32_t length;
        bool text;
        if (!client || !client->Receive(&message, &length, &text)) return 1;
        // A message is consumed whole, so one of another length is a failure: pieces are not
        // joined across messages.
        if (length != n) return 0;
        std::memcpy(bytes, message, static_cast<size_t>(n));
        return 2;
    }
    if (osSocket < 0) return 0;
    // Nothing is taken until all n bytes are there, so no partly read block has to be remembered
    // between calls.
    if (BytesAvailable() < n) return 1;
    return Read(bytes, n) == n ? 2 : 0;
}

// Returns 0 once connected, or once started in asynchronous mode, and a negative number on
// failure.
int32_t qzSocket::ConnectWrap(const char* hostOrUrl, int32_t portNumber, bool handshake)
{
    if (!hostOrUrl) hostOrUrl = "";
    if (IsWebSocket(kind)) {
        try {
            url = std::make_unique<WebSocketURL>(WebSocketURL_Parse(hostOrUrl, kind == SOCKET_WSS));
        } catch (const std::runtime_error&) {
            OutputConsole->Output("Unable to parse WebSocket URL '%s'\n", hostOrUrl);
            return -1;
        }
        if (kind == SOCKET_WSS && !url->secure) {
            OutputConsole->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", hostOrUrl);
            url->secure = 1;
            // A URL parsed with port 80 moves to 443 along with the upgrade, while one with port
            // 8080 keeps it.
            if (url->port == 80) url->port = 443;
        }
        // Comes after the upgrade, so a port passed by the caller wins over both the URL's port
        // and the 443 above.
        if (portNumber != 0) url->port = portNumber;
        // Writes the text of address 0 first, so a failed lookup leaves no earlier peer's address.
        // That failure does not stop the connect, as the client is given the URL itself.
        SocketAddress_Text(0, peerText);
        if (SocketAddress a; Socket_Resolve(url->host.c_str(), &a) == 0) SocketAddress_Text(a.ip, peerText);
        port = url->port;
    }
    // handshakeWanted decides whether the handshake is run at all; handshakeEnabled is what its
    // step 0 checks.
    handshakeWanted = handshakeEnabled = handshake;
    connectStart = Timer_GetTime();
    if (IsWebSocket(kind)) {
        StartWebSocketClient();
    } else {
        const int32_t r = Connect(hostOrUrl, portNumber);
        if (r != 0) {
            // Callers get failures as negative numbers: 5 becomes -1, while -3 is passed on
            // unchanged.
            const int32_t result = r > 0 ? -1 : r;
            OutputConsole->Output("Socket ConnectWrap failed error:%d\n", result);
            return result;
        }
    }
    if (g_Net.asyncConnect) {
        OutputConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", handshake ? 1 : 0, tableIndex);
        return 0;
    }
    if (IsWebSocket(kind)) {
        OutputConsole->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", tableIndex, url->host.c_str());
        int32_t result = WS_STATE_OPENING;
        while (result == WS_STATE_OPENING && !TimedOut(connectStart, Timer_GetTime())) {
            result = client->WaitForOpen(50);
            // Servers of this same table are accepted and read only by polling. Without this call,
            // a connect to one of them would block the loop that has to answer it until the
            // timeout.
            Network_PollServers();
        }
        webSocketOpening = false;
        // After a timeout the result is still WS_STATE_OPENING, so this test covers it as well as
        // a refusal.
        if (result != WS_STATE_OPEN) {
            DeleteWebSocketClient();
            return -1;
        }
    }
    if (handshakeWanted) {
        handshakeStep = 0;
        // The loop ends because each waiting step of the handshake has its own timeout and then
        // returns 0.
        for (;;) {
            const int32_t step = ProcessMVSHandshake();
            if (step == 2) break;
            if (step == 0) {
                DeleteWebSocketClient();
                Close();
                return -1;
            }
            Network_PollServers();
        }
    }
    OutputConsole->Output("Socket(%d): Synchronous connection completed\n", tableIndex);
    return 0;
}

// Returns 0 on failure, 1 to be called again and 2 when finished. handshakeStep goes 0, 1, 3:
// start the clock, check the greeting and reply, check the server's answer.
int32_t qzSocket::ProcessMVSHandshake()
{
    switch (handshakeStep) {
    case 0:
        handshakeStart = Timer_GetTime();
        if (!handshakeEnabled) {
            OutputConsole->Output("ProcessMVSHandshake shouldn't happen %d\n", tableIndex);
            return 2;
        }
        OutputConsole->Output("Starting MVS handshake for socket(%d) at t=%lld\n", tableIndex, static_cast<long long>(handshakeStart));
        handshakeStep = 1;
        return 1;
    case 1: {
        uint8_t greeting[kGreetingSize];
        const int32_t r = ReadExact(greeting, kGreetingSize);
        if (r == 2 && std::memcmp(greeting, kHandshakeGreeting, kGreetingSize) == 0) {
            uint8_t reply[16];
            Net_WriteWord(reply, kClientProof1);
            Net_WriteWord(reply + 4, kClientProof2);
            // The third word is the reply's own length, four words of 4 bytes; the server's answer
            // carries its 12 in the same place.
            Net_WriteWord(reply + 8, 16);
            Net_WriteWord(reply + 12, 0);
            if (IsWebSocket(kind)) {
                if (owner || client) SendWebSocket(reply, 16, false, false);
            } else {
                Write(reply, 16);
            }
            OutputConsole->Output("Socket(%d): Handshake step 1 completed.\n", tableIndex);
            // Restarts the clock, so the wait for the answer gets a full connectTimeout of its
            // own.
            handshakeStart = Timer_GetTime();
            handshakeStep = 3;
            return 1;
        }
        if (r == 1) {
            const int64_t now = Timer_GetTime();
            if (!TimedOut(handshakeStart, now)) return 1;
            OutputConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", tableIndex,
                                  static_cast<long long>(handshakeStart), static_cast<long long>(now));
            return 0;
        }
        // Reached both when the read failed and when a full greeting held other bytes.
        OutputConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", tableIndex);
        return 0;
    }
    case 3: {
        uint8_t answer[12];
        const int32_t r = ReadExact(answer, 12);
        if (r == 2) {
            if (Net_ReadWord(answer) == kServerProof1 && Net_ReadWord(answer + 4) == kServerProof2 && Net_ReadWord(answer + 8) == 12) {
                OutputConsole->Output("ProcessMVSHandshakeData2 returning true %d\n", tableIndex);
                OutputConsole->Output("Socket(%d): Handshake completed.\n", tableIndex);
                return 2;
            }
            OutputConsole->Output("ProcessMVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(Net_ReadWord(answer)),
                                  static_cast<int>(Net_ReadWord(answer + 4)), static_cast<int>(Net_ReadWord(answer + 8)));
        } else if (r == 1) {
            const int64_t now = Timer_GetTime();
            if (!TimedOut(handshakeStart, now)) return 1;
            OutputConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", tableIndex,
                                  static_cast<long long>(handshakeStart), static_cast<long long>(now));
            return 0;
        }
        OutputConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", tableIndex);
        return 0;
    }
    default:
        return 1;
    }
}

// Runs when the transport is open. With a handshake the success event is held back, so the script
// is not told of a connection the server may still refuse.
void qzSocket::ConnectionUp()
{
    if (handshakeWanted) {
        handshakeStep = 0;
        handshaking = true;
    } else {
        Network_PostConnectResultEvent(tableIndex, true);
    }
}

// Advances as far as it can in one call: a socket whose transport has just opened goes straight on
// to its first handshake step.
void qzSocket::ProcessConnection()
{
    if (connecting) {
        const int32_t r = PollConnect();
        const int64_t now = Timer_GetTime();
        if (r == 0 && !TimedOut(connectStart, now)) return;
        if (r == 0) {
            OutputConsole->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", tableIndex,
                                  static_cast<long long>(connectStart), static_cast<long long>(now));
        }
        connecting = false;
        // A timeout arrives here with r still 0, so it shares the path of a failed connect.
        if (r <= 0) {
            Close();
            Network_PostConnectResultEvent(tableIndex, false);
            return;
        }
        ConnectionUp();
    }
    if (webSocketOpening) {
        // A missing client counts as failed, so the script still gets its event instead of
        // waiting.
        const int32_t s = client ? client->GetState() : WS_STATE_FAILED;
        const int64_t now = Timer_GetTime();
        if (s == WS_STATE_OPENING) {
            if (!TimedOut(connectStart, now)) return;
            OutputConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", tableIndex,
                                  static_cast<long long>(connectStart), static_cast<long long>(now));
            DeleteWebSocketClient();
            Network_PostConnectResultEvent(tableIndex, false);
            return;
        }
        if (s == WS_STATE_OPEN) {
            webSocketOpening = false;
            ConnectionUp();
        } else {
            DeleteWebSocketClient();
            Network_PostConnectResultEvent(tableIndex, false);
            return;
        }
    }
    if (handshaking) {
        const int32_t r = ProcessMVSHandshake();
        if (r == 0) {
            DeleteWebSocketClient();
            // The table entry stays in use after the close, so the event below can still look the
            // socket up by its index.
            Close();
            handshaking = false;
            Network_PostConnectResultEvent(tableIndex, false);
        } else if (r == 2) {
            Network_PostConnectResultEvent(tableIndex, true);
            handshaking = false;
        }
    }
}
