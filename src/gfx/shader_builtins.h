#pragma once
// The "Shaders.." family: shader_* selection, uniform and sampler built-ins, texture_set_stage and
// the texel sizes. Compiled game code calls shader_set and shader_reset directly.
#include <cstdint>

void Shader_RegisterBuiltins();

// -1 selects the built-in shaders; another index outside the table reports "Illegal shader
// handle" and changes nothing; a selected shader is committed at once (raising its compile error
// when it has one).
void shader_set(int32_t shader);
// Flushes the batch and selects the built-in shaders.
void shader_reset();
