// The GPU side of game shaders: the two shader objects, the constant buffers with their shadow
// memory, uniform packing, input layouts per vertex format, and release and recreation around a
// device loss.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "gfx/gpu_device.h"
#include "gfx/shader_internal.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_format.h"

namespace {

// A shader's handle is its position in this table. The unique_ptr keeps each shader at a fixed
// address while the vector grows.
std::vector<std::unique_ptr<D3DShader>> g_gpuShaders;

// The position in this table is the semantic kind, so its order must agree with the constants
// below. GetInputLayout also hands these names to the device.
constexpr const char* kSemanticNames[] = {"INVALID", "POSITION", "COLOR",    "NORMAL",     "TEXCOORD",  "BLENDWEIGHT", "BLENDINDICES",
                                          "PSIZE",   "TANGENT",  "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG"};
constexpr int32_t kPosition = 1, kColour = 2, kNormal = 3, kTexCoord = 4;

// The comparison ignores case. The search starts at 1, so the literal name "INVALID" also ends up
// as a texture coordinate.
int32_t SemanticKindOf(const std::string& name)
{
    for (int32_t k = 1; k <= 12; ++k)
        if (strcasecmp(name.c_str(), kSemanticNames[k]) == 0) return k;
    return kTexCoord;  // any other name counts as a texture coordinate
}

}  // namespace

std::vector<std::unique_ptr<D3DShader>>& D3DShader_Table() { return g_gpuShaders; }

// Creates from the stored stage code, so it can run again for a new device. When a stage is
// refused it returns early with whatever was already made still held; D3DShader_Create then
// discards the shader and D3DShader_RecreateAll releases it.
int32_t D3DShader::CreateGPUObjects(std::string* log)
{
    GpuDevice* device = GR_Device();
    if (!device) return 0;
    if (Gpu_Failed(device->CreateVertexShader(vertexStage.code, &vertex, log))) return -1;
    if (Gpu_Failed(device->CreatePixelShader(pixelStage.code, &pixel, log))) return -2;
    for (ShaderConstantBuffer& b : buffers) {
        GpuBufferDesc d;
        d.byteWidth = static_cast<uint32_t>(b.size);
        d.bindFlags = GPU_BIND_CONSTANT_BUFFER;
        // Dropped first, so that a size of 0 leaves null here, which BindConstantBuffers skips.
        b.buffer.reset();
        // A buffer that cannot be made is reported; the shader draws without it.
        if (b.size > 0) GR_REPORT(device->CreateBuffer(d, nullptr, &b.buffer), "GR_D3D_Device->CreateBuffer");
        // A new buffer lacks the uniform values. Marking it dirty makes the next bind upload the
        // whole shadow, which is how values set before a device loss survive it.
        b.dirty = true;
    }
    return 0;
}

// Only device objects go. The stage code, the shadows and the name lists stay, and
// CreateGPUObjects needs nothing else to rebuild.
void D3DShader::ReleaseGPUObjects()
{
    vertex.reset();
    pixel.reset();
    for (ShaderConstantBuffer& b : buffers) b.buffer.reset();
    // Clearing also forgets refused layouts, so each format is tried afresh after a recreation.
    layouts.clear();
    // lastLayout indexes layouts, so it must be reset together with it or GetInputLayout would
    // read past the end.
    lastLayout = -1;
}

// Flattens both stages into single lists, vertex stage first. It checks uniforms against the
// combined buffer list, so that list must be filled before this runs.
void D3DShader::BuildLists()
{
    samplers.clear();
    uniforms.clear();
    attributes.clear();
    const int32_t vertexBuffers = static_cast<int32_t>(vertexStage.buffers.size());
    const ShaderReflection* stages[2] = {&vertexStage, &pixelStage};
    for (int32_t stage = 0; stage < 2; ++stage)
        for (const ShaderReflection::Sampler& s : stages[stage]->samplers) samplers.push_back({s.name, s.slot, stage});
    for (int32_t stage = 0; stage < 2; ++stage) {
        for (const ShaderReflection::Uniform& u : stages[stage]->uniforms) {
            // Reflection numbers buffers per stage, while the combined list holds the vertex
            // stage's first. With 2 vertex buffers, pixel buffer 0 becomes 2.
            const int32_t buffer = u.buffer + (stage == 1 ? vertexBuffers : 0);
            // A uniform outside its buffer list, or reaching past its buffer, is dropped.
            if (u.buffer < 0 || buffer < 0 || buffer >= static_cast<int32_t>(buffers.size())) continue;
            // The sum is taken in 64 bits so it cannot wrap. SetUniformData relies on this check
            // when it writes at the uniform's offset.
            if (u.offset < 0 || u.size < 0 || int64_t{u.offset} + u.size > buffers[static_cast<size_t>(buffer)].size) continue;
            uniforms.push_back({u.name, buffer, u.offset, u.size, u.type, u.columns, u.rows, u.elements});
        }
    }
    for (const ShaderReflection::Input& in : vertexStage.inputs) attributes.push_back({SemanticKindOf(in.semantic), in.index});
}

