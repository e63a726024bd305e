#pragma once
// The buffer table: scripts and runner modules reach buffers by index. A slot is free, reserved
// (between reservation and storing the new buffer) or holds a buffer; the capacity starts at 0,
// becomes 32 at the first reservation and doubles whenever no slot is free, and freed slots are
// reused, lowest index first.
//
// Locks: "Buffer_Alloc" guards reservation, so that modules on other threads can make buffers;
// "g_pBufferMutex" (data/buffer_mutex.h) is held by the main loop through every tick, and code on
// other threads that reads or writes buffers takes it first. Both are made by
// Buffer_RegisterBuiltins.
#include <cstdint>
#include <vector>

#include "core/mutex.h"
#include "core/rvalue.h"

class IBuffer;

struct BufferState {
    std::vector<IBuffer*> slots;  // the capacity is slots.size()
    Mutex allocLock{"Buffer_Alloc"};
};
extern BufferState g_Buffers;

// Under "Buffer_Alloc": the lowest free slot, marked reserved.
int32_t Buffer_ReserveSlot();
// Stores a buffer made by the caller in a new slot; its index.
int32_t Buffer_Adopt(IBuffer* buffer);
// A new zero-filled buffer (buffer_fast for kind 3); its index. Any other kind than 0 to 4 reports
// "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast,
// buffer_vbuffer" and gives -1.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A buffer over a memory-manager block (buffer_fast: a copy of it, position at its end; the block
// stays the caller's), usedSize = size; owns: the buffer releases the block. Its index.
int32_t Buffer_CreateFromMemory(void* block, int32_t size, bool owns, int32_t kind, int32_t alignment);
// The buffer of an index, or null (outside the table, free or reserved).
IBuffer* Buffer_Get(int32_t index);
// A holder that needs the buffer until it calls Buffer_ReleaseRef (buffer_delete refuses it
// meanwhile); nothing for an invalid index.
void Buffer_AddRef(int32_t index);
// Drops one holder. On the debug console: "Attempting to dec buffer ref count on buffer with invalid
// index %d\n" outside the table, "Attempting to dec buffer ref count on buffer that doesn't exist
// index: %d\n" for a free slot, "Decrementing buffer ref count to less than zero\n" when the count
// falls below 0.
void Buffer_ReleaseRef(int32_t index);
// The same, reporting "Illegal Buffer Index %d" for an index that names no buffer.
IBuffer* Buffer_GetOrReport(int32_t index);
// Deletes the buffer of a valid index (no reference-count test) and frees its slot.
void Buffer_Free(int32_t index);
// Deletes every buffer and frees every slot (shutdown, tests).
void Buffer_FreeAll();
// Write and WriteRaw(buffer_u8) by index; an invalid index reports "Illegal Buffer Index %d" and
// gives -1.
int Buffer_WriteByIndex(int32_t index, int type, const RValue* value);
int Buffer_WriteRawByIndex(int32_t index, const void* bytes, int32_t count);
// The number of live buffers; *highest the highest live index (-1 when none), *capacity the table's.
int32_t Buffer_CountLive(int32_t* highest, int32_t* capacity);

// Makes the two locks and registers the buffer_* built-ins ("Buffers.." stage).
void Buffer_RegisterBuiltins();
