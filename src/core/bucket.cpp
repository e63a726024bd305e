// Fixed-size cell pools: block creation, the address map of pool blocks, and the pool instances
// outside the memory manager.
#include "core/bucket.h"

#include <cstdlib>
#include <thread>

#include "core/large_block.h"
#include "core/memory_manager.h"

#if ORV_ASAN
#include <sanitizer/asan_interface.h>
void Bucket_Poison(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void Bucket_Unpoison(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
void Bucket_TouchLive(const void* p) { (void)*static_cast<const volatile char*>(p); }
#endif

constinit RValueCellBucket g_RValueCellBucket;
constinit VMStackBucket g_VMStackBucket;

void BucketLock::LockSlow()
{
    for (int spins = 0;; ++spins) {
        if (!held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire)) return;
        if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

// ---- Address map of pool blocks --------------------------------------------------------------
// Two levels over the 48-bit address space in units of one granule (64 KiB): the root covers
// address bits 32..47, a leaf bits 16..31. A pool block is granule-aligned and a whole number of
// granules long, so each granule belongs to at most one block. Entries are only ever added (blocks
// are never given back), so readers need no lock: an entry is published with a release store
// after the block's header has been written.
namespace {

constexpr int kGranuleBits = 16;
constexpr size_t kLeafEntries = size_t{1} << 16;
constexpr size_t kRootEntries = size_t{1} << 16;
static_assert(CBucketBase::kGranule == size_t{1} << kGranuleBits);

struct Leaf {
    std::atomic<char*> block[kLeafEntries];
};

constinit std::atomic<Leaf*> g_root[kRootEntries] = {};
constinit std::atomic<size_t> g_totalBlockBytes{0};

bool RegisterBlock(char* block, size_t size)
{
    for (uintptr_t a = reinterpret_cast<uintptr_t>(block); a < reinterpret_cast<uintptr_t>(block) + size; a += CBucketBase::kGranule) {
        if ((a >> 48) != 0) return false;
        std::atomic<Leaf*>& slot = g_root[a >> 32];
        Leaf* leaf = slot.load(std::memory_order_acquire);
        if (!leaf) {
            // Leaves are large but zero pages: only the touched parts become resident.
            Leaf* fresh = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)));
            if (!fresh) return false;
            if (slot.compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel)) {
                leaf = fresh;
            } else {
                std::free(fresh);  // another thread installed one; `leaf` now holds it
            }
        }
        leaf->block[(a >> kGranuleBits) & (kLeafEntries - 1)].store(block, std::memory_order_release);
    }
    return true;
}

// ---- Block memory ---------------------------------------------------------------------------
// Pool blocks are cut, one after the other, from large blocks (large_block.h) of kChunkBytes with
// small pages: a pool block is touched a cell at a time as cells are handed out, and with 2 MB
// pages the first cell of each 2 MB made all of it resident (a starting game held a whole chunk for
// the cells it had used). Pool blocks are never given back, so neither are the chunks. A chunk's
// tail too short for the next block stays unused.
constexpr size_t kChunkBytes = size_t{8} << 20;
static_assert(kChunkBytes % CBucketBase::kGranule == 0 && kLargeBlockAlign % CBucketBase::kGranule == 0);

constinit BucketLock g_chunkLock;
constinit char* g_chunkNext = nullptr;
constinit size_t g_chunkLeft = 0;

// `bytes` granules of block memory, granule-aligned and zero-filled; null when the system has none.
char* TakeBlockMemory(size_t bytes)
{
    g_chunkLock.Lock();
    if (bytes > g_chunkLeft) {
        const size_t chunk = bytes > kChunkBytes ? bytes : kChunkBytes;
        char* fresh = static_cast<char*>(LargeBlock_Map(chunk, kLargeBlockAlign, LargeBlockPages::kSmall));
        if (!fresh) {
            g_chunkLock.Unlock();
            return nullptr;
        }
        g_chunkNext = fresh;
        g_chunkLeft = chunk;
    }
    char* block = g_chunkNext;
    g_chunkNext += bytes;
    g_chunkLeft -= bytes;
    g_chunkLock.Unlock();
    return block;
}

}  // namespace

