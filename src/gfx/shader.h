#pragma once
// Game shaders. The shader chunk "SHDR" of the game data holds one record per shader with a data
// block per stage (vertex and pixel); each block carries the stage's code (GLSL text for the GPU
// layer in place of compiled bytecode) with tables of its constant buffers, uniforms, samplers and
// vertex inputs. At load every record becomes a ShaderEntry and is linked into a D3DShader, which
// owns the two GPU shaders, one GPU constant buffer per declared buffer with a CPU shadow copy, and
// a cache of input layouts per vertex format.
//
// Chunk: a count N, then N record offsets (0 adds no entry). Record (words): name, kind (bit 31: an
// extension block follows; bits 0-30 the language kind), six offsets of texts for other platforms,
// vertex block offset, pixel block offset, n, n attribute-name offsets, then with bit 31 the
// extension version v and, for v > 0, four (offset, length) pairs, and for v >= 2 four more words.
// With both stage offsets each points at a block; with one, the present one points at the
// compiler's error text for that stage.
// Block (offsets relative to the block start, 0 absent): 13 words [header, constant-buffer count,
// uniform count, sampler count, texture count, input count, code size, and the offsets of the
// constant-buffer, uniform, sampler, texture and input tables and of the code]; constant buffer 20
// bytes (name, slot, 2 unused, size); uniform 32 bytes (name, buffer index in the stage, offset,
// size, type code, columns, rows, elements); sampler 12 bytes (name, slot, unused); input 20 bytes
// (semantic name, semantic index, 3 unused). Names are NUL-terminated texts inside the block.
//
// Selection: a shader is made pending with Shader_SetCurrent and becomes current at Shader_Commit,
// which flushes the batch first and writes the built-in uniforms (mv_Matrices, mv_AmbientColour,
// mv_Lights_Direction, mv_Lights_Colour, mv_Lights_PosRange, mv_LightingEnabled); the sampler
// mv_BaseTexture names the stage the batch binds its texture to. Uniform values live in shadow
// memory and reach the GPU once per draw when they changed. Without a current game shader (or with
// one whose linking failed) the batch draws with the built-in pairs.
//
// Main thread only.
#include <cstdint>

#include "core/game_file_cursor.h"

class GpuContext;
class GpuInputLayout;

// ---- the table ----------------------------------------------------------------------------------
// Frees the entries and reads the chunk; false when the chunk is bad (entries read before the fault
// stay).
bool Shader_LoadChunk(GameFileCursor chunk);
int32_t Shader_Count();
bool Shader_Exists(int32_t index);
// "<undefined>" for a bad index.
const char* Shader_GetName(int32_t index);
// First exact, case-sensitive match; -1 when none.
int32_t Shader_FindByName(const char* name);
// Whether the entry linked (it has a GPU shader); its compile error text, null when it has none.
bool Shader_IsLinked(int32_t index);
const char* Shader_GetError(int32_t index);
// Frees every entry (the GPU shaders made stay in their table, as after a second load).
void Shader_Clear();

// ---- selection ----------------------------------------------------------------------------------
// The pending shader (index, -1 for the built-in pairs); the changed flag becomes whether it
// differs from the current one.
void Shader_SetCurrent(int32_t index);
int32_t Shader_GetPending();
// The shader last committed, -1 for none.
int32_t Shader_GetCurrent();
bool Shader_Changed();
// Flushes the batch and makes the pending shader current. A shader with an error text raises it as
// the shader-compilation runtime error (the name and stage recorded for the report).
void Shader_Commit();
// The current shader's GPU shader is in use for drawing.
bool Shader_CurrentDraws();
// The stage the batch binds its texture to (-1: the current shader samples no base texture).
int32_t Shader_BaseTextureStage();
void Shader_SetBaseTextureStage(int32_t stage);

// ---- uniforms -------------------------------------------------------------------------------------
// Handle (uniform index) or sampler slot of a name ("name" or "_name"; samplers also
// "sampler__name"); -1 for a bad index, an unlinked entry or no match.
int32_t Shader_GetUniform(int32_t index, const char* name);
int32_t Shader_GetSamplerIndex(int32_t index, const char* name);
// Writers on the current shader; false (nothing done) for a negative handle, no current linked
// shader, or a handle past its uniforms. Data never reaches past the uniform's own bytes.
bool Shader_SetUniformF(int32_t handle, int32_t count, double x, double y, double z, double w);
bool Shader_SetUniformI(int32_t handle, int32_t count, double x, double y, double z, double w);
bool Shader_SetUniformRaw(int32_t handle, int32_t count, const void* data);
bool Shader_SetUniformMatrices(int32_t handle, int32_t count, const float* data);
// The shadow bytes of uniform `handle` of an entry (tests and the debugger), null when none.
const uint8_t* Shader_UniformData(int32_t index, int32_t handle, int32_t* size);
// The current shader receives the five current matrices (matrix changes call it).
void Shader_UploadMatrices();

// ---- drawing ---------------------------------------------------------------------------------------
// For a draw with the current shader: binds its two GPU shaders and its constant buffers (uploading
// the dirty ones) and returns the input layout for the vertex format, made on first use. Null when
// the draw must be refused ("Draw failed due to invalid input layout\n" is the caller's).
GpuInputLayout* Shader_PrepareDraw(GpuContext& ctx, int32_t format);

// ---- device lifetime ---------------------------------------------------------------------------
void D3DShader_RecreateAll();
void D3DShader_ReleaseAll();

// The selection and the table back to the start state (no entries, no GPU shaders).
void Shader_Reset();
