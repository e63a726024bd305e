// The render-state store: current and applied values, dirty bits, the flush to the device side and
// the saved-state stack.
#include "gfx/render_state.h"

#include <bit>
#include <cstring>

#include "core/console.h"
#include "data/buffer.h"
#include "gfx/display.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/shader.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_builder.h"

// Everything counts as waiting until the store first sets itself up.
uint64_t g_RenderStatesPending = ~uint64_t{0};

namespace {

// Holds the pipeline state in two copies, the values last set and the values last handed to
// g_StateManager, and passes on the differences in batches. Setters and pops go through
// WriteRender and WriteSampler, which update the current copy and one dirty bit per state; Flush
// walks those bits, sends the values and brings the applied copy level. g_RenderStatesPending
// condenses all dirty words into one test, so code that changes a dirty word must also refresh it.
// RestoreAll bypasses the bits and sends everything.
constexpr int32_t kSamplerBits = kTextureStages * kSamplerStateCount;  // 80

// Holds 32-bit words only, so there is no padding and PopStates can compare whole slots with
// memcmp. A member that brings padding would break that comparison.
struct StateSlot {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kTextureStages][kSamplerStateCount];
};

// Bit n of renderDirty stands for render state n. Sampler bits are numbered stage * 10 + id and
// run over two words, 64 in the first and 16 in the second. depth is the slot the next push
// writes, from 0 to 31.
struct RenderStateStore {
    uint64_t renderDirty = 0;
    uint64_t samplerDirty[2] = {0, 0};
    StateSlot applied{};
    StateSlot current{};
    StateSlot stack[kRenderStateStackSlots]{};
    int32_t depth = 0;
};

const StateSlot& Defaults()
{
    static const StateSlot defaults = [] {
        StateSlot d{};
        // Position is the state id, so inserting or dropping an entry shifts all that follow.
        // Entries 6 and 7 hold 5 and 6, the normal blend pair, which entries 34 and 35 repeat for
        // alpha.
        const uint32_t render[kRenderStateCount] = {
            0,
            0,
            3,
            2,
            1,
            0,
            5,
            6,
            0,
            4,  // 0-9
            0,
            5,
            1,
            0,
            0,
            0,
            1,
            RenderState_FromFloat(0.0f),
            RenderState_FromFloat(1.0f),
            0,  // 10-19
            0,
            0,
            0,
            3,
            15,
            0,
            1,
            1,
            1,
            8,  // 20-29
            0,
            0xFFFFFFFFu,
            0xFFFFFFFFu,
            0,
            5,
            6,  // 30-35
        };
        std::memcpy(d.render, render, sizeof render);
        for (auto& stage : d.sampler) {
            const uint32_t sampler[kSamplerStateCount] = {
                1, 1, 1, 1, 1, RenderState_FromFloat(0.0f), RenderState_FromFloat(16.0f), RenderState_FromFloat(0.0f), 16, 2};
            std::memcpy(stage, sampler, sizeof sampler);
        }
        return d;
    }();
    return defaults;
}

// Only zero or non-zero matters in the result: the samplers share bit 0 with render state 0, so
// the value cannot tell which state is waiting.
void RecomputeAnyDirty(RenderStateStore& s) { g_RenderStatesPending = s.renderDirty | ((s.samplerDirty[0] | s.samplerDirty[1]) ? 1u : 0u); }

void MarkAllDirty(RenderStateStore& s)
{
    // The shifts leave 64 - 28 = 36 render bits and, in the second sampler word, 64 - 48 = 16
    // bits. A bit beyond those would make Flush index past the arrays.
    s.renderDirty = ~uint64_t{0} >> (64 - kRenderStateCount);
    s.samplerDirty[0] = ~uint64_t{0};
    s.samplerDirty[1] = ~uint64_t{0} >> (128 - kSamplerBits);
    RecomputeAnyDirty(s);
}

void ApplyDefaults(RenderStateStore& s)
{
    const uint32_t keep0 = s.current.render[0];
    s.current = Defaults();
    s.current.render[0] = keep0;  // state 0 is no state
    s.applied = s.current;
    MarkAllDirty(s);
}

// The defaults set, and in every slot of the stack too: a pop below the bottom restores the
// bottom slot, which then holds the defaults rather than states that were never set.
void StartStore(RenderStateStore& s)
{
    ApplyDefaults(s);
    // Must follow ApplyDefaults, because the slots are copied from the current values.
    for (StateSlot& slot : s.stack) slot = s.current;
}

// The store lives for the whole run and starts with the defaults set.
RenderStateStore& Store()
{
    // The lambda fills its own object and hands it to StartStore; calling Store() from in here
    // would re-enter the initialisation of this static.
    static RenderStateStore store = [] {
        RenderStateStore s;
        StartStore(s);
        return s;
    }();
    return store;
}

