// The memory manager: size classes over the cell pools, guarded heap blocks with an address table,
// statistics and failure reports.
#include "core/memory_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/bucket.h"
#include "core/large_block.h"
#include "core/mutex.h"

namespace {

constexpr uint32_t kGuard1 = 0xDEADC0DE;
constexpr uint32_t kGuard2 = 0xBAADB00B;
constexpr uint32_t kAlignMarker = 0x1234ABCD;
constexpr uint32_t kAlignDistanceBit = 0x80000000u;
constexpr const char* kTag = "Platform\\MemoryManager";

struct BlockHeader {
    uint64_t zero;
    uint32_t size;  // requested size, low 32 bits
    uint32_t guard1;
    uint32_t guard2;
    int32_t line;
    const char* file;
};
static_assert(sizeof(BlockHeader) == 32, "the header is 32 bytes");

// ---- Locks ----------------------------------------------------------------------------------------
// Made on first use in storage that is never destroyed: blocks are freed by static destructors
// after main returns, and allocations happen in static constructors before it starts.

Mutex& GlobalMutex()  // "MemoryManagerMutex": heap path, address table, statistics
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* m = new (storage) Mutex("MemoryManagerMutex");
    return *m;
}

constexpr int kReallocLocks = 32;
Mutex& ReallocMutex(const void* p)  // "MemoryManagerReallocMutex": frees and reallocations of one address
{
    alignas(Mutex) static unsigned char storage[kReallocLocks][sizeof(Mutex)];
    static Mutex* locks = [] {
        for (auto& s : storage) new (s) Mutex("MemoryManagerReallocMutex");
        return reinterpret_cast<Mutex*>(storage);
    }();
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return locks[(((a >> 8) ^ a) * 7) & (kReallocLocks - 1)];
}

// ---- Pools ------------------------------------------------------------------------------------------

constinit CBucket<8, 0x20000, 1> g_pool8;
constinit CBucket<16, 0x40000, 1> g_pool16;
constinit CBucket<32, 0x40000, 1> g_pool32;
constinit CBucket<64, 0x80000, 1> g_pool64;
constinit CBucket<128, 0x80000, 1> g_pool128;
constinit CBucket<256, 0x100000, 1> g_pool256;
constinit CBucket<512, 0x200000, 1> g_pool512;
constinit CBucket<16384, 0x40000, 1> g_pool16384;

CBucketBase* const g_managerPools[] = {&g_pool8, &g_pool16, &g_pool32, &g_pool64, &g_pool128, &g_pool256, &g_pool512, &g_pool16384};

std::atomic<bool> g_ready{false};

CBucketBase* PoolFor(size_t size)
{
    if (size <= 8) return &g_pool8;
    if (size <= 16) return &g_pool16;
    if (size <= 32) return &g_pool32;
    if (size <= 64) return &g_pool64;
    if (size <= 128) return &g_pool128;
    if (size <= 256) return &g_pool256;
    if (size <= 512) return &g_pool512;
    if (size == 16384) return &g_pool16384;
    return nullptr;
}

// ---- Heap block table -------------------------------------------------------------------------------
// Open addressing with linear probing over the addresses handed out; storage straight from the C
// heap (this code serves operator new, so it must not use it). Guarded by the global mutex.

struct HeapEntry {
    uintptr_t key;     // address handed out; 0 = empty slot
    const char* file;  // tag
    size_t size;       // requested size of the underlying block
    size_t offset;     // distance of the handed-out address from the block's data (aligned blocks)
    int32_t line;
    bool damaged;  // guard words found overwritten; the block is kept out of the C heap
};

