#pragma once
// Large blocks straight from the system, for the memory manager's heap blocks of kLargeBlockMin
// bytes or more (the data file image, name maps, code tables) and its cell pools' blocks.
//
// A block is an anonymous private mapping whose start is aligned to 2 MB (or to a larger power of
// two when asked) and that asks the system for 2 MB pages (madvise MADV_HUGEPAGE) unless the caller
// asks for small pages. Where the
// system grants them, filling the block takes one page fault per 2 MB instead of one per 4 KB:
// handing out untouched memory a small page at a time is what made a brand-new process slow. The
// part past the last 2 MB boundary is rounded up to a whole 2 MB page when it is 1 MB or more (so at
// most 1 MB of a block lies unused in memory), else to whole 4 KB pages, which stay small. Where
// the system has no such pages, or refuses the advice, the block works the same with small pages.
//
// A new block reads as zeros. LargeBlock_Unmap gives the whole block back to the system at once.
//
// Thread safety: any thread may map and unmap.
#include <cstddef>

// Requests below this many bytes are not worth a mapping of their own.
constexpr size_t kLargeBlockMin = size_t{2} << 20;
// The alignment every block has at least.
constexpr size_t kLargeBlockAlign = size_t{2} << 20;

// The pages a block asks for. kLarge: 2 MB pages, for blocks filled whole at once (a file image,
// a table), where they save faults. kSmall: 4 KB pages, even where the system would hand out 2 MB
// pages unasked (madvise MADV_NOHUGEPAGE): for blocks filled a little at a time (the pools'
// chunks), where a 2 MB page makes 2 MB resident for the first cell touched in it.
enum class LargeBlockPages { kLarge, kSmall };

// A zero-filled block of `bytes` bytes starting at a multiple of `alignment` (a power of two; below
// kLargeBlockAlign counts as kLargeBlockAlign). Null when `bytes` is 0, the alignment is not a power
// of two, or the system has no memory for it.
void* LargeBlock_Map(size_t bytes, size_t alignment = kLargeBlockAlign, LargeBlockPages pages = LargeBlockPages::kLarge);
// Gives back a block from LargeBlock_Map; `bytes` is what was asked for. Null: nothing.
void LargeBlock_Unmap(void* block, size_t bytes);
// The length of the mapping LargeBlock_Map makes for `bytes`: every byte up to it is the block's.
size_t LargeBlock_Length(size_t bytes);
