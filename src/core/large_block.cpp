// Large blocks from aligned anonymous mappings that ask for 2 MB pages.
#include "core/large_block.h"

#include <sys/mman.h>

#include <cstdint>

#include "core/sanitizers.h"

#if ORV_ASAN
#include <sanitizer/lsan_interface.h>
// The leak checker scans the C heap for pointers but not mappings of our own: every block is
// registered as a region to scan, or whatever only a block points at would count as leaked.
#define LARGE_BLOCK_REGISTER(p, n) __lsan_register_root_region((p), (n))
#define LARGE_BLOCK_UNREGISTER(p, n) __lsan_unregister_root_region((p), (n))
#else
#define LARGE_BLOCK_REGISTER(p, n) ((void)0)
#define LARGE_BLOCK_UNREGISTER(p, n) ((void)0)
#endif

namespace {

constexpr size_t kPage = 4096;

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) & ~(unit - 1); }

}  // namespace

size_t LargeBlock_Length(size_t bytes)
{
    const size_t tail = bytes & (kLargeBlockAlign - 1);
    return tail >= kLargeBlockAlign / 2 ? RoundUp(bytes, kLargeBlockAlign) : RoundUp(bytes, kPage);
}

void* LargeBlock_Map(size_t bytes, size_t alignment, LargeBlockPages pages)
{
    if (bytes == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    if (alignment < kLargeBlockAlign) alignment = kLargeBlockAlign;
    if (bytes > SIZE_MAX / 2 - alignment) return nullptr;  // no room to round and align
    const size_t length = LargeBlock_Length(bytes);
    // Mapped with room to slide to the alignment; the slack on both sides goes back at once.
    const size_t span = length + alignment - kPage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = RoundUp(begin, alignment);
    if (start > begin) munmap(raw, start - begin);
    const uintptr_t end = begin + span;
    if (end > start + length) munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    // Advice only: without it (or where the system has no 2 MB pages) the block has small pages.
    if (pages == LargeBlockPages::kSmall) madvise(reinterpret_cast<void*>(start), length, MADV_NOHUGEPAGE);
    else if (length >= kLargeBlockAlign) madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    LARGE_BLOCK_REGISTER(reinterpret_cast<void*>(start), length);
    return reinterpret_cast<void*>(start);
}

void LargeBlock_Unmap(void* block, size_t bytes)
{
    if (!block) return;
    LARGE_BLOCK_UNREGISTER(block, LargeBlock_Length(bytes));
    munmap(block, LargeBlock_Length(bytes));
}
