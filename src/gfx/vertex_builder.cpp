// The vertex batch and its ring of vertex buffers, the draw call with the built-in shader pairs and
// layouts, and clearing.
#include "gfx/vertex_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/console.h"
#include "core/matrix.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "gfx/view_state.h"

namespace {

constexpr int32_t kRingBytes = VertexBuilder_MaxBatchBytes();
// Quads per indexed draw. Mesa's draw module shades a draw of at most 4096 indices in one piece,
// shading each vertex once; a longer one is cut into pieces of 4095 vertices or fewer, and its
// software rasteriser finds a quad's two triangles to be one rectangle only in a piece of whole
// quads. 682 quads are 4092 indices.
constexpr int32_t kQuadsPerDraw = 682;

// A device object made on its first use with the device (create(device, &object)); `tried` keeps
// a failure from being tried again on every draw. Get: null when there is no device or the making
// failed.
template <class T>
struct MadeOnce {
    GpuPtr<T> object;
    bool tried = false;

    template <class Create>
    T* Get(Create create)
    {
        GpuDevice* device = GR_Device();
        if (!tried && device) {
            tried = true;
            create(*device, &object);
        }
        return object.get();
    }
};

struct VertexBuilderState {
    // The batch's bytes (g_VertexBatch holds the rest of the batch).
    std::unique_ptr<uint8_t[]> staging;
    int32_t stagingBytes = 0;
    // The ring.
    GPUVertexBuffer* head = nullptr;
    GPUVertexBuffer* current = nullptr;
    int32_t ringCount = 0;
    // Counters.
    int64_t frame = 0;
    int64_t frameVertices = 0;
    int64_t submissions = 0;
    // The built-in shaders (full, lit, colour, textured) and the layouts of formats 16, 24, 36,
    // each made on its first use (a first frame needs one or two of them: compiling the rest
    // would only delay it).
    MadeOnce<GpuVertexShader> vs[4];
    MadeOnce<GpuPixelShader> ps[4];
    MadeOnce<GpuPixelShader> psPlain[4];  // without the alpha test and the fog
    MadeOnce<GpuInputLayout> layout16, layout24, layout36;
    MadeOnce<GpuBuffer> quadIndices;  // kQuadsPerDraw quads' indices and one more (see QuadIndices)
};
VertexBuilderState g_vb;

// The layout of the built-in textured format, which the quad copies below take as a whole.
static_assert(sizeof(VertexTextured) == VERTEX_FORMAT_TEXTURED);

// A built-in vertex shader of the device, made on first use.
GpuVertexShader* BuiltinVertexShader(BuiltinShader s)
{
    const auto i = static_cast<size_t>(s);
    return g_vb.vs[i].Get([s](GpuDevice& device, GpuPtr<GpuVertexShader>* out) {
        std::string log;
        if (!GR_REPORT(device.CreateVertexShader(BuiltinShader_VertexCode(s), out, &log), "GR_D3D_Device->CreateVertexShader"))
            OutputConsole->Output("%s\n", log.c_str());
    });
}

// A built-in pixel shader, or its plain form, made on first use.
GpuPixelShader* BuiltinPixelShader(BuiltinShader s, bool plain)
{
    const auto i = static_cast<size_t>(s);
    return (plain ? g_vb.psPlain[i] : g_vb.ps[i]).Get([s, plain](GpuDevice& device, GpuPtr<GpuPixelShader>* out) {
        std::string log;
        if (!GR_REPORT(device.CreatePixelShader(BuiltinShader_PixelCode(s, plain), out, &log), "GR_D3D_Device->CreatePixelShader"))
            OutputConsole->Output("%s\n", log.c_str());
    });
}

// The input layout of a built-in vertex format, made on first use against the vertex shader that
// reads the format (the lit shader reads what the full one does).
GpuInputLayout* BuiltinLayout(int32_t format)
{
    static const GpuInputElement kFull[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0},
                                            {"NORMAL", 0, GpuFormat::kR32G32B32Float, 12},
                                            {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 24},
                                            {"TEXCOORD", 0, GpuFormat::kR32G32Float, 28}};
    static const GpuInputElement kColour[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0}, {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 12}};
    static const GpuInputElement kTextured[] = {{"TEXCOORD", 0, GpuFormat::kR32G32Float, 0},
                                                {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 8},
                                                {"POSITION", 0, GpuFormat::kR32G32B32Float, 12}};
    VertexBuilderState& b = g_vb;
    const auto make = [](MadeOnce<GpuInputLayout>& layout, const GpuInputElement* e, uint32_t n, BuiltinShader s) {
        return layout.Get([e, n, s](GpuDevice& device, GpuPtr<GpuInputLayout>* out) {
            if (const GpuVertexShader* vs = BuiltinVertexShader(s))
                GR_REPORT(device.CreateInputLayout(e, n, *vs, out), "GR_D3D_Device->CreateInputLayout");
        });
    };
    switch (format) {
        case VERTEX_FORMAT_COLOUR: return make(b.layout16, kColour, 2, BuiltinShader::kColour);
        case VERTEX_FORMAT_TEXTURED: return make(b.layout24, kTextured, 3, BuiltinShader::kTextured);
        case VERTEX_FORMAT_FULL: return make(b.layout36, kFull, 4, BuiltinShader::kFull);
        default: return nullptr;
    }
}

