// Large blocks: aligned, zero-filled, usable to their last byte, advised for 2 MB pages, unmapped
// when given back; and the memory manager's heap blocks from 2 MB on, which use them.
#include "core/large_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/memory_manager.h"

namespace large_block_test {

constexpr size_t kMB = size_t{1} << 20;

bool AllZero(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// True when the page holding p is mapped (mincore fails with ENOMEM on unmapped pages).
bool Mapped(const void* p)
{
    unsigned char resident = 0;
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{4095});
    return mincore(page, 4096, &resident) == 0 || errno != ENOMEM;
}

// The "VmFlags" line of the mapping holding p, from /proc/self/smaps ("" when none holds it).
std::string VmFlagsOf(const void* p)
{
    const auto a = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = a >= begin && a < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

// Whether the system takes advice for 2 MB pages ("never" refuses it; no such file: no such pages).
bool HugePagesOnRequest()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    return std::getline(f, modes) && modes.find("[never]") == std::string::npos;
}

TEST(LargeBlock, MapsAlignedZeroedBlocksAdvisedForLargePagesAndUnmapsThem)
{
    struct Case {
        size_t bytes, alignment;  // alignment 0: the default
        size_t length;            // of the mapping: whole 4 KB pages, or a whole 2 MB page for a tail of 1 MB or more
    };
    const Case cases[] = {{1, 0, 4096},
                          {4095, 0, 4096},
                          {4097, 0, 8192},
                          {kMB - 1, 0, kMB},
                          {kMB + 3, 0, 2 * kMB},
                          {2 * kMB - 1, 0, 2 * kMB},
                          {2 * kMB, 0, 2 * kMB},
                          {2 * kMB + 1, 0, 2 * kMB + 4096},
                          {3 * kMB - 1, 0, 3 * kMB},
                          {5 * kMB + 123, 0, 6 * kMB},
                          {8 * kMB, 0, 8 * kMB},
                          {3 * kMB + 7, 8 * kMB, 4 * kMB},
                          {4096, 4096, 4096},
                          {2 * kMB, 64 * kMB, 2 * kMB}};
    const bool advised = HugePagesOnRequest();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, alignment " << c.alignment);
        EXPECT_EQ(LargeBlock_Length(c.bytes), c.length);
        auto* p = static_cast<unsigned char*>(c.alignment ? LargeBlock_Map(c.bytes, c.alignment) : LargeBlock_Map(c.bytes));
        ASSERT_NE(p, nullptr);
        const size_t alignment = c.alignment > kLargeBlockAlign ? c.alignment : kLargeBlockAlign;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_TRUE(AllZero(p, c.length));
        std::memset(p, 0xC3, c.length);  // usable to the end of the mapping
        const std::string flags = VmFlagsOf(p);
        ASSERT_FALSE(flags.empty());
        // Only blocks that can hold a 2 MB page ask for one.
        EXPECT_EQ(flags.find(" hg") != std::string::npos, advised && c.length >= 2 * kMB) << flags;
        LargeBlock_Unmap(p, c.bytes);
        EXPECT_FALSE(Mapped(p));
        EXPECT_FALSE(Mapped(p + c.length - 1));
    }
    // Small pages asked for (the pools' chunks): marked never to take 2 MB pages, even where the
    // system would hand them out unasked.
    auto* small = static_cast<unsigned char*>(LargeBlock_Map(8 * kMB, kLargeBlockAlign, LargeBlockPages::kSmall));
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(AllZero(small, 8 * kMB));
    const std::string smallFlags = VmFlagsOf(small);
    EXPECT_EQ(smallFlags.find(" hg"), std::string::npos) << smallFlags;
    if (advised) {
        EXPECT_NE(smallFlags.find(" nh"), std::string::npos) << smallFlags;
    }
    LargeBlock_Unmap(small, 8 * kMB);
    EXPECT_EQ(LargeBlock_Map(0), nullptr);
    EXPECT_EQ(LargeBlock_Map(4096, 3 * kMB), nullptr);    // not a power of two
    EXPECT_EQ(LargeBlock_Map(SIZE_MAX - 4096), nullptr);  // no room to align
    EXPECT_EQ(LargeBlock_Map(size_t{1} << 46), nullptr);  // more than the system has
    LargeBlock_Unmap(nullptr, 4096);
}

// Heap blocks whose size with the 32-byte header reaches 2 MB are mappings of their own: aligned as
// asked, zero-filled as asked (also where a dirty block was just freed), counted like any heap block,
// and unmapped when freed. Just below, a block comes from the C heap and nothing changes for it.
TEST(LargeBlock, MemoryManagerHeapBlocksFromTwoMegabytesOnAreMappingsOfTheirOwn)
{
    MemoryManager_Init();
    struct Case {
        size_t size, alignment;  // alignment 0: MemoryManager_Alloc
        bool mapped;
    };
    // An aligned request takes its size + alignment - 1 bytes, plus the header.
    const Case cases[] = {{2 * kMB - 33, 0, false},      {2 * kMB - 32, 0, true},      {2 * kMB + 1, 0, true},
                          {3 * kMB + 5, 0, true},        {2 * kMB - 4128, 4096, false}, {2 * kMB - 4127, 4096, true},
                          {67538943, 4096, true},        {5 * kMB + 9, 64, true},       {3 * kMB, 4 * kMB, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, alignment " << c.alignment);
        for (const bool zero : {true, false}) {
            const MemoryManagerStats before = MemoryManager_GetStats();
            auto* p = static_cast<unsigned char*>(c.alignment ? MemoryManager_AllocAligned(c.size, c.alignment, __FILE__, __LINE__, zero)
                                                              : MemoryManager_Alloc(c.size, __FILE__, __LINE__, zero));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.alignment ? c.alignment : 16), 0u);
            EXPECT_TRUE(MemoryManager_IsAllocated(p));
            if (zero) {
                EXPECT_TRUE(AllZero(p, c.size));
            }
            std::memset(p, 0x5A, c.size);  // dirty, for the next round over the same memory
            const MemoryManagerStats during = MemoryManager_GetStats();
            EXPECT_EQ(during.heapBlocks, before.heapBlocks + 1);
            EXPECT_EQ(during.heapBytes - before.heapBytes, static_cast<int64_t>(c.size + (c.alignment ? c.alignment - 1 : 0)));
            EXPECT_EQ(VmFlagsOf(p).find(" hg") != std::string::npos, c.mapped && HugePagesOnRequest());
            MemoryManager_Free(p);
            const MemoryManagerStats after = MemoryManager_GetStats();
            EXPECT_EQ(after.heapBlocks, before.heapBlocks);
            EXPECT_EQ(after.heapBytes, before.heapBytes);
            if (c.mapped) {
                EXPECT_FALSE(Mapped(p));
                EXPECT_FALSE(Mapped(p + c.size - 1));
            }
        }
    }
}

}  // namespace large_block_test
