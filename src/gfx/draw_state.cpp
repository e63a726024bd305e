// The shared draw state: colour word, alpha, circle precision and its table, draw depth, switches,
// and the corner colour routine.
#include "gfx/draw_state.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaxCirclePrecision = 64;

struct DrawState {
    uint32_t colour = 0xFF000000u;
    int32_t circlePrecision = 0;
    float circleCos[kMaxCirclePrecision + 1] = {};
    float circleSin[kMaxCirclePrecision + 1] = {};
    bool cornerIds = false;
    bool vectorAA = false;
    float vectorAALevel = 1.0f;
    bool skeletonBlendModes = false;
    float depth = 0;
};

DrawState MakeStartState()
{
    DrawState s;
    s.circlePrecision = 24;
    for (int32_t i = 0; i <= 24; ++i) {
        const float a = static_cast<float>(2 * i) * 3.1415927f / 24.0f;
        s.circleCos[i] = std::cos(a);
        s.circleSin[i] = std::sin(a);
    }
    return s;
}

DrawState g_draw = MakeStartState();

uint32_t UnitByte(float x)
{
    const float a = x * 255.0f;
    return !(a > 0) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
}

}  // namespace

uint32_t GR_Draw_GetColourWord() { return g_draw.colour; }
void GR_Draw_SetColourWord(uint32_t word) { g_draw.colour = word; }
void GR_Draw_SetColour(uint32_t colour) { g_draw.colour = (g_draw.colour & 0xFF000000u) | (colour & 0xFFFFFF); }
uint32_t GR_Draw_GetColour() { return g_draw.colour & 0xFFFFFF; }
float GR_Draw_GetAlpha() { return static_cast<float>(g_draw.colour >> 24) / 255.0f; }
uint32_t GR_Draw_GetAlphaByte() { return g_draw.colour >> 24; }
void GR_Draw_SetAlpha(float alpha) { g_draw.colour = UnitByte(alpha) << 24 | (g_draw.colour & 0xFFFFFF); }

void GR_Draw_SetCirclePrecision(int32_t n)
{
    n = std::max(n, 4);
    n = n > kMaxCirclePrecision ? kMaxCirclePrecision : n / 4 * 4;
    g_draw.circlePrecision = n;
    for (int32_t i = 0; i <= n; ++i) {
        const float a = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(n);
        g_draw.circleCos[i] = std::cos(a);
        g_draw.circleSin[i] = std::sin(a);
    }
}

int32_t GR_Draw_GetCirclePrecision() { return g_draw.circlePrecision; }
const float* GR_Draw_CircleCos() { return g_draw.circleCos; }
const float* GR_Draw_CircleSin() { return g_draw.circleSin; }

void GR_Draw_EnableCornerIds(bool on) { g_draw.cornerIds = on; }
bool GR_Draw_CornerIdsEnabled() { return g_draw.cornerIds; }
void GR_Draw_EnableVectorAA(bool on) { g_draw.vectorAA = on; }
bool GR_Draw_VectorAAEnabled() { return g_draw.vectorAA; }
void GR_Draw_SetVectorAALevel(float level) { g_draw.vectorAALevel = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f); }
float GR_Draw_GetVectorAALevel() { return g_draw.vectorAALevel; }
void GR_Draw_EnableSkeletonBlendModes(bool on) { g_draw.skeletonBlendModes = on; }
bool GR_Draw_SkeletonBlendModesEnabled() { return g_draw.skeletonBlendModes; }

void GR_SetDepth(float depth) { g_draw.depth = std::isnan(depth) ? 0.0f : std::clamp(depth, -16000.0f, 16000.0f); }
void GR_SetDepthUnclamped(float depth) { g_draw.depth = depth; }
float GR_GetDepth() { return g_draw.depth; }

void GR_QuadColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const uint32_t word = UnitByte(alpha) << 24 | (colour & 0xFFFFFF);
    for (uint32_t k = 0; k < 4; ++k) out[k] = g_draw.cornerIds ? (word & ~0x10001u) | (k & 1) | ((k >> 1) << 16) : word;
}

void GR_DrawState_Reset() { g_draw = MakeStartState(); }
