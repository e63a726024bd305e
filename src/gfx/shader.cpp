// Game shaders in their least form: none is ever current, and their device objects are nothing.
#include "gfx/shader.h"

namespace {
int32_t g_baseTextureStage = 0;
}

int32_t Shader_GetCurrent() { return -1; }
void Shader_SetCurrent(int32_t) {}
int32_t Shader_BaseTextureStage() { return g_baseTextureStage; }
void Shader_SetBaseTextureStage(int32_t stage) { g_baseTextureStage = stage; }
void D3DShader_RecreateAll() {}
void D3DShader_ReleaseAll() {}