// The index buffer of the quad draws: quad q's corners 4q .. 4q + 3 as the triangles TL TR BR and
// BR BL TL. It holds one quad more than a draw reads: Mesa takes the quick path for a draw only when
// its indices end before the buffer does.
GpuBuffer* QuadIndices()
{
    return g_vb.quadIndices.Get([](GpuDevice& device, GpuPtr<GpuBuffer>* out) {
        constexpr int32_t kQuads = kQuadsPerDraw + 1;
        uint16_t indices[6 * kQuads];
        for (int32_t q = 0; q < kQuads; ++q) {
            const auto v = static_cast<uint16_t>(4 * q);
            const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                      static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3), v};
            std::memcpy(indices + 6 * q, quad, sizeof quad);
        }
        GpuBufferDesc d;
        d.byteWidth = sizeof indices;
        d.usage = GpuUsage::kDefault;
        d.bindFlags = GPU_BIND_INDEX_BUFFER;
        GR_REPORT(device.CreateBuffer(d, indices, out), "GR_D3D_Device->CreateBuffer");
    });
}

// Whether the batch's quads go as four vertices each with indices (else as six, expanded).
bool IndexedQuads()
{
    const GpuDevice* device = GR_Device();
    return device && device->PrefersIndexedQuads() && QuadIndices();
}

// Writes `quads` quads of four vertices of `size` bytes as six each (TL TR BR BR BL TL).
template <class Size>
void ExpandQuadsOf(uint8_t* out, const uint8_t* v, int32_t quads, Size size)
{
    for (int32_t q = 0; q < quads; ++q, v += 4 * size, out += 6 * size) {
        std::memcpy(out, v, 3 * size);
        std::memcpy(out + 3 * size, v + 2 * size, 2 * size);
        std::memcpy(out + 5 * size, v, size);
    }
}

// The textured format's size is known here, so that its copies are a few moves each.
void ExpandQuads(uint8_t* out, const uint8_t* v, int32_t quads, size_t size)
{
    if (size == sizeof(VertexTextured)) ExpandQuadsOf(out, v, quads, std::integral_constant<size_t, sizeof(VertexTextured)>{});
    else ExpandQuadsOf(out, v, quads, size);
}

void FreeRing()
{
    for (GPUVertexBuffer* r = g_vb.head; r;) {
        GPUVertexBuffer* next = r->next;
        delete r;
        r = next;
    }
    g_vb.head = g_vb.current = nullptr;
    g_vb.ringCount = 0;
}

void EmptyBatch()
{
    g_VertexBatch.count = 0;
    g_VertexBatch.kind = -1;
    g_VertexBatch.noMerge = true;
}

