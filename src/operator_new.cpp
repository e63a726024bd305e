// Global operator new and delete for the runner executable: every heap request of the program goes
// through the memory manager. Linked only into the executable, and only in builds without
// sanitizers, which need to see the system allocator.
#include <cstddef>
#include <new>

#include "core/memory_manager.h"

namespace {

constexpr const char* kTag = "Platform\\MemoryManager";

// Operator new must return a distinct block for size 0, so it asks for one byte.
void* Allocate(std::size_t size, int line) { return MemoryManager_Alloc(size ? size : 1, kTag, line, true); }

void* AllocateAligned(std::size_t size, std::align_val_t alignment, int line)
{
    return MemoryManager_AllocAligned(size ? size : 1, static_cast<std::size_t>(alignment), kTag, line, true);
}

// The throwing forms call the installed new-handler until the request succeeds or none is left.
template <class Retry>
void* OrThrow(void* p, Retry retry)
{
    while (!p) {
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
        p = retry();
    }
    return p;
}

}  // namespace

void* operator new(std::size_t size)
{
    return OrThrow(Allocate(size, 1858), [&] { return Allocate(size, 1858); });
}
void* operator new[](std::size_t size)
{
    return OrThrow(Allocate(size, 1871), [&] { return Allocate(size, 1871); });
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 1858); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 1871); }

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return OrThrow(AllocateAligned(size, alignment, 1858), [&] { return AllocateAligned(size, alignment, 1858); });
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return OrThrow(AllocateAligned(size, alignment, 1871), [&] { return AllocateAligned(size, alignment, 1871); });
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment, 1858);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment, 1871);
}

void operator delete(void* p) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, std::size_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::size_t) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager_Free(p); }