// Writes only to the shadow memory; BindConstantBuffers uploads it later. The handle is a position
// in the uniforms list and must be valid.
void D3DShader::SetUniformData(int32_t handle, const void* data, int32_t bytes, int32_t languageKind)
{
    const ShaderUniform& u = uniforms[static_cast<size_t>(handle)];
    ShaderConstantBuffer& b = buffers[static_cast<size_t>(u.buffer)];
    uint8_t* out = b.shadow.data() + u.offset;
    const auto* in = static_cast<const uint8_t*>(data);
    const int32_t c = u.columns, size = u.size;
    // A negative count would turn into a huge size_t in the copies below.
    if (bytes <= 0) return;
    if (c != 4 && c > 0 && u.elements != 0 && u.rows == 1) {
        // Packed vector arrays: each element starts on a 16-byte boundary in the buffer.
        const int32_t elementBytes = c * 4;
        const int32_t n = bytes / elementBytes;
        if (n < 1) {
            OutputConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        // The last element needs only its own bytes, not a full 16. Four 3-float elements need 4 *
        // 16 - 16 + 12 = 60 bytes, so they fit a uniform of size 60.
        if (int64_t{n} * 16 - 16 + elementBytes > size) {
            OutputConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        for (int32_t i = 0; i < n; ++i) std::memcpy(out + 16 * i, in + elementBytes * i, static_cast<size_t>(elementBytes));
        // A trailing partial element goes into the next slot as far as the uniform reaches.
        const int32_t rest = std::min(bytes - n * elementBytes, size - 16 * n);
        if (rest > 0) std::memcpy(out + 16 * n, in + elementBytes * n, static_cast<size_t>(rest));
    } else if (languageKind == 1 && c == 4 && u.rows == 4 && u.type == 5) {
        // Matrices of this kind arrive in the other order: each whole matrix is written transposed.
        const int32_t count = std::min(bytes / 64, size / 64);
        // Only whole matrices that both the data and the uniform can hold are written: 100 bytes
        // of input give one matrix, and the other 36 are ignored.
        for (int32_t m = 0; m < count; ++m) {
            float src[16], dst[16];
            std::memcpy(src, in + 64 * m, 64);
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) dst[4 * r + k] = src[4 * k + r];
            std::memcpy(out + 64 * m, dst, 64);
        }
    } else {
        // Surplus input is cut off at the uniform's end; short input leaves the rest of the
        // uniform at its former value.
        std::memcpy(out, in, static_cast<size_t>(std::min(bytes, size)));
    }
    b.dirty = true;
}

// Uploads happen here rather than in SetUniformData, so several uniforms set between two draws
// cost one upload per buffer.
void D3DShader::BindConstantBuffers(GpuContext& ctx)
{
    for (ShaderConstantBuffer& b : buffers) {
        if (!b.buffer) continue;  // never made: neither uploaded nor bound
        if (b.dirty) {
            ctx.UpdateBuffer(*b.buffer, 0, b.shadow.data(), static_cast<uint32_t>(b.size));
            b.dirty = false;
        }
        if (b.stage == 1) ctx.PSSetConstantBuffer(b.slot, b.buffer.get());
        else ctx.VSSetConstantBuffer(b.slot, b.buffer.get());
    }
}

// Looks at the last layout used, then at the whole cache, and builds one only for a format not yet
// seen. The result may be null, and that answer is cached too.
GpuInputLayout* D3DShader::GetInputLayout(int32_t format)
{
    if (lastLayout >= 0 && layouts[static_cast<size_t>(lastLayout)].format == format)
        return layouts[static_cast<size_t>(lastLayout)].layout.get();
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (layouts[i].format != format) continue;
        lastLayout = static_cast<int32_t>(i);
        return layouts[i].layout.get();
    }
    std::vector<GpuInputElement> elements;
    for (const ShaderAttribute& a : attributes) {
        GpuInputElement e{kSemanticNames[a.kind], a.index, GpuFormat::kUnknown, 0};
        // The three fixed formats go by kind alone: a second TEXCOORD index reads the same bytes
        // as the first. A kind the format lacks stays kUnknown and is left out below.
        switch (format) {
            case VERTEX_FORMAT_COLOUR:
                if (a.kind == kPosition) e.format = GpuFormat::kR32G32B32Float, e.offset = 0;
                else if (a.kind == kColour) e.format = GpuFormat::kR8G8B8A8Unorm, e.offset = 12;
                break;
            case VERTEX_FORMAT_TEXTURED:
                // Offsets follow from the sizes before them: 2 floats take bytes 0 to 7, the
                // packed colour 8 to 11, and the position starts at 12.
                if (a.kind == kTexCoord) e.format = GpuFormat::kR32G32Float, e.offset = 0;
                else if (a.kind == kColour) e.format = GpuFormat::kR8G8B8A8Unorm, e.offset = 8;
                else if (a.kind == kPosition) e.format = GpuFormat::kR32G32B32Float, e.offset = 12;
                break;
            case VERTEX_FORMAT_FULL:
                if (a.kind == kPosition) e.format = GpuFormat::kR32G32B32Float, e.offset = 0;
                else if (a.kind == kNormal) e.format = GpuFormat::kR32G32B32Float, e.offset = 12;
                else if (a.kind == kColour) e.format = GpuFormat::kR8G8B8A8Unorm, e.offset = 24;
                else if (a.kind == kTexCoord) e.format = GpuFormat::kR32G32Float, e.offset = 28;
                break;
            default:
                if (const VertexFormat* f = (format & VERTEX_FORMAT_USER) ? VertexFormat_Find(format) : nullptr)
                    VertexFormat_InputElement(*f, static_cast<uint32_t>(a.kind), a.index, &e);
                break;
        }
        if (e.format != GpuFormat::kUnknown) elements.push_back(e);
    }
    LayoutEntry entry{format, nullptr};
    GpuDevice* device = GR_Device();
    // With no elements, device or vertex shader the entry stays null, and is kept that way until
    // ReleaseGPUObjects clears the cache.
    if (!elements.empty() && device && vertex) {
        if (Gpu_Failed(device->CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()), *vertex, &entry.layout))) {
            entry.layout.reset();
            OutputConsole->Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        }
    }
    // Stored even when refused, so the message above appears once per format instead of at each
    // draw.
    layouts.push_back(std::move(entry));
    return layouts.back().layout.get();
}