// The dirty-bit rule: nothing for an unchanged value; else dirty exactly when the new value
// differs from what the device side has.
void WriteRender(RenderStateStore& s, int32_t id, uint32_t value)
{
    if (s.current.render[id] == value) return;
    const uint64_t bit = uint64_t{1} << id;
    // With 5 applied and current, writing 2 sets the bit; writing 5 again clears it, and the flush
    // has nothing to send for this state.
    if (value != s.applied.render[id]) s.renderDirty |= bit;
    else s.renderDirty &= ~bit;
    s.current.render[id] = value;
    RecomputeAnyDirty(s);
}

void WriteSampler(RenderStateStore& s, int32_t stage, int32_t id, uint32_t value)
{
    if (s.current.sampler[stage][id] == value) return;
    // Stage 6, id 5 gives index 65, which is bit 1 of the second word. Flush reverses this with a
    // division and a remainder, so both must use the same numbering.
    const int32_t index = stage * kSamplerStateCount + id;
    const uint64_t bit = uint64_t{1} << (index & 63);
    uint64_t& word = s.samplerDirty[index >> 6];
    if (value != s.applied.sampler[stage][id]) word |= bit;
    else word &= ~bit;
    s.current.sampler[stage][id] = value;
    RecomputeAnyDirty(s);
}

}  // namespace

// The bits are kept exactly, so 1.0f becomes 0x3F800000. Since the store compares words, 0.0f and
// -0.0f count as different values.
uint32_t RenderState_FromFloat(float value) { return std::bit_cast<uint32_t>(value); }
float RenderState_ToFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

void RenderStateManager::SetDefaults() { ApplyDefaults(Store()); }

void RenderStateManager::SetRenderState(int32_t id, uint32_t value)
{
    // The id becomes both an array index and a shift count, so it must be checked before
    // WriteRender, which does no checking of its own.
    if (id < 0 || id >= kRenderStateCount) return;
    WriteRender(Store(), id, value);
}

void RenderStateManager::SetSamplerState(int32_t stage, int32_t id, uint32_t value)
{
    if (stage < 0 || stage >= kTextureStages || id < 0 || id >= kSamplerStateCount) return;
    WriteSampler(Store(), stage, id, value);
}

uint32_t RenderStateManager::GetRenderState(int32_t id) { return id >= 0 && id < kRenderStateCount ? Store().current.render[id] : 0; }

uint32_t RenderStateManager::GetSamplerState(int32_t stage, int32_t id)
{
    if (stage < 0 || stage >= kTextureStages || id < 0 || id >= kSamplerStateCount) return 0;
    return Store().current.sampler[stage][id];
}

// A sampler change still waiting for a flush does not show here, while GetSamplerState returns it
// at once.
uint32_t RenderStateManager::GetAppliedSamplerState(int32_t stage, int32_t id)
{
    if (stage < 0 || stage >= kTextureStages || id < 0 || id >= kSamplerStateCount) return 0;
    return Store().applied.sampler[stage][id];
}


void RenderStateManager::Flush()
{
    RenderStateStore& s = Store();
    if (g_RenderStatesPending == 0) return;
    // Each round takes the lowest set bit and then clears it in the local copy: with bits 6 and 7
    // set, state 6 is sent first, then state 7.
    for (uint64_t bits = s.renderDirty; bits != 0; bits &= bits - 1) {
        const int32_t id = std::countr_zero(bits);
        g_StateManager.SetRenderState(id, s.current.render[id]);
        s.applied.render[id] = s.current.render[id];
    }
    s.renderDirty = 0;
    for (int w = 0; w < 2; ++w) {
        for (uint64_t bits = s.samplerDirty[w]; bits != 0; bits &= bits - 1) {
            const int32_t index = w * 64 + std::countr_zero(bits);
            const int32_t stage = index / kSamplerStateCount, id = index % kSamplerStateCount;
            g_StateManager.SetSamplerState(stage, id, s.current.sampler[stage][id]);
            s.applied.sampler[stage][id] = s.current.sampler[stage][id];
        }
        s.samplerDirty[w] = 0;
    }
    g_RenderStatesPending = 0;
}

void RenderStateManager::RestoreAll()
{
    // Every state goes to the device side at once, in the order a flush of them all sends them.
    RenderStateStore& s = Store();
    static_assert(sizeof s.current.sampler == sizeof(uint32_t) * kTextureStages * kSamplerStateCount);
    // The samplers go as one flat run of 80 words, stage after stage; the assertion above guards
    // that layout.
    g_StateManager.SetAllStates(s.current.render, &s.current.sampler[0][0]);
    // Everything has just been sent, so the applied copy catches up and the bits are cleared;
    // otherwise the next Flush would send the waiting states a second time.
    s.applied = s.current;
    s.renderDirty = 0;
    s.samplerDirty[0] = s.samplerDirty[1] = 0;
    g_RenderStatesPending = 0;
}

