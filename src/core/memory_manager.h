#pragma once
// The memory manager: every heap allocation of the runner passes through here with a source tag
// (file and line). Small requests come from fixed-size cell pools; the rest are heap blocks with a
// 32-byte guarded header, from the C heap, or, from 2 MB on (header included), from a mapping of
// their own that asks for 2 MB pages and goes back to the system when freed (large_block.h).
//
// Size classes (only once MemoryManager_Init has run; before it every request takes the heap path):
//   1..8, 9..16, 17..32, 33..64, 65..128, 129..256, 257..512 bytes, and exactly 16384 bytes: a
//   pool cell of that class (cells are aligned to their size); any other size: a heap block.
//
// Heap block header (32 bytes before the address handed out):
//   0: 8 bytes 0 | 8: requested size, low 32 bits | 12: 0xDEADC0DE | 16: 0xBAADB00B |
//   20: tag line (int32) | 24: tag file (pointer)
// An aligned heap block (alignment above 32) hands out data + alignment - 32, with the marker
// 0x1234ABCD at -8 and the distance to the data (bit 31 set) at -4; at 32 or less it hands out the
// data itself. The layout depends on the alignment alone, never on where the C heap put the block.
// Every heap block is also recorded in an address table with its size and tag, so that a block
// whose guard words were overwritten is still recognised as ours and reported with its tag, and a
// pointer that is not ours is recognised without reading the memory in front of it.
//
// Tags: `file` must point at text that lives for the whole run (a string literal or __FILE__).
//
// Thread safety: any thread may allocate, reallocate and free.
#include <cstddef>
#include <cstdint>

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool zero);
// `alignment` must be a power of two (0 counts as 1); any other value gives null.
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool zero);
// Null p allocates (zero-filled). Size 0 frees p and gives null. Otherwise the block moves to a
// block of `size` bytes, keeping min(old, new) bytes; bytes beyond the old size are zero. The
// same size, or the exact cell size of the pool holding p, gives p back unchanged. On failure the
// result is null and p stays allocated. A pointer that is not a block of ours ends the program.
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line);
// Reallocates the block the pointer variable `p` holds and stores the new address in it (not on
// failure: then p keeps the old block and the result is null).
template <class T>
T* MemoryManager_ReallocPtr(T*& p, size_t size, const char* file, int line)
{
    void* q = MemoryManager_Realloc(p, size, file, line);
    if (q || size == 0) p = static_cast<T*>(q);
    return static_cast<T*>(q);
}
// Null: nothing. A pool cell goes back to its pool; a heap block of ours to the C heap (after its
// guard words are checked: a damaged block is reported with its tag and kept out of the C heap);
// any other pointer is handed to the C runtime's free unchanged.
void MemoryManager_Free(void* p);

// Turns the pools on; called once by the module initialisation list. Blocks made before keep
// working.
void MemoryManager_Init();
// True for a live heap block of ours with intact guard words (also through an aligned address);
// false for pool cells, freed blocks and foreign pointers. A block of ours found with damaged
// guard words is reported (with its tag) as a free would report it, and is false from then on.
bool MemoryManager_IsAllocated(const void* p);
// Bytes held free by the memory manager's pools and the interpreter-stack pool.
int64_t MemoryManager_GetPoolBytes();

// Hands "totalUsed", "free" and "peakUsage" (each only when not 0) to `fn`, when given, and unless
// `quiet` prints them to the output channel.
using MemoryStatFn = void (*)(void* user, const char* name, int64_t value);
void MemoryManager_DumpStats(MemoryStatFn fn, void* user, bool quiet);

struct MemoryManagerStats {
    int64_t heapBlocks;     // live heap blocks
    int64_t heapBytes;      // bytes requested by them
    int64_t peakBytes;      // the most held at once: heap bytes + pool block bytes (never below totalUsed)
    int64_t poolFreeBytes;  // free bytes of every pool
    int64_t totalUsed;      // heap bytes + pool block bytes - pool free bytes
};
MemoryManagerStats MemoryManager_GetStats();
// Raises the peak to what is held now; the pools call it when they take a block.
void MemoryManager_RaisePeak();

// Events for a memory-tracking stream. The runner never opens one, so this records nothing.
void MemoryManager_LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Counts main-loop ticks.
void MemoryManager_NextFrame();
uint64_t MemoryManager_GetFrame();

// Convenience forms.
void* MemoryManager_Calloc(size_t count, size_t size, const char* file, int line);  // zero-filled count x size
void* MemoryManager_Malloc(size_t size);                                            // not zero-filled
void* MemoryManager_ReallocRaw(void* p, size_t size);                               // MemoryManager_Realloc with a fixed tag
char* MemoryManager_StrDup(const char* text, const char* file, int line);           // null for null text

// Where reports go. The out-of-memory handler receives the allocation-failure text (after the
// statistics lines have gone to the output channel); without a handler a failure only returns
// null. A damaged block or a bad pointer handed to Free is written to stderr and also passed to
// the handler when one is set; that report may come from inside MemoryManager_Free, so the handler
// should not throw then. The output channel receives the statistics lines (stdout by default).
// Each setter returns the previous function; null restores the default.
using MemoryManagerTextFn = void (*)(const char* text);
MemoryManagerTextFn MemoryManager_SetOutOfMemoryHandler(MemoryManagerTextFn fn);
MemoryManagerTextFn MemoryManager_SetOutput(MemoryManagerTextFn fn);

// A growable byte buffer; `data` comes from the C heap (release it with free()).
struct CharBuffer {
    char* data;
    size_t capacity;
    size_t used;
};
// Grows the buffer to hold `needed` more bytes: capacity x 3 / 2 (needed x 3 / 2 when empty), or
// (needed + used) x 3 / 2 when that is still short. The content is kept. False when out of memory,
// the buffer then unchanged.
bool CharBuffer_Grow(CharBuffer* buffer, size_t needed);

#define MEM_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define MEM_ALLOC_RAW(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define MEM_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
