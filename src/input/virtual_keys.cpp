// The virtual-key table and its per-step hit test.
#include "input/virtual_keys.h"

#include "input/input_state.h"
#include "platform/window/window.h"

namespace {

// A connection, not state: it outlives the input resets.
VirtualKeyGuiMapping g_guiMapping = nullptr;

VirtualKeysState& Keys() { return g_Input.virtualKeys; }

// Ors one edge of a key's touch into a byte table entry.
void Apply(uint8_t* held, uint8_t* pressed, uint8_t* released, size_t at, bool now, bool before)
{
    // Only ones are written, so what the window input already set is kept. A touch seen in steps 1
    // to 3 sets pressed in step 1, held in steps 2 and 3, and released in step 4.
    if (now && !before) pressed[at] = 1;
    if (now && before) held[at] = 1;
    if (before && !now) released[at] = 1;
}

}  // namespace

VirtualKeysState::VirtualKeysState()
{
    for (int i = 0; i < kVirtualKeySlots; ++i) keys[i].index = static_cast<uint16_t>(i);
}

VirtualKey* VirtualKey_FindFree()
{
    // The record is not reserved here: until the caller sets its flags, another call returns the
    // same one.
    for (VirtualKey& k : Keys().keys)
        if (k.flags == 0) return &k;
    return nullptr;
}

VirtualKey* VirtualKey_Get(int32_t index) { return index >= 0 && index < kVirtualKeySlots ? &Keys().keys[index] : nullptr; }

void VirtualKey_Delete(int32_t index)
{
    if (VirtualKey* k = VirtualKey_Get(index)) k->flags = 0;
}

void VirtualKey_ClearAll()
{
    for (VirtualKey& k : Keys().keys) k.flags = 0;
}

void VirtualKey_SetGuiMapping(VirtualKeyGuiMapping mapping) { g_guiMapping = mapping; }

void VirtualKey_Update()
{
    VirtualKeysState& v = Keys();
    // Kept per key, not per pointer: with two fingers on one key, lifting one causes no release.
    bool touched[kVirtualKeySlots] = {};
    for (const WindowTouchPointer& p : g_TouchPointersPrevious) {
        if (!(p.state & 0x80000000u)) continue;
        float gx = static_cast<float>(p.x), gy = static_cast<float>(p.y);
        if (g_guiMapping) g_guiMapping(gx, gy, &gx, &gy);
        // The cast truncates toward zero, so -0.5 becomes 0 and hits a key whose left edge is 0.
        const auto x = static_cast<int32_t>(gx), y = static_cast<int32_t>(gy);
        for (int i = 0; i < kVirtualKeySlots; ++i) {
            const VirtualKey& k = v.keys[i];
            // Right and bottom are exclusive: left 10 and right 20 cover 10 to 19, so keys sharing
            // an edge don't both respond. Overlapping keys do, as the loop goes on after a hit.
            if ((k.flags & VIRTUAL_KEY_IN_USE) && k.left <= x && x < k.right && k.top <= y && y < k.bottom) touched[i] = true;
        }
    }
    IO_InputState& s = g_Input.step;
    for (int i = 0; i < kVirtualKeySlots; ++i) {
        const VirtualKey& k = v.keys[i];
        const bool now = touched[i], before = v.touchedBefore[i];
        // Stored before the in-use test so that free slots are updated too. A key deleted under a
        // finger gives no release, and its slot's history is false after the next update.
        v.touchedBefore[i] = now;
        if (!(k.flags & VIRTUAL_KEY_IN_USE)) continue;
        // A nonzero key code wins over the button; one outside 1 to 255 sets nothing.
        if (k.key > 0 && k.key < kIOKeys) {
            Apply(s.keyHeld, s.keyPressed, s.keyReleased, static_cast<size_t>(k.key), now, before);
        } else if (k.key == 0 && k.button >= 1 && k.button <= kIOMouseButtons) {
            // Device 0's entry of the button.
            Apply(s.buttonHeld, s.buttonPressed, s.buttonReleased, static_cast<size_t>(k.button - 1), now, before);
        }
    }
}
