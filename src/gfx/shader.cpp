// Game shaders: the shader chunk, linking entries to GPU shaders, selection and commit with the
// built-in uniforms, uniform handles and writers, and the draw-time binding.
#include "gfx/shader.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "gfx/gpu_device.h"
#include "gfx/lights.h"
#include "gfx/shader_internal.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "script/error.h"
#include "script/error_report.h"

namespace {

// One shader of the game data together with the result of linking it. Loading fills in the record
// fields, then Link either sets gpu and the handles below it or leaves gpu at -1. An entry that
// failed to link stays in the list with hasError set, so later shaders keep their indexes and the
// text can be raised when the shader is selected.
struct ShaderEntry {
    int32_t index = 0;
    const char* name = nullptr;  // in the game data
    int32_t languageKind = 1;
    std::vector<const char*> attributeNames;  // kept, not used by this renderer
    // Marks the failure by itself, because a stage's error text may be empty.
    bool hasError = false;
    std::string error;
    // 0 for the vertex stage, 1 for the pixel stage.
    int32_t errorStage = 0;
    // Index into D3DShader_Table, -1 while unlinked. GpuOf checks it against the table size at
    // each use.
    int32_t gpu = -1;
    int32_t baseTextureSlot = -1;
    // Uniform handles looked up once in Link, so that a commit needs no search by name. -1 means
    // the shader does not declare the uniform, and the writers ignore such a handle.
    int32_t matrices = -1, lightDirection = -1, lightPosRange = -1, lightColour = -1, ambient = -1, lightingEnabled = -1;
};

// Selection takes two steps: Shader_SetCurrent moves pending, Shader_Commit copies it to current.
// Both are positions in entries, or -1 for the built-in pairs. Between the two steps uniform
// writers and draws still work on current.
struct ShaderState {
    std::vector<std::unique_ptr<ShaderEntry>> entries;
    int32_t pending = -1;
    int32_t current = -1;
    bool changed = false;
    int32_t baseTextureStage = 0;
};
ShaderState g_shaders;

// Gives null for -1 or any other index outside the list, and GpuOf accepts that null, so the two
// can be chained without a check in between.
ShaderEntry* Entry(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(g_shaders.entries.size()) ? g_shaders.entries[static_cast<size_t>(index)].get()
                                                                                : nullptr;
}

D3DShader* GpuOf(const ShaderEntry* e)
{
    if (!e || e->gpu < 0) return nullptr;
    auto& table = D3DShader_Table();
    return e->gpu < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(e->gpu)].get() : nullptr;
}

D3DShader* CurrentGpu() { return GpuOf(Entry(g_shaders.current)); }

// ---- reading a stage block ----

// The text at an offset inside a block (0: none).
std::string BlockText(GameFileCursor& c, uint64_t block, uint32_t offset)
{
    if (offset == 0) return {};
    // Added in 64 bits: a 32-bit sum such as 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass the
    // size test below.
    const uint64_t at = block + offset;
    if (at >= c.Image()->Size()) {
        c.Fail("a shader name lies outside the file");
        return {};
    }
    const char* text = c.StringAt(static_cast<uint32_t>(at));
    return text ? text : "";
}

// A cursor at a table of `count` entries of `size` bytes inside the file; not Ok when it does not
// fit.
GameFileCursor Table(const GameFileCursor& c, uint64_t block, uint32_t offset, uint32_t count, uint32_t size)
{
    const uint64_t at = block + offset, bytes = uint64_t{count} * size;
    // An empty table is accepted whatever its offset. The default cursor is not read, since the
    // loops over such a table run zero times.
    if (count == 0) return {};
    // The offset is tested first so that the subtraction cannot wrap below zero. In a file of 1000
    // bytes, a table at 900 may hold 5 entries of 20 bytes; 6 are refused.
    if (at > c.Image()->Size() || bytes > c.Image()->Size() - at) {
        c.Fail("a shader table of " + std::to_string(count) + " entries lies outside the file");
        return {};
    }
    return c.AtFile(at);
}

// A constant buffer holds at most what a device binds, 4096 registers of 16 bytes; the buffers of
// one shader chunk together at most a budget, since records may share their stage blocks and a few
// bytes of file could otherwise ask for gigabytes. A buffer outside these bounds is reported and
// kept without memory: the shader draws without it and the uniforms in it are dropped.
constexpr int32_t kMaxConstantBufferBytes = 4096 * 16;
// 16,777,216 bytes, enough for 256 buffers of the largest size.
constexpr int64_t kConstantBufferBudget = int64_t{16} << 20;

