// The runner's Mutex (a recursive lock, taken on the memory manager's and the string counts' hot
// paths) against std::mutex and std::recursive_mutex on the same work: an uncontended lock and
// unlock around a counter increment, then the same with 2 and 4 threads contending for one lock.
// The ring buffer's Write + Read of 256-byte blocks is measured against two plain memcpy calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/mutex.h"
#include "core/ring_buffer.h"

namespace {

template <class Lock>
void BM_LockUnlock(benchmark::State& state)
{
    static Lock lock;
    static int64_t counter = 0;
    for (auto _ : state) {
        std::lock_guard<Lock> hold(lock);
        benchmark::DoNotOptimize(++counter);
    }
}
BENCHMARK_TEMPLATE(BM_LockUnlock, Mutex)->Threads(1)->Threads(2)->Threads(4);
BENCHMARK_TEMPLATE(BM_LockUnlock, std::mutex)->Threads(1)->Threads(2)->Threads(4);
BENCHMARK_TEMPLATE(BM_LockUnlock, std::recursive_mutex)->Threads(1)->Threads(2)->Threads(4);

void BM_MutexLockScope(benchmark::State& state)
{
    static Mutex lock("bench");
    static int64_t counter = 0;
    for (auto _ : state) {
        MutexLock hold(lock);
        benchmark::DoNotOptimize(++counter);
    }
}
BENCHMARK(BM_MutexLockScope);

void BM_RingBufferWriteRead(benchmark::State& state)
{
    RingBuffer ring(4096);
    uint8_t in[256] = {1};
    uint8_t out[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.Write(in, sizeof in));
        benchmark::DoNotOptimize(ring.Read(out, sizeof out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof in));
}
BENCHMARK(BM_RingBufferWriteRead);

void BM_TwoMemcpy(benchmark::State& state)
{
    uint8_t store[4096];
    uint8_t in[256] = {1};
    uint8_t out[256];
    size_t pos = 0;
    for (auto _ : state) {
        std::memcpy(store + pos, in, sizeof in);
        std::memcpy(out, store + pos, sizeof out);
        pos = (pos + sizeof in) % sizeof store;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof in));
}
BENCHMARK(BM_TwoMemcpy);

}  // namespace
