#pragma once
// The draw state every draw built-in shares: the draw colour word (alpha byte on top, red in the
// low byte), the draw alpha, the circle precision with its unit-circle table, the current draw
// depth, and the switches of corner ids, vector-sprite antialiasing and skeleton blend modes; also
// the corner colour routine of the textured-quad drawers. The state lives for the whole run: room
// and surface changes leave it alone.
//
// Main thread only.
#include <algorithm>
#include <cmath>
#include <cstdint>

constexpr int32_t kGRMaxCirclePrecision = 64;

// The state record. The drawers read the colour word and the depth for every quad, so the getters
// of those read it in place; everything else goes through the functions below.
struct GRDrawState {
    uint32_t colour = 0xFF000000u;
    float depth = 0;
    int32_t circlePrecision = 0;
    bool cornerIds = false;
    bool vectorAA = false;
    bool skeletonBlendModes = false;
    float vectorAALevel = 1.0f;
    float circleCos[kGRMaxCirclePrecision + 1] = {};
    float circleSin[kGRMaxCirclePrecision + 1] = {};
};
extern GRDrawState g_GRDraw;

// The draw colour word; starts as 0xFF000000 (black, opaque).
inline uint32_t GR_Draw_GetColourWord() { return g_GRDraw.colour; }
// The whole word, alpha included (the game's default draw colour at game start).
void GR_Draw_SetColourWord(uint32_t word);
// Colour = (alpha byte << 24) | (colour & 0xFFFFFF).
void GR_Draw_SetColour(uint32_t colour);
// The colour without alpha.
uint32_t GR_Draw_GetColour();
// The draw alpha as 0..1 (its byte / 255); 1 at start.
inline float GR_Draw_GetAlpha() { return static_cast<float>(g_GRDraw.colour >> 24) / 255.0f; }
inline uint32_t GR_Draw_GetAlphaByte() { return g_GRDraw.colour >> 24; }
// Alpha byte = trunc(clamp(alpha, 0, 1) x 255); the colour word's top byte follows.
void GR_Draw_SetAlpha(float alpha);
// A colour given as an argument with the current alpha byte on top.
inline uint32_t GR_Draw_WithAlpha(uint32_t colour) { return GR_Draw_GetAlphaByte() << 24 | (colour & 0xFFFFFF); }

// Circle precision: at least 4, at most 64, else rounded down to a multiple of 4 (24 at start);
// the table holds cos and sin of 2 pi i / n for i = 0 .. n.
void GR_Draw_SetCirclePrecision(int32_t n);
int32_t GR_Draw_GetCirclePrecision();
const float* GR_Draw_CircleCos();
const float* GR_Draw_CircleSin();

void GR_Draw_EnableCornerIds(bool on);
bool GR_Draw_CornerIdsEnabled();
// draw_enable_swf_aa, draw_set_swf_aa_level (clamped to 0..1), draw_enable_skeleton_blendmodes.
void GR_Draw_EnableVectorAA(bool on);
bool GR_Draw_VectorAAEnabled();
void GR_Draw_SetVectorAALevel(float level);
float GR_Draw_GetVectorAALevel();
void GR_Draw_EnableSkeletonBlendModes(bool on);
bool GR_Draw_SkeletonBlendModesEnabled();

// The current draw depth, clamped to -16000 .. 16000 (not-a-number: 0); every vertex of the drawers
// takes it as z. In line: the layer passes set it for every layer.
inline void GR_SetDepth(float depth) { g_GRDraw.depth = std::isnan(depth) ? 0.0f : std::clamp(depth, -16000.0f, 16000.0f); }
// Written as it is, without the clamp (the layer drawing's forced depth).
void GR_SetDepthUnclamped(float depth);
inline float GR_GetDepth() { return g_GRDraw.depth; }

// The byte of a unit value: trunc(x x 255), 0 below 0 (and for not-a-number), 255 from 1 on.
inline uint32_t GR_UnitByte(float x)
{
    const float a = x * 255.0f;
    return !(a > 0) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
}
// The four corner colour words (top-left, top-right, bottom-right, bottom-left) of a script colour
// (red in the low byte) with alpha 0..1: the alpha byte trunc(alpha x 255) in 0..255 on top; with
// corner ids, word k carries k & 1 in bit 0 of red and k >> 1 in bit 0 of blue. The byte form takes
// the alpha byte itself (the draw alpha's byte b gives back b through b / 255 and this rule).
inline void GR_QuadColoursByte(uint32_t colour, uint32_t alphaByte, uint32_t out[4])
{
    const uint32_t word = alphaByte << 24 | (colour & 0xFFFFFF);
    for (uint32_t k = 0; k < 4; ++k) out[k] = g_GRDraw.cornerIds ? (word & ~0x10001u) | (k & 1) | ((k >> 1) << 16) : word;
}
inline void GR_QuadColours(uint32_t colour, float alpha, uint32_t out[4]) { GR_QuadColoursByte(colour, GR_UnitByte(alpha), out); }

// Back to the start state.
void GR_DrawState_Reset();
