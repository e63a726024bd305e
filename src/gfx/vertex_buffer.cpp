// The vertex-buffer table, the checked writers' element placement, freezing and submission.
#include "gfx/vertex_buffer.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "gfx/number_args.h"
#include "gfx/shader.h"
#include "gfx/vertex_buffer_write.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_format.h"
#include "script/arguments.h"
#include "script/error.h"

// Keeps script-built vertex buffers in a table of slots and carries their bytes from a CPU block
// to the batch or into a GPU buffer. An index resolves to a slot, and the buffer found last is
// remembered in state shared with the writers, so deleting buffers has to clear that memory too.
// Creating, growing, freezing and losing a format end in VertexBuffer_Refit, which resets the
// limit the writers' fast paths go by. For checked writes, room for a whole vertex is made first,
// then the element to fill is chosen.
VertexBuffer g_NoVertexBuffer;
// Clears the sign bit of a double, giving its magnitude. Two equal lanes let the SSE2 stores test
// two reals at once, and their aligned loads need the 16-byte alignment.
alignas(16) const uint64_t g_VertexFloatMagnitude[2] = {0x7FFF'FFFF'FFFF'FFFF, 0x7FFF'FFFF'FFFF'FFFF};
alignas(16) const double g_VertexFloatMax[2] = {FLT_MAX, FLT_MAX};
VertexBufferState g_VertexBuffers;

namespace {

// Blocks stay addressable with 32-bit lengths.
constexpr uint64_t kMaxCapacity = 0x7FFFFFFF;

}  // namespace

VertexBuffer::VertexBuffer() = default;
// Defined here because the header only forward-declares GPUVertexBuffer, and destroying the
// unique_ptr needs the complete type.
VertexBuffer::~VertexBuffer() { MemoryManager_Free(data); }

int32_t VertexBuffer_Create(uint32_t capacity)
{
    if (capacity > kMaxCapacity) return -1;
    auto* vb = new VertexBuffer();
    // A request for 0 bytes still gets a one-byte block, while the recorded capacity stays 0.
    vb->data = static_cast<uint8_t*>(MemoryManager_Alloc(std::max<size_t>(capacity, 1), __FILE__, __LINE__, true));
    vb->capacity = capacity;
    VertexBuffer_Refit(vb);
    std::vector<VertexBuffer*>& slots = g_VertexBuffers.slots;
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free == slots.end()) {
        const size_t old = slots.size();
        // The table goes 0, 32, 64, 128. Resizing invalidates the iterator, so it is set again, to
        // the old end, which is the first new slot.
        slots.resize(old == 0 ? 32 : old * 2, nullptr);
        free = slots.begin() + static_cast<ptrdiff_t>(old);
    }
    *free = vb;
    return static_cast<int32_t>(free - slots.begin());
}

VertexBuffer* VertexBuffer_FromIndexArg(int argc, const RValue* args)
{
    VertexBufferState& s = g_VertexBuffers;
    VertexBuffer* vb = VertexBuffer_Get(NumberArgs_Int32(argc, args, 0));
    // Only a real that found a buffer is remembered, so a later call with the same bits can use
    // the pointer without a lookup.
    if (vb && argc > 0 && (args[0].kind & KIND_MASK) == KIND_REAL && static_cast<uint64_t>(args[0].i64) != kNoVertexBufferBits) {
        s.lastBits = static_cast<uint64_t>(args[0].i64);
        s.last = vb;
    }
    return vb;
}

void VertexBuffer_Free(int32_t index)
{
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) return;
    g_VertexBuffers.slots[static_cast<size_t>(index)] = nullptr;
    // Cleared whichever buffer was remembered: a stale pointer to the deleted one would otherwise
    // be handed out by the next matching call.
    g_VertexBuffers.lastBits = kNoVertexBufferBits;
    g_VertexBuffers.last = &g_NoVertexBuffer;
    delete vb;
}

