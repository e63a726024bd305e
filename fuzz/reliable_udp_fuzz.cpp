// libFuzzer target: datagrams received by a socket with reliable UDP on. Frames of every type, with
// or without a right CRC, of any length: a delivered payload must lie inside the datagram, and
// acknowledgements may only release frames that were pending.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "net/reliable_udp.h"

namespace {

std::string Frame(uint32_t type, uint32_t sequence, const std::string& payload)
{
    std::string frame(payload.size() + 12, '\0');
    ReliableUdp_BuildFrame(reinterpret_cast<uint8_t*>(frame.data()), type, sequence, payload.data(), static_cast<int32_t>(payload.size()));
    return frame;
}

std::vector<std::pair<std::string, std::string>> Seeds()
{
    return {{"data", Frame(1, 7, "payload")},
            {"ack", Frame(2, 8, std::string("\x07\0\0\0\x09\0\0\0", 8))},
            {"plain", Frame(0, 0, "xy")},
            {"unknown", Frame(9, 1, "")},
            {"short", "abc"}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReliableUdp_Reset();
    std::vector<uint8_t> datagram(data, data + size);
    // Twice: the second copy meets the first one's sequence number.
    for (int pass = 0; pass < 2; ++pass) {
        int32_t offset = -1;
        if (ReliableUdp_Receive(0, datagram.data(), static_cast<int32_t>(datagram.size()), "127.0.0.1", 9, &offset) &&
            (offset < 0 || static_cast<size_t>(offset) > datagram.size()))
            __builtin_trap();
        if (ReliableUdp_PendingCount() != 0) __builtin_trap();
    }
    return 0;
}
