// The bytecode interpreter with a debugger attached (the link's server exists, no breakpoint is
// set) against the same code detached: a loop of about ten million instructions adding 1 to a
// local. Attached, every instruction goes through the debugging loop, which looks at the word it
// fetches (a breakpoint word takes effect), the step request and the link's poll counter. At exit
// the ratio (attached CPU time / detached CPU time) is printed; the goal is under 1.5.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "gamedata/bytecode.h"
#include "script/code_link.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "shell/debug_link.h"

namespace {

constexpr int kIterations = 769231;  // x 13 instructions: ten million
const char* const kLoop = R"(
    push.d 0
    conv.d.v
    pop.v.v local.i
    push.d 0
    conv.d.v
    pop.v.v local.sum
loop:
    pushloc local.i
    push.d 769231
    set.d.v lt
    bf done
    pushloc local.sum
    push.d 1
    add.d.v
    pop.v.v local.sum
    pushloc local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b loop
done:
    pushloc local.sum
    ret.v
)";

CCode* Entry()
{
    gamedata::Bytecode b = gamedata::Assemble(kLoop);
    std::map<std::string, int32_t> locals;
    gamedata::LinkBytecode(
        b, [&](const std::string& name, int32_t) { return locals.emplace(name, static_cast<int32_t>(locals.size())).first->second; },
        [](const std::string&) { return -1; });
    auto* code = new CCode(1 << 20, 0);
    code->name = "bench_debugger";
    code->codeWords = VMBuffer_Copy(b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    code->localCount = 2;
    return code;
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Ratio {
    std::map<bool, double> ms;  // attached? -> CPU ms per loop
    ~Ratio()
    {
        if (ms.size() != 2) return;
        std::printf("\ndebugger attached / detached (ten million instructions):\n  attached %8.2f ms  detached %8.2f ms  ratio %.2fx\n",
                    ms[true], ms[false], ms[true] / ms[false]);
    }
} g_ratio;

void Run(benchmark::State& state, bool attached)
{
    VM_Init();
    VM_SetGameLocalCount(2);
    if (attached && !Debug_InitRemoteInterface(FreePort(), false)) {
        state.SkipWithError("no debugger server");
        return;
    }
    CCode* code = Entry();
    RValue result{};
    result.kind = KIND_REAL;
    const double start = CpuSeconds();
    for (auto _ : state) {
        VM_ExecCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    g_ratio.ms[attached] = (CpuSeconds() - start) * 1e3 / static_cast<double>(state.iterations());
    if (result.real != kIterations) state.SkipWithError("the loop gave a wrong sum");
    RValue_Destroy(&result);
    delete code;
    Debug_ShutdownRemoteInterface();
}

void BM_Debugger_Attached(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_Debugger_Attached)->Unit(benchmark::kMillisecond);

void BM_Debugger_Detached(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_Debugger_Detached)->Unit(benchmark::kMillisecond);

}  // namespace