void VertexBuffer_ForgetFormat(int32_t id)
{
    for (VertexBuffer* vb : g_VertexBuffers.slots) {
        // Buffers with nothing begun have null elements and are passed over, even when id is -1.
        if (!vb || !vb->elements || (id != -1 && vb->buildingFormat != id)) continue;
        vb->elements = nullptr;
        vb->fullMask = 0;
        VertexBuffer_Refit(vb);
    }
}

bool VertexBuffer_Grow(VertexBuffer* vb, uint64_t needed, uint32_t step)
{
    // Counted in 64 bits so that growth cannot wrap before the limit is tested. From 32768 with a
    // step of 36, one round gives 36 + 32768 + 16384 = 49188. A step of at least 1 gets a capacity
    // of 0 moving.
    uint64_t capacity = vb->capacity;
    while (capacity < needed) capacity = std::max<uint32_t>(step, 1) + capacity + capacity / 2;
    if (capacity > kMaxCapacity) return false;
    auto* data = static_cast<uint8_t*>(MemoryManager_Realloc(vb->data, static_cast<size_t>(capacity), __FILE__, __LINE__));
    if (!data) return false;
    std::memset(data + vb->capacity, 0, static_cast<size_t>(capacity - vb->capacity));
    vb->data = data;
    vb->capacity = static_cast<uint32_t>(capacity);
    VertexBuffer_Refit(vb);
    return true;
}

