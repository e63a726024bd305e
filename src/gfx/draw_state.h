#pragma once
// The draw state the textured-quad drawers read: the draw alpha, the corner-id switch of
// shader_enable_corner_id, the current draw depth, and the corner colour routine. This is the
// least form the texture drawers need until the drawing built-ins own it.
#include <cstdint>

// The draw alpha as 0..1 (its byte / 255); 1 at start.
float GR_Draw_GetAlpha();
void GR_Draw_SetAlpha(float alpha);
void GR_Draw_EnableCornerIds(bool on);
bool GR_Draw_CornerIdsEnabled();
// The current draw depth, clamped to -16000 .. 16000; every vertex of the drawers takes it as z.
void GR_SetDepth(float depth);
float GR_GetDepth();

// The four corner colour words (top-left, top-right, bottom-right, bottom-left) of a script colour
// (red in the low byte) with alpha 0..1: the alpha byte trunc(alpha x 255) in 0..255 on top; with
// corner ids, word k carries k & 1 in bit 0 of red and k >> 1 in bit 0 of blue.
void GR_QuadColours(uint32_t colour, float alpha, uint32_t out[4]);

// Back to the start state.
void GR_DrawState_Reset();
