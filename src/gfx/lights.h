#pragma once
// The script side of lighting and the script matrix stack. Eight lights (kind 0 directional or 1
// point, an enable factor of 0 or 1, a direction, a position with range and a colour of four unit
// floats) plus the lighting flag and the ambient colour word, read by the light built-ins and by
// the built-in uniforms of game shaders; the device side of the same lights is the state manager's.
// The matrix stack holds 51 matrices (slots 0 to 50) and a depth; slot 0 is the identity after a
// clear and after a pop below the bottom. Both live for the whole run: room changes keep them.
//
// Main thread only.
#include <cstdint>

#include "core/matrix.h"

struct GRLight {
    int32_t kind = 0;
    float enable = 0;
    float direction[4] = {};
    float posRange[4] = {};
    float colour[4] = {};
};

struct GRLightTable {
    GRLight lights[8];
    bool lighting = false;
    uint32_t ambient = 0xFFFFFFFF;  // 0xAABBGGRR
};
const GRLightTable& GR_Lights();

// The light built-ins' operations (index 0 to 7, checked by the callers).
void GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int32_t index, bool on);
void GR_Light_SetAmbient(uint32_t colour);
// The lighting flag and render state 21.
void GR_Light_SetLighting(bool on);

// The matrix stack.
constexpr int32_t kMatrixStackTop = 50;
int32_t GR_MatrixStack_Depth();
const Matrix4& GR_MatrixStack_Top();
// False when the stack is full (the depth stays).
bool GR_MatrixStack_Push(const Matrix4* multiplier);
void GR_MatrixStack_Pop();
void GR_MatrixStack_SetTop(const Matrix4& m);
void GR_MatrixStack_Clear();

// Lights, flags and stack back to their start values.
void GR_Lights_Reset();
