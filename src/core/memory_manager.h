#pragma once
// The memory manager: every heap allocation of the runner passes through here with a source tag
// (file and line). Small requests come from fixed-size cell pools; the rest from the C heap with a
// 32-byte guarded header.
#include <cstddef>
#include <cstdint>

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool zero);
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool zero);
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line);
void MemoryManager_Free(void* p);

#define MEM_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define MEM_ALLOC_RAW(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define MEM_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
