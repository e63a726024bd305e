// The draw alpha, corner ids, the current draw depth and the corner colour routine.
#include "gfx/draw_state.h"

#include <algorithm>

namespace {

struct DrawState {
    uint8_t alphaByte = 255;
    bool cornerIds = false;
    float depth = 0;
};
DrawState g_draw;

}  // namespace

float GR_Draw_GetAlpha() { return static_cast<float>(g_draw.alphaByte) / 255.0f; }

void GR_Draw_SetAlpha(float alpha)
{
    const float a = alpha * 255.0f;
    g_draw.alphaByte = !(a > 0) ? 0 : a >= 255.0f ? 255 : static_cast<uint8_t>(a);
}

void GR_Draw_EnableCornerIds(bool on) { g_draw.cornerIds = on; }
bool GR_Draw_CornerIdsEnabled() { return g_draw.cornerIds; }
void GR_SetDepth(float depth) { g_draw.depth = std::clamp(depth, -16000.0f, 16000.0f); }
float GR_GetDepth() { return g_draw.depth; }

void GR_QuadColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const float a = alpha * 255.0f;
    const uint32_t byte = !(a > 0) ? 0 : a >= 255.0f ? 255 : static_cast<uint32_t>(a);
    const uint32_t word = byte << 24 | (colour & 0xFFFFFF);
    for (uint32_t k = 0; k < 4; ++k) out[k] = g_draw.cornerIds ? (word & ~0x10001u) | (k & 1) | ((k >> 1) << 16) : word;
}

void GR_DrawState_Reset() { g_draw = DrawState{}; }