// A ring buffer for `bytes` at a vertex-aligned offset: behind the last batch in the current one,
// else the first in ring order (the current one last) that is large enough and was not mapped in
// this frame, else a new one.
GPUVertexBuffer* ChooseRingBuffer(int32_t bytes, int32_t* offset)
{
    const int32_t size = g_VertexBatch.vertexSize;
    if (GPUVertexBuffer* c = g_vb.current) {
        const int32_t at = (c->writeOffset + size - 1) / size * size;
        if (at + bytes <= c->size) {
            *offset = at;
            return c;
        }
    }
    if (g_vb.head) {
        GPUVertexBuffer* r = g_vb.current && g_vb.current->next ? g_vb.current->next : g_vb.head;
        for (int32_t i = 0; i < g_vb.ringCount; ++i) {
            if (r->size >= bytes && r->lastMapFrame + 1 <= g_vb.frame) {
                g_vb.current = r;
                *offset = 0;
                return r;
            }
            r = r->next ? r->next : g_vb.head;
        }
    }
    auto* record = new GPUVertexBuffer();
    if (!GPUVertexBuffer_Create(record, g_VertexBatch.format, std::max(kRingBytes, bytes) / size, 2) || !record->buffer) {
        delete record;
        return nullptr;
    }
    GPUVertexBuffer** tail = &g_vb.head;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
    ++g_vb.ringCount;
    g_vb.current = record;
    *offset = 0;
    return record;
}

GpuTopology TopologyOf(int32_t kind)
{
    if (kind == PR_QUADLIST) return GpuTopology::kTriangleList;
    return kind >= 1 && kind <= 5 ? GpuTopology(kind) : GpuTopology::kPointList;
}

}  // namespace

VertexBatch g_VertexBatch;

GPUVertexBuffer::GPUVertexBuffer() = default;
GPUVertexBuffer::~GPUVertexBuffer() = default;

int32_t VertexFormat_Size(int32_t format)
{
    if (!(format & VERTEX_FORMAT_USER) && format > 0) return format;
    if (const VertexFormat* f = VertexFormat_Find(format); f && f->vertexSize > 0) return static_cast<int32_t>(f->vertexSize);
    OutputConsole->Output("Invalid vertex format: 0x%x\n", static_cast<unsigned>(format));
    return 1;
}

bool GR_IsNativeTopology(int32_t kind) { return kind != PR_TRIANGLEFAN; }
bool VertexFormat_HasPositionColour(uint32_t usageMask) { return (usageMask & 6) == 6; }

void* VertexBuilder_AllocVerts(int32_t kind, D3DTexture* texture, int32_t format, int32_t count)
{
    if (count <= 0) return nullptr;
    VertexBuilderState& v = g_vb;
    VertexBatch& b = g_VertexBatch;
    ++b.allocCalls;
    if (texture != b.texture || kind != b.kind || format != b.format || RenderStateManager::AnyDirty() || b.noMerge ||
        b.count + count > b.capacity) {
        const int32_t old = b.count;
        VertexBuilder_Flush();
        b.kind = kind;
        b.texture = texture;
        b.format = format;
        b.vertexSize = VertexFormat_Size(format);
        b.noMerge = kind == PR_LINESTRIP || kind == PR_TRIANGLESTRIP || kind == PR_TRIANGLEFAN;
        b.capacity = v.stagingBytes / b.vertexSize;
        int64_t target = count;
        if (old + count > b.capacity && old + count <= kVertexBuilderMaxBatchVertices) target += old;
        if (target * b.vertexSize > v.stagingBytes) {
            const int32_t bytes = static_cast<int32_t>(std::bit_ceil(static_cast<uint64_t>(target * b.vertexSize)));
            v.staging.reset(new uint8_t[static_cast<size_t>(bytes)]);
            v.stagingBytes = bytes;
            b.data = v.staging.get();
            b.capacity = bytes / b.vertexSize;
        }
    }
    uint8_t* at = b.data + static_cast<size_t>(b.count) * b.vertexSize;
    b.count += count;
    return at;
}

void VertexBuilder_ReturnVerts(int32_t n)
{
    if (n > 0) g_VertexBatch.count = std::max(0, g_VertexBatch.count - n);
}

