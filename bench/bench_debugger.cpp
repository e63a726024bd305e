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

#include "bytecode_loop.h"
#include "support/free_port.h"
#include "script/vm.h"
#include "shell/debug_link.h"

namespace {

constexpr int kIterations = 769231;  // x 13 instructions: ten million
CCode* Entry() { return Bench_BytecodeEntry(Bench_AddLoopLines(kIterations), "bench_debugger"); }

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
    if (attached && !Debug_InitRemoteInterface(Test_FreePort(), false)) {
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
