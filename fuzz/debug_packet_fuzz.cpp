// libFuzzer target: debugger requests over arbitrary bytes, through the command dispatcher with no
// game loaded, the interpreter started as the runner starts it. Every reply must hold exactly the
// size its header states. Watch and condition code that loops is cut after some thousands of
// branches by the message pump; the link, the interpreter's stepping and its breakpoints start
// afresh for every input, so that one input shows what it finds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/debug_packet.h"
#include "corpus_seeds.h"
#include "script/error_report.h"
#include "script/vm.h"
#include "shell/debug_link.h"
#include "shell/debug_link_internal.h"

namespace {

struct BudgetSpent {};
int g_pumps = 0;
DummyConsole g_quiet;

void CountPumps()
{
    if (++g_pumps > 4) throw BudgetSpent{};
}

std::string Request(uint32_t command, std::initializer_list<uint32_t> payload)
{
    std::string s;
    auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(w >> (8 * i));
    };
    word(kDebugPacketMagic);
    word(kDebugRequestWord);
    word(static_cast<uint32_t>(16 + 4 * payload.size()));
    word(command);
    for (uint32_t w : payload) word(w);
    return s;
}

std::vector<std::pair<std::string, std::string>> Seeds()
{
    return {{"status", Request(1, {5, 3})},
            {"batch", Request(19, {2, 15, 13, 1, 0, 0, 0xFFFFFFFF})},
            {"watch", Request(10, {1, 9, 2, 0x41, 8, 0, 0, 0, 0, 0})},
            {"pages", Request(13, {1, 5, 0, 0xFFFFFFFF})},
            {"buffers", Request(16, {1, 0, 3})},
            {"breakpoints", Request(9, {1, 0x1000, 0, 1, 0})},
            {"step", Request(6, {1})},
            {"side", Request(21, {})}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Error_SetHeadless(true);
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    VM_Init();
    VM_SetMessagePump(CountPumps);
    g_pumps = 0;
    DebugWriter reply;
    try {
        if (ProcessDebugPacket(data, static_cast<int32_t>(size), reply)) {
            const std::vector<uint8_t>& out = reply.Finish();
            DebugReader r(out.data(), static_cast<int32_t>(out.size()));
            if (r.U32() != kDebugPacketMagic || r.U32() != out.size()) __builtin_trap();
        }
    } catch (const BudgetSpent&) {
    }
    Debug_SetPaused(false);
    g_DebugLink.Reset();
    VM_ResetState();
    return 0;
}
