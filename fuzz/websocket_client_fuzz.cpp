// libFuzzer target: what a WebSocket client reads from a server: the upgrade response head, then
// frames taken one at a time (fragments joined, control frames, lengths past the limit). The
// reader must consume every whole frame it reports and never read past the bytes received.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "platform/websocket/websocket.h"

namespace {

std::vector<std::pair<std::string, std::string>> Seeds()
{
    const std::string head = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: upgrade\r\n"
                             "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
    return {{"open", head + std::string("\0", 1) + "\x81\x02hi\x01\x01" "a\x80\x01" "b\x89\x00\x88\x02\x03\xe8"},
            {"long", std::string("HTTP/1.1 400 Bad\0", 17) + "\x82\x7e\x01\x00"},
            {"huge", std::string("\0", 1) + "\x82\x7f\xff\xff\xff\xff\xff\xff\xff\xff"}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The head runs to the first zero byte; the frames follow it.
    size_t split = 0;
    while (split < size && data[split] != 0) ++split;
    unsigned status = 0;
    WebSocket_CheckUpgradeResponse(std::string(reinterpret_cast<const char*>(data), split), "dGhlIHNhbXBsZSBub25jZQ==", &status);
    std::vector<uint8_t> in(data + (split < size ? split + 1 : size), data + size);
    WebSocketAssembly assembly;
    std::vector<uint8_t> control;
    for (;;) {
        const size_t before = in.size();
        const WebSocketRead r = WebSocket_ReadNext(in, assembly, &control);
        if (r == WS_READ_MORE || r == WS_READ_ERROR) {
            if (in.size() != before) __builtin_trap();
            break;
        }
        if (in.size() >= before) __builtin_trap();
        if (assembly.message.size() > size) __builtin_trap();
    }
    return 0;
}
