// Cell pools and the memory manager against the C heap on the same pattern: a batch of 10,000
// small blocks is allocated (each touched once) and then freed in allocation order.
//
// The runner always has several threads, and the C heap takes faster paths while a process has
// only ever had one; so every benchmark here first starts (and ends) a thread, to compare the
// allocators as they run in the runner.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/bucket.h"
#include "core/memory_manager.h"

namespace {

constexpr int kBatch = 10000;

constinit CBucket<16, 0x40000, 1> g_cells16;
constinit CBucket<64, 0x80000, 1> g_cells64;

template <class AllocFn, class FreeFn>
void RunBatches(benchmark::State& state, AllocFn alloc, FreeFn release)
{
    static const bool multiThreaded = [] {
        std::thread([] {}).join();
        return true;
    }();
    benchmark::DoNotOptimize(multiThreaded);
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            live[i] = alloc();
            *static_cast<volatile char*>(live[i]) = 1;
        }
        for (int i = 0; i < kBatch; ++i) release(live[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);  // one item: an allocation and its free
}

template <class Pool>
void BM_CBucket(benchmark::State& state, Pool* pool)
{
    RunBatches(
        state, [pool] { return pool->Alloc(); }, [pool](void* p) { pool->Free(p); });
}

void BM_Malloc(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    RunBatches(
        state, [size] { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void BM_MemoryManager(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const bool zero = state.range(1) != 0;
    RunBatches(
        state, [size, zero] { return MemoryManager_Alloc(size, __FILE__, __LINE__, zero); }, [](void* p) { MemoryManager_Free(p); });
}

void BM_Calloc(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    RunBatches(
        state, [size] { return std::calloc(1, size); }, [](void* p) { std::free(p); });
}

}  // namespace

BENCHMARK_CAPTURE(BM_CBucket, cell16, &g_cells16);
BENCHMARK_CAPTURE(BM_CBucket, cell64, &g_cells64);
BENCHMARK(BM_Malloc)->Arg(16)->Arg(64);
// MemoryManager_Alloc without and with zero-fill, against malloc and calloc.
BENCHMARK(BM_MemoryManager)->Args({16, 0})->Args({64, 0})->Args({16, 1})->Args({64, 1});
BENCHMARK(BM_Calloc)->Arg(16)->Arg(64);
