// Placeholder until the pooled manager lands: plain C heap.
#include "core/memory_manager.h"
#include <cstdlib>
#include <cstring>

void* MemoryManager_Alloc(size_t size, const char*, int, bool zero)
{
    if (size == 0) return nullptr;
    return zero ? std::calloc(1, size) : std::malloc(size);
}
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char*, int, bool zero)
{
    if (size == 0) return nullptr;
    void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p && zero) std::memset(p, 0, size);
    return p;
}
void* MemoryManager_Realloc(void* p, size_t size, const char*, int) { return std::realloc(p, size); }
void MemoryManager_Free(void* p) { std::free(p); }
