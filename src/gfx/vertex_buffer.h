#pragma once
// Vertex buffers: geometry that scripts build themselves. vertex_begin starts a buffer over in a
// vertex format, one writer call per element of each vertex fills it (vertex_position,
// vertex_colour, vertex_texcoord ...), vertex_end closes it, and vertex_submit hands its vertices
// to the vertex batch. A buffer can be frozen into a GPU buffer for repeated drawing; it then has
// no bytes on the CPU and can only be submitted.
//
// Two sets of writers: the checked ones match every element against the format, refuse what does
// not fit it and keep vertices whole (length grows a vertex at a time); the unchecked ones (release
// mode, mvl_release_mode) append each element's bytes with no lookups (length grows an element at a
// time). Vertex bytes are in the host's order (little-endian) and are never converted.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/object.h"  // BuiltinRoutine
#include "core/rvalue.h"

struct D3DTexture;
struct GPUVertexBuffer;
struct VertexFormatElement;

struct VertexBuffer {
    uint8_t* data = nullptr;  // memory-manager block of `capacity` bytes; none once frozen
    uint32_t capacity = 0;
    uint32_t length = 0;             // bytes written
    uint32_t vertexSize = 0;         // of the format being built
    uint32_t elementsPerVertex = 0;  // of the format being built (0: none)
    // Kept apart from `length` and `vertexCount`, which change in the same calls: a pair of
    // neighbouring counters written one by one and read as one wide word stalls the next call.
    uint32_t elementsLeft = 0;  // elements the current vertex still lacks (unchecked writers)
    uint32_t writtenMask = 0;   // elements of the current vertex (checked writers)
    // Both writer sets take their fast path only while `length` is below this: set by
    // VertexBuffer_Refit from the block, the format being built and the largest element (0: never).
    uint32_t writeEnd = 0;
    // The elements and full mask of the format being built, for the checked writers' fast path:
    // set by vertex_begin, cleared by vertex_end and when that format is deleted (null: none).
    const VertexFormatElement* elements = nullptr;
    uint32_t fullMask = 0;
    int32_t vertexCount = 0;  // complete vertices
    bool frozen = false;
    int32_t buildingFormat = -1;           // between vertex_begin and vertex_end
    int32_t format = -1;                   // of the finished data; -1 until the first vertex_end
    std::unique_ptr<GPUVertexBuffer> gpu;  // while frozen

    VertexBuffer();
    ~VertexBuffer();
};

// What VertexBufferState::last holds when no buffer is remembered: never built or written, so the
// writers' fast paths (which go by writeEnd) pass it by.
extern VertexBuffer g_NoVertexBuffer;
// The bits of a NaN that is never remembered as an index.
constexpr uint64_t kNoVertexBufferBits = 0x7FF4'0000'0000'0001;

struct VertexBufferState {
    std::vector<VertexBuffer*> slots;  // the capacity is slots.size(); null slots are free
    // The buffer a script named last, by the bits of the real it passed: a writer called once per
    // element finds its buffer by one comparison, without converting the index or reading the
    // table. The two are set and cleared together; with none remembered, lastBits is
    // kNoVertexBufferBits and `last` g_NoVertexBuffer.
    uint64_t lastBits = kNoVertexBufferBits;
    VertexBuffer* last = &g_NoVertexBuffer;
};
extern VertexBufferState g_VertexBuffers;

// A new buffer of `capacity` zero bytes (no format, nothing written) in the lowest free slot; its
// index, or -1 when the block cannot be had.
int32_t VertexBuffer_Create(uint32_t capacity);
// The buffer of an index, or null (outside the table, or a free slot).
inline VertexBuffer* VertexBuffer_Get(int32_t index)
{
    const std::vector<VertexBuffer*>& slots = g_VertexBuffers.slots;
    return index >= 0 && static_cast<size_t>(index) < slots.size() ? slots[static_cast<size_t>(index)] : nullptr;
}
VertexBuffer* VertexBuffer_FromIndexArg(int argc, const RValue* args);
// The buffer that the first argument names, or null.
inline VertexBuffer* VertexBuffer_FromArg(int argc, const RValue* args)
{
    const VertexBufferState& s = g_VertexBuffers;
    if (argc > 0 && (args[0].kind & KIND_MASK) == KIND_REAL && static_cast<uint64_t>(args[0].i64) == s.lastBits &&
        s.last != &g_NoVertexBuffer)
        return s.last;
    return VertexBuffer_FromIndexArg(argc, args);
}
// Sets writeEnd after the block, the format being built (or its elements) or the frozen state
// changed: a buffer being built in a format that exists, not frozen, where below it a whole vertex
// and any element (at most 16 bytes) fit behind `length`.
inline void VertexBuffer_Refit(VertexBuffer* vb)
{
    const uint32_t reach = vb->vertexSize > 16 ? vb->vertexSize : 16;
    const bool writes =
        vb->data && !vb->frozen && vb->buildingFormat != -1 && vb->elementsPerVertex != 0 && vb->elements && vb->capacity >= reach;
    vb->writeEnd = writes ? vb->capacity - reach + 1 : 0;
}
// After the unchecked writers appended an element of `size` bytes: its bytes and, with the last
// element of a vertex, the vertex counted.
inline void VertexBuffer_Appended(VertexBuffer* vb, uint32_t size)
{
    vb->length += size;
    if (--vb->elementsLeft == 0) {
        ++vb->vertexCount;
        vb->elementsLeft = vb->elementsPerVertex;
    }
}
// Frees a buffer, its GPU buffer and its slot.
void VertexBuffer_Free(int32_t index);
// The format of that id (-1: every format) is going: buffers being built in it let go of its
// elements, and their writers take the full path, which reports the missing format.
void VertexBuffer_ForgetFormat(int32_t id);
// Grows the block to at least `needed` bytes by half again plus `step` (the new bytes zero);
// false, nothing changed, when it cannot grow that far.
bool VertexBuffer_Grow(VertexBuffer* vb, uint64_t needed, uint32_t step);

// The checked writers' steps (VertexBuffer_CheckWrite, VertexBuffer_ElementByUsage,
// VertexBuffer_ElementByType) are in vertex_buffer_write.h.

// Moves the finished vertices into a new GPU buffer: 0, or -1 (nothing changed) when no GPU buffer
// could be made.
double VertexBuffer_Freeze(VertexBuffer* vb);
// Hands the vertices to the batch (texture may be null), in pieces when they pass one batch's
// limits; `report` gives the checked form's messages.
void VertexBuffer_Submit(VertexBuffer* vb, int32_t primitive, D3DTexture* texture, bool report);
// The vertices one batch request holds for a primitive kind and vertex size: whole primitives of
// lists, at most 16,384 vertices and 589,824 bytes; 0 for strips and fans, which cannot be split.
int32_t VertexBuffer_PieceVertices(int32_t primitive, uint32_t vertexSize);

// Installs the checked (true) or the unchecked writer set under the writers' names.
void VertexBuffer_SelectWriters(bool checked);
// Releases the GPU buffer of every frozen buffer (the device goes).
void VertexBuffer_ReleaseAllGpu();
// Frees every buffer and the table.
void VertexBuffer_FreeAll();

// The vertex_* built-ins and the conversions from buffers ("Buffers.." stage, after the buffer
// built-ins, whose rows of conversions into buffers it takes over).
void VertexBuffer_RegisterBuiltins();
