// The gesture step: touch histories, the recognisers' walk, the event queue and its maps.
#include "input/gesture.h"

#include <cmath>

#include "core/clock.h"
#include "core/ref_string.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "input/gesture_internal.h"
#include "input/input_state.h"
#include "input/io.h"
#include "platform/window/window.h"

namespace {

// A connection to the world, not state: it survives the input state's reset.
GestureWorld g_world;

bool FingerHeld(int32_t device) { return IO_ButtonDown(1, device); }

// Adds one sample to the finger's ring: the raw pixels, the position in inches and the velocity
// since the sample before. The DPI fields must be set first, which Gesture_Step does before it
// updates the histories.
void AddSample(TouchHistory& h, int64_t t, int32_t x, int32_t y)
{
    const GestureState& g = Gestures();
    // Fetched before the new slot is filled, because the velocity is the difference between this
    // sample and the new one.
    const TouchSample* before = h.Latest();
    TouchSample& s = h.samples[h.write];
    s.time = t;
    s.rawX = x;
    s.rawY = y;
    s.x = static_cast<float>(x) / g.dpiX;
    s.y = static_cast<float>(y) / g.dpiY;
    s.velocityX = s.velocityY = 0;
    // A first sample, or one with the same time as the last, keeps velocity 0, which also avoids a
    // division by zero. Moving 0.5 inch in 16000 microseconds gives 0.5 / 0.016 = 31.25 inches per
    // second.
    if (before && t != before->time) {
        const float seconds = static_cast<float>(t - before->time) / 1000000.0f;
        s.velocityX = (s.x - before->x) / seconds;
        s.velocityY = (s.y - before->y) / seconds;
    }
    h.write = (h.write + 1) % TouchHistory::kRing;
    // When the write position catches up with the oldest sample, that sample is given up, so the
    // ring holds at most kRing - 1. With a ring of 4 and both indices at 0, the fourth sample
    // brings write back to 0 and moves oldest to 1, leaving slots 1 to 3.
    if (h.write == h.oldest) h.oldest = (h.oldest + 1) % TouchHistory::kRing;
}

// Histories live one step after their finger lifts; a finger newly down gets one.
void UpdateHistories(int64_t t)
{
    GestureState& g = Gestures();
    // Drops the histories marked on the previous step. One marked below stays findable through the
    // rest of this step, so a recogniser can still look up a finger that has just lifted.
    std::erase_if(g.histories, [](const std::unique_ptr<TouchHistory>& h) { return h->fingerUp; });
    bool tracked[GESTURE_MAX_FINGERS] = {};
    for (const std::unique_ptr<TouchHistory>& h : g.histories) {
        tracked[h->device] = true;
        if (FingerHeld(h->device)) {
            AddSample(*h, t, IO_GetRawMouseX(h->device), IO_GetRawMouseY(h->device));
        } else {
            h->fingerUp = true;
            h->endTime = t;
        }
    }
    for (int32_t d = 0; d < GESTURE_MAX_FINGERS; ++d) {
        if (tracked[d] || !FingerHeld(d)) continue;
        auto h = std::make_unique<TouchHistory>();
        h->device = d;
        // The id comes from a counter, not from the device, so a finger that was seen to lift and
        // then returns is not taken for the old touch.
        h->touchId = g.nextTouchId++;
        AddSample(*h, t, IO_GetRawMouseX(d), IO_GetRawMouseY(d));
        // Kept apart from the ring, where later samples would overwrite it.
        h->first = *h->Latest();
        g.histories.push_back(std::move(h));
    }
}

// Destroys the maps of last step's events. A map a script destroyed is gone already, and a slot a
// script has since filled with a map of its own keeps it.
void ClearEvents()
{
    GestureState& g = Gestures();
    for (const GestureEvent& e : g.events) {
        DsMutexLock lock;
        // The map pointer was noted when the event was queued. Comparing it with what the slot
        // holds now tells whether the map is still the event's own, and the lock covers both the
        // look and the destruction.
        if (e.mapObject && DsMap_Get(e.map) == e.mapObject) DS_DestroyMap(e.map);
    }
    g.events.clear();
}

// In posting order. Handlers cannot queue gesture events, so the queue stays as it is meanwhile.
void DispatchEvents()
{
    // Without the hook the events simply stay queued until the next ClearEvents destroys their
    // maps.
    if (!g_world.dispatchEvent) return;
    for (const GestureEvent& e : Gestures().events) g_world.dispatchEvent(e.kind, e.map, e.instances);
}

// The event maps' keys, made once for the run and never released: an open-addressed table from a
// literal's address to its key. Full, it leaves further keys to the text form.
struct KeyTable {
    // At most 48 of the 64 slots are filled, so a probe in Find meets an empty slot and ends even
    // for a literal that is not in the table.
    static constexpr size_t kSlots = 64, kMaxKeys = 48;
    const char* text[kSlots] = {};
    DsMapSharedKey key[kSlots];
    size_t count = 0;

