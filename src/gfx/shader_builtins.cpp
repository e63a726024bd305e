// The shader built-ins: selection, uniform handles and writers, sampler slots, texture stages and
// texel sizes; the "Shaders.." family registration.
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/builtin_rows.h"
#include "gfx/draw_shapes.h"
#include "gfx/gpu_texture.h"
#include "gfx/shader.h"
#include "gfx/shader_builtins.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "script/arguments.h"
#include "script/error.h"

namespace {

// The shader argument when it names an entry; false after "Illegal shader handle".
bool Handle(int argc, RValue* args, int32_t* shader)
{
    *shader = Arg_GetInt32(argc, args, 0);
    // Tested here because the lookups behind it answer a bad index with a plain -1 or null, which
    // a script could not tell from a missing name.
    if (Shader_Exists(*shader)) return true;
    Error_Report("Illegal shader handle");
    return false;
}

// Values go to the shader that draws next.
void BeforeUniformWrite()
{
    // Flushed first so that vertices already queued are drawn with the old uniform values. The
    // commit then makes a pending shader current, since the writers only reach the current one.
    VertexBuilder_Flush();
    if (Shader_Changed()) Shader_Commit();
}

void F_ShaderSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) { shader_set(Arg_GetInt32(argc, args, 0)); }
void F_ShaderReset(RValue&, CInstance*, CInstance*, int, RValue*) { shader_reset(); }
// Reports the pending index, so a selection shows at once even before it is committed.
void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, Shader_GetPending()); }

void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (!Shader_Exists(index)) {
        Error_Report("Illegal shader index %d", index);
        return;
    }
    RValue_SetString(&result, Shader_GetName(index));
}

void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before the checks, so the result is -1 when the handle is refused.
    RValue_FromReal(&result, -1);
    int32_t shader;
    if (Handle(argc, args, &shader)) RValue_FromReal(&result, Shader_GetUniform(shader, Arg_GetString(argc, args, 1)));
}

void F_ShaderGetSamplerIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    int32_t shader;
    if (Handle(argc, args, &shader)) RValue_FromReal(&result, Shader_GetSamplerIndex(shader, Arg_GetString(argc, args, 1)));
}

void UniformNumbers(int argc, RValue* args, bool integers)
{
    BeforeUniformWrite();
    const int32_t handle = Arg_GetInt32(argc, args, 0);
    double v[4] = {};
    // With a handle and two numbers argc is 3 and count is 2; the other elements of v stay 0 and
    // are not written. A call without arguments gives -1, which the writers clamp to 0.
    const int32_t count = argc - 1 > 4 ? 4 : argc - 1;  // values past the fourth are not read
    for (int32_t i = 0; i < count; ++i) v[i] = Arg_GetReal(argc, args, i + 1);
    if (integers) Shader_SetUniformI(handle, count, v[0], v[1], v[2], v[3]);
    else Shader_SetUniformF(handle, count, v[0], v[1], v[2], v[3]);
}
void F_ShaderSetUniformF(RValue&, CInstance*, CInstance*, int argc, RValue* args) { UniformNumbers(argc, args, false); }
void F_ShaderSetUniformI(RValue&, CInstance*, CInstance*, int argc, RValue* args) { UniformNumbers(argc, args, true); }

// Converts the whole array to 32-bit words and writes them in one call. Floats and integers share
// the same buffer, since the raw writer only copies bytes.
void UniformArray(int argc, RValue* args, bool integers)
{
    const int32_t length = argc >= 2 ? Array_LengthOf(&args[1]) : -1;
    if (length < 0) {
        Error_Report("Illegal argument type");
        return;
    }
    BeforeUniformWrite();
    if (length == 0) {
        Error_Report("Illegal array count");
        return;
    }
    // The four extra words stay zero and are not written, because the count passed on is length.
    std::vector<uint32_t> words(static_cast<size_t>(length) + 4, 0);
    for (int32_t i = 0; i < length; ++i) {
        const double v = RValue_ToReal(&args[1].arr->items[i]);
        if (integers) {
            // Values outside the 32-bit range and NaN become 0, because casting them would be
            // undefined.
            const int32_t n = v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
            words[static_cast<size_t>(i)] = static_cast<uint32_t>(n);
        } else {
            const float f = static_cast<float>(v);
            // Copies the bit pattern of the float; an assignment would convert 1.0f to the integer
            // 1 instead of 0x3F800000.
            std::memcpy(&words[static_cast<size_t>(i)], &f, 4);
        }
    }
    Shader_SetUniformRaw(Arg_GetInt32(argc, args, 0), length, words.data());
}
void F_ShaderSetUniformFArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) { UniformArray(argc, args, false); }
void F_ShaderSetUniformIArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) { UniformArray(argc, args, true); }

