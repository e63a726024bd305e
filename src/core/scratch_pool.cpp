// Frame-lifetime scratch memory.
#include "core/scratch_pool.h"

#include <cstdint>

#include "core/bucket.h"
#include "core/memory_manager.h"

namespace {

constexpr const char* kTag = "Platform\\ScratchPool";
constexpr size_t kInitialSize = 64 * 1024;
constexpr size_t kAlign = 16;

struct OverflowBlock {  // followed by its data
    OverflowBlock* next;
    size_t size;
};
static_assert(sizeof(OverflowBlock) == kAlign);

char* g_main = nullptr;
size_t g_mainSize = 0;
char* g_cursor = nullptr;
size_t g_remaining = 0;
size_t g_lastSize = 0;  // size of the last block taken (main or overflow)
OverflowBlock* g_overflow = nullptr;

size_t ThreeHalves(size_t n) { return n / 2 * 3 + n % 2; }

// Scratch memory not handed out this frame is poisoned for AddressSanitizer, so that a pointer
// kept past the frame's end is caught; blocks are unpoisoned before they go back.
void Release(void* block, size_t size)
{
    Bucket_Unpoison(block, size);
    MemoryManager_Free(block);
}

void TakeMainBlock(size_t size)
{
    g_main = static_cast<char*>(MemoryManager_Alloc(size, kTag, __LINE__, false));
    g_mainSize = g_main ? size : 0;
    g_lastSize = g_mainSize;
    g_cursor = g_main;
    g_remaining = g_mainSize;
    Bucket_Poison(g_main, g_mainSize);
}

}  // namespace

void* ScratchPool_Alloc(size_t n)
{
    if (n > SIZE_MAX / 2) return nullptr;
    n = (n + kAlign - 1) & ~(kAlign - 1);
    if (!g_main && !g_overflow) TakeMainBlock(kInitialSize);
    if (g_remaining < n) {
        size_t size = ThreeHalves(g_lastSize > n ? g_lastSize : n);
        size = (size + kAlign - 1) & ~(kAlign - 1);
        auto* block = static_cast<OverflowBlock*>(MemoryManager_Alloc(sizeof(OverflowBlock) + size, kTag, __LINE__, true));
        if (!block) return nullptr;
        block->next = g_overflow;
        block->size = size;
        g_overflow = block;
        g_cursor = reinterpret_cast<char*>(block + 1);
        g_remaining = size;
        g_lastSize = size;
        Bucket_Poison(g_cursor, size);
    }
    void* p = g_cursor;
    Bucket_Unpoison(p, n);
    g_cursor += n;
    g_remaining -= n;
    return p;
}

void ScratchPool_ResetFrame()
{
    while (g_overflow) {
        OverflowBlock* next = g_overflow->next;
        Release(g_overflow, sizeof(OverflowBlock) + g_overflow->size);
        g_overflow = next;
    }
    if (g_lastSize != g_mainSize) {
        // The contents are dead, so the larger block is taken fresh rather than reallocated.
        const size_t size = g_lastSize;
        Release(g_main, g_mainSize);
        TakeMainBlock(size);
        return;
    }
    g_cursor = g_main;
    g_remaining = g_mainSize;
    Bucket_Poison(g_main, g_mainSize);
}

size_t ScratchPool_MainSize() { return g_mainSize; }
