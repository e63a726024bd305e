#pragma once
// WebSocket connections (RFC 6455): the URL record, the frame codec that the client and the
// runner's server side share, the accept key of the upgrade, and the client contract with its one
// back end (posix: our own client over platform sockets, wss through OpenSSL with the certificate
// and the host name checked).
//
// The client never blocks except in WaitForOpen; it is driven from the thread that owns it: every
// call moves the connection on as far as it goes without waiting. Messages go out in the order
// they were sent. Diagnostic lines go to the output console with the owner's socket index.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- URLs --------------------------------------------------------------------------------------
struct WebSocketURL {
    int32_t secure = 0;  // 0 ws, 1 wss
    std::string host;
    int32_t port = 80;
    std::string path = "/";
};
// "ws://host[:port][/path]" or "wss://..."; without a scheme (or for texts shorter than 3
// characters) secure is the default. Throws std::runtime_error("Invalid WebSocket URL '<text>'")
// for another scheme, an empty host, a port without digits or above 65535, or anything but a
// slash after the host and port.
WebSocketURL WebSocketURL_Parse(const char* text, bool secureDefault);

// ---- frames ------------------------------------------------------------------------------------
enum WebSocketOpcode : int {
    WS_OP_CONTINUATION = 0,
    WS_OP_TEXT = 1,
    WS_OP_BINARY = 2,
    WS_OP_CLOSE = 8,
    WS_OP_PING = 9,
    WS_OP_PONG = 10,
};
// The largest payload a frame may announce: lengths past it are refused as malformed (the sizes of
// the runner's buffers are 32-bit).
constexpr uint64_t kWebSocketMaxPayload = 0x7FFF0000u;

struct WebSocketFrameHeader {
    uint8_t firstByte = 0;
    bool fin = false;
    int opcode = 0;
    bool masked = false;
    uint8_t mask[4] = {};
    uint64_t payloadLength = 0;
    size_t headerLength = 0;  // bytes before the payload
};
// Reads a frame header from the first `available` bytes: 1 when the whole header is there (the
// payload may not be yet), 0 when more bytes are needed, -1 for a payload longer than
// kWebSocketMaxPayload.
int WebSocket_ReadFrameHeader(const uint8_t* bytes, size_t available, WebSocketFrameHeader* out);
// XORs the payload with the key in place (byte i with key[i mod 4]).
void WebSocket_Unmask(uint8_t* payload, size_t count, const uint8_t key[4]);
// The length of a frame of n payload bytes: 2, 4 or 10 header bytes (+4 when masked) plus n.
size_t WebSocket_FrameLength(size_t n, bool masked);
// Writes one FIN frame with that opcode: 1 length byte for n <= 125, 126 and 16 bits big-endian for
// n < 65536, else 127 and 64 bits. A mask key (or null: unmasked) masks the payload. When the
// capacity is below the frame's length, stores the length needed there and returns false;
// otherwise stores the frame's length and returns true.
bool WebSocket_EncodeFrameOp(uint8_t* out, int32_t* capacity, const void* bytes, int32_t n, const uint8_t* mask, int opcode);
// A text (0x81) or binary (0x82) message frame.
bool WebSocket_EncodeFrame(uint8_t* out, int32_t* capacity, const void* bytes, int32_t n, const uint8_t* mask, bool text);
// Sec-WebSocket-Accept of a Sec-WebSocket-Key: base64 of SHA-1 of the key and the RFC's GUID.
std::string WebSocket_AcceptKey(const std::string& key);

// What a client reads: frames taken one at a time from the front of the received bytes, a
// message's fragments joined.
enum WebSocketRead : int {
    WS_READ_MORE = 0,     // no whole frame yet
    WS_READ_MESSAGE = 1,  // a whole message is in the assembly
    WS_READ_PING = 2,     // a ping: its payload is in *control
    WS_READ_CLOSE = 3,    // a close frame: its payload is in *control
    WS_READ_SKIPPED = 4,  // a pong or a fragment: read on
    WS_READ_ERROR = 5,    // an unknown opcode or a length past kWebSocketMaxPayload
};
struct WebSocketAssembly {
    std::vector<uint8_t> message;
    bool text = false;
};
// Takes the first whole frame off `in` (unmasked when masked).
WebSocketRead WebSocket_ReadNext(std::vector<uint8_t>& in, WebSocketAssembly& assembly, std::vector<uint8_t>* control);
// Checks the head of an upgrade response (up to its blank line, which is not included): status
// 101, "Upgrade: websocket", a "Connection" naming "upgrade" and the accept value of the key
// (names and the two words in any case). The status code in *status.
bool WebSocket_CheckUpgradeResponse(const std::string& head, const std::string& key, unsigned* status);

// ---- the client --------------------------------------------------------------------------------
enum WebSocketState : int32_t { WS_STATE_OPENING = 0, WS_STATE_OPEN = 1, WS_STATE_FAILED = 2 };

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    // Opening, open or failed (failing closes the connection).
    virtual int32_t GetState() = 0;
    // Waits until open or failed or until the time has passed (negative: no limit): the state then.
    virtual int32_t WaitForOpen(int32_t milliseconds) = 0;
    // Queues one message; false when the connection is not open ("Attempted to send packet on
    // closed WebSocket\n" once the server has closed it).
    virtual bool Send(const void* bytes, int32_t length, bool text) = 0;
    // The next whole message; its bytes stay valid until the next call. False when none is ready.
    virtual bool Receive(const uint8_t** bytes, int32_t* length, bool* text) = 0;
    // The server closed the connection.
    virtual bool IsClosed() = 0;
};

// Starts opening a connection to the URL at once (with the subprotocol header when one is given).
std::unique_ptr<WebSocketClient> WebSocketClient_Create(int32_t socketIndex, const WebSocketURL& url, const char* subprotocol);

// Certificates (PEM text) that wss connections trust besides the system's; empty: the system's
// alone. Host names and addresses are always checked against the certificate.
void WebSocket_SetExtraTrustedCertificates(const std::string& pem);
