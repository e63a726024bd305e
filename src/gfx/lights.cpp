// The script light table with the lighting flag and ambient colour, and the script matrix stack.
#include "gfx/lights.h"

#include <cmath>

#include "gfx/render_state.h"
#include "gfx/state_manager.h"

namespace {

// depth is the index of the top matrix, not a count, so the stack holds at least one matrix, the
// identity at slot 0 to begin with.
struct LightsState {
    GRLightTable table;
    Matrix4 stack[kMatrixStackTop + 1] = {Matrix4::Identity()};
    int32_t depth = 0;
};
LightsState g_lights;

// Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 / 255 or about 0.5, and blue 1.
void ColourOf(uint32_t colour, float out[4])
{
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;  // the alpha byte is not used
}

}  // namespace

const GRLightTable& GR_Lights() { return g_lights.table; }

// The index is not checked here, so callers must keep it within the table. The table stores the
// reversed unit vector while the state manager gets the forward one: (0, 0, 2) is stored as (0, 0,
// -1) and sent as (0, 0, 1). The enable flag is left alone.
void GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour)
{
    GRLight& l = g_lights.table.lights[index];
    // A zero vector has no direction: it is kept as (0, 0, 0) rather than divided into NaNs.
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float s = length > 0 ? 1.0f / length : 0.0f;
    const float nx = dx * s, ny = dy * s, nz = dz * s;
    l.kind = 0;
    l.direction[0] = -nx, l.direction[1] = -ny, l.direction[2] = -nz, l.direction[3] = 1.0f;
    l.posRange[0] = l.posRange[1] = l.posRange[2] = l.posRange[3] = 0;
    ColourOf(colour, l.colour);
    g_StateManager.SetDirectionalLight(index, nx, ny, nz, colour);
}

void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour)
{
    GRLight& l = g_lights.table.lights[index];
    l.kind = 1;
    // Clears what an earlier directional definition of the same slot may have left.
    l.direction[0] = l.direction[1] = l.direction[2] = l.direction[3] = 0;
    l.posRange[0] = x, l.posRange[1] = y, l.posRange[2] = z, l.posRange[3] = range;
    ColourOf(colour, l.colour);
    g_StateManager.SetPointLight(index, x, y, z, range, colour);
}

void GR_Light_Enable(int32_t index, bool on)
{
    g_lights.table.lights[index].enable = on ? 1.0f : 0.0f;
    g_StateManager.EnableLight(index, on);
}

void GR_Light_SetAmbient(uint32_t colour)
{
    g_lights.table.ambient = colour;
    g_StateManager.SetAmbient(colour);
}

void GR_Light_SetLighting(bool on)
{
    g_lights.table.lighting = on;
    GR_SetLighting(on);
}

int32_t GR_MatrixStack_Depth() { return g_lights.depth; }
const Matrix4& GR_MatrixStack_Top() { return g_lights.stack[g_lights.depth]; }

bool GR_MatrixStack_Push(const Matrix4* multiplier)
{
    // Slot kMatrixStackTop is the last valid one; a push beyond it changes nothing and gives
    // false.
    if (g_lights.depth >= kMatrixStackTop) return false;
    const Matrix4& previous = g_lights.stack[g_lights.depth];
    ++g_lights.depth;
    // The multiplier goes on the left of the old top. Without one the top is duplicated, so a
    // later pop restores it.
    g_lights.stack[g_lights.depth] = multiplier ? Matrix_Multiply(*multiplier, previous) : previous;
    return true;
}

void GR_MatrixStack_Pop()
{
    // Popping at depth 0 takes the index to -1, and the clear brings it back to 0 with an identity
    // matrix, so a base replaced through GR_MatrixStack_SetTop is lost.
    if (--g_lights.depth < 0) GR_MatrixStack_Clear();
}

void GR_MatrixStack_SetTop(const Matrix4& m) { g_lights.stack[g_lights.depth] = m; }

void GR_MatrixStack_Clear()
{
    g_lights.depth = 0;
    g_lights.stack[0] = Matrix4::Identity();
}

// Resets only this module's copy; the state manager and the lighting render state are not told.
void GR_Lights_Reset() { g_lights = LightsState{}; }