// count floats of a buffer from offset (each read as a 32-bit float).
void F_ShaderSetUniformFBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Error_Report("Illegal Buffer Index %d", index);
        return;
    }
    const int32_t offset = Arg_GetInt32(argc, args, 2), count = Arg_GetInt32(argc, args, 3);
    if (offset < 0) {
        Error_Report("Illegal Buffer Offset %d", offset);
        return;
    }
    // Computed in 64 bits, because count * 4 can exceed 32. For a buffer of 64 bytes and offset
    // 48, a count of 4 ends exactly at 64 and passes, while 5 would end at 68 and is refused. Once
    // this holds, the reads in the loop stay inside the buffer.
    if (count <= 0 || int64_t{offset} + int64_t{count} * 4 > buffer->size) {
        Error_Report("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    // Called only after the arguments have passed, so a refused call neither flushes the batch nor
    // commits a shader.
    BeforeUniformWrite();
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RValue v;
        RValue_InitUnset(&v);
        buffer->Peek(offset + 4 * i, BUFFER_F32, &v);
        values[static_cast<size_t>(i)] = static_cast<float>(RValue_ToReal(&v));
        RValue_Destroy(&v);
    }
    Shader_SetUniformRaw(Arg_GetInt32(argc, args, 0), count, values.data());
}

void F_ShaderSetUniformMatrix(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BeforeUniformWrite();
    // Takes the world matrix as it stands at the call; a later change to it does not update this
    // uniform.
    const Matrix4 world = GR_Matrix_Get(GR_MATRIX_WORLD);
    Shader_SetUniformMatrices(Arg_GetInt32(argc, args, 0), 1, world.m);
}

void F_ShaderSetUniformMatrixArray(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t length = argc >= 2 ? Array_LengthOf(&args[1]) : -1;
    if (length < 0) {
        Error_Report("Illegal argument type");
        return;
    }
    if (length < 16) {
        Error_Report("Illegal array count");
        return;
    }
    BeforeUniformWrite();
    // Only whole matrices are written: an array of 35 numbers gives 2 matrices from its first 32,
    // and the last 3 are ignored. The length test above guarantees at least one.
    const int32_t matrices = length / 16;
    std::vector<float> values(static_cast<size_t>(matrices) * 16);
    Array_ReadFloats(&args[1], matrices * 16, values.data());
    Shader_SetUniformMatrices(Arg_GetInt32(argc, args, 0), matrices, values.data());
}

void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0);
    int32_t shader;
    // The error text decides the answer. It is a reliable sign because loading gives one to each
    // entry it keeps without a linked GPU shader.
    if (Handle(argc, args, &shader)) RValue_FromReal(&result, Shader_GetError(shader) ? 0 : 1);
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, 1); }

// A texture handle: a ready texture id, else a registered page entry whose texture is ready; null
// when it names neither (-1 and unknown ids among them).
TextureEntry* ResolveTexture(intptr_t handle, bool* known)
{
    *known = false;
    if (handle >= 0 && handle <= INT32_MAX) {
        const auto id = static_cast<int32_t>(handle);
        // The comma sets known before the lookup result is returned.
        if (GR_Texture_EnsureLoaded(id, false, false, false, true)) return *known = true, GR_Texture_Find(id);
        // An id inside the texture table that is not ready ends here with known still false, and
        // is not tried as a page entry.
        if (id < GR_Texture_Count()) return nullptr;
    }
    if (const TexturePageEntry* e = TextureHandle_Entry(handle)) {
        *known = true;
        // known is already true here, so a page entry whose texture cannot be loaded gives null
        // but still counts as a recognised handle. F_TextureSetStage depends on that distinction.
        return GR_Texture_EnsureLoaded(e->textureId, false, false, false, true) ? GR_Texture_Find(e->textureId) : nullptr;
    }
    return nullptr;
}

void F_TextureSetStage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t stage = Arg_GetInt32(argc, args, 0);
    const intptr_t handle = Arg_GetPtr(argc, args, 1);
    // Queued vertices must be drawn with the textures bound so far, before the stage changes.
    VertexBuilder_Flush();
    bool known;
    TextureEntry* row = ResolveTexture(handle, &known);
    // A recognised handle without a usable texture falls through both branches and leaves the
    // stage as it was.
    if (row && row->texture) Graphics::SetTexture(stage, row->texture);
    else if (!known) Graphics::SetTexture(stage, nullptr);  // -1, a small value or an unknown handle unbinds
}

void TexelSize(RValue& result, int argc, RValue* args, bool width)
{
    bool known;
    const TextureEntry* row = ResolveTexture(Arg_GetPtr(argc, args, 0), &known);
    // Falls back to 1, the texel size of a texture one pixel wide and high, when no texture is
    // found.
    RValue_FromReal(&result, row ? (width ? row->invTextureWidth : row->invTextureHeight) : 1.0f);
}
void F_TextureGetTexelWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { TexelSize(result, argc, args, true); }
void F_TextureGetTexelHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { TexelSize(result, argc, args, false); }

// The two functions listed with -1 take a varying number of values and work out from argc how many
// they got.
constexpr BuiltinRow kRows[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

}  // namespace

void shader_set(int32_t shader)
{
    // -1 is let through because it selects the built-in pairs. Any other index must exist, and a
    // refused one leaves the selection unchanged.
    if (shader != -1 && !Shader_Exists(shader)) {
        Error_Report("Illegal shader handle");
        return;
    }
    Shader_SetCurrent(shader);
    // Selecting the shader that is already current skips the commit, and with it the flush and the
    // rewriting of the built-in uniforms.
    if (Shader_Changed()) Shader_Commit();
}

void shader_reset()
{
    // Flushes even when no shader was set, unlike shader_set, which leaves the flush to the
    // commit.
    VertexBuilder_Flush();
    Shader_SetCurrent(-1);
    if (Shader_Changed()) Shader_Commit();
}

void Shader_RegisterBuiltins() { Code_Function_AddRows(kRows); }