namespace {

// Sends the open batch to the device: into the ring (fans and, without indices, quads expanded on
// the way), the texture bound, the draw. Out of line: most flushes find no batch open.
[[gnu::noinline]] void SubmitBatch(GpuContext* ctx)
{
    VertexBatch& b = g_VertexBatch;
    // n: the vertices the device is sent; drawn: the vertices its triangles have.
    int32_t n = b.count, drawn = b.count;
    int32_t topology = b.kind;
    const bool fan = b.kind == PR_TRIANGLEFAN;
    const bool quads = b.kind == PR_QUADLIST;
    const bool indexed = quads && IndexedQuads();
    if (fan) {
        topology = PR_TRIANGLELIST;
        n = drawn = b.count >= 3 ? 3 * (b.count - 2) : 0;
    } else if (quads) {
        topology = PR_TRIANGLELIST;
        drawn = b.count / 4 * 6;
        n = indexed ? b.count / 4 * 4 : drawn;
    }
    int32_t offset = 0;
    GPUVertexBuffer* ring = n > 0 ? ChooseRingBuffer(n * b.vertexSize, &offset) : nullptr;
    void* mapped = nullptr;
    // Only the bytes of this batch are mapped.
    const GpuMap kind = offset ? GpuMap::kWriteNoOverwrite : GpuMap::kWriteDiscard;
    const auto bytes = static_cast<uint32_t>(n * b.vertexSize);
    if (ring && !Gpu_Failed(ctx->MapRange(*ring->buffer, kind, static_cast<uint32_t>(offset), bytes, &mapped)) && mapped) {
        ring->lastMapFrame = g_vb.frame;
        uint8_t* out = static_cast<uint8_t*>(mapped);
        const size_t size = static_cast<size_t>(b.vertexSize);
        if (fan) {
            const uint8_t* v = b.data;
            for (int32_t i = 1; i + 1 < b.count; ++i) {
                std::memcpy(out, v, size);
                std::memcpy(out + size, v + i * size, size);
                std::memcpy(out + 2 * size, v + (i + 1) * size, size);
                out += 3 * size;
            }
        } else if (quads && !indexed) {
            ExpandQuads(out, b.data, b.count / 4, size);
        } else {
            std::memcpy(out, b.data, static_cast<size_t>(n) * size);
        }
        ctx->Unmap(*ring->buffer);
        const int32_t stage = Shader_BaseTextureStage();
        if (stage >= 0) Graphics::SetTexture(stage, b.texture);
        if (indexed) GR_DrawQuads(n / 4, offset, b.format, ring->buffer.get());
        else GR_DrawVertices(topology, n, offset, b.format, ring->buffer.get());
        ring->writeOffset = offset + n * b.vertexSize;
        g_vb.frameVertices += drawn;
        ++g_vb.submissions;
    }
}

}  // namespace

void VertexBuilder_Flush()
{
    const VertexBatch& b = g_VertexBatch;
    if (b.kind != -1 && b.count > 0)
        if (GpuContext* ctx = GR_Context()) SubmitBatch(ctx);
    EmptyBatch();
    RenderStateManager::Flush();
}

void VertexBuilder_EndFrame()
{
    ++g_vb.frame;
    EmptyBatch();
    g_vb.frameVertices = 0;
}

void VertexBuilder_ForgetTexture(const D3DTexture* texture)
{
    if (g_VertexBatch.texture == texture) g_VertexBatch.texture = nullptr;
}

bool GPUVertexBuffer_Create(GPUVertexBuffer* record, int32_t format, int32_t count, int32_t flags)
{
    record->format = format;
    record->vertexSize = VertexFormat_Size(format);
    record->flags = flags;
    record->size = count * record->vertexSize;
    record->writeOffset = 0;
    GpuDevice* device = GR_Device();
    if (!device || record->size <= 0) return true;
    GpuBufferDesc d;
    d.byteWidth = static_cast<uint32_t>(record->size);
    d.usage = (flags & 2) ? GpuUsage::kDynamic : GpuUsage::kDefault;
    d.bindFlags = GPU_BIND_VERTEX_BUFFER;
    GpuPtr<GpuBuffer> buffer;
    GR_REPORT(device->CreateBuffer(d, nullptr, &buffer), "GR_D3D_Device->CreateBuffer");
    record->buffer = std::move(buffer);
    return true;
}

