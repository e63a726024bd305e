// The vertex-format table: records, lookups through the one-entry cache, the input-element
// description of each format and its device layouts for the built-in shader pairs.
#include "gfx/vertex_format.h"

#include <span>

#include "core/console.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gpu_device.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_builder.h"

// Keeps the vertex-format records by id and turns each one into what the GPU needs. Elements are
// appended one at a time, then VertexFormat_BuildLayout derives the input description from the
// finished list. At draw time VertexFormat_BuiltinPair picks a shader pair from the usage mask,
// and VertexFormat_BuiltinLayout makes the matching device layout on first use and keeps it in the
// record. Device layouts can be dropped and made again, while the records stay until deleted.
// Deletion first flushes the vertex batch, which refers to formats by id.
VertexFormatState g_VertexFormats;

namespace {

constexpr int32_t kBuckets = 128;

// Indexed by usage number, which is also the bit position in usageMask, so the order is fixed.
constexpr const char* kSemanticNames[VERTEX_FORMAT_MAX_USAGE + 1] = {
    "",        "POSITION", "COLOR",      "NORMAL",    "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES", "PSIZE",
    "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG",      "DEPTH",       "SAMPLE"};

// Types 5 and 6 are both four bytes, but a byte of 255 reaches the shader as 1.0 with type 5 and
// as the integer 255 with type 6.
GpuFormat FormatOfType(uint32_t type)
{
    switch (type) {
        case 1: return GpuFormat::kR32Float;
        case 2: return GpuFormat::kR32G32Float;
        case 3: return GpuFormat::kR32G32B32Float;
        case 4: return GpuFormat::kR32G32B32A32Float;
        case 5: return GpuFormat::kR8G8B8A8Unorm;
        case 6: return GpuFormat::kR8G8B8A8Uint;
        default: return GpuFormat::kUnknown;
    }
}

// Clearing the tried flags along with the layouts lets VertexFormat_BuiltinLayout make them again.
void ReleaseDeviceLayouts(VertexFormat* format)
{
    for (int32_t i = 0; i < 4; ++i) {
        format->builtinLayouts[i].reset();
        format->builtinTried[i] = false;
    }
}

void DeleteFormat(VertexFormat* format)
{
    VertexFormat_FreeElements(format);
    delete format;
}

}  // namespace

// A miss stores null in the cache, so it never keeps the previous format.
VertexFormat* VertexFormat_FindInTable(int32_t id)
{
    VertexFormatState& s = g_VertexFormats;
    s.cache = s.table.FindValue(id);
    return s.cache;
}

// Elements are packed without padding, in call order. Types 3, 5 and 2 with usages 1, 2 and 4 land
// at offsets 0, 12 and 16, giving a 24-byte vertex and usageMask 0x16.
void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit)
{
    const uint32_t offset = format->vertexSize;  // the sum of the earlier elements' sizes
    format->elements.push_back({offset, type, usage, bit});
    format->fullMask |= bit;
    format->vertexSize = offset + VertexFormat_TypeSize(type);
    format->usageMask |= 1u << usage;
}

void VertexFormat_BuildLayout(VertexFormat* format)
{
    format->layout.clear();
    for (size_t i = 0; i < format->elements.size(); ++i) {
        const VertexFormatElement& e = format->elements[i];
        uint32_t index = 0;
        // The semantic index counts earlier elements of the same usage: usages 1, 4, 4 get indices
        // 0, 0, 1.
        for (size_t j = 0; j < i; ++j) index += format->elements[j].usage == e.usage;
        format->layout.push_back({VertexFormat_SemanticName(e.usage), index, FormatOfType(e.type), e.offset});
    }
}

void VertexFormat_FreeElements(VertexFormat* format)
{
    format->layout.clear();
    ReleaseDeviceLayouts(format);
}

void VertexFormat_Delete(int32_t id)
{
    // Vertices waiting in the batch may use this format, so they are drawn while its record still
    // exists.
    VertexBuilder_Flush();
    VertexFormatState& s = g_VertexFormats;
    VertexFormat* format = s.table.Remove(id);
    if (!format) return;
    // The cache would otherwise point at freed memory.
    if (s.cache == format) s.cache = nullptr;
    VertexBuffer_ForgetFormat(id);
    DeleteFormat(format);
}

