// The buffer table: slots, creation, lookup and deletion by index.
#include "data/buffer_table.h"

#include <algorithm>

#include "core/console.h"
#include "data/buffer.h"
#include "script/error.h"

// Maps script indices to the buffers the table owns. A buffer is built first; Buffer_Adopt then
// reserves a slot and stores the pointer in it. Lookups go through Buffer_Get, which shows free
// and reserved slots alike as null, so the other functions need no knowledge of the marker. Only
// the reservation takes allocLock here.
BufferState g_Buffers;

namespace {

// The marker of a reserved slot (never a buffer's address).
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t{1});

void Store(int32_t index, IBuffer* buffer) { g_Buffers.slots[static_cast<size_t>(index)] = buffer; }

}  // namespace

int32_t Buffer_ReserveSlot()
{
    MutexLock lock(g_Buffers.allocLock);
    std::vector<IBuffer*>& slots = g_Buffers.slots;
    // A reserved slot is not null, so two reservations cannot receive the same index even before
    // the first one is stored.
    const auto freeSlot = std::find(slots.begin(), slots.end(), nullptr);
    if (freeSlot != slots.end()) {
        *freeSlot = kReserved;
        return static_cast<int32_t>(freeSlot - slots.begin());
    }
    // The old size is the first new slot. The first reservation makes 32 slots and returns 0; with
    // all 32 taken, the next one grows the table to 64 and returns 32.
    const size_t old = slots.size();
    slots.resize(old == 0 ? 32 : old * 2, nullptr);
    slots[old] = kReserved;
    return static_cast<int32_t>(old);
}

int32_t Buffer_Adopt(IBuffer* buffer)
{
    const int32_t index = Buffer_ReserveSlot();
    Store(index, buffer);
    return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment)
{
    // Size and alignment are passed on unchecked; buffer_create tests them before it calls this.
    switch (kind) {
        case BUFFER_FIXED:
        case BUFFER_GROW:
        case BUFFER_WRAP:
        case BUFFER_VBUFFER: return Buffer_Adopt(new Buffer_Standard(size, kind, alignment));
        case BUFFER_FAST: return Buffer_Adopt(new Buffer_Fast(size, alignment));
        default:
            Error_Report("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
            return -1;
    }
}

int32_t Buffer_CreateFromMemory(void* block, int32_t size, bool owns, int32_t kind, int32_t alignment)
{
    IBuffer* buffer;
    if (kind == BUFFER_FAST) {
        buffer = new Buffer_Fast(size, alignment);
        buffer->WriteRaw(BUFFER_U8, block, size);
    } else {
        buffer = new Buffer_Standard(block, size, kind, alignment, owns);
    }
    // Marks the whole block as used, since saving, compression and base64 encoding see only used
    // bytes.
    buffer->usedSize = buffer->size;
    return Buffer_Adopt(buffer);
}

IBuffer* Buffer_Get(int32_t index)
{
    const std::vector<IBuffer*>& slots = g_Buffers.slots;
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) return nullptr;
    IBuffer* b = slots[static_cast<size_t>(index)];
    return b == kReserved ? nullptr : b;
}

IBuffer* Buffer_GetOrReport(int32_t index)
{
    IBuffer* b = Buffer_Get(index);
    if (!b) Error_Report("Illegal Buffer Index %d", index);
    return b;
}

void Buffer_AddRef(int32_t index)
{
    if (IBuffer* b = Buffer_Get(index)) ++b->refCount;
}

void Buffer_ReleaseRef(int32_t index)
{
    // The range is tested separately because Buffer_Get returns null for both cases, which have
    // different messages.
    if (index < 0 || static_cast<size_t>(index) >= g_Buffers.slots.size()) {
        DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* b = Buffer_Get(index);
    if (!b) {
        DebugConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    b->DropRef();
}

void Buffer_Free(int32_t index)
{
    IBuffer* b = Buffer_Get(index);
    if (!b) return;
    // The slot is emptied before the delete, so the table never holds a pointer to a deleted
    // buffer.
    Store(index, nullptr);
    delete b;
}


void Buffer_FreeAll()
{
    for (size_t i = 0; i < g_Buffers.slots.size(); ++i) Buffer_Free(static_cast<int32_t>(i));
    // Swapping with an empty vector also gives back the memory, and the next reservation starts
    // again at 32 slots.
    std::vector<IBuffer*>().swap(g_Buffers.slots);
}

int Buffer_WriteByIndex(int32_t index, int type, const RValue* value)
{
    IBuffer* b = Buffer_GetOrReport(index);
    return b ? b->Write(type, value) : -1;
}

int Buffer_WriteRawByIndex(int32_t index, const void* bytes, int32_t count)
{
    IBuffer* b = Buffer_GetOrReport(index);
    return b ? b->WriteRaw(BUFFER_U8, bytes, count) : -1;
}

int32_t Buffer_CountLive(int32_t* highest, int32_t* capacity)
{
    int32_t live = 0;
    *highest = -1;
    for (size_t i = 0; i < g_Buffers.slots.size(); ++i) {
        // Indices rise, so the last live one found remains as the highest.
        if (Buffer_Get(static_cast<int32_t>(i))) {
            ++live;
            *highest = static_cast<int32_t>(i);
        }
    }
    *capacity = static_cast<int32_t>(g_Buffers.slots.size());
    return live;
}
