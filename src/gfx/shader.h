#pragma once
// Game shaders as the batch and the display see them. This build has no game shaders yet: no
// shader is ever current, the built-in pairs draw everything, the batch texture goes to stage 0,
// and the device-object hooks of shaders (made again after a device loss, released with it) have
// nothing to do.
#include <cstdint>

// The current shader's index, -1 for none; setting one commits it.
int32_t Shader_GetCurrent();
void Shader_SetCurrent(int32_t shader);
// The stage the batch binds its texture to (-1: the current shader samples no base texture).
int32_t Shader_BaseTextureStage();
void Shader_SetBaseTextureStage(int32_t stage);
// Device lifetime of the shaders' device objects.
void D3DShader_RecreateAll();
void D3DShader_ReleaseAll();
