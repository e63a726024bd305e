// The memory manager: size classes, realloc, foreign pointers, guard words, statistics.
#include "core/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/bucket.h"

// Let a huge request fail with null instead of stopping the process, as the C library does.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#elif defined(__SANITIZE_THREAD__)
// The sanitizer runtime looks this hook up by its plain name at startup, so it needs C linkage; a
// mangled C++ name would not be found and the option would not apply.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace memory_manager_test {

// Texts handed to the out-of-memory handler and to the output channel.
std::vector<std::string> g_reports;
// Output pieces are joined into one string, so a line can be searched for however many calls
// delivered it. g_reports keeps one entry per call instead, so its size is the number of reports.
std::string g_output;
void Capture(const char* text) { g_reports.emplace_back(text); }
void CaptureOutput(const char* text) { g_output += text; }

// Points both channels of the manager at the globals above for the length of a test, so that tests
// can count reports and search the printed text. Tests that must not have the pools initialised
// beforehand, or don't need the channels, use plain TEST.
class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test of the fixture, so in a run of the whole executable it is called
        // repeatedly in one process and has to bear that.
        MemoryManager_Init();
        g_reports.clear();
        g_output.clear();
        MemoryManager_SetOutOfMemoryHandler(Capture);
        MemoryManager_SetOutput(CaptureOutput);
    }
    void TearDown() override
    {
        // Both channels are taken away again, so a later test without this fixture cannot write
        // into the globals.
        MemoryManager_SetOutOfMemoryHandler(nullptr);
        MemoryManager_SetOutput(nullptr);
    }
};

// Cell size of the pool owning p, or 0 when no pool does, which here means a heap block. It is the
// size of the class and not of the request: a block of 10 bytes gives 16.
size_t CellSizeOf(const void* p)
{
    CBucketBase* pool = CBucket_Lookup(p);
    return pool ? pool->GetElementSize() : 0;
}

bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

// The cases sit on both sides of each class limit. Classes double from 8 to 512 bytes; above that
// only a request of exactly 16384 gets a cell, so 16383 and 16385 both go to the heap.
TEST_F(MemoryManagerTest, SizeClassesPickTheSmallestFittingPoolOrTheHeap)
{
    struct Case {
        size_t size;
        size_t cell;  // 0: heap block
    };
    const Case cases[] = {{1, 8},   {8, 8},     {9, 16},        {16, 16},   {17, 32},   {32, 32},   {33, 64},
                          {64, 64}, {65, 128},  {128, 128},     {129, 256}, {256, 256}, {257, 512}, {512, 512},
                          {513, 0}, {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = MemoryManager_Alloc(c.size, __FILE__, __LINE__, true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(CellSizeOf(p), c.cell);
        // The query answers true for heap blocks only; a live pool cell gives false.
        EXPECT_EQ(MemoryManager_IsAllocated(p), c.cell == 0);
        // Cells are aligned to their own size, heap blocks to 16 bytes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.cell ? c.cell : 16), 0u);
        EXPECT_TRUE(AllZero(p, c.size));
        // Leaves dirt behind for the next case of the same class: sizes 1 and 8 share the 8-byte
        // pool, so a reused cell that wasn't cleared would fail the zero check.
        std::memset(p, 0x5A, c.size);
        MemoryManager_Free(p);
    }
    // Size 0 gives null without counting as a failure: the handler must not have been called by
    // the end of the test.
    EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, true), nullptr);
    MemoryManager_Free(nullptr);
    EXPECT_TRUE(g_reports.empty());
}

