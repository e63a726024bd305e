#pragma once
// Vertex formats: the layout of one vertex of a script-built vertex buffer. Scripts build a format
// with vertex_format_begin, one vertex_format_add_* per element and vertex_format_end, which gives
// its id; vertex buffers and the vertex batch name formats by that id. The batch, the draw call and
// the game shaders' layouts read a format's vertex size, usage mask and elements from here.
//
// Ids are 0x1000000 + n, n counting the formats made since start-up; an id is never made twice in
// a run, so a deleted format's id names nothing from then on. Lookups go through a one-entry cache
// (the checked vertex writers look their format up on every call).
//
// Main thread only. One format at a time can be under construction.
#include <cstdint>
#include <vector>

#include "core/chained_hash.h"
#include "platform/gpu/gpu.h"

// Element types: 1..4 that many floats, 5 a colour (four bytes, normalised), 6 four bytes.
// Usages: 1 position, 2 colour, 3 normal, 4 texture coordinate; 7..14 further semantics that only
// game shaders read.
constexpr uint32_t VERTEX_USAGE_POSITION = 1;
constexpr uint32_t VERTEX_USAGE_COLOUR = 2;
constexpr uint32_t VERTEX_USAGE_NORMAL = 3;
constexpr uint32_t VERTEX_USAGE_TEXCOORD = 4;
constexpr uint32_t VERTEX_FORMAT_MAX_USAGE = 14;

// Bytes of an element type; 0 for any other value.
constexpr uint32_t VertexFormat_TypeSize(uint32_t type)
{
    switch (type) {
        case 1: return 4;
        case 2: return 8;
        case 3: return 12;
        case 4: return 16;
        case 5:
        case 6: return 4;
        default: return 0;
    }
}

struct VertexFormatElement {
    uint32_t offset;  // bytes from the start of the vertex
    uint32_t type;
    uint32_t usage;
    uint32_t bit;  // 1 for the first element, then 2, 4, ...: which element a vertex still lacks
};

struct VertexFormat {
    int32_t id = 0;
    std::vector<VertexFormatElement> elements;  // in the order they were added
    // The renderer's input-element description, one entry per element (built at the end of the
    // format; its semantic index counts the earlier elements of the same usage).
    std::vector<GpuInputElement> layout;
    uint32_t fullMask = 0;    // OR of the bits: a vertex is complete with all of them written
    uint32_t vertexSize = 0;  // the stride
    uint32_t usageMask = 0;   // OR of 1 << usage
    // The device layouts of this format for the four built-in shader pairs, made on first use.
    GpuPtr<GpuInputLayout> builtinLayouts[4];
    bool builtinTried[4] = {};
};

struct VertexFormatState {
    ChainedHash<VertexFormat> table;  // 128 buckets by id
    VertexFormat* cache = nullptr;    // the format found last (null after a miss)
    VertexFormat* building = nullptr;
    uint32_t nextBit = 0;  // 1 after begin; 0 when idle or after 32 elements
    int32_t counter = 0;
};
extern VertexFormatState g_VertexFormats;

VertexFormat* VertexFormat_FindInTable(int32_t id);
// The format of an id, or null; repeated lookups of one id cost one comparison.
inline VertexFormat* VertexFormat_Find(int32_t id)
{
    VertexFormat* cached = g_VertexFormats.cache;
    return cached && cached->id == id ? cached : VertexFormat_FindInTable(id);
}

// Enters a finished format under its id.
void VertexFormat_Insert(VertexFormat* format);
// Appends an element after the earlier ones (its offset is their total size).
void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit);
// Builds the format's input-element description; VertexFormat_FreeElements releases it and the
// device layouts made from it.
void VertexFormat_BuildLayout(VertexFormat* format);
void VertexFormat_FreeElements(VertexFormat* format);
// Removes a finished format (the batch is flushed first: it may hold vertices of it); unknown ids
// are ignored.
void VertexFormat_Delete(int32_t id);
// Flushes the batch and deletes every format (shutdown).
void VertexFormat_FreeAll();
// Every format, the building state and the id counter back to the start of a run.
void VertexFormat_Reset();

// The semantic name of a usage ("POSITION", "COLOR", "NORMAL", "TEXCOORD", ...), "" for none.
const char* VertexFormat_SemanticName(uint32_t usage);
// The input element that feeds a shader input of that usage and semantic index from the format:
// false when the format has none.
bool VertexFormat_InputElement(const VertexFormat& format, uint32_t usage, uint32_t semanticIndex, GpuInputElement* out);
// The built-in pair (BuiltinShader value) that draws a format without a game shader: the textured
// pair with a texture coordinate, the full (lit while lighting is on) pair with a normal as well,
// else the colour pair; -1 when position or colour is missing.
int32_t VertexFormat_BuiltinPair(const VertexFormat& format, bool lighting);
// The device layout of a format for a built-in pair, made against its vertex shader on first use
// (a refusal is logged once and not tried again).
GpuInputLayout* VertexFormat_BuiltinLayout(VertexFormat& format, int32_t pair, const GpuVertexShader& shader);
// Releases the device layouts of every format (the device goes).
void VertexFormat_ReleaseDeviceLayouts();

// The vertex_format_* built-ins (the shader stage of the registration).
void VertexFormat_RegisterBuiltins();