void RenderStateManager::PushStates()
{
    RenderStateStore& s = Store();
    s.stack[s.depth] = s.current;
    // Stopping at 31 keeps the write above inside the array: the 31st push fills slot 30, and
    // pushes after it reuse slot 31.
    if (s.depth < kRenderStateStackSlots - 1) ++s.depth;
    else OutputConsole->Output("GPU state stack has run out of space\n");
}

void RenderStateManager::PopStates()
{
    RenderStateStore& s = Store();
    if (s.depth == 0) OutputConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    else --s.depth;
    // At the bottom this is slot 0, which holds the defaults until a push writes it and that
    // pushed state afterwards.
    const StateSlot& slot = s.stack[s.depth];
    if (std::memcmp(&slot, &s.current, sizeof slot) == 0) return;  // nothing changed since the push
    // Going through the writers marks only what differs from the applied values, and a state that
    // returns to its applied value loses its bit. Nothing reaches the device side until the next
    // flush.
    for (int32_t id = 0; id < kRenderStateCount; ++id) WriteRender(s, id, slot.render[id]);
    for (int32_t stage = 0; stage < kTextureStages; ++stage)
        for (int32_t id = 0; id < kSamplerStateCount; ++id) WriteSampler(s, stage, id, slot.sampler[stage][id]);
}

int32_t RenderStateManager::StackDepth() { return Store().depth; }

uint32_t RenderStateManager::PeekPrevState(int32_t id)
{
    RenderStateStore& s = Store();
    // Tested before the id, so an empty stack logs its message even for an id out of range.
    if (s.depth == 0) {
        OutputConsole->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return id >= 0 && id < kRenderStateCount ? s.stack[s.depth - 1].render[id] : 0;
}

int32_t RenderStateManager::WriteRenderStates(IBuffer* buffer)
{
    uint8_t bytes[4 * (kRenderStateCount - 1)];
    for (int32_t id = 1; id < kRenderStateCount; ++id) {
        const uint32_t v = Store().current.render[id];
        // Shifting out the bytes fixes the order whatever the host's own. State id starts at byte
        // 4 * (id - 1), so state 6 is at byte 20.
        for (int k = 0; k < 4; ++k) bytes[4 * (id - 1) + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    // Without a buffer nothing is written, yet the count returned is the same.
    if (buffer) buffer->WriteRaw(BUFFER_U8, bytes, sizeof bytes);
    return kRenderStateCount - 1;
}

void RenderStateManager::Reset()
{
    RenderStateStore& s = Store();
    // Cleared first because ApplyDefaults carries render state 0 over; this way it restarts at 0,
    // as does the stack depth.
    s = RenderStateStore{};
    StartStore(s);
}

void GR_SetBlendMode(int32_t mode)
{
    static constexpr uint32_t kPairs[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    const uint32_t* pair = kPairs[mode >= 0 && mode < 4 ? mode : 0];
    RenderStateManager::SetRenderState(RS_SRC_BLEND, pair[0]);
    RenderStateManager::SetRenderState(RS_DEST_BLEND, pair[1]);
    // Alpha gets the same pair as colour, replacing factors set separately before;
    // RS_SEPARATE_ALPHA_BLEND is not touched.
    RenderStateManager::SetRenderState(RS_SRC_BLEND_ALPHA, pair[0]);
    RenderStateManager::SetRenderState(RS_DEST_BLEND_ALPHA, pair[1]);
}

void GR_SetLighting(bool on) { RenderStateManager::SetRenderState(RS_LIGHTING, on ? 1 : 0); }

void GR_SetTextureInterpolation(bool on)
{
    for (int32_t stage = 0; stage < kTextureStages; ++stage) {
        RenderStateManager::SetSamplerState(stage, SS_MAG_FILTER, on ? 1 : 0);
        RenderStateManager::SetSamplerState(stage, SS_MIN_FILTER, on ? 1 : 0);
    }
}

// Stage 0 answers for all stages, so filters set on another stage through SetSamplerState do not
// show here.
bool GR_GetTextureInterpolation() { return RenderStateManager::GetSamplerState(0, SS_MAG_FILTER) == 1; }

// g_StateManager.SetDefaults changes the device side without the store's applied copy knowing, so
// dirty bits could not tell what to send. RestoreAll therefore comes last and sends every value.
// The store keeps its own values apart from blending and the two filters set here.
void GR_ResetRenderStates()
{
    if (!GR_Device()) return;
    Shader_SetBaseTextureStage(0);
    g_StateManager.SetDefaults();
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 1);
    Graphics::SetTexture(0, nullptr);
    GR_SetTextureInterpolation(GR_Display_TextureInterpolation());
    VertexBuilder_Flush();
    RenderStateManager::RestoreAll();
}