// A plain TEST, because the fixture's SetUp would initialise the pools before the first
// allocation.
TEST(MemoryManagerBeforeInit, BlocksMadeBeforeInitAreHeapBlocksAndStillFreeAfterIt)
{
    const int64_t blocks = MemoryManager_GetStats().heapBlocks;
    void* early = MemoryManager_Alloc(10, __FILE__, __LINE__, true);
    ASSERT_NE(early, nullptr);
    // 10 bytes would get a 16-byte cell once the pools are up, so a cell here shows that the state
    // this test needs is already gone.
    if (CellSizeOf(early) != 0) {
        // Another test of this process initialised the pools first (a run of the whole executable).
        MemoryManager_Free(early);
        GTEST_SKIP() << "needs a process in which the pools are not yet initialised";
    }
    EXPECT_TRUE(MemoryManager_IsAllocated(early));
    MemoryManager_Init();
    void* pooled = MemoryManager_Alloc(10, __FILE__, __LINE__, true);
    EXPECT_EQ(CellSizeOf(pooled), 16u);
    void* moved = MemoryManager_Realloc(early, 40, __FILE__, __LINE__);  // heap block into a pool
    EXPECT_EQ(CellSizeOf(moved), 64u);
    // The early block was the only heap block made here, and its move into a 64-byte cell must
    // have released it, so the count is back at its start.
    EXPECT_EQ(MemoryManager_GetStats().heapBlocks, blocks);
    MemoryManager_Free(moved);
    MemoryManager_Free(pooled);
}

TEST_F(MemoryManagerTest, ReallocKeepsContentAndZeroesTheGrownPart)
{
    // Pool cell: up to its cell size the cell stays, past it the block moves.
    auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(10, __FILE__, __LINE__, false));
    // A 10-byte request sits in a 16-byte cell, so growing to 16 needs no move and the address
    // stays.
    EXPECT_EQ(MemoryManager_Realloc(p, 16, __FILE__, __LINE__), p);
    std::memset(p, 0xAB, 16);
    auto* q = static_cast<unsigned char*>(MemoryManager_Realloc(p, 17, __FILE__, __LINE__));
    ASSERT_NE(q, p);
    EXPECT_EQ(CellSizeOf(q), 32u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], 0xAB);
    // Byte 16 is the first one past the old cell, so it belongs to the grown part even though the
    // first request was for only 10 bytes.
    EXPECT_EQ(q[16], 0);

    // Heap block: grow, same size, shrink into a pool, and free through size 0.
    auto* h = static_cast<unsigned char*>(MemoryManager_Realloc(q, 1000, __FILE__, __LINE__));
    EXPECT_TRUE(MemoryManager_IsAllocated(h));
    EXPECT_EQ(h[0], 0xAB);
    // Starts at 17, the last size asked for, and not at 32, the cell size: the unused tail of the
    // old cell must arrive as zeroes too.
    EXPECT_TRUE(AllZero(h + 17, 1000 - 17));
    for (int i = 0; i < 1000; ++i) h[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(MemoryManager_Realloc(h, 1000, __FILE__, __LINE__), h);
    auto* g = static_cast<unsigned char*>(MemoryManager_Realloc(h, 5000, __FILE__, __LINE__));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(g[i], static_cast<unsigned char>(i));
    EXPECT_TRUE(AllZero(g + 1000, 4000));
    // 100 bytes fit the 128-byte class, so shrinking moves the block out of the heap, and only the
    // first 100 bytes are carried over for certain.
    auto* s = static_cast<unsigned char*>(MemoryManager_Realloc(g, 100, __FILE__, __LINE__));
    EXPECT_EQ(CellSizeOf(s), 128u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s[i], static_cast<unsigned char>(i));
    EXPECT_EQ(MemoryManager_Realloc(s, 0, __FILE__, __LINE__), nullptr);

    // Null allocates zero-filled.
    void* n = MemoryManager_Realloc(nullptr, 700, __FILE__, __LINE__);
    EXPECT_TRUE(AllZero(n, 700));
    MemoryManager_Free(n);
    EXPECT_TRUE(g_reports.empty());
}