class HeapTable {
public:
    HeapEntry* Find(uintptr_t key)
    {
        if (!slots_) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return &slots_[i];
            if (slots_[i].key == 0) return nullptr;
        }
    }

    bool Insert(const HeapEntry& e)
    {
        if ((count_ + 1) * 2 > capacity_ && !Grow()) return false;
        size_t i = Home(e.key);
        while (slots_[i].key != 0) i = (i + 1) & mask_;
        slots_[i] = e;
        ++count_;
        return true;
    }

    // Removes an entry found by Find, shifting later members of its probe run back.
    void Erase(HeapEntry* e)
    {
        size_t hole = static_cast<size_t>(e - slots_);
        for (size_t i = (hole + 1) & mask_; slots_[i].key != 0; i = (i + 1) & mask_) {
            const size_t home = Home(slots_[i].key);
            // Move slot i into the hole when its home does not lie cyclically in (hole, i].
            if (((i - home) & mask_) >= ((i - hole) & mask_)) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = HeapEntry{};
        --count_;
    }

private:
    size_t Home(uintptr_t key) const { return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> shift_); }

    bool Grow()
    {
        const size_t capacity = capacity_ ? capacity_ * 2 : 1024;
        auto* slots = static_cast<HeapEntry*>(std::calloc(capacity, sizeof(HeapEntry)));
        if (!slots) return false;
        HeapEntry* old = slots_;
        const size_t oldCapacity = capacity_;
        slots_ = slots;
        capacity_ = capacity;
        mask_ = capacity - 1;
        shift_ = 64 - __builtin_ctzll(capacity);
        count_ = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].key != 0) Insert(old[i]);
        std::free(old);
        return true;
    }

    HeapEntry* slots_ = nullptr;
    size_t capacity_ = 0;
    size_t mask_ = 0;
    int shift_ = 64;
    size_t count_ = 0;
};

constinit HeapTable g_heap;

// Statistics. The block count and the heap bytes change under the global mutex; the heap bytes
// are read without it too, as the peak is: the peak is the most memory held at once, heap blocks
// and pool blocks together (the pools' blocks are memory taken as the heap's are), so that it is
// never below the total used, which counts both.
int64_t g_heapBlocks = 0;
std::atomic<int64_t> g_heapBytes{0};
std::atomic<int64_t> g_peakBytes{0};

