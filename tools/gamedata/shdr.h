#pragma once
// The shaders chunk "SHDR" of the game data file: a 32-bit count, one file offset per shader (0 adds
// no shader), then the records.
//
// Record (32-bit words): name (string reference), kind (the language kind; bit 31 would announce an
// extension block, never written here), six offsets of texts for other platforms (0), the offset of
// the vertex-stage block, the offset of the pixel-stage block, the attribute count n and n
// attribute names (string references). With both stage offsets each points at a stage block; a
// shader written with an error text has only the failing stage's offset, pointing at that text.
//
// Stage block (4-aligned; offsets inside it count from its first byte, 0 for none): 13 words
// [header, constant-buffer count, uniform count, sampler count, texture count (0), input count,
// code size, offsets of the constant-buffer, uniform, sampler, texture (0) and input tables and of
// the code], then the tables: constant buffer 20 bytes (name, slot, 0, 0, size), uniform 32 bytes
// (name, buffer index in the stage, offset, size, type code, columns, rows, elements), sampler
// 12 bytes (name, slot, 0), input 20 bytes (semantic name, semantic index, 0, 0, 0); then the code
// bytes (GLSL text, no NUL), then the names as NUL-terminated texts.
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct ShaderStageRecord {
    struct Buffer {
        std::string name;
        uint32_t slot = 0;
        int32_t size = 0;
    };
    struct Uniform {
        std::string name;
        int32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 1, rows = 1, elements = 0;
    };
    struct Sampler {
        std::string name;
        int32_t slot = 0;
    };
    struct Input {
        std::string semantic;
        uint32_t index = 0;
    };
    uint32_t header = 0;
    std::vector<Buffer> buffers;
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::string code;
};

struct ShaderRecord {
    std::string name;
    int32_t kind = 1;
    ShaderStageRecord vertex, pixel;
    std::vector<std::string> attributes;
    // Non-empty: the shader failed to compile; the record keeps only this stage's error text.
    std::string error;
    int32_t errorStage = 1;  // 0 vertex, 1 pixel
};

// The stage block's bytes as laid out above.
std::vector<uint8_t> ShaderStageBlock(const ShaderStageRecord& stage);

Chunk WriteShaders(Writer& writer, const std::vector<ShaderRecord>& shaders);

// A vertex stage that places each vertex by the last of the five matrices in constant buffer 0
// (world, view and projection) and passes on its colour as v_Colour and, when textured, its
// texture coordinate as v_TexCoord.
ShaderStageRecord MatrixVertexStage(bool textured);

// The distance-field shader that distance-field fonts are drawn with ("__qz_sdf_shader"): the
// glyph texture's alpha is the distance, 0.5 the outline, smoothed over one screen pixel either side.
ShaderRecord DistanceFieldShader();

}  // namespace gamedata