// Cleared blocks are clear whatever the C heap hands back: large ones (taken from calloc, backed by
// large pages) over the dirty memory of a block just freed, small ones likewise; aligned ones too.
TEST_F(MemoryManagerTest, ClearedBlocksAreClearOverReusedMemory)
{
    // None of these sizes has a pool class, so each block comes from the heap, with or without the
    // alignment.
    for (const size_t size : {size_t{3000}, size_t{6} << 20, size_t{40} << 20}) {
        SCOPED_TRACE(size);
        for (const size_t alignment : {size_t{0}, size_t{64}}) {
            // Same size as the block that follows and not cleared, which makes it likely that the
            // heap hands the same dirty memory out again.
            char* dirty = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xA5, size);
            MemoryManager_Free(dirty);
            auto* p = static_cast<unsigned char*>(alignment ? MemoryManager_AllocAligned(size, alignment, __FILE__, __LINE__, true)
                                                            : MemoryManager_Alloc(size, __FILE__, __LINE__, true));
            ASSERT_NE(p, nullptr);
            if (alignment) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            }
            // Counts the nonzero bytes instead of stopping at the first, so a failure shows how
            // much was left dirty.
            size_t set = 0;
            for (size_t i = 0; i < size; ++i) set += p[i] != 0;
            EXPECT_EQ(set, 0u);
            p[size - 1] = 1;  // the whole block is ours
            MemoryManager_Free(p);
        }
    }
}