void GPUVertexBuffer_Update(GPUVertexBuffer* record, const void* data, int32_t bytes)
{
    if (!record || !record->buffer || !GR_Context() || bytes <= 0) return;
    GR_Context()->UpdateBuffer(*record->buffer, 0, data, static_cast<uint32_t>(std::min(bytes, record->size)));
}

void GPUVertexBuffer_Submit(int32_t kind, int32_t count, int32_t offset, int32_t format, D3DTexture* texture, GPUVertexBuffer* record)
{
    if (!record) return;
    VertexBuilder_Flush();
    const int32_t stage = Shader_BaseTextureStage();
    if (stage >= 0) Graphics::SetTexture(stage, texture);
    GR_DrawVertices(kind, count, offset, format, record->buffer.get());
    ++g_vb.submissions;
}

namespace {

// A large batch is handed to the device at once, so that it draws while the next batch is written
// (a software rasteriser otherwise starts only when the frame ends).
void Draw(GpuContext& ctx, int32_t count, int32_t vertexSize)
{
    ctx.Draw(static_cast<uint32_t>(count), 0);
    if (count * vertexSize >= VertexBuilder_MaxBatchBytes() / 2) ctx.Flush();
}

}  // namespace

namespace {

enum class Prepared { kNone, kBuiltin, kGame };

// Everything of a draw but the draw itself: buffer, topology, layout, shaders and states.
Prepared PrepareDraw(GpuContext& ctx, int32_t kind, int32_t offset, int32_t format, GpuBuffer* buffer)
{
    const int32_t size = VertexFormat_Size(format);
    if (Shader_CurrentDraws()) {
        // A game shader: its own shaders, constant buffers and layout for the format.
        g_StateManager.Apply(false);
        GpuInputLayout* layout = Shader_PrepareDraw(ctx, format);
        if (!layout) {
            OutputConsole->Output("Draw failed due to invalid input layout\n");
            return Prepared::kNone;
        }
        ctx.IASetVertexBuffer(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(offset));
        ctx.IASetPrimitiveTopology(TopologyOf(kind));
        ctx.IASetInputLayout(layout);
        return Prepared::kGame;
    }
    GpuInputLayout* layout = nullptr;
    BuiltinShader pair = BuiltinShader::kColour;
    switch (format) {
        case VERTEX_FORMAT_COLOUR: layout = BuiltinLayout(VERTEX_FORMAT_COLOUR); break;
        case VERTEX_FORMAT_TEXTURED:
            layout = BuiltinLayout(VERTEX_FORMAT_TEXTURED);
            pair = BuiltinShader::kTextured;
            break;
        case VERTEX_FORMAT_FULL:
            layout = BuiltinLayout(VERTEX_FORMAT_FULL);
            pair = g_StateManager.Lighting() ? BuiltinShader::kLit : BuiltinShader::kFull;
            break;
        default:
            if (VertexFormat* f = VertexFormat_Find(format)) {
                const int32_t p = VertexFormat_BuiltinPair(*f, g_StateManager.Lighting());
                const GpuVertexShader* vs = p >= 0 ? BuiltinVertexShader(static_cast<BuiltinShader>(p)) : nullptr;
                if (vs) layout = VertexFormat_BuiltinLayout(*f, p, *vs), pair = static_cast<BuiltinShader>(p);
            }
            break;
    }
    if (!layout) {
        OutputConsole->Output("Draw failed due to invalid input layout\n");
        return Prepared::kNone;
    }
    ctx.IASetVertexBuffer(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(offset));
    ctx.IASetPrimitiveTopology(TopologyOf(kind));
    ctx.IASetInputLayout(layout);
    const StateDescription& state = g_StateManager.Description();
    GpuPixelShader* plain = !state.alphaTest && !state.fogEnable ? BuiltinPixelShader(pair, true) : nullptr;
    ctx.VSSetShader(BuiltinVertexShader(pair));
    ctx.PSSetShader(plain ? plain : BuiltinPixelShader(pair, false));
    g_StateManager.Apply(true);
    return Prepared::kBuiltin;
}

// After a draw with a game shader: its buffers took the built-in slots, which are bound again.
void AfterDraw(Prepared p)
{
    if (p == Prepared::kGame) g_StateManager.MarkDirty(SM_DIRTY_MATRICES | SM_DIRTY_VERTEX_MATERIAL | SM_DIRTY_LIGHTS | SM_DIRTY_PIXEL_MATERIAL);
}

}  // namespace