int32_t BoundedBufferSize(const char* shader, const std::string& buffer, int32_t size, int64_t* budget)
{
    // A size of 65536 passes while the budget lasts, 65537 or a negative one gives 0. A refused
    // buffer takes nothing from the budget, so a smaller one after it can still fit.
    if (size >= 0 && size <= kMaxConstantBufferBytes && size <= *budget) {
        *budget -= size;
        return size;
    }
    OutputConsole->Output("Shader \"%s\": constant buffer \"%s\" of %d bytes refused\n", shader ? shader : "", buffer.c_str(), size);
    return 0;
}

// Reads the 13 header words, then walks each table with the cursor t while names are fetched
// through b by their offset from the block start. On false, out may be partly filled and must not
// be linked.
bool ReadStage(const GameFileCursor& record, uint32_t blockAt, const char* shader, int64_t* budget, ShaderReflection* out)
{
    GameFileCursor b = record.AtFile(blockAt);
    uint32_t h[13];
    for (uint32_t& w : h) w = b.U32();
    if (!b.Ok()) return false;
    const uint64_t block = blockAt;
    out->header = h[0];
    // The count in h[k] belongs to the offset in h[k + 6], for k from 1 to 6. The texture pair,
    // h[4] and h[10], is not read.
    GameFileCursor t = Table(b, block, h[7], h[1], 20);
    for (uint32_t i = 0; i < h[1] && b.Ok(); ++i) {
        const uint32_t name = t.U32(), slot = t.U32();
        // Each loop must consume exactly the entry size given to Table, here 4 + 4 + 8 + 4 = 20
        // bytes, or the entries after the first are read out of step.
        t.Skip(8);
        const int32_t size = t.I32();
        std::string text = BlockText(b, block, name);
        const int32_t kept = BoundedBufferSize(shader, text, size, budget);
        // Added even when its size was refused, because uniforms name their buffer by its position
        // in this list.
        out->buffers.push_back({std::move(text), slot, kept});
    }
    t = Table(b, block, h[8], h[2], 32);
    for (uint32_t i = 0; i < h[2] && b.Ok(); ++i) {
        ShaderReflection::Uniform u;
        const uint32_t name = t.U32();
        u.buffer = t.I32(), u.offset = t.I32(), u.size = t.I32(), u.type = t.I32(), u.columns = t.I32(), u.rows = t.I32(),
        u.elements = t.I32();
        u.name = BlockText(b, block, name);
        out->uniforms.push_back(std::move(u));
    }
    t = Table(b, block, h[9], h[3], 12);
    for (uint32_t i = 0; i < h[3] && b.Ok(); ++i) {
        const uint32_t name = t.U32();
        const int32_t slot = t.I32();
        t.Skip(4);
        out->samplers.push_back({BlockText(b, block, name), slot});
    }
    t = Table(b, block, h[11], h[5], 20);
    for (uint32_t i = 0; i < h[5] && b.Ok(); ++i) {
        const uint32_t name = t.U32(), index = t.U32();
        t.Skip(12);
        out->inputs.push_back({BlockText(b, block, name), index});
    }
    if (h[6] > 0) {
        GameFileCursor code = Table(b, block, h[12], h[6], 1);
        const uint8_t* bytes = code.Bytes(h[6]);
        if (bytes) out->code.assign(reinterpret_cast<const char*>(bytes), h[6]);
    }
    return b.Ok();
}

// ---- linking ----

int32_t FindUniform(const D3DShader& d, const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < d.uniforms.size(); ++i) {
        const std::string& n = d.uniforms[i].name;
        // Asking for "mv_Matrices" finds "mv_Matrices" or "_mv_Matrices", whichever is declared
        // first. The length test keeps a uniform called just "_" from matching an empty name.
        if (n == name || (n.size() > 1 && n[0] == '_' && n.compare(1, std::string::npos, name) == 0)) return static_cast<int32_t>(i);
    }
    return -1;
}

// Returns the slot stored with the sampler, not its position in the list, so the result serves
// directly as a texture stage.
int32_t FindSampler(const D3DShader& d, const char* name)
{
    if (!name) return -1;
    constexpr size_t kPrefix = 9;  // "sampler__"
    for (const ShaderSampler& s : d.samplers)
        if (s.name == name || (s.name.compare(0, kPrefix, "sampler__") == 0 && s.name.compare(kPrefix, std::string::npos, name) == 0))
            return s.slot;
    return -1;
}

