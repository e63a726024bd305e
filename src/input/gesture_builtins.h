#pragma once
// The gesture settings and their built-ins (gesture_drag_time ... gesture_get_tap_count), which the
// recognisers (gesture.h) read. Values are stored without range checks.
#include <cstdint>

struct GestureSettings {
    int64_t dragTime = 160000;  // microseconds
    float dragDistance = 0.1f;  // inches
    float flickSpeed = 2.0f;    // inches per second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45;  // degrees
    float pinchAngleAway = 45;
    int64_t rotateTime = 160000;
    float rotateAngle = 5;
    bool tapCount = true;
};

// Registered from the "Interaction.." family for games of the newer format.
void Gesture_RegisterBuiltins();
const GestureSettings& Gesture_Settings();