CBucketBase* CBucket_Lookup(const void* p, void** cellStart)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (cellStart) *cellStart = nullptr;
    if ((a >> 48) != 0) return nullptr;
    Leaf* leaf = g_root[a >> 32].load(std::memory_order_acquire);
    if (!leaf) return nullptr;
    char* block = leaf->block[(a >> kGranuleBits) & (kLeafEntries - 1)].load(std::memory_order_acquire);
    if (!block) return nullptr;
    CBucketBase* pool = reinterpret_cast<CBucketBase**>(block)[1];
    if (cellStart) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(block) + pool->firstCellOffset;
        if (a >= first) {
            const uintptr_t offset = a - first;
            if (offset < pool->cellsPerBlock * pool->cellSize) {
                const uintptr_t within = pool->cellShift >= 0 ? offset & (pool->cellSize - 1) : offset % pool->cellSize;
                *cellStart = reinterpret_cast<void*>(a - within);
            }
        }
    }
    return pool;
}

size_t CBucket_TotalBlockBytes() { return g_totalBlockBytes.load(std::memory_order_relaxed); }

// ---- CBucketBase --------------------------------------------------------------------------------

void CBucketBase::Init()
{
    lock.Lock();
    if (!blocks) {
        freeList = nullptr;
        bumpCursor = nullptr;
        bumpLeft = 0;
        inUse = 0;
        freeCount = 0;
    }
    lock.Unlock();
}

// Called with the lock held; releases it. Hands out the next never-used cell of the newest block,
// taking a new block when there is none. Cells of a new block are not threaded onto
// the free list up front, so its pages are touched only as cells are handed out.
void* CBucketBase::AllocSlow()
{
    if (bumpLeft == 0) {
        char* block = TakeBlockMemory(blockAllocSize);
        if (!block) {
            lock.Unlock();
            return nullptr;
        }
        reinterpret_cast<void**>(block)[0] = blocks;
        reinterpret_cast<CBucketBase**>(block)[1] = this;
        Bucket_Poison(block + firstCellOffset, cellsPerBlock * cellSize);
        if (!RegisterBlock(block, blockAllocSize)) {
            // Outside the mapped address range or out of memory for the map: the block cannot
            // be traced back, so it cannot be used (its memory stays unused).
            Bucket_Unpoison(block + firstCellOffset, cellsPerBlock * cellSize);
            lock.Unlock();
            return nullptr;
        }
        g_totalBlockBytes.fetch_add(blockAllocSize, std::memory_order_relaxed);
        MemoryManager_RaisePeak();
        blocks = block;
        bumpCursor = block + firstCellOffset;
        bumpLeft = cellsPerBlock;
        freeCount += cellsPerBlock;
    }
    void* cell = bumpCursor;
    bumpCursor += cellSize;
    --bumpLeft;
    --freeCount;
    ++inUse;
    Bucket_Unpoison(cell, cellSize);
    lock.Unlock();
    return cell;
}

bool CBucketBase::OwnsCell(const void* p) const
{
    void* cell = nullptr;
    return CBucket_Lookup(p, &cell) == this && cell == p;
}

bool CBucketBase::ValidateFreeList()
{
    lock.Lock();
    bool ok = true;
    size_t seen = 0;
    for (void* cell = freeList; cell;) {
        if (!OwnsCell(cell) || ++seen > freeCount) {  // a foreign cell, or a cycle
            ok = false;
            break;
        }
        Bucket_Unpoison(cell, sizeof(void*));
        void* next = *static_cast<void**>(cell);
        Bucket_Poison(cell, sizeof(void*));
        cell = next;
    }
    lock.Unlock();
    return ok;
}

int32_t CBucketBase::InUse()
{
    lock.Lock();
    const int32_t n = inUse;
    lock.Unlock();
    return n;
}

size_t CBucketBase::FreeCount()
{
    lock.Lock();
    const size_t n = freeCount;
    lock.Unlock();
    return n;
}

size_t CBucketBase::FreeBytes() { return FreeCount() * cellSize; }