// Ends in one of three ways: true with gpu set; false with hasError set, when a lone stage carries
// an error text or the GPU shader cannot be made; false without hasError, when both stages are
// absent or a block cannot be read. Shader_LoadChunk relies on the difference to supply a text for
// the last case.
bool Link(ShaderEntry& e, const GameFileCursor& record, uint32_t vertexAt, uint32_t pixelAt, int64_t* budget)
{
    e.gpu = -1;
    if (vertexAt == 0 && pixelAt == 0) return false;
    if (vertexAt == 0 || pixelAt == 0) {
        // One stage present: its data is the compiler's error text for that stage.
        GameFileCursor c = record;
        const char* text = c.StringAt(vertexAt ? vertexAt : pixelAt);
        e.hasError = true;
        e.error = text ? text : "";
        e.errorStage = vertexAt ? 0 : 1;
        return false;
    }
    ShaderReflection vs, ps;
    if (!ReadStage(record, vertexAt, e.name, budget, &vs) || !ReadStage(record, pixelAt, e.name, budget, &ps)) return false;
    std::string log;
    const int32_t gpu = D3DShader_Create(std::move(vs), std::move(ps), &log);
    // -1 is taken as a failure of the vertex stage, any other negative result as one of the pixel
    // stage.
    if (gpu < 0) {
        if (!log.empty()) OutputConsole->Output("%s\n", log.c_str());
        e.hasError = true;
        e.error = gpu == -1 ? "Vertex shader not compatible with this device" : "Pixel shader not compatible with this device";
        e.errorStage = gpu == -1 ? 0 : 1;
        return false;
    }
    e.gpu = gpu;
    const D3DShader& d = *D3DShader_Table()[static_cast<size_t>(gpu)];
    e.baseTextureSlot = FindSampler(d, "mv_BaseTexture");
    e.matrices = FindUniform(d, "mv_Matrices");
    e.lightDirection = FindUniform(d, "mv_Lights_Direction");
    e.lightPosRange = FindUniform(d, "mv_Lights_PosRange");
    e.lightColour = FindUniform(d, "mv_Lights_Colour");
    e.ambient = FindUniform(d, "mv_AmbientColour");
    e.lightingEnabled = FindUniform(d, "mv_LightingEnabled");
    return true;
}

// Clears the recorded shader of the error report however the report returns.
struct ShaderErrorScope {
    ShaderErrorScope(const char* name, int32_t stage) { Error_SetShaderContext(name ? name : "", stage); }
    ~ShaderErrorScope() { Error_SetShaderContext(nullptr, 0); }
};

// Goes through the public writers, which act on the current shader, so e must already be the
// current entry. Uniforms the shader does not declare have handle -1 and are skipped there.
void WriteBuiltinUniforms(const ShaderEntry& e)
{
    const GRLightTable& lights = GR_Lights();
    Shader_SetUniformMatrices(e.matrices, 5, GR_Matrix_All()[0].m);
    // The lowest byte becomes the first component: 0x804020FF gives about 1.0, 0.125, 0.251,
    // 0.502.
    const float ambient[4] = {static_cast<float>(lights.ambient & 0xFF) / 255.0f, static_cast<float>((lights.ambient >> 8) & 0xFF) / 255.0f,
                              static_cast<float>((lights.ambient >> 16) & 0xFF) / 255.0f,
                              static_cast<float>(lights.ambient >> 24) / 255.0f};
    Shader_SetUniformRaw(e.ambient, 4, ambient);
    float direction[32], colour[32], posRange[32];
    for (int i = 0; i < 8; ++i) {
        const GRLight& l = lights.lights[i];
        for (int k = 0; k < 4; ++k) {
            direction[4 * i + k] = l.direction[k];
            // The colour is scaled by enable, so a light with enable 0 contributes black while its
            // direction and position are still written.
            colour[4 * i + k] = l.colour[k] * l.enable;
            posRange[4 * i + k] = l.posRange[k];
        }
    }
    Shader_SetUniformRaw(e.lightDirection, 32, direction);
    Shader_SetUniformRaw(e.lightColour, 32, colour);
    Shader_SetUniformRaw(e.lightPosRange, 32, posRange);
    const int32_t lighting = lights.lighting ? 1 : 0;
    Shader_SetUniformRaw(e.lightingEnabled, 1, &lighting);
}

