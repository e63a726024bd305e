// libFuzzer target: a WebSocket server's client connection over arbitrary bytes, cut into reads at
// points the input chooses: the upgrade request collected and judged, then frames decoded
// (lengths, masks, fragments, pings, closes, unknown opcodes). Every message handed out must lie
// inside what arrived; nothing is written (the connection has no OS socket).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "net/qz_server.h"
#include "net/qz_socket.h"

namespace {

std::string Frame(int opcode, const std::string& payload, bool fin)
{
    const uint8_t mask[4] = {9, 8, 7, 6};
    std::string out(WebSocket_FrameLength(payload.size(), true), '\0');
    int32_t capacity = static_cast<int32_t>(out.size());
    WebSocket_EncodeFrameOp(reinterpret_cast<uint8_t*>(out.data()), &capacity, payload.data(), static_cast<int32_t>(payload.size()), mask, opcode);
    if (!fin) out[0] = static_cast<char>(out[0] & 0x7F);
    return out;
}

std::vector<std::pair<std::string, std::string>> Seeds()
{
    const std::string request =
        "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key:dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    return {{"upgrade_then_frames", std::string("\x1f", 1) + request + Frame(1, "hi", true) + Frame(9, "p", true)},
            {"fragments", std::string("\x02", 1) + request + Frame(2, "a", false) + Frame(0, "b", false) + Frame(0, "c", true)},
            {"close", std::string("\xff", 1) + request + Frame(8, "\x03\xe8", true)},
            {"not_http", "\x04POST / HTTP/1.1\r\n\r\n"}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qzSocket client(SOCKET_WS);
    client.state = SOCKSTATE_UPGRADE;
    size_t total = 0;
    Fuzz_ForEachRead(data, size, [&](const uint8_t* bytes, size_t n) {
        total += n;
        client.ReadWebSocketFrames(bytes, n, [&](const uint8_t* message, int32_t length, bool) {
            if (length < 0 || static_cast<size_t>(length) > total) __builtin_trap();
            if (client.state == SOCKSTATE_UPGRADE) {
                std::string key;
                if (WebSocket_CheckUpgradeRequest(message, length, &key).empty()) client.state = SOCKSTATE_CONNECTED;
                else client.dropped = true;
                return;
            }
            PendingBytes pending;
            Packet_Split(pending, message, static_cast<size_t>(length), [](const uint8_t*, int32_t) {});
        });
        if (client.pendingFrame.used > client.pendingFrame.data.size()) __builtin_trap();
    });
    return 0;
}