void GR_DrawVertices(int32_t kind, int32_t count, int32_t offset, int32_t format, GpuBuffer* buffer)
{
    GpuContext* ctx = GR_Context();
    if (!ctx || !buffer) return;
    const Prepared p = PrepareDraw(*ctx, kind, offset, format, buffer);
    if (p == Prepared::kNone) return;
    Draw(*ctx, count, VertexFormat_Size(format));
    AfterDraw(p);
}

void GR_DrawQuads(int32_t quads, int32_t offset, int32_t format, GpuBuffer* buffer)
{
    GpuContext* ctx = GR_Context();
    GpuBuffer* indices = QuadIndices();
    if (!ctx || !buffer || !indices || quads <= 0) return;
    const Prepared p = PrepareDraw(*ctx, PR_QUADLIST, offset, format, buffer);
    if (p == Prepared::kNone) return;
    ctx->IASetIndexBuffer(indices);
    for (int32_t done = 0; done < quads; done += kQuadsPerDraw) {
        const int32_t q = std::min(kQuadsPerDraw, quads - done);
        ctx->DrawIndexed(static_cast<uint32_t>(6 * q), 0, 4 * done, static_cast<uint32_t>(4 * q));
    }
    // As Draw: a large batch is handed over at once.
    if (quads * 6 * VertexFormat_Size(format) >= VertexBuilder_MaxBatchBytes() / 2) ctx->Flush();
    AfterDraw(p);
}

void GR_CreateBuiltinShaders()
{
    GR_ReleaseVertexResources();  // the shaders and layouts of the new device are made on first use
}

void GR_ReleaseVertexResources()
{
    VertexBuilderState& b = g_vb;
    FreeRing();
    VertexFormat_ReleaseDeviceLayouts();
    VertexBuffer_ReleaseAllGpu();  // frozen script buffers die with the device
    b.layout16 = {};
    b.layout24 = {};
    b.layout36 = {};
    b.quadIndices = {};
    for (auto& s : b.vs) s = {};
    for (auto& s : b.ps) s = {};
    for (auto& s : b.psPlain) s = {};
}

