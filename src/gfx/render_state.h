#pragma once
// The render-state store: the one place where the runner sets its pipeline state, as 36 render
// states and 10 sampler states for each of 8 texture stages (32-bit words: integers, booleans,
// colours or float bits, compared raw), with the engine defaults and a stack of 32 saved slots.
// Nothing reaches the device until the vertex batch is about to draw: Flush then hands every state
// that changed since the last flush to the device-side state record (state_manager.h). A state set
// away and back before a flush is not sent.
//
// Main thread only.
#include <cstdint>

class IBuffer;

constexpr int32_t kRenderStateCount = 36;
constexpr int32_t kSamplerStateCount = 10;
constexpr int32_t kTextureStages = 8;
constexpr int32_t kRenderStateStackSlots = 32;

// Render states (the ones the device side reads; the others are kept and not used).
enum RenderStateId : int32_t {
    RS_DEPTH_TEST = 1,     // "ztestenable"
    RS_FILL_MODE = 2,      // 1 point, 2 wireframe, 3 solid
    RS_DEPTH_WRITE = 4,    // "zwriteenable"
    RS_ALPHA_TEST = 5,     // "alphatestenable"
    RS_SRC_BLEND = 6,      // "srcblend"
    RS_DEST_BLEND = 7,     // "destblend"
    RS_CULL_MODE = 8,      // 0 none, 1 clockwise, 2 counter-clockwise triangles culled
    RS_DEPTH_FUNC = 9,     // "zfunc"
    RS_ALPHA_REF = 10,     // "alphatestref", 0..255
    RS_ALPHA_FUNC = 11,    // "alphatestfunc" (the built-in shaders keep alpha > reference)
    RS_BLEND_ENABLE = 12,  // "blendenable"
    RS_FOG_ENABLE = 13,    // "fogenable"
    RS_FOG_COLOUR = 15,    // "fogcolor", 0xAABBGGRR
    RS_FOG_START = 17,     // float
    RS_FOG_END = 18,       // float
    RS_LIGHTING = 21,      // draw_set_lighting
    RS_COLOUR_WRITE = 24,  // "colorwriteenable": bit 0 red .. bit 3 alpha
    RS_STENCIL_ENABLE = 25,
    RS_STENCIL_FAIL = 26,
    RS_STENCIL_DEPTH_FAIL = 27,
    RS_STENCIL_PASS = 28,
    RS_STENCIL_FUNC = 29,
    RS_STENCIL_REF = 30,
    RS_STENCIL_READ_MASK = 31,
    RS_STENCIL_WRITE_MASK = 32,
    RS_SEPARATE_ALPHA_BLEND = 33,  // "sepalphaenable"
    RS_SRC_BLEND_ALPHA = 34,       // "srcblendalpha"
    RS_DEST_BLEND_ALPHA = 35,      // "destblendalpha"
};

enum SamplerStateId : int32_t {
    SS_MAG_FILTER = 0,  // 1 linear, else point
    SS_MIN_FILTER = 1,
    SS_ADDRESS_U = 2,  // non-zero clamp, 0 wrap
    SS_ADDRESS_V = 3,
    SS_MIP_FILTER = 4,  // 0 point, 1 linear, 2 anisotropic
    SS_MIN_MIP = 5,     // float
    SS_MAX_MIP = 6,     // float
    SS_MIP_BIAS = 7,    // float
    SS_MAX_ANISO = 8,
    SS_MIP_ENABLE = 9,  // 0 off, 1 on, 2 only for textures whose data asks for mip maps
};

// Value encodings: blend factors 1 zero .. 11 source alpha saturated, 14 and 15 the blend factor
// and its inverse; comparisons 1 never .. 8 always; stencil operations 1 keep .. 8 decrement and
// wrap. Blend modes: 0 normal (5, 6), 1 add (5, 2), 2 max (5, 4), 3 subtract (1, 4).

// Non-zero while a change waits to be sent: the store keeps it here so that the batch reads it in
// place before every append.
extern uint64_t g_RenderStatesPending;

class RenderStateManager {
public:
    // The engine defaults become the current and the applied value of every state; everything is
    // marked to be sent at the next flush. The stack is left alone.
    static void SetDefaults();
    // Setters: out-of-range ids and stages are ignored. Getters read 0 for them.
    static void SetRenderState(int32_t id, uint32_t value);
    static void SetSamplerState(int32_t stage, int32_t id, uint32_t value);
    static uint32_t GetRenderState(int32_t id);
    static uint32_t GetSamplerState(int32_t stage, int32_t id);
    static uint32_t GetAppliedSamplerState(int32_t stage, int32_t id);
    // Non-zero while a change waits to be sent (the batch tests it before appending).
    static uint64_t AnyDirty() { return g_RenderStatesPending; }
    // Sends the changed states to the device side, render states in id order, then samplers.
    static void Flush();
    // Marks every state changed and flushes.
    static void RestoreAll();
    // gpu_push_state and gpu_pop_state: 31 pushes fit; the 32nd overwrites the last slot with
    // "GPU state stack has run out of space\n"; a pop at the bottom logs "Attempting to drop below
    // bottom of GPU state stack\n" and restores the bottom slot.
    static void PushStates();
    static void PopStates();
    static int32_t StackDepth();
    // Render state `id` of the most recently pushed slot (0 with a message on an empty stack).
    static uint32_t PeekPrevState(int32_t id);
    // Writes render states 1 to 35 as 35 little-endian words; returns 35.
    static int32_t WriteRenderStates(IBuffer* buffer);
    // The store's state at program start (defaults set, empty stack).
    static void Reset();
};

// Blend mode 0..3 (anything else normal) into states 6, 7, 34 and 35.
void GR_SetBlendMode(int32_t mode);
void GR_SetLighting(bool on);
void GR_SetTextureInterpolation(bool on);
bool GR_GetTextureInterpolation();
// Back to the engine's rendering defaults on the device (with a device only): default base-texture
// stage, device-side defaults, blending on, stage 0 emptied, the display's interpolation setting,
// a batch flush and every state sent again.
void GR_ResetRenderStates();

// Float states travel as their bits.
uint32_t RenderState_FromFloat(float value);
float RenderState_ToFloat(uint32_t bits);
