#pragma once
// Fixed-size cell pools. A pool hands out cells of one size carved from large blocks, which are cut
// from mappings with small pages (large_block.h), so that only the cells touched are resident;
// freed cells go on a free list linked through their first word, and blocks are never given back.
// Every pool block is registered in a process-wide address map, so that any pointer can be traced
// to the pool that owns it (CBucket_Lookup) without touching the pointed-to memory.
//
// Block layout: word 0 links the pool's blocks, word 1 points at the owning pool; cells follow,
// aligned to their own size when that is a power of two (8 in the 8-byte pool, 32768 in the
// 32768-byte pool), else to 16.
//
// Thread safety: each pool has its own lock ("BucketMutex"), a short spin lock, so any thread may
// allocate and free. Pools are constant-initialised: a global pool is usable before any static
// constructor has run and stays usable until the process ends.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/sanitizers.h"

// Lets AddressSanitizer see pool cells: free cells are poisoned, cells handed out are not.
// No-ops in builds without AddressSanitizer.
// Bucket_TouchLive reads the first byte, so that a free of a cell that is already free (poisoned)
// is reported.
#if ORV_ASAN
void Bucket_Poison(const void* p, size_t n);
void Bucket_Unpoison(const void* p, size_t n);
void Bucket_TouchLive(const void* p);
#else
inline void Bucket_Poison(const void*, size_t) {}
inline void Bucket_Unpoison(const void*, size_t) {}
inline void Bucket_TouchLive(const void*) {}
#endif

// A spin lock for the few instructions of a pool operation; waits yield the processor.
class BucketLock {
public:
    constexpr BucketLock() = default;
    BucketLock(const BucketLock&) = delete;
    BucketLock& operator=(const BucketLock&) = delete;
    void Lock()
    {
        if (held_.exchange(true, std::memory_order_acquire)) LockSlow();
    }
    void Unlock() { held_.store(false, std::memory_order_release); }

private:
    void LockSlow();
    std::atomic<bool> held_{false};
};

class CBucketBase;

// The pool whose block holds p, or null for any other pointer (lock-free; reads only the address
// map, never *p). When cellStart is given it receives the start of the cell holding p, or null
// when p lies in the block's header or padding.
CBucketBase* CBucket_Lookup(const void* p, void** cellStart = nullptr);

// Bytes of all pool blocks taken so far.
size_t CBucket_TotalBlockBytes();

class CBucketBase {
public:
    // Virtual operations, in slot order.
    // Empties the lists and the counts. Does nothing once the pool has blocks: resetting a pool
    // whose cells are in use would lose them.
    virtual void Init();
    // Walks the free list under the lock; false when a free cell lies in none of the pool's blocks
    // (or not on a cell boundary), i.e. the list is corrupt. A debugging aid.
    virtual bool ValidateFreeList();
    virtual size_t GetElementSize() const { return cellSize; }
    // Returns a cell to the pool. Pools that check (flag 0) return false, and do nothing, for a
    // pointer that is not a cell of theirs; the others accept every pointer.
    virtual bool Free(void* cell) = 0;

    // A cell of GetElementSize() bytes (contents undefined), or null when the system has no memory left.
    void* Alloc()
    {
        lock.Lock();
        void* cell = freeList;
        if (cell) {
            Bucket_Unpoison(cell, cellSize);
            freeList = *static_cast<void**>(cell);
            --freeCount;
            ++inUse;
            lock.Unlock();
            return cell;
        }
        return AllocSlow();  // releases the lock
    }

    // Counts, each read under the pool's lock.
    int32_t InUse();
    size_t FreeCount();
    size_t FreeBytes();  // FreeCount() x cell size

    // True when p is the start of a cell of one of this pool's blocks.
    bool OwnsCell(const void* p) const;

    const size_t cellSize;
    const size_t bytesPerBlock;
    const size_t cellsPerBlock;    // (bytes per block / cell size) - 1
    const size_t firstCellOffset;  // from the block's start
    const size_t blockAllocSize;   // bytes taken per block
    const int cellShift;           // log2 of the cell size when that is a power of two, else -1
    const bool checksFree;         // flag 0: Free verifies ownership

protected:
    constexpr CBucketBase(size_t cellSize_, size_t bytesPerBlock_, bool checksFree_)
        : cellSize(cellSize_),
          bytesPerBlock(bytesPerBlock_),
          cellsPerBlock(bytesPerBlock_ / cellSize_ - 1),
          firstCellOffset(CellAlign(cellSize_) > 16 ? CellAlign(cellSize_) : 16),
          blockAllocSize(RoundToGranule(bytesPerBlock_ + cellSize_ + 16)),
          cellShift((cellSize_ & (cellSize_ - 1)) == 0 ? __builtin_ctzll(cellSize_) : -1),
          checksFree(checksFree_)
    {
    }
    ~CBucketBase() = default;  // pools live for the whole process

    // Pushes a cell on the free list.
    void PushFree(void* cell)
    {
        Bucket_TouchLive(cell);
        Bucket_Unpoison(cell, cellSize);  // the part past the requested size may be hidden
        lock.Lock();
        *static_cast<void**>(cell) = freeList;
        Bucket_Poison(cell, cellSize);
        freeList = cell;
        ++freeCount;
        --inUse;
        lock.Unlock();
    }

public:
    // Pool blocks are aligned to, and sized in multiples of, this many bytes: the address map's unit.
    static constexpr size_t kGranule = 64 * 1024;
    static constexpr size_t CellAlign(size_t size) { return (size & (size - 1)) == 0 ? size : 16; }
    static constexpr size_t RoundToGranule(size_t n) { return (n + kGranule - 1) / kGranule * kGranule; }

private:
    void* AllocSlow();

    BucketLock lock;             // "BucketMutex"
    void* blocks = nullptr;      // newest block first, linked through word 0
    void* freeList = nullptr;    // free cells, linked through their first word
    char* bumpCursor = nullptr;  // cells of the newest block never handed out yet
    size_t bumpLeft = 0;
    int32_t inUse = 0;     // cells handed out
    size_t freeCount = 0;  // free-list cells plus never-used cells
};

// A pool of CellSize-byte cells in blocks of BytesPerBlock bytes. Flag 0: Free checks that the
// cell is one of this pool's; flag 1: Free accepts every cell (the memory manager has already
// traced the pointer to this pool).
template <size_t CellSize, size_t BytesPerBlock, int Flag>
class CBucket final : public CBucketBase {
    static_assert(CellSize >= 8 && CellSize % 8 == 0, "cells hold the free-list link");
    static_assert(BytesPerBlock / CellSize >= 2, "a block holds at least one cell");
    static_assert(CellAlign(CellSize) <= kGranule, "cells cannot be aligned beyond a block's alignment");

public:
    constexpr CBucket() : CBucketBase(CellSize, BytesPerBlock, Flag == 0) {}
    size_t GetElementSize() const override { return CellSize; }
    bool Free(void* cell) override
    {
        if constexpr (Flag == 0) {
            if (!OwnsCell(cell)) return false;
        }
        PushFree(cell);
        return true;
    }
};

// Pools outside the memory manager's own size classes.
using RValueCellBucket = CBucket<16, 0x100000, 0>;  // value cells of object variables
using VMStackBucket = CBucket<32768, 0x100000, 0>;  // interpreter stacks
extern RValueCellBucket g_RValueCellBucket;
extern VMStackBucket g_VMStackBucket;