void RaisePeak()
{
    const int64_t held = g_heapBytes.load(std::memory_order_relaxed) + static_cast<int64_t>(CBucket_TotalBlockBytes());
    int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (held > peak && !g_peakBytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

std::atomic<uint64_t> g_frame{0};
std::atomic<MemoryManagerTextFn> g_oomHandler{nullptr};
std::atomic<MemoryManagerTextFn> g_output{nullptr};

void Print(const char* text)
{
    MemoryManagerTextFn out = g_output.load(std::memory_order_acquire);
    if (out) {
        out(text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

// ---- Statistics ----------------------------------------------------------------------------------

int64_t AllPoolFreeBytes()
{
    int64_t n = 0;
    for (CBucketBase* pool : g_managerPools) n += static_cast<int64_t>(pool->FreeBytes());
    n += static_cast<int64_t>(g_VMStackBucket.FreeBytes());
    n += static_cast<int64_t>(g_RValueCellBucket.FreeBytes());
    return n;
}

MemoryManagerStats GatherStats()
{
    MutexLock hold(GlobalMutex());
    MemoryManagerStats s{};
    RaisePeak();
    s.heapBlocks = g_heapBlocks;
    s.heapBytes = g_heapBytes.load(std::memory_order_relaxed);
    s.peakBytes = g_peakBytes.load(std::memory_order_relaxed);
    s.poolFreeBytes = AllPoolFreeBytes();
    s.totalUsed = s.heapBytes + static_cast<int64_t>(CBucket_TotalBlockBytes()) - s.poolFreeBytes;
    // A pool block taken since the peak was raised above is counted in the total: the peak holds it.
    s.peakBytes = std::max(s.peakBytes, s.totalUsed);
    return s;
}

void PrintStatLine(const char* format, int64_t value)
{
    if (value == 0) return;
    char line[160];
    std::snprintf(line, sizeof line, format, static_cast<long long>(value), static_cast<unsigned long long>(value),
                  static_cast<double>(value) / 1024.0 / 1024.0);
    Print(line);
}

void PrintStats(const MemoryManagerStats& s)
{
    PrintStatLine("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", s.totalUsed);
    PrintStatLine("Free memory = %lld (0x%08llx) bytes %.2fMB\n", s.poolFreeBytes);
    PrintStatLine("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", s.peakBytes);
}

// ---- Failure reports ---------------------------------------------------------------------------------

void ReportAllocationFailure(size_t size)
{
    MemoryManagerTextFn handler = g_oomHandler.load(std::memory_order_acquire);
    if (!handler) return;
    PrintStats(GatherStats());
    char text[1024];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    handler(text);
}

// A damaged block is never silent: stderr always, and the handler when one is set.
void ReportDamage(const char* text)
{
    std::fputs(text, stderr);
    MemoryManagerTextFn handler = g_oomHandler.load(std::memory_order_acquire);
    if (handler) handler(text);
}

[[noreturn]] void ReallocOfForeignBlock()
{
    std::fputs("Why are we reallocing a block that we didn't alloc?!\n", stderr);
    std::fflush(stderr);
    std::abort();
}

// ---- Heap path ------------------------------------------------------------------------------------

// Where a heap block's memory comes from: a block of kLargeBlockMin bytes or more (its header and
// alignment slack included) is a mapping of its own (large_block.h): 2 MB pages where the system
// grants them, zero-filled by the system, and given back to it whole when freed. Smaller blocks
// come from the C heap. `bytes` is the block's requested size plus its header, so the table entry
// alone says which it is.
bool IsMapped(size_t bytes) { return bytes >= kLargeBlockMin; }

// Gives a block's memory back to where it came from.
void ReleaseBlock(void* block, size_t bytes)
{
    if (IsMapped(bytes)) {
        Bucket_Unpoison(block, LargeBlock_Length(bytes));  // a later mapping here must not inherit it
        LargeBlock_Unmap(block, bytes);
    } else {
        std::free(block);
    }
}

BlockHeader* HeaderOf(const HeapEntry& e) { return reinterpret_cast<BlockHeader*>(e.key - e.offset - sizeof(BlockHeader)); }

bool GuardsIntact(const HeapEntry& e)
{
    const BlockHeader* h = HeaderOf(e);
    if (h->guard1 != kGuard1 || h->guard2 != kGuard2) return false;
    if (e.offset == 0) return true;
    uint32_t marker[2];
    std::memcpy(marker, reinterpret_cast<const void*>(e.key - 8), sizeof marker);
    return marker[0] == kAlignMarker && marker[1] == (static_cast<uint32_t>(e.offset) | kAlignDistanceBit);
}

// A block of `size` bytes with its header; the address handed out is the first multiple of
// `alignment` at or after the data. Null on failure (no report).
// Above the C heap's own 16-byte alignment the underlying block is taken aligned to `alignment`,
// so that the layout depends on the alignment alone and never on the address the C heap returns:
// up to 32 the data itself is handed out; from 64 on, the data + alignment - 32, behind the aligned
// marker. (Taken from plain malloc, an aligned block had its marker only when the heap's address
// happened not to be aligned already.)
// `zero` clears the block; a large block is a new mapping, which the system hands over cleared,
// and a block from calloc skips clearing pages the system hands over already cleared.
void* HeapAlloc(size_t size, size_t alignment, const char* file, int line, bool zero)
{
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    const size_t bytes = size + sizeof(BlockHeader);
    void* raw = nullptr;
    if (IsMapped(bytes)) {
        raw = LargeBlock_Map(bytes, alignment);
        // Past the end lies no block: AddressSanitizer reports a write there.
        if (raw) Bucket_Poison(static_cast<char*>(raw) + bytes, LargeBlock_Length(bytes) - bytes);
    } else if (alignment <= 16) {
        raw = zero ? std::calloc(1, bytes) : std::malloc(bytes);
    } else if (posix_memalign(&raw, alignment, bytes) != 0) {
        raw = nullptr;
    } else if (zero) {
        std::memset(raw, 0, bytes);
    }
    auto* h = static_cast<BlockHeader*>(raw);
    if (!h) return nullptr;
    h->zero = 0;
    h->size = static_cast<uint32_t>(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->line = line;
    h->file = file;
    const uintptr_t data = reinterpret_cast<uintptr_t>(h + 1);
    const uintptr_t out = (data + alignment - 1) & ~(alignment - 1);
    if (out != data) {
        const uint32_t marker[2] = {kAlignMarker, static_cast<uint32_t>(out - data) | kAlignDistanceBit};
        std::memcpy(reinterpret_cast<void*>(out - 8), marker, sizeof marker);
    }
    {
        MutexLock hold(GlobalMutex());
        if (g_heap.Insert(HeapEntry{out, file, size, out - data, line, false})) {
            ++g_heapBlocks;
            g_heapBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
            RaisePeak();
            return reinterpret_cast<void*>(out);
        }
    }
    ReleaseBlock(h, bytes);
    return nullptr;
}

// Called under the global mutex for an entry whose guards were found overwritten: reports it once
// with its tag and keeps the block out of the C heap (whose own bookkeeping next to it is likely
// damaged too). The entry stays in the table, marked, so that the block is still known as ours.
void MarkDamaged(HeapEntry& e, char* text, size_t textSize)
{
    std::snprintf(text, textSize,
                  "Memory block damaged: the guard words before %p are overwritten "
                  "(block of %zu bytes allocated at %s:%d)\n",
                  reinterpret_cast<void*>(e.key), e.size - e.offset, e.file ? e.file : "?", e.line);
    e.damaged = true;
    --g_heapBlocks;
    g_heapBytes.fetch_sub(static_cast<int64_t>(e.size), std::memory_order_relaxed);
}

// Zero-fill of a pool cell covers the whole cell; AddressSanitizer then sees only `size` bytes.
void* PoolCell(CBucketBase* pool, size_t size, bool zero)
{
    void* cell = pool->Alloc();
    if (!cell) return nullptr;
    if (zero) std::memset(cell, 0, pool->cellSize);
    if (size < pool->cellSize) Bucket_Poison(static_cast<char*>(cell) + size, pool->cellSize - size);
    return cell;
}

}  // namespace

// ---- Interface ------------------------------------------------------------------------------------

void MemoryManager_Init()
{
    GlobalMutex();
    g_ready.store(true, std::memory_order_release);
}

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool zero)
{
    if (size == 0) return nullptr;
    void* p = nullptr;
    CBucketBase* pool = g_ready.load(std::memory_order_acquire) ? PoolFor(size) : nullptr;
    if (pool) {
        p = PoolCell(pool, size, zero);
    } else {
        p = HeapAlloc(size, 1, file, line, zero);
    }
    if (!p) ReportAllocationFailure(size);
    return p;
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool zero)
{
    if (alignment == 0) alignment = 1;
    if (size == 0 || (alignment & (alignment - 1)) != 0 || alignment > 0x40000000) return nullptr;
    if (size > SIZE_MAX - alignment) {
        ReportAllocationFailure(size);
        return nullptr;
    }
    const size_t inner = size + alignment - 1;
    void* p = nullptr;
    // Pool cells are aligned to their size, which is at least `inner` and so at least `alignment`.
    CBucketBase* pool = g_ready.load(std::memory_order_acquire) ? PoolFor(inner) : nullptr;
    if (pool) {
        p = PoolCell(pool, size, false);
    } else {
        p = HeapAlloc(inner, alignment, file, line, false);
    }
    if (!p) {
        ReportAllocationFailure(inner);
        return nullptr;
    }
    if (zero) std::memset(p, 0, size);
    return p;
}

void MemoryManager_Free(void* p)
{
    if (!p) return;
    void* cell = nullptr;
    if (CBucketBase* pool = CBucket_Lookup(p, &cell)) {
        if (cell != p) {
            char text[160];
            std::snprintf(text, sizeof text, "Memory free of %p ignored: it is not the start of a pool cell\n", p);
            ReportDamage(text);
            return;
        }
        // The pool's own lock orders frees of a cell; the realloc lock adds nothing here.
        pool->Free(p);
        return;
    }

    MutexLock hold(ReallocMutex(p));
    char text[512];
    void* block = nullptr;
    size_t blockBytes = 0;
    bool foreign = false;
    {
        MutexLock global(GlobalMutex());
        HeapEntry* e = g_heap.Find(reinterpret_cast<uintptr_t>(p));
        if (!e) {
            foreign = true;  // not ours: the C runtime's
        } else if (e->damaged) {
            return;  // reported when found damaged; stays out of the C heap
        } else if (!GuardsIntact(*e)) {
            MarkDamaged(*e, text, sizeof text);
        } else {
            block = HeaderOf(*e);
            blockBytes = e->size + sizeof(BlockHeader);
            --g_heapBlocks;
            g_heapBytes.fetch_sub(static_cast<int64_t>(e->size), std::memory_order_relaxed);
            g_heap.Erase(e);
        }
    }
    if (foreign) {
        std::free(p);
    } else if (block) {
        ReleaseBlock(block, blockBytes);
    } else {
        ReportDamage(text);
    }
}

void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line)
{
    if (!p) return MemoryManager_Alloc(size, file, line, true);
    MutexLock hold(ReallocMutex(p));

    void* cell = nullptr;
    CBucketBase* pool = CBucket_Lookup(p, &cell);
    size_t oldSize = 0;
    bool damaged = false;
    char text[512];
    if (pool) {
        if (cell != p) ReallocOfForeignBlock();
        oldSize = pool->cellSize;
        if (size == oldSize) {
            Bucket_Unpoison(p, oldSize);
            return p;
        }
    } else {
        MutexLock global(GlobalMutex());
        HeapEntry* e = g_heap.Find(reinterpret_cast<uintptr_t>(p));
        if (!e || e->damaged) ReallocOfForeignBlock();
        oldSize = e->size - e->offset;
        if (!GuardsIntact(*e)) {
            MarkDamaged(*e, text, sizeof text);
            damaged = true;
        } else if (size == oldSize) {
            return p;
        }
    }
    if (damaged) ReportDamage(text);

    if (size == 0) {
        if (!damaged) MemoryManager_Free(p);
        return nullptr;
    }
    void* q = MemoryManager_Alloc(size, file, line, true);
    if (!q) return nullptr;
    if (pool) Bucket_Unpoison(p, oldSize);  // the bytes past the requested size were hidden
    std::memcpy(q, p, size < oldSize ? size : oldSize);
    if (!damaged) MemoryManager_Free(p);
    return q;
}

bool MemoryManager_IsAllocated(const void* p)
{
    if (!p || CBucket_Lookup(p)) return false;
    char text[512];
    {
        MutexLock global(GlobalMutex());
        HeapEntry* e = g_heap.Find(reinterpret_cast<uintptr_t>(p));
        if (!e || e->damaged) return false;
        if (GuardsIntact(*e)) return true;
        // Found damaged here: reported now (once), like a free would.
        MarkDamaged(*e, text, sizeof text);
    }
    ReportDamage(text);
    return false;
}

int64_t MemoryManager_GetPoolBytes()
{
    int64_t n = 0;
    for (CBucketBase* pool : g_managerPools) n += static_cast<int64_t>(pool->FreeBytes());
    return n + static_cast<int64_t>(g_VMStackBucket.FreeBytes());
}

MemoryManagerStats MemoryManager_GetStats() { return GatherStats(); }

void MemoryManager_RaisePeak() { RaisePeak(); }

void MemoryManager_DumpStats(MemoryStatFn fn, void* user, bool quiet)
{
    const MemoryManagerStats s = GatherStats();
    if (fn) {
        if (s.totalUsed) fn(user, "totalUsed", s.totalUsed);
        if (s.poolFreeBytes) fn(user, "free", s.poolFreeBytes);
        if (s.peakBytes) fn(user, "peakUsage", s.peakBytes);
    }
    if (!quiet) PrintStats(s);
}

void MemoryManager_LogEvent(const char*, ...) {}

void MemoryManager_NextFrame() { g_frame.fetch_add(1, std::memory_order_relaxed); }
uint64_t MemoryManager_GetFrame() { return g_frame.load(std::memory_order_relaxed); }

void* MemoryManager_Calloc(size_t count, size_t size, const char* file, int line)
{
    if (size != 0 && count > SIZE_MAX / size) {
        ReportAllocationFailure(SIZE_MAX);
        return nullptr;
    }
    return MemoryManager_Alloc(count * size, file, line, true);
}

void* MemoryManager_Malloc(size_t size) { return MemoryManager_Alloc(size, kTag, 1012, false); }

void* MemoryManager_ReallocRaw(void* p, size_t size) { return MemoryManager_Realloc(p, size, kTag, 76); }

char* MemoryManager_StrDup(const char* text, const char* file, int line)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n, file, line, true));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

MemoryManagerTextFn MemoryManager_SetOutOfMemoryHandler(MemoryManagerTextFn fn)
{
    return g_oomHandler.exchange(fn, std::memory_order_acq_rel);
}

MemoryManagerTextFn MemoryManager_SetOutput(MemoryManagerTextFn fn) { return g_output.exchange(fn, std::memory_order_acq_rel); }

namespace {
size_t ThreeHalves(size_t n) { return n / 2 * 3 + n % 2; }  // n x 3 / 2 without overflowing n x 3
}  // namespace

bool CharBuffer_Grow(CharBuffer* buffer, size_t needed)
{
    constexpr size_t kLimit = SIZE_MAX / 3 * 2;  // ThreeHalves stays representable up to here
    const size_t want = needed + buffer->used;
    if (want < needed || want > kLimit || buffer->capacity > kLimit) {  // the sizes overflow
        ReportAllocationFailure(SIZE_MAX);
        return false;
    }
    size_t capacity = ThreeHalves(buffer->capacity ? buffer->capacity : needed);
    if (capacity < want) capacity = ThreeHalves(want);
    if (capacity == 0) return true;  // nothing held, nothing needed
    char* data = static_cast<char*>(std::malloc(capacity));
    if (!data) {
        ReportAllocationFailure(capacity);
        return false;
    }
    if (buffer->data) std::memcpy(data, buffer->data, buffer->capacity);
    std::free(buffer->data);
    buffer->data = data;
    buffer->capacity = capacity;
    return true;
}
