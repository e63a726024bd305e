#pragma once
// The vertex batch: every immediate-mode draw of the runner asks it for room for N vertices of a
// primitive kind, texture and vertex format, writes them, and goes on. Consecutive requests that
// share kind, texture and format (and meet no unsent render-state change) merge into one draw; the
// batch is submitted when something changes, at every VertexBuilder_Flush (texture release,
// render-target, viewport, matrix and shader changes, clears) and at the frame end. Submission
// copies the vertices into a ring of dynamic vertex buffers (fans expanded to triangle lists on
// the way), binds the texture on stage 0, picks a built-in shader pair by vertex format and draws.
//
// Also here: the GPU side of vertex buffers (GPUVertexBuffer), the draw call itself, the built-in
// shaders with their input layouts, and the clearing of the bound render targets.
//
// Main thread only; a caller fills its reservation before its next renderer call.
#include <cstdint>
#include <memory>

#include "gfx/render_state.h"

struct D3DTexture;
class GpuBuffer;

// Primitive kinds, as scripts pass them.
enum PrimitiveKind : int32_t {
    PR_POINTLIST = 1,
    PR_LINELIST = 2,
    PR_LINESTRIP = 3,
    PR_TRIANGLELIST = 4,
    PR_TRIANGLESTRIP = 5,
    PR_TRIANGLEFAN = 6,
};

// Quads of four vertices each, corners top-left, top-right, bottom-right, bottom-left, drawn as the
// triangles TL TR BR and BR BL TL (the order of the six-vertex quads of a triangle list). The
// runner's own kind: scripts never name it.
constexpr int32_t PR_QUADLIST = 0x100;

// Built-in vertex formats (the id is the vertex size); ids with the user flag name a format made by
// the vertex-format built-ins.
constexpr int32_t VERTEX_FORMAT_COLOUR = 16;
constexpr int32_t VERTEX_FORMAT_TEXTURED = 24;
constexpr int32_t VERTEX_FORMAT_FULL = 36;
constexpr int32_t VERTEX_FORMAT_USER = 0x1000000;

// The built-in layouts; colours have red in the low byte and alpha on top.
struct VertexColour {  // 16
    float x, y, z;
    uint32_t colour;
};
struct VertexTextured {  // 24: the texture coordinate first, the position last
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct VertexFull {  // 36
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// Room for `count` vertices in the batch (null for count <= 0). A null texture draws with the
// 16 x 16 white default texture.
void* VertexBuilder_AllocVerts(int32_t kind, D3DTexture* texture, int32_t format, int32_t count);
// The open batch, which only the builder changes; the quad request below reads it in place.
struct VertexBatch {
    int32_t kind = -1;
    D3DTexture* texture = nullptr;
    int32_t format = 0;
    int32_t vertexSize = 0;
    bool noMerge = true;     // the kind never merges (strips and fans), or no batch is open
    uint8_t* data = nullptr;  // the staging bytes
    int32_t count = 0;
    int32_t capacity = 0;
    int64_t allocCalls = 0;
};
extern VertexBatch g_VertexBatch;

// Room for `quads` quads of four vertices (PR_QUADLIST). A request that joins the open batch (the
// same texture and format, room left, no render state waiting) is served here in place; any other
// goes through VertexBuilder_AllocVerts, which gives the same answer for it.
inline void* VertexBuilder_AllocQuads(D3DTexture* texture, int32_t format, int32_t quads)
{
    VertexBatch& b = g_VertexBatch;
    const int32_t count = 4 * quads;
    if (texture == b.texture && b.kind == PR_QUADLIST && format == b.format && !b.noMerge && count > 0 && b.count + count <= b.capacity &&
        g_RenderStatesPending == 0) {
        ++b.allocCalls;
        uint8_t* at = b.data + static_cast<size_t>(b.count) * static_cast<size_t>(b.vertexSize);
        b.count += count;
        return at;
    }
    return VertexBuilder_AllocVerts(PR_QUADLIST, texture, format, count);
}
// Gives back the last n vertices of the caller's own reservation.
void VertexBuilder_ReturnVerts(int32_t n);
// Submits the batch now; also sends the render-state store's pending changes (always, even for an
// empty batch).
void VertexBuilder_Flush();
// After the frame end's flush: the next frame begins (ring buffers mapped in an earlier frame may
// start over).
void VertexBuilder_EndFrame();
// The size of a standard ring buffer; with the 0x4000-vertex batch limit it bounds one request.
constexpr int32_t VertexBuilder_MaxBatchBytes() { return 0x90000; }
constexpr int32_t kVertexBuilderMaxBatchVertices = 0x4000;
// A texture that is being released stops being the batch's texture (the batch is not flushed).
void VertexBuilder_ForgetTexture(const D3DTexture* texture);
// False for fans, which cannot be drawn straight from a buffer.
bool GR_IsNativeTopology(int32_t kind);
// Whether a usage mask holds position and colour (what the built-in shaders can draw).
bool VertexFormat_HasPositionColour(uint32_t usageMask);
// Bytes per vertex of a format id ("Invalid vertex format: 0x%x\n" and 1 for an unknown one).
int32_t VertexFormat_Size(int32_t format);

// One vertex buffer on the device: a ring buffer of the batch (dynamic) or a frozen script buffer
// (default usage, written once).
struct GPUVertexBuffer {
    GPUVertexBuffer* next = nullptr;
    int32_t flags = 0;  // 2: dynamic, written by mapping
    std::unique_ptr<GpuBuffer> buffer;
    int32_t format = 0;
    int32_t vertexSize = 0;
    int32_t writeOffset = 0;
    int32_t size = 0;
    int64_t lastMapFrame = -1;

    GPUVertexBuffer();
    ~GPUVertexBuffer();
};
bool GPUVertexBuffer_Create(GPUVertexBuffer* record, int32_t format, int32_t count, int32_t flags);
void GPUVertexBuffer_Update(GPUVertexBuffer* record, const void* data, int32_t bytes);
void GPUVertexBuffer_Submit(int32_t kind, int32_t count, int32_t offset, int32_t format, D3DTexture* texture, GPUVertexBuffer* record);

// The draw call: input layout and shader pair for the format, state objects, draw.
void GR_DrawVertices(int32_t kind, int32_t count, int32_t offset, int32_t format, GpuBuffer* buffer);
// The same for `quads` quads of four vertices each, drawn through the shared quad indices.
void GR_DrawQuads(int32_t quads, int32_t offset, int32_t format, GpuBuffer* buffer);
// Device lifetime: the built-in shaders and layouts (made again after a device loss), and their
// release with the ring.
void GR_CreateBuiltinShaders();
void GR_ReleaseVertexResources();

// Clears the bound render targets: flag 1 colour (red in the low byte of `colour`, alpha on top),
// flag 2 depth (to 1) and stencil (to 0). When the viewport covers part of the target, draws the
// clear instead, leaving matrices, states and shader as they were.
void GR_Clear(uint32_t colour, float depth, int32_t unused, int32_t flags);

// Counters (the debug overlay reads and zeroes the first two; tests read them).
struct VertexBuilderCounters {
    int64_t allocCalls = 0;
    int64_t submissions = 0;
    int64_t frame = 0;
    int64_t frameVertices = 0;
    int32_t ringBuffers = 0;
    int32_t stagingBytes = 0;
    int32_t capacity = 0;
};
VertexBuilderCounters VertexBuilder_GetCounters();
void VertexBuilder_ZeroCounters();
// Back to the start state (the device objects released, the batch empty).
void VertexBuilder_Reset();