TEST_F(MemoryManagerTest, FailedReallocLeavesTheBlockAndReallocPtrLeavesTheVariable)
{
    char* p = static_cast<char*>(MemoryManager_Alloc(2000, __FILE__, __LINE__, true));
    std::strcpy(p, "kept");
    char* var = p;
    // With the 32-byte header added, SIZE_MAX - 8 would wrap round to 23, so the request has to be
    // refused and not served as a tiny block. The variable keeps its old pointer, which still owns
    // the block; overwriting it with null would leak it.
    EXPECT_EQ(MemoryManager_ReallocPtr(var, SIZE_MAX - 8, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(var, p);
    EXPECT_TRUE(MemoryManager_IsAllocated(p));
    EXPECT_STREQ(p, "kept");
    ASSERT_EQ(g_reports.size(), 1u);

    void* raw = p;
    void* q = MemoryManager_ReallocPtr(raw, 3000, __FILE__, __LINE__);
    EXPECT_EQ(raw, q);
    EXPECT_STREQ(static_cast<char*>(q), "kept");
    // Size 0 frees the block and sets the variable to null, so here a null result means success,
    // unlike the failed call above.
    MemoryManager_ReallocPtr(raw, 0, __FILE__, __LINE__);
    EXPECT_EQ(raw, nullptr);
}

// Free accepts addresses from outside the manager, whereas Realloc stops the program for them, as
// the death test below shows.
TEST_F(MemoryManagerTest, ForeignPointersAreNotOursAndFreeHandsThemToTheCRuntime)
{
    void* foreign = std::calloc(1, 64);  // freed by MemoryManager_Free; the leak checker would see otherwise
    EXPECT_FALSE(MemoryManager_IsAllocated(foreign));
    void* cell = MemoryManager_Alloc(64, __FILE__, __LINE__, true);
    EXPECT_FALSE(MemoryManager_IsAllocated(cell));
    EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
    MemoryManager_Free(foreign);
    MemoryManager_Free(cell);
    EXPECT_TRUE(g_reports.empty());
}

// 100 bytes take a 128-byte cell, so p + 16 lies in the pool's memory but is not the start of a
// cell. Putting it on the free list would later hand out overlapping cells; the in-use count shows
// that nothing was released.
TEST_F(MemoryManagerTest, FreeOfAPointerInsideAPoolCellIsReportedAndIgnored)
{
    CBucketBase* pool = nullptr;
    char* p = static_cast<char*>(MemoryManager_Alloc(100, __FILE__, __LINE__, true));
    pool = CBucket_Lookup(p);
    const int32_t inUse = pool->InUse();
    MemoryManager_Free(p + 16);
    EXPECT_EQ(pool->InUse(), inUse);
    ASSERT_EQ(g_reports.size(), 1u);
    MemoryManager_Free(p);
    EXPECT_EQ(pool->InUse(), inUse - 1);
}

using MemoryManagerDeathTest = MemoryManagerTest;

TEST_F(MemoryManagerDeathTest, ReallocOfABlockNotOursStopsTheProgram)
{
    // In this style the child process runs the test binary afresh instead of going on from a fork,
    // which matters when other tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is a regular expression, so the question mark needs its backslash to be taken
    // literally.
    EXPECT_DEATH(
        {
            static char foreign[32];
            MemoryManager_Realloc(foreign, 64, __FILE__, __LINE__);
        },
        "Why are we reallocing a block that we didn't alloc\\?!");
    // An address inside a pool cell is fatal here, while Free only reports it and carries on.
    EXPECT_DEATH(
        {
            char* cell = static_cast<char*>(MemoryManager_Alloc(64, __FILE__, __LINE__, true));
            MemoryManager_Realloc(cell + 8, 128, __FILE__, __LINE__);
        },
        "Why are we reallocing a block that we didn't alloc\\?!");
}

// Overwriting the memory in front of a block (an underflow of its user) damages the guard words.
TEST_F(MemoryManagerTest, DamagedGuardWordsAreReportedWithTheTag)
{
    struct Case {
        const char* what;
        size_t alignment;  // 0: plain allocation
        int offset;        // byte overwritten, relative to the address handed out
    };
    // In a plain block the 32-byte header ends where the user's bytes begin, so offsets -20 and
    // -16 are its bytes 12 and 16. An aligned block has two 4-byte marker words directly in front
    // of the address handed out, and -8 is the first byte of them.
    const Case cases[] = {{"first guard", 0, -20}, {"second guard", 0, -16}, {"aligned marker", 256, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_reports.clear();
        const int64_t blocks = MemoryManager_GetStats().heapBlocks;
        // A made-up file name and line serve as the tag, so finding them in the report shows that
        // they came from the block's own record and not from the place of the Free call.
        static const char* const kFile = "tests/damaged_block.cpp";
        char* p = static_cast<char*>(c.alignment ? MemoryManager_AllocAligned(3000, c.alignment, kFile, 4242, true)
                                                 : MemoryManager_Alloc(3000, kFile, 4242, true));
        ASSERT_TRUE(MemoryManager_IsAllocated(p));
        if (c.alignment) {
            // The byte overwritten is the marker's whatever address the C heap gave the block.
            uint32_t marker[2];
            std::memcpy(marker, p - 8, sizeof marker);
            ASSERT_EQ(marker[0], 0x1234ABCDu);
            // The second word holds the top bit and the alignment less the 32-byte header: 256 -
            // 32 = 224, giving 0x800000E0.
            ASSERT_EQ(marker[1], 0x80000000u | (c.alignment - 32));
        }
        // Flipping a bit changes the byte whatever it held; storing a fixed value might happen to
        // match.
        p[c.offset] ^= 0x40;
        testing::internal::CaptureStderr();
        MemoryManager_Free(p);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(MemoryManager_IsAllocated(p));  // already reported: no second report
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_NE(g_reports[0].find("tests/damaged_block.cpp:4242"), std::string::npos) << g_reports[0];
        // The same text goes to stderr and to the handler.
        EXPECT_EQ(err, g_reports[0]);
        // The damaged block leaves the statistics although its memory is not given back to the C
        // heap.
        EXPECT_EQ(MemoryManager_GetStats().heapBlocks, blocks);
        MemoryManager_Free(p);  // already reported; the block stays out of the C heap
        EXPECT_EQ(g_reports.size(), 1u);
    }

    // Found damaged by the allocation query: reported there, once.
    char* q = static_cast<char*>(MemoryManager_Alloc(700, "tests/queried_block.cpp", 11, true));
    q[-20] ^= 0x01;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MemoryManager_IsAllocated(q));
    EXPECT_FALSE(MemoryManager_IsAllocated(q));
    MemoryManager_Free(q);
    testing::internal::GetCapturedStderr();
    // One report is left from the last case of the loop and one comes from the first query. The
    // second query and the Free add none.
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_NE(g_reports[1].find("tests/queried_block.cpp:11"), std::string::npos) << g_reports[1];
    // Back to one entry, so the next part can again expect its own report at index 1.
    g_reports.pop_back();

    // Found damaged by a reallocation: reported, and the content still moves.
    char* r = static_cast<char*>(MemoryManager_Alloc(1000, "tests/moved_block.cpp", 7, true));
    std::strcpy(r, "content");
    r[-16] = 0;
    testing::internal::CaptureStderr();
    char* moved = static_cast<char*>(MemoryManager_Realloc(r, 2000, __FILE__, __LINE__));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_reports.size(), 2u);
    // The tag is that of the old block, not the file and line passed to Realloc.
    EXPECT_NE(g_reports[1].find("tests/moved_block.cpp:7"), std::string::npos);
    EXPECT_STREQ(moved, "content");
    MemoryManager_Free(moved);
}

// A request takes size + alignment - 1 bytes: 16321 + 63 = 16384 hits the largest pool class
// exactly, while 20000 + 63 goes to the heap. A cell is aligned to its own size, which is at least
// the alignment asked for, so its start already fits and can be freed like any other cell.
TEST_F(MemoryManagerTest, AlignedBlocks)
{
    struct Case {
        size_t size, alignment;
    };
    const Case cases[] = {{1, 8}, {5, 16}, {100, 64}, {300, 256}, {1000, 4096}, {20000, 64}, {16321, 64}, {7, 0}};
    const int64_t blocks = MemoryManager_GetStats().heapBlocks;
    std::vector<void*> live;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        void* p = MemoryManager_AllocAligned(c.size, c.alignment, __FILE__, __LINE__, true);
        ASSERT_NE(p, nullptr);
        // Alignment 0 makes no demand on the address; modulo 1 holds for any address and avoids
        // dividing by zero.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.alignment ? c.alignment : 1), 0u);
        EXPECT_TRUE(AllZero(p, c.size));
        std::memset(p, 0x33, c.size);
        EXPECT_EQ(MemoryManager_IsAllocated(p), CellSizeOf(p) == 0);
        live.push_back(p);
    }
    // 24 is not a power of two. The result is null, but no report is made, as the check at the end
    // confirms.
    EXPECT_EQ(MemoryManager_AllocAligned(16, 24, __FILE__, __LINE__, true), nullptr);

    // Reallocating an aligned heap block keeps its content; its old size is what lies past the
    // aligned address.
    auto* a = static_cast<unsigned char*>(MemoryManager_AllocAligned(1000, 4096, __FILE__, __LINE__, false));
    std::memset(a, 0x77, 1000);
    auto* b = static_cast<unsigned char*>(MemoryManager_Realloc(a, 6000, __FILE__, __LINE__));
    // Only the 1000 bytes written are compared. The old size counts everything behind the aligned
    // address, so bytes past them may be uncleared leftovers and not zeroes.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(b[i], 0x77);
    MemoryManager_Free(b);

    for (void* p : live) MemoryManager_Free(p);
    EXPECT_EQ(MemoryManager_GetStats().heapBlocks, blocks);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(MemoryManagerTest, FailuresReturnNullAndReportTheStatisticsAndTheRequest)
{
    void* keep = MemoryManager_Alloc(5000, __FILE__, __LINE__, true);  // something to count
    EXPECT_EQ(MemoryManager_Alloc(SIZE_MAX - 8, __FILE__, __LINE__, true), nullptr);
    ASSERT_EQ(g_reports.size(), 1u);
    // SIZE_MAX - 8 in decimal: the report gives the size the caller asked for, without the header.
    // The statistics go to the output channel instead.
    EXPECT_EQ(g_reports[0], "Memory allocation failed: Attempting to allocate 18446744073709551607 bytes\n");
    EXPECT_NE(g_output.find("Total memory used = "), std::string::npos) << g_output;
    EXPECT_NE(g_output.find("Peak memory used = "), std::string::npos) << g_output;

    EXPECT_EQ(MemoryManager_Alloc(size_t{1} << 46, __FILE__, __LINE__, false), nullptr);  // the C heap says no
    // (2^62 - 1) x 8 = 2^65 - 8 does not fit in 64 bits.
    EXPECT_EQ(MemoryManager_Calloc(SIZE_MAX / 4, 8, __FILE__, __LINE__), nullptr);        // count x size overflows
    // Here the padding overflows: SIZE_MAX - 16 + 63 would wrap round to 46.
    EXPECT_EQ(MemoryManager_AllocAligned(SIZE_MAX - 16, 64, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(g_reports.size(), 4u);

    // Without a handler the statistics are left out as well, not just the report.
    MemoryManager_SetOutOfMemoryHandler(nullptr);  // no handler: still null, nothing printed
    g_output.clear();
    EXPECT_EQ(MemoryManager_Alloc(SIZE_MAX - 8, __FILE__, __LINE__, true), nullptr);
    EXPECT_TRUE(g_output.empty());
    MemoryManager_Free(keep);
}

TEST_F(MemoryManagerTest, StatisticsFollowTheBlocks)
{
    struct Seen {
        std::vector<std::pair<std::string, int64_t>> stats;
    } seen;
    // Captures nothing; the vector is reached through the user pointer that DumpStats passes back.
    auto collect = [](void* user, const char* name, int64_t value) { static_cast<Seen*>(user)->stats.emplace_back(name, value); };

    const MemoryManagerStats before = MemoryManager_GetStats();
    void* big = MemoryManager_Alloc(300000, __FILE__, __LINE__, false);
    void* cell = MemoryManager_Alloc(48, __FILE__, __LINE__, false);
    const MemoryManagerStats during = MemoryManager_GetStats();
    EXPECT_EQ(during.heapBlocks, before.heapBlocks + 1);
    EXPECT_EQ(during.heapBytes, before.heapBytes + 300000);
    EXPECT_GE(during.peakBytes, during.heapBytes);
    EXPECT_GE(during.peakBytes, during.totalUsed) << "the peak counts what the total counts: pool blocks too";
    // 48 bytes occupy a 64-byte cell. The total may rise by more, because a pool can take a whole
    // new block to supply one cell.
    EXPECT_GE(during.totalUsed, before.totalUsed + 300000 + 64);

    MemoryManager_DumpStats(collect, &seen, false);
    ASSERT_EQ(seen.stats.size(), 3u);
    EXPECT_EQ(seen.stats[0].first, "totalUsed");
    EXPECT_EQ(seen.stats[1].first, "free");
    EXPECT_EQ(seen.stats[2].first, "peakUsage");
    EXPECT_EQ(seen.stats[2].second, during.peakBytes);
    char line[128];
    std::snprintf(line, sizeof line, "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(during.peakBytes),
                  static_cast<unsigned long long>(during.peakBytes), during.peakBytes / 1024.0 / 1024.0);
    EXPECT_NE(g_output.find(line), std::string::npos) << g_output;

    g_output.clear();
    MemoryManager_Free(big);
    // The last argument set to true keeps the dump from printing, and a null callback is accepted.
    MemoryManager_DumpStats(nullptr, nullptr, true);
    EXPECT_TRUE(g_output.empty());
    const MemoryManagerStats after = MemoryManager_GetStats();
    EXPECT_EQ(after.heapBytes, before.heapBytes);
    EXPECT_EQ(after.peakBytes, during.peakBytes);  // the peak stays

    // Pool bytes: what the memory manager's pools hold free, cell by cell.
    const int64_t pooled = MemoryManager_GetPoolBytes();
    MemoryManager_Free(cell);
    // The whole 64-byte cell becomes free, not the 48 bytes requested.
    EXPECT_EQ(MemoryManager_GetPoolBytes(), pooled + 64);

    // Pools that take new blocks while the heap shrinks: the total grows, and the peak with it.
    std::vector<void*> cells;
    // 20000 cells of 64 bytes are 1,280,000 bytes, well above the 300,000 just released, so the
    // total has to rise through the pools alone.
    for (int i = 0; i < 20000; ++i) cells.push_back(MemoryManager_Alloc(48, __FILE__, __LINE__, false));
    const MemoryManagerStats pooledUp = MemoryManager_GetStats();
    EXPECT_GT(pooledUp.totalUsed, after.totalUsed);
    EXPECT_GE(pooledUp.peakBytes, pooledUp.totalUsed);
    for (void* p : cells) MemoryManager_Free(p);
}

TEST_F(MemoryManagerTest, ConvenienceForms)
{
    auto* a = static_cast<int*>(MemoryManager_Calloc(1000, sizeof(int), __FILE__, __LINE__));
    EXPECT_TRUE(AllZero(a, 1000 * sizeof(int)));
    char* s = MemoryManager_StrDup("tag text", __FILE__, __LINE__);
    EXPECT_STREQ(s, "tag text");
    EXPECT_EQ(MemoryManager_StrDup(nullptr, __FILE__, __LINE__), nullptr);
    void* m = MemoryManager_ReallocRaw(MemoryManager_Malloc(3), 5000);
    EXPECT_TRUE(MemoryManager_IsAllocated(m));
    MemoryManager_Free(m);
    MemoryManager_Free(s);
    MemoryManager_Free(a);
}

// The cell is taken straight from its bucket, so Free has to find the owning pool from the
// address. The count is compared with an earlier reading because the bucket is global and may
// already hold live cells.
TEST_F(MemoryManagerTest, ValueCellPoolCellsFreedThroughTheManagerGoBackToTheirPool)
{
    void* cell = g_RValueCellBucket.Alloc();
    const int32_t inUse = g_RValueCellBucket.InUse();
    EXPECT_FALSE(MemoryManager_IsAllocated(cell));
    MemoryManager_Free(cell);
    EXPECT_EQ(g_RValueCellBucket.InUse(), inUse - 1);
    EXPECT_TRUE(g_RValueCellBucket.ValidateFreeList());
}

// Any thread may allocate, reallocate and free; each thread checks that nobody else wrote into
// its blocks.
TEST_F(MemoryManagerTest, ThreadsShareTheManager)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 4000;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed, and the values are read after
    // the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // A fixed seed per thread repeats the same operations in each run, though the threads
            // may interleave differently.
            std::mt19937 rng(static_cast<unsigned>(t));
            // Covers each pool class from 8 to 512 bytes and the 16384 one; 700 and 20000 go to
            // the heap.
            const size_t sizes[] = {4, 12, 24, 60, 100, 200, 500, 700, 16384, 20000};
            struct Live {
                unsigned char* p;
                size_t n;
            };
            std::vector<Live> live;
            // Runs from 1 to 6 and is never 0, so another thread's bytes and wrongly cleared
            // memory both show up as a mismatch.
            const unsigned char mark = static_cast<unsigned char>(t + 1);
            for (int i = 0; i < kRounds; ++i) {
                // 0 and 1 allocate, 2 reallocates, 3 frees. Allocation is twice as likely as
                // freeing, so the set of live blocks tends to grow.
                const int op = static_cast<int>(rng() % 4);
                if (op < 2 || live.empty()) {
                    const size_t n = sizes[rng() % 10];
                    auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
                    std::memset(p, mark, n);
                    live.push_back({p, n});
                    continue;
                }
                const size_t k = rng() % live.size();
                Live& l = live[k];
                // Checked before the block is reallocated or freed, since its content is about to
                // change or go.
                for (size_t j = 0; j < l.n; ++j)
                    if (l.p[j] != mark) {
                        ++failures[t];
                        break;
                    }
                if (op == 2) {
                    const size_t n = sizes[rng() % 10];
                    l.p = static_cast<unsigned char*>(MemoryManager_Realloc(l.p, n, __FILE__, __LINE__));
                    // The whole block is marked again, because a grown part arrives zeroed and
                    // would fail the next check.
                    std::memset(l.p, mark, n);
                    l.n = n;
                } else {
                    MemoryManager_Free(l.p);
                    // Removes the entry by moving the last one into its place. The pointer has to
                    // be freed first, since l refers to this same slot.
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            for (Live& l : live) MemoryManager_Free(l.p);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_TRUE(g_reports.empty());
}

#if defined(__SANITIZE_ADDRESS__)
// Pool cells are invisible to AddressSanitizer unless the pools tell it about them.
TEST_F(MemoryManagerDeathTest, AddressSanitizerSeesPoolCells)
{
    // The volatile access keeps the compiler from dropping the store as dead, which would leave
    // nothing to detect.
    auto useAfterFree = [] {
        auto* p = static_cast<volatile char*>(MemoryManager_Alloc(24, __FILE__, __LINE__, true));
        MemoryManager_Free(const_cast<char*>(p));
        p[4] = 1;
    };
    // Byte 40 is still inside the 64-byte cell, so no neighbour is touched; the error appears only
    // if the unused tail is poisoned.
    auto overflowIntoTheCellsSlack = [] {
        auto* p = static_cast<volatile char*>(MemoryManager_Alloc(40, __FILE__, __LINE__, true));
        p[40] = 1;
    };
    auto doubleFree = [] {
        void* p = MemoryManager_Alloc(24, __FILE__, __LINE__, true);
        MemoryManager_Free(p);
        MemoryManager_Free(p);
    };
    EXPECT_DEATH(useAfterFree(), "use-after-poison");
    EXPECT_DEATH(overflowIntoTheCellsSlack(), "use-after-poison");
    // Reported as poisoned memory and not as a double free, because the cell went back to its pool
    // and never to the C heap.
    EXPECT_DEATH(doubleFree(), "use-after-poison");
}
#endif

TEST(CharBuffer, GrowsByHalfAgainOrToTheNeed)
{
    struct Case {
        size_t capacity, used, needed, expected;
    };
    // The new capacity is one and a half times the old if that holds used + needed, else one and a
    // half times that sum. With 10, 8 and 4, 15 covers 12; with 10, 8 and 20, 15 falls short of
    // 28, so it becomes 42.
    const Case cases[] = {{0, 0, 10, 15}, {10, 8, 4, 15}, {10, 8, 20, 42}, {100, 100, 1, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CharBuffer b{nullptr, 0, 0};
        if (c.capacity) {
            b.data = static_cast<char*>(std::malloc(c.capacity));
            b.capacity = c.capacity;
            std::memset(b.data, 'x', c.capacity);
        }
        b.used = c.used;
        ASSERT_TRUE(CharBuffer_Grow(&b, c.needed));
        EXPECT_EQ(b.capacity, c.expected);
        // The entire old capacity is preserved, not just the used bytes.
        for (size_t i = 0; i < c.capacity; ++i) ASSERT_EQ(b.data[i], 'x');
        std::free(b.data);
    }
    CharBuffer b{nullptr, 0, 10};
    // 10 + SIZE_MAX - 5 would wrap round to 4, so the call fails and leaves the capacity as it
    // was.
    EXPECT_FALSE(CharBuffer_Grow(&b, SIZE_MAX - 5));
    EXPECT_EQ(b.capacity, 0u);
}

}  // namespace memory_manager_test