// The uniform a handle of the current shader names, or null.
D3DShader* Writable(int32_t handle)
{
    D3DShader* d = CurrentGpu();
    if (handle < 0 || !d || handle >= static_cast<int32_t>(d->uniforms.size())) return nullptr;
    return d;
}

}  // namespace

// ---- the table ----

bool Shader_LoadChunk(GameFileCursor chunk)
{
    Shader_Clear();
    GameFileOffsetList list = chunk.OffsetList();
    int64_t bufferBudget = kConstantBufferBudget;
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        if (list.Offset(i) == 0) continue;
        GameFileCursor r = list.Record(i);
        auto e = std::make_unique<ShaderEntry>();
        // Numbered by position in the list, not by i: with offsets {A, 0, B}, B gets index 1.
        // Entry looks shaders up by this position, so the two must agree.
        e->index = static_cast<int32_t>(g_shaders.entries.size());
        e->name = r.String();
        const uint32_t kind = r.U32();
        e->languageKind = static_cast<int32_t>(kind & 0x7FFFFFFF);
        r.Skip(24);  // texts for other platforms
        const uint32_t vertexAt = r.U32(), pixelAt = r.U32();
        const uint32_t attributes = r.U32();
        if (!r.Ok()) break;
        // Tested before the loop so that a bad count cannot make attributeNames grow far past the
        // data. The product needs 64 bits: 0x40000000 * 4 would be 0 in 32.
        if (uint64_t{attributes} * 4 > r.Remaining()) {
            r.Fail("shader attribute list of " + std::to_string(attributes) + " entries runs past the chunk");
            break;
        }
        for (uint32_t a = 0; a < attributes && r.Ok(); ++a) e->attributeNames.push_back(r.String());
        if (!r.Ok()) break;
        if (!Link(*e, r, vertexAt, pixelAt, &bufferBudget) && !e->hasError && r.Ok()) {
            OutputConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", e->name ? e->name : "");
            e->hasError = true;
            e->error = "Invalid shader";
        }
        // A record that could not be read is dropped whole and ends the load.
        if (!r.Ok()) break;
        g_shaders.entries.push_back(std::move(e));
    }
    return chunk.Ok();
}

int32_t Shader_Count() { return static_cast<int32_t>(g_shaders.entries.size()); }
bool Shader_Exists(int32_t index) { return Entry(index) != nullptr; }

const char* Shader_GetName(int32_t index)
{
    const ShaderEntry* e = Entry(index);
    return e && e->name ? e->name : "<undefined>";
}

int32_t Shader_FindByName(const char* name)
{
    if (!name) return -1;
    for (const auto& e : g_shaders.entries)
        if (e->name && std::strcmp(e->name, name) == 0) return e->index;
    return -1;
}

bool Shader_IsLinked(int32_t index) { return GpuOf(Entry(index)) != nullptr; }

const char* Shader_GetError(int32_t index)
{
    const ShaderEntry* e = Entry(index);
    return e && e->hasError ? e->error.c_str() : nullptr;
}

void Shader_Clear()
{
    g_shaders.entries.clear();
    g_shaders.pending = g_shaders.current = -1;
    g_shaders.changed = false;
}

// ---- selection ----

void Shader_SetCurrent(int32_t index)
{
    if (index == g_shaders.pending) return;
    g_shaders.pending = index;
    // Compared with current, not with the previous pending value: with 2 current, selecting 5 sets
    // the flag and selecting 2 again clears it, so nothing is left to commit.
    g_shaders.changed = index != g_shaders.current;
}

int32_t Shader_GetPending() { return g_shaders.pending; }
int32_t Shader_GetCurrent() { return g_shaders.current; }
bool Shader_Changed() { return g_shaders.changed; }

void Shader_Commit()
{
    // Must come before current changes, because the vertices already queued belong to the shader
    // that was current when they were added.
    VertexBuilder_Flush();
    g_shaders.current = g_shaders.pending;
    g_shaders.changed = false;
    const ShaderEntry* e = Entry(g_shaders.current);
    // A shader that did not link draws with the built-in pairs, which sample stage 0.
    if (!GpuOf(e)) {
        g_shaders.baseTextureStage = 0;
    } else {
        g_shaders.baseTextureStage = e->baseTextureSlot;
        WriteBuiltinUniforms(*e);
    }
    if (e && e->hasError) {
        // Raised last, when the selection and uniforms are already in place, so a report that
        // leaves by an exception does not interrupt the switch.
        const ShaderErrorScope scope(e->name, e->errorStage);
        Error_Report("%s", e->error.c_str());
    }
}