void VertexFormat_Insert(VertexFormat* format)
{
    VertexFormatState& s = g_VertexFormats;
    if (!s.table.buckets) s.table.Init(kBuckets);
    s.table.Insert(format->id, format);
}

void VertexFormat_FreeAll()
{
    VertexBuilder_Flush();
    VertexFormatState& s = g_VertexFormats;
    s.table.FreeAll(DeleteFormat);
    s.cache = nullptr;
    VertexBuffer_ForgetFormat(-1);
    delete s.building;  // begun and never ended
    s.building = nullptr;
    s.nextBit = 0;
}

void VertexFormat_Reset()
{
    VertexFormat_FreeAll();
    g_VertexFormats.table.Free();
    // VertexFormat_FreeAll leaves this counter alone; only a full reset takes it back to 0.
    g_VertexFormats.counter = 0;
}

const char* VertexFormat_SemanticName(uint32_t usage) { return usage <= VERTEX_FORMAT_MAX_USAGE ? kSemanticNames[usage] : ""; }

bool VertexFormat_InputElement(const VertexFormat& format, uint32_t usage, uint32_t semanticIndex, GpuInputElement* out)
{
    // elements and layout run in parallel, so entry i of both describes the same element; before
    // VertexFormat_BuildLayout nothing is found.
    for (size_t i = 0; i < format.elements.size() && i < format.layout.size(); ++i) {
        if (format.elements[i].usage != usage || format.layout[i].semanticIndex != semanticIndex) continue;
        *out = format.layout[i];
        return true;
    }
    return false;
}

int32_t VertexFormat_BuiltinPair(const VertexFormat& format, bool lighting)
{
    const uint32_t mask = format.usageMask;
    if (!VertexFormat_HasPositionColour(mask)) return -1;
    // Texture coordinates are tested first: a format with normals but no texture coordinates gets
    // the colour pair, and lighting matters only when both are present.
    if (!(mask & (1u << VERTEX_USAGE_TEXCOORD))) return static_cast<int32_t>(BuiltinShader::kColour);
    if (!(mask & (1u << VERTEX_USAGE_NORMAL))) return static_cast<int32_t>(BuiltinShader::kTextured);
    return static_cast<int32_t>(lighting ? BuiltinShader::kLit : BuiltinShader::kFull);
}

GpuInputLayout* VertexFormat_BuiltinLayout(VertexFormat& format, int32_t pair, const GpuVertexShader& shader)
{
    if (pair < 0 || pair > 3) return nullptr;
    GpuDevice* device = GR_Device();
    if (!format.builtinTried[pair] && device) {
        // Set before the attempt, so a failure is reported once and not at every draw. Without a
        // device it stays false and a later call tries again.
        format.builtinTried[pair] = true;
        // The inputs each built-in vertex shader reads, all of semantic index 0.
        static const uint32_t kColour[] = {VERTEX_USAGE_POSITION, VERTEX_USAGE_COLOUR};
        static const uint32_t kTextured[] = {VERTEX_USAGE_POSITION, VERTEX_USAGE_COLOUR, VERTEX_USAGE_TEXCOORD};
        static const uint32_t kFull[] = {VERTEX_USAGE_POSITION, VERTEX_USAGE_NORMAL, VERTEX_USAGE_COLOUR, VERTEX_USAGE_TEXCOORD};
        // The default serves both kFull and kLit.
        std::span<const uint32_t> inputs = kFull;
        if (pair == static_cast<int32_t>(BuiltinShader::kColour)) inputs = kColour;
        else if (pair == static_cast<int32_t>(BuiltinShader::kTextured)) inputs = kTextured;
        std::vector<GpuInputElement> elements;
        for (uint32_t usage : inputs) {
            GpuInputElement e;
            // A usage the format lacks is skipped here; creating the layout against the shader
            // decides whether the rest is enough.
            if (VertexFormat_InputElement(format, usage, 0, &e)) elements.push_back(e);
        }
        if (elements.empty() || Gpu_Failed(device->CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()), shader,
                                                                     &format.builtinLayouts[pair]))) {
            format.builtinLayouts[pair].reset();
            DebugConsole->Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        }
    }
    // Null after a failed attempt, until the device layouts are released.
    return format.builtinLayouts[pair].get();
}

void VertexFormat_ReleaseDeviceLayouts()
{
    g_VertexFormats.table.ForEach([](int32_t, VertexFormat* format) {
        if (format) ReleaseDeviceLayouts(format);
    });
}