void GR_Clear(uint32_t colour, float depth, int32_t, int32_t flags)
{
    GpuContext* ctx = GR_Context();
    if (!ctx || flags == 0) return;
    const int32_t level = Graphics::RenderTargetLevel();
    (void)level;
    D3DTexture* targets[4] = {};
    GpuRenderTargetView* views[4] = {};
    int32_t n = 0, width = 0, height = 0;
    for (int32_t slot = 0; slot < 4; ++slot) {
        D3DTexture* t = Graphics::RenderTarget(slot);
        if (!t) continue;
        Graphics::EnsureD3DTexture(t, false, -1);
        if (!t->resources || !t->resources->rtv) continue;
        if (n == 0) width = t->resources->desc.width, height = t->resources->desc.height;
        targets[n] = t;
        views[n++] = t->resources->rtv.get();
    }
    GpuDepthStencilView* dsv = nullptr;
    if (n > 0) {
        D3DTexture* d = g_TextureState.levels[g_TextureState.top].depth;
        if (d && d->resources) dsv = d->resources->dsv.get();
    } else if (g_GRDevice.backBufferView) {
        views[n++] = g_GRDevice.backBufferView;
        width = g_GRDevice.backBufferWidth;
        height = g_GRDevice.backBufferHeight;
    }
    if (n == 0) return;
    const GpuViewport& v = g_GRDevice.viewport;
    if (v.x == 0 && v.y == 0 && v.width == static_cast<float>(width) && v.height == static_cast<float>(height)) {
        if (flags & 1) {
            const float rgba[4] = {(colour & 0xFF) / 255.0f, (colour >> 8 & 0xFF) / 255.0f, (colour >> 16 & 0xFF) / 255.0f,
                                   (colour >> 24) / 255.0f};
            for (int32_t i = 0; i < n; ++i) ctx->ClearRenderTargetView(views[i], rgba);
        }
        if ((flags & 2) && dsv) ctx->ClearDepthStencilView(dsv, true, true, 1.0f, 0);
        return;
    }
    // Part of the target: draw the clear as a quad over the viewport.
    VertexBuilder_Flush();
    const Matrix4 saved[3] = {GR_Matrix_Get(GR_MATRIX_VIEW), GR_Matrix_Get(GR_MATRIX_PROJECTION), GR_Matrix_Get(GR_MATRIX_WORLD)};
    const Matrix4 identity = Matrix4::Identity();
    GR_Matrix_SetViewProjection(&identity, &identity, &identity);
    g_StateManager.SaveState();
    g_StateManager.SetRenderState(RS_CULL_MODE, 0);
    g_StateManager.SetRenderState(RS_ALPHA_TEST, 0);
    g_StateManager.SetRenderState(RS_BLEND_ENABLE, 0);
    g_StateManager.SetRenderState(RS_COLOUR_WRITE, (flags & 1) ? 15 : 0);
    if (flags & 2) {
        g_StateManager.SetRenderState(RS_DEPTH_TEST, 1);
        g_StateManager.SetRenderState(RS_DEPTH_FUNC, 8);
        g_StateManager.SetRenderState(RS_DEPTH_WRITE, 1);
    } else {
        g_StateManager.SetRenderState(RS_DEPTH_TEST, 0);
    }
    const bool several = n > 1 && targets[0] != nullptr;
    if (several) Graphics::PushRenderTargets();
    // A game shader in use steps aside for the clear (one that did not link draws nothing of its own).
    const int32_t shader = Shader_GetCurrent(), pending = Shader_GetPending();
    const bool swapShader = Shader_CurrentDraws();
    if (swapShader) {
        Shader_SetCurrent(-1);
        Shader_Commit();
    }
    for (int32_t i = 0; i < n; ++i) {
        if (several) {
            for (int32_t slot = 0; slot < 4; ++slot) Graphics::SetRenderTarget(slot, nullptr);
            Graphics::SetRenderTarget(0, targets[i]);
        }
        auto* q = static_cast<VertexColour*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, nullptr, VERTEX_FORMAT_COLOUR, 4));
        q[0] = {-1, -1, depth, colour};
        q[1] = {-1, 1, depth, colour};
        q[2] = {1, -1, depth, colour};
        q[3] = {1, 1, depth, colour};
        VertexBuilder_Flush();
    }
    if (several) Graphics::PopRenderTargets();
    GR_Matrix_SetViewProjection(&saved[2], &saved[0], &saved[1]);
    g_StateManager.RestoreState();
    if (swapShader) {
        Shader_SetCurrent(shader);
        Shader_Commit();
        Shader_SetCurrent(pending);
    }
}

VertexBuilderCounters VertexBuilder_GetCounters()
{
    return VertexBuilderCounters{g_VertexBatch.allocCalls, g_vb.submissions,  g_vb.frame,   g_vb.frameVertices,
                                 g_vb.ringCount,  g_vb.stagingBytes, g_VertexBatch.capacity};
}

void VertexBuilder_ZeroCounters()
{
    g_VertexBatch.allocCalls = 0;
    g_vb.submissions = 0;
}

void VertexBuilder_Reset()
{
    GR_ReleaseVertexResources();
    g_vb = VertexBuilderState{};
    g_VertexBatch = VertexBatch{};
}
