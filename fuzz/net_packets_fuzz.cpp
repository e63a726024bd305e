// libFuzzer target: the runner's packet splitter over arbitrary received bytes, cut into reads at
// points the input chooses, with every delivered packet's payload taken as a data event would.
// Every packet must lie inside the bytes that arrived, and every payload inside its packet.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "net/qz_socket.h"

namespace {

std::string Words(std::initializer_list<uint32_t> words)
{
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) s += static_cast<char>(w >> (8 * i));
    return s;
}

std::vector<std::pair<std::string, std::string>> Seeds()
{
    const std::string a = Words({kPacketMagic, 12, 3}) + "abc";
    const std::string b = Words({kPacketMagic, 12, 0});
    return {{"two", std::string("\x05", 1) + a + b},
            {"split", std::string("\x07", 1) + a + a},
            {"debugger", std::string("\x10", 1) + Words({kDebuggerMagic, 44, 16, 0})},
            {"announces_more", std::string("\x00", 1) + Words({kPacketMagic, 12, 0xFFFFFFF0u}) + "x"},
            {"plain", "\x03plain bytes"}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    PendingBytes pending;
    size_t delivered = 0;
    auto deliver = [&](const uint8_t* p, int32_t n) {
        if (n < 0) __builtin_trap();
        delivered += static_cast<size_t>(n);
        const uint8_t* payload;
        int32_t payloadLength;
        if (Packet_Payload(p, n, &payload, &payloadLength) && (payload < p || payload + payloadLength > p + n)) __builtin_trap();
    };
    const bool firstOnly = (data[0] & 1) != 0;
    Fuzz_ForEachRead(data, size, [&](const uint8_t* bytes, size_t n) {
        Packet_Split(pending, bytes, n, deliver, firstOnly);
        if (pending.used > pending.data.size()) __builtin_trap();
    });
    if (delivered + pending.used > size * 2) __builtin_trap();
    return 0;
}