    const DsMapSharedKey* Find(const char* literal)
    {
        // The shift by 58 leaves the top 6 bits of the product, a slot from 0 to 63. It must
        // change together with kSlots.
        size_t i = (reinterpret_cast<uintptr_t>(literal) * 0x9E3779B97F4A7C15ull) >> 58;
        // Compares addresses, not characters: equal texts at two addresses take two slots, which
        // costs room but still gives equal keys.
        for (; text[i]; i = (i + 1) % kSlots)
            if (text[i] == literal) return &key[i];
        // Tested after the probe, so keys already in a full table are still found.
        if (count == kMaxKeys) return nullptr;
        ++count;
        text[i] = literal;
        RValue_InitString(&key[i].key, literal);
        key[i].key.flags = 0;
        key[i].hash = DS_HashValue(&key[i].key);
        return &key[i];
    }
};

bool OwnedByAny(int32_t device)
{
    for (const std::unique_ptr<CGesture>& r : Gestures().recognisers)
        if (r->OwnsDevice(device)) return true;
    return false;
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------------
GestureState::GestureState() = default;
// Defined here, where CGesture is a complete type, as deleting the recognisers through their
// unique_ptr requires.
GestureState::~GestureState() = default;

GestureState& Gestures() { return g_Input.gesture; }
const GestureWorld& Gesture_World() { return g_world; }
// The hooks should be in place before the first step: a count taken without countObjects is 0, and
// gestures then stay off until Gesture_Shutdown.
void Gesture_SetWorld(const GestureWorld& world) { g_world = world; }

int32_t Gesture_EventSubtype(int32_t kind, bool global)
{
    // Kind 3 gives 3 as a local event and 67 as a global one; kind 13 gives -1.
    if (kind < 0 || kind >= GESTURE_KIND_COUNT) return -1;
    return global ? GESTURE_GLOBAL_SUBTYPE + kind : kind;
}

float Gesture_InchDistance(float dx, float dy)
{
    const GestureState& g = Gestures();
    const float x = dx / g.dpiX, y = dy / g.dpiY;
    return std::sqrt(x * x + y * y);
}

const TouchHistory* TouchHistory_Find(int32_t touchId)
{
    for (const std::unique_ptr<TouchHistory>& h : Gestures().histories)
        if (h->touchId == touchId) return h.get();
    return nullptr;
}

// ---- recognisers ---------------------------------------------------------------------------------
CGesture::CGesture(Kind kind, int64_t t) : id(Gestures().nextGestureId++), kind(kind), startTime(t), lastUpdateTime(t) {}

void CGesture::Queue(int32_t eventKind, int32_t map) const { Gestures().events.push_back({eventKind, map, DsMap_Get(map), instances}); }

// May be called from inside an Update. The walk in Gesture_Step goes by index and the vector holds
// pointers, so growing it does not move the recogniser being updated.
void Gesture_Append(std::unique_ptr<CGesture> recogniser) { Gestures().recognisers.push_back(std::move(recogniser)); }

// ---- the world's services --------------------------------------------------------------------------
void Gesture_ToRoom(int32_t view, float x, float y, float* roomX, float* roomY)
{
    if (view >= 0 && g_world.viewToRoom && g_world.viewToRoom(view, x, y, roomX, roomY)) return;
    if (g_world.windowToRoom) {
        g_world.windowToRoom(x, y, roomX, roomY);
    } else {
        *roomX = x;
        *roomY = y;
    }
}

void Gesture_ToGui(float x, float y, float* guiX, float* guiY)
{
    if (g_world.windowToGui) {
        g_world.windowToGui(x, y, guiX, guiY);
    } else {
        *guiX = x;
        *guiY = y;
    }
}

void Gesture_CollectKinds(std::vector<int32_t>* list, float x, float y, const int32_t* kinds, int count)
{
    list->clear();
    if (!g_world.collectInstances) return;
    for (int i = 0; i < count; ++i) g_world.collectInstances(kinds[i], x, y, list, i > 0);
}

int32_t Gesture_NewMap(const DsMapEntryInit* entries, int count)
{
    static KeyTable table;
    constexpr int kMost = 32;
    const DsMapSharedKey* keys[kMost];
    double values[kMost];
    // One key without a shared form, or more than 32 entries, sends the whole map down the text
    // path; the two forms are not mixed in one map.
    bool shared = count <= kMost;
    for (int i = 0; shared && i < count; ++i) {
        keys[i] = entries[i].key && !entries[i].text ? table.Find(entries[i].key) : nullptr;
        values[i] = entries[i].real;
        shared = keys[i] != nullptr;
    }
    if (shared) return DsMap_CreateWithSharedKeys(keys, values, count);
    return DsMap_CreateWithEntries(std::span<const DsMapEntryInit>(entries, static_cast<size_t>(count)));
}

// ---- the step ------------------------------------------------------------------------------------
void Gesture_Step()
{
    GestureState& g = Gestures();
    if (g.objectCount < 0) g.objectCount = g_world.countObjects ? g_world.countObjects() : 0;
    // Leaving before ClearEvents loses nothing, since with a count of 0 no event has been queued
    // since the count was taken.
    if (g.objectCount == 0) return;
    ClearEvents();
    const WindowDpi dpi = Window_GetDisplayDpi();
    // A DPI that is not positive becomes 96, so the divisions in AddSample and
    // Gesture_InchDistance have a usable divisor.
    g.dpiX = dpi.x > 0 ? dpi.x : 96;
    g.dpiY = dpi.y > 0 ? dpi.y : 96;
    const int64_t t = Timer_GetTime();
    UpdateHistories(t);

    // Recognisers made during the walk are updated in it too.
    for (size_t i = 0; i < g.recognisers.size(); ++i) {
        CGesture* r = g.recognisers[i].get();
        r->Update(t);
        // Set after Update, which therefore still sees the previous step's time and can measure
        // the interval. For a recogniser made in this walk the interval is 0.
        r->lastUpdateTime = t;
    }
    DispatchEvents();
    // Finished recognisers must go before the loop below. A finger still down whose recogniser has
    // just ended without a successor is then free and gets a new one in this same step.
    std::erase_if(g.recognisers, [](const std::unique_ptr<CGesture>& r) { return r->state == CGesture::kFinished; });

    for (int32_t d = 0; d < GESTURE_MAX_FINGERS; ++d) {
        if (!FingerHeld(d) || OwnedByAny(d)) continue;
        const GesturePoint at{IO_GetRawMouseX(d), IO_GetRawMouseY(d)};
        // Made after the walk, so its first Update comes on the next step.
        Gesture_Append(std::make_unique<CGestureUnknown>(CGesture::kUnknown, d, t, at, at));
    }
    Gesture_DetectPinch(t);
    Gesture_DetectRotate(t);
}

void Gesture_Shutdown()
{
    GestureState& g = Gestures();
    g.recognisers.clear();
    ClearEvents();
    g.histories.clear();
    g.objectCount = -1;
}

int32_t Gesture_RecogniserCount() { return static_cast<int32_t>(Gestures().recognisers.size()); }
int32_t Gesture_HistoryCount() { return static_cast<int32_t>(Gestures().histories.size()); }
int32_t Gesture_QueuedEventCount() { return static_cast<int32_t>(Gestures().events.size()); }