int32_t D3DShader_Create(ShaderReflection vertexStage, ShaderReflection pixelStage, std::string* log)
{
    auto shader = std::make_unique<D3DShader>();
    shader->vertexStage = std::move(vertexStage);
    shader->pixelStage = std::move(pixelStage);
    // The parameters have been moved from, so the stages are read from the shader itself.
    const ShaderReflection* stages[2] = {&shader->vertexStage, &shader->pixelStage};
    // Vertex buffers go in first; BuildLists depends on that order when it shifts the pixel
    // stage's indices.
    for (int32_t stage = 0; stage < 2; ++stage) {
        for (const ShaderReflection::ConstantBuffer& cb : stages[stage]->buffers) {
            ShaderConstantBuffer b;
            b.slot = cb.slot;
            b.size = std::max(cb.size, 0);
            b.stage = stage;
            b.shadow.assign(static_cast<size_t>(b.size), 0);
            shader->buffers.push_back(std::move(b));
        }
    }
    const int32_t result = shader->CreateGPUObjects(log);
    // A refused shader is destroyed on this return and never takes an index in the table.
    if (result != 0) return result;
    shader->BuildLists();
    g_gpuShaders.push_back(std::move(shader));
    return static_cast<int32_t>(g_gpuShaders.size()) - 1;
}

// The entries themselves stay, so handles held elsewhere keep their meaning across a device loss.
void D3DShader_ReleaseAll()
{
    for (auto& s : g_gpuShaders) s->ReleaseGPUObjects();
}

void D3DShader_RecreateAll()
{
    std::string log;
    for (auto& s : g_gpuShaders) {
        // Releasing first also empties the layout cache, whose entries belong to the old device.
        s->ReleaseGPUObjects();
        // A stage the new device refuses leaves the shader without GPU objects: it draws nothing.
        if (s->CreateGPUObjects(&log) != 0) s->ReleaseGPUObjects();
    }
}
