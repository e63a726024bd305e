// The shared draw state: colour word, alpha, circle precision and its table, draw depth, switches,
// and the corner colour routine.
#include "gfx/draw_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the one record that the drawers read, and builds its start value both for program start
// and for reset. Colour and alpha share a word, so GR_Draw_SetColour and GR_Draw_SetAlpha each
// preserve the other's bits. The circle table must match the precision, which is why both places
// that set the precision also refill entries 0 to n.
GRDrawState MakeStartState()
{
    GRDrawState s;
    s.circlePrecision = 24;
    for (int32_t i = 0; i <= 24; ++i) {
        const float a = static_cast<float>(2 * i) * 3.1415927f / 24.0f;
        s.circleCos[i] = std::cos(a);
        s.circleSin[i] = std::sin(a);
    }
    return s;
}

}  // namespace

GRDrawState g_GRDraw = MakeStartState();

void GR_Draw_SetColourWord(uint32_t word) { g_GRDraw.colour = word; }
void GR_Draw_SetColour(uint32_t colour) { g_GRDraw.colour = (g_GRDraw.colour & 0xFF000000u) | (colour & 0xFFFFFF); }
uint32_t GR_Draw_GetColour() { return g_GRDraw.colour & 0xFFFFFF; }
// Truncates rather than rounds: 0.5 becomes byte 127.
void GR_Draw_SetAlpha(float alpha) { g_GRDraw.colour = GR_UnitByte(alpha) << 24 | (g_GRDraw.colour & 0xFFFFFF); }

void GR_Draw_SetCirclePrecision(int32_t n)
{
    n = std::max(n, 4);
    // 30 becomes 28 and 100 becomes 64. The multiple of 4 matters to the rounded rectangle, which
    // gives each corner a quarter of the table.
    n = n > kGRMaxCirclePrecision ? kGRMaxCirclePrecision : n / 4 * 4;
    g_GRDraw.circlePrecision = n;
    // Entry n is included so that drawers can close a ring or read i + 1 without wrapping.
    for (int32_t i = 0; i <= n; ++i) {
        const float a = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(n);
        g_GRDraw.circleCos[i] = std::cos(a);
        g_GRDraw.circleSin[i] = std::sin(a);
    }
}

int32_t GR_Draw_GetCirclePrecision() { return g_GRDraw.circlePrecision; }
const float* GR_Draw_CircleCos() { return g_GRDraw.circleCos; }
const float* GR_Draw_CircleSin() { return g_GRDraw.circleSin; }

void GR_Draw_EnableCornerIds(bool on) { g_GRDraw.cornerIds = on; }
bool GR_Draw_CornerIdsEnabled() { return g_GRDraw.cornerIds; }
void GR_Draw_EnableVectorAA(bool on) { g_GRDraw.vectorAA = on; }
bool GR_Draw_VectorAAEnabled() { return g_GRDraw.vectorAA; }
void GR_Draw_SetVectorAALevel(float level) { g_GRDraw.vectorAALevel = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f); }
float GR_Draw_GetVectorAALevel() { return g_GRDraw.vectorAALevel; }
void GR_Draw_EnableSkeletonBlendModes(bool on) { g_GRDraw.skeletonBlendModes = on; }
bool GR_Draw_SkeletonBlendModesEnabled() { return g_GRDraw.skeletonBlendModes; }

void GR_SetDepthUnclamped(float depth) { g_GRDraw.depth = depth; }

void GR_DrawState_Reset() { g_GRDraw = MakeStartState(); }
