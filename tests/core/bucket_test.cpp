// Fixed-size cell pools: distinct aligned cells, ownership checks, threads.
#include "core/bucket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace bucket_test {

// Small blocks, so that a test runs through several of them: 63 cells a block.
using SmallPool = CBucket<64, 4096, 0>;
using TrustingPool = CBucket<32, 4096, 1>;
// Both pools are shared by the tests in this file, and InUse is compared with exact numbers. Each
// test therefore has to free all the cells it takes, or a later one fails.
constinit SmallPool g_small;
constinit TrustingPool g_trusting;

TEST(CBucket, CellsAreDistinctAlignedAndTracedBackAcrossBlocks)
{
    // 4096 / 64 is 64, so one cell's worth of each block is not handed out.
    ASSERT_EQ(g_small.cellsPerBlock, 63u);
    std::vector<void*> cells;
    std::set<uintptr_t> seen;
    for (int i = 0; i < 200; ++i) {  // four blocks
        void* c = g_small.Alloc();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
        // insert reports false for an address already present, which would mean one cell was
        // handed out twice.
        EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(c)).second);
        void* start = nullptr;
        // Looks up the last byte of the cell, not its first, so the lookup must find the pool and
        // also work back to the start of the cell.
        EXPECT_EQ(CBucket_Lookup(static_cast<char*>(c) + 63, &start), &g_small);
        EXPECT_EQ(start, c);
        cells.push_back(c);
    }
    EXPECT_EQ(g_small.InUse(), 200);
    // Four blocks hold 252 cells, of which 52 are left. The exact number needs a pool that never
    // grew beyond four blocks, so this test must run before the thread test, which can hold up to
    // 600 cells at once.
    EXPECT_EQ(g_small.FreeCount(), 4 * 63 - 200u);
    // Frees in order of allocation, so cells.back() is the last one freed and the first to come
    // back below.
    for (void* c : cells) EXPECT_TRUE(g_small.Free(c));
    EXPECT_EQ(g_small.InUse(), 0);
    // Blocks stay with the pool after their cells are freed: 252 cells of 64 bytes remain
    // available.
    EXPECT_EQ(g_small.FreeBytes(), 4 * 63 * 64u);
    EXPECT_TRUE(g_small.ValidateFreeList());

    // Freed cells come back last in, first out; no new block is taken while cells are free.
    EXPECT_EQ(g_small.Alloc(), cells.back());
    EXPECT_EQ(g_small.FreeCount(), 4 * 63 - 1u);
    g_small.Free(cells.back());
}

TEST(CBucket, ACheckingPoolRefusesWhatIsNotItsCell)
{
    void* own = g_small.Alloc();
    void* other = g_trusting.Alloc();
    void* heap = std::malloc(64);
    static char global[64];
    EXPECT_FALSE(g_small.Free(other));
    EXPECT_FALSE(g_small.Free(heap));
    EXPECT_FALSE(g_small.Free(global));
    // An address inside a cell of the pool's own is refused too: only the start of a cell counts.
    EXPECT_FALSE(g_small.Free(static_cast<char*>(own) + 8));
    // None of the four refused calls may have changed the count; the one cell taken is still in
    // use.
    EXPECT_EQ(g_small.InUse(), 1);
    EXPECT_TRUE(g_small.Free(own));
    EXPECT_TRUE(g_trusting.Free(other));
    EXPECT_EQ(CBucket_Lookup(heap), nullptr);
    EXPECT_EQ(CBucket_Lookup(global), nullptr);
    EXPECT_EQ(CBucket_Lookup(nullptr), nullptr);
    std::free(heap);
}

TEST(CBucket, InitDoesNotForgetCellsOnceThePoolHasBlocks)
{
    void* a = g_small.Alloc();
    // The pool has a live cell and so at least one block. Starting its free list afresh here could
    // hand out cell a a second time.
    g_small.Init();
    EXPECT_EQ(g_small.InUse(), 1);
    void* b = g_small.Alloc();
    EXPECT_NE(a, b);
    g_small.Free(a);
    g_small.Free(b);
}

TEST(CBucket, InstancesOfTheRunner)
{
    void* cell = g_RValueCellBucket.Alloc();
    EXPECT_EQ(g_RValueCellBucket.GetElementSize(), 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % 16, 0u);
    void* stack = g_VMStackBucket.Alloc();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 32768, 0u);
    // Touches the last byte, so that the whole 32768 bytes must be usable memory.
    static_cast<char*>(stack)[32767] = 1;
    EXPECT_TRUE(g_RValueCellBucket.Free(cell));
    // Tried while the stack cell is still in use, so the refusal is about the wrong pool and not
    // about a cell already freed.
    EXPECT_FALSE(g_RValueCellBucket.Free(stack));
    EXPECT_TRUE(g_VMStackBucket.Free(stack));
}

TEST(CBucket, ThreadsShareAPool)
{
    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the main thread reads them after the joins, so no
    // lock is needed. The elements must stay separate objects, which vector<bool> would not give.
    std::vector<int> bad(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &bad] {
            std::vector<uint64_t*> mine;
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 100; ++i) {
                    auto* c = static_cast<uint64_t*>(g_small.Alloc());
                    // Fills all 64 bytes with the thread number in the upper half and the cell
                    // number in the lower: thread 2, cell 5 writes 0x0000000200000005.
                    for (int w = 0; w < 8; ++w) c[w] = static_cast<uint64_t>(t) << 32 | static_cast<uint64_t>(i);
                    mine.push_back(c);
                }
                // Checked only after all 100 cells are written, to leave time for another thread
                // to overwrite a cell that was handed out twice.
                for (size_t i = 0; i < mine.size(); ++i)
                    for (int w = 0; w < 8; ++w)
                        if (mine[i][w] >> 32 != static_cast<uint64_t>(t)) ++bad[t];
                // Freeing in every round makes the threads' Alloc and Free calls overlap, and
                // cells move from one thread to another.
                for (uint64_t* c : mine) g_small.Free(c);
                mine.clear();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0);
    EXPECT_EQ(g_small.InUse(), 0);
    EXPECT_TRUE(g_small.ValidateFreeList());
}

}  // namespace bucket_test