VertexBuffer* VertexBuffer_CheckWriteSlow(int argc, RValue* args, int expected)
{
    if (argc != expected) {
        Error_Report("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    VertexBuffer* vb = VertexBuffer_FromArg(argc, args);
    if (!vb || vb->frozen) {
        Error_Report("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (vb->buildingFormat == -1) {
        Error_Report("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    if (vb->writtenMask == 0) {
        // Room for the whole vertex before its first element is placed.
        const VertexFormat* format = VertexFormat_Find(vb->buildingFormat);
        // A format that no longer exists asks for no room here; VertexBuffer_ElementSlow reports
        // it.
        const uint64_t needed = format ? uint64_t{vb->length} + format->vertexSize : 0;
        if (vb->capacity < needed && !VertexBuffer_Grow(vb, needed, format->vertexSize)) {
            Error_Report("VERTEX BUILDER: vertex buffer is too large");
            return nullptr;
        }
    }
    return vb;
}

// Takes the first element in declaration order that matches and is not yet written, so with two
// elements of the same type a second call fills the second one. A usage of 0 matches by type
// alone.
uint8_t* VertexBuffer_ElementSlow(VertexBuffer* vb, uint32_t usage, uint32_t type, const char* name)
{
    const VertexFormat* format = VertexFormat_Find(vb->buildingFormat);
    if (!format) {
        Error_Report("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    bool written = false;
    for (const VertexFormatElement& e : format->elements) {
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        if (vb->writtenMask & e.bit) {
            written = true;
            continue;
        }
        // One warning per earlier element still missing.
        const uint32_t missing = (e.bit - 1) & ~vb->writtenMask;
        // With e.bit 4 and writtenMask 1, missing is 3 & ~1 = 2, so one warning is printed. A null
        // name prints none.
        for (int32_t n = name ? std::popcount(missing) : 0; n > 0; --n)
            DebugConsole->Output(
                "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format declaration\n", name);
        return VertexBuffer_Place(vb, *format, e);
    }
    // A match that was already filled is told apart from a format that has no such element.
    if (written) Error_Report("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    else Error_Report("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

double VertexBuffer_Freeze(VertexBuffer* vb)
{
    auto gpu = std::make_unique<GPUVertexBuffer>();
    GPUVertexBuffer_Create(gpu.get(), vb->format, vb->vertexCount, 0);
    // An empty buffer has size 0 and may freeze without a GPU buffer.
    if (gpu->size > 0 && !gpu->buffer) return -1;  // no device, or it refused the buffer: the bytes stay here
    GPUVertexBuffer_Update(gpu.get(), vb->data, static_cast<int32_t>(std::min<uint32_t>(vb->length, kMaxCapacity)));
    vb->gpu = std::move(gpu);
    vb->frozen = true;
    // The CPU bytes are released only after the upload has read them; the refit then closes the
    // writers' fast path.
    MemoryManager_Free(vb->data);
    vb->data = nullptr;
    VertexBuffer_Refit(vb);
    return 0;
}

int32_t VertexBuffer_PieceVertices(int32_t primitive, uint32_t vertexSize)
{
    const int32_t unit = primitive == PR_POINTLIST ? 1 : primitive == PR_LINELIST ? 2 : primitive == PR_TRIANGLELIST ? 3 : 0;
    if (unit == 0 || vertexSize == 0) return 0;
    const auto n = static_cast<int32_t>(std::min<uint32_t>(VertexBuilder_MaxBatchBytes() / vertexSize, kVertexBuilderMaxBatchVertices));
    // Rounds down to whole primitives. At 36 bytes a vertex, 589824 / 36 = 16384 vertices fit, so
    // a triangle list gets 16383 and a line list 16384.
    return n / unit * unit;
}

void VertexBuffer_Submit(VertexBuffer* vb, int32_t primitive, D3DTexture* texture, bool report)
{
    // Frozen buffers leave first, since they have no CPU bytes for the code below to copy.
    if (vb->frozen) {
        GPUVertexBuffer_Submit(primitive, vb->vertexCount, 0, vb->format, texture, vb->gpu.get());
        return;
    }
    const VertexFormat* format = VertexFormat_Find(vb->format);
    if (!format) {
        if (report) Error_Report("vertex_submit: vertex format invalid");
        return;
    }
    if (report && Shader_GetCurrent() < 0 && !VertexFormat_HasPositionColour(format->usageMask)) {
        Error_Report("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and colour)");
        return;
    }
    // 64-bit values keep count * size from overflowing.
    const int64_t size = format->vertexSize, count = vb->vertexCount;
    if (count <= 0 || size <= 0 || !vb->data) return;
    // A request's bytes come from the vertices written; what the unchecked writers left short of
    // whole vertices is sent as zeros rather than read past them.
    const auto send = [&](int64_t first, int64_t n) {
        auto* to = static_cast<uint8_t*>(VertexBuilder_AllocVerts(primitive, texture, vb->format, static_cast<int32_t>(n)));
        if (!to) return;
        const int64_t start = first * size, bytes = n * size;
        // For two 24-byte vertices with only 40 bytes written, 40 are copied and 8 zeroed. A piece
        // starting past the written bytes clamps to 0 and is all zeros.
        const int64_t have = std::clamp<int64_t>(int64_t{vb->length} - start, 0, bytes);
        std::memcpy(to, vb->data + start, static_cast<size_t>(have));
        if (have < bytes) std::memset(to + have, 0, static_cast<size_t>(bytes - have));
    };
    // Both limits are exclusive here, so exactly 16384 vertices take the path below: a point list
    // still goes out as one piece, while a strip is turned down.
    if (count * size < VertexBuilder_MaxBatchBytes() && count < kVertexBuilderMaxBatchVertices) {
        send(0, count);
        return;
    }
    const int32_t piece = VertexBuffer_PieceVertices(primitive, static_cast<uint32_t>(size));
    if (piece == 0) {
        DebugConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    // 40000 triangle-list vertices of 36 bytes go out as 16383, 16383 and 7234; no triangle is cut
    // between pieces because each starts at a multiple of three.
    for (int64_t first = 0; first < count; first += piece) send(first, std::min<int64_t>(piece, count - first));
}

void VertexBuffer_ReleaseAllGpu()
{
    for (VertexBuffer* vb : g_VertexBuffers.slots)
        if (vb) vb->gpu.reset();
}

void VertexBuffer_FreeAll()
{
    for (VertexBuffer* vb : g_VertexBuffers.slots) delete vb;
    // Also drops the remembered buffer, which has just been deleted.
    g_VertexBuffers = VertexBufferState{};
}