bool Shader_CurrentDraws()
{
    const D3DShader* d = CurrentGpu();
    return d && d->vertex && d->pixel;
}

int32_t Shader_BaseTextureStage() { return g_shaders.baseTextureStage; }
void Shader_SetBaseTextureStage(int32_t stage) { g_shaders.baseTextureStage = stage; }

// ---- uniforms ----

int32_t Shader_GetUniform(int32_t index, const char* name)
{
    const D3DShader* d = GpuOf(Entry(index));
    return d ? FindUniform(*d, name) : -1;
}

int32_t Shader_GetSamplerIndex(int32_t index, const char* name)
{
    const D3DShader* d = GpuOf(Entry(index));
    return d ? FindSampler(*d, name) : -1;
}

bool Shader_SetUniformF(int32_t handle, int32_t count, double x, double y, double z, double w)
{
    const float v[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
    return Shader_SetUniformRaw(handle, count < 0 ? 0 : count > 4 ? 4 : count, v);
}

bool Shader_SetUniformI(int32_t handle, int32_t count, double x, double y, double z, double w)
{
    // Truncates toward zero; values outside the 32-bit range and NaN, which fails both
    // comparisons, become 0. The lower bound is exclusive, so -2147483648.5 still converts, to
    // -2147483648.
    auto toInt = [](double d) -> int32_t { return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : 0; };
    const int32_t v[4] = {toInt(x), toInt(y), toInt(z), toInt(w)};
    return Shader_SetUniformRaw(handle, count < 0 ? 0 : count > 4 ? 4 : count, v);
}

bool Shader_SetUniformRaw(int32_t handle, int32_t count, const void* data)
{
    D3DShader* d = Writable(handle);
    if (!d) return false;
    // Writable succeeded, so the current entry exists and needs no null test. A count of 0 writes
    // nothing but still returns true for a valid handle.
    if (count > 0) d->SetUniformData(handle, data, count * 4, Entry(g_shaders.current)->languageKind);
    return true;
}

bool Shader_SetUniformMatrices(int32_t handle, int32_t count, const float* data)
{
    D3DShader* d = Writable(handle);
    if (!d) return false;
    // One matrix is 16 floats, 64 bytes.
    if (count > 0) d->SetUniformData(handle, data, count * 64, Entry(g_shaders.current)->languageKind);
    return true;
}

const uint8_t* Shader_UniformData(int32_t index, int32_t handle, int32_t* size)
{
    const D3DShader* d = GpuOf(Entry(index));
    if (!d || handle < 0 || handle >= static_cast<int32_t>(d->uniforms.size())) return nullptr;
    const ShaderUniform& u = d->uniforms[static_cast<size_t>(handle)];
    if (size) *size = u.size;
    // Points into the shadow copy itself, so later writes show through it; it must not be kept
    // once the shader is freed.
    return d->buffers[static_cast<size_t>(u.buffer)].shadow.data() + u.offset;
}

void Shader_UploadMatrices()
{
    const ShaderEntry* e = Entry(g_shaders.current);
    if (e && GpuOf(e)) Shader_SetUniformMatrices(e->matrices, 5, GR_Matrix_All()[0].m);
}

// ---- drawing ----

GpuInputLayout* Shader_PrepareDraw(GpuContext& ctx, int32_t format)
{
    D3DShader* d = CurrentGpu();
    if (!d || !d->vertex || !d->pixel) return nullptr;
    // Fetched before anything is bound, so a refused draw leaves the context's shaders as they
    // were.
    GpuInputLayout* layout = d->GetInputLayout(format);
    if (!layout) return nullptr;
    ctx.VSSetShader(d->vertex.get());
    ctx.PSSetShader(d->pixel.get());
    d->BindConstantBuffers(ctx);
    return layout;
}

void Shader_Reset()
{
    // Entries go before the GPU table, since they hold indexes into it.
    Shader_Clear();
    D3DShader_Table().clear();
    g_shaders = ShaderState{};
}
