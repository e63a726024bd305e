#pragma once
// The gesture manager's state, part of the input state record (input_state.h): the settings, the
// touch histories, the live recognisers and the queued events. The recognisers' classes are in
// gesture_internal.h; this header only names them, so that the input state stays light.
//
// Internal to the input library. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "input/gesture_builtins.h"

// One sample of a finger: when, where in window pixels and in inches, and how fast (inches per
// second, from the sample before it).
struct TouchSample {
    int64_t time = 0;
    int32_t rawX = 0, rawY = 0;
    float x = 0, y = 0;
    float velocityX = 0, velocityY = 0;
};

// The samples of one finger, from the step it went down to one step after it lifted.
struct TouchHistory {
    static constexpr int32_t kRing = 64;

    int32_t device = 0;
    int32_t touchId = 0;  // from a counter that only grows
    TouchSample first;
    // A ring: write is where the next sample goes, oldest the oldest kept; equal means empty.
    TouchSample samples[kRing];
    int32_t write = 0, oldest = 0;
    bool fingerUp = false;
    int64_t endTime = -1;  // when the finger lifted

    bool Empty() const { return write == oldest; }
    // The newest sample, or null.
    const TouchSample* Latest() const { return Empty() ? nullptr : &samples[Previous(write)]; }
    // The sample before the one at ring index i, or -1 when i is the oldest.
    int32_t Before(int32_t i) const { return i == oldest ? -1 : Previous(i); }
    int32_t LatestIndex() const { return Empty() ? -1 : Previous(write); }
    static int32_t Previous(int32_t i) { return (i + kRing - 1) % kRing; }
};

class CGesture;

// A queued event: its kind, its map and the instances its local event goes to (a copy of the
// recogniser's list as it stood when the event was queued).
struct GestureEvent {
    int32_t kind = 0;
    int32_t map = -1;
    const void* mapObject = nullptr;  // the map made for it, so that a slot reused by a script is left alone
    std::vector<int32_t> instances;
};

struct GestureState {
    GestureState();
    ~GestureState();
    GestureState(const GestureState&) = delete;
    GestureState& operator=(const GestureState&) = delete;

    GestureSettings settings;
    std::vector<std::unique_ptr<TouchHistory>> histories;  // in order of creation
    std::vector<std::unique_ptr<CGesture>> recognisers;    // in order of creation
    std::vector<GestureEvent> events;                      // in order of posting
    int32_t nextTouchId = 0;
    int32_t nextGestureId = 0;
    int32_t objectCount = -1;  // objects with a gesture event; -1 until the first step counts them
    float dpiX = 96, dpiY = 96;
};
