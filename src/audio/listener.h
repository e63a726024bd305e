#pragma once
// The listener record: the position, velocity, orientation and master gain of the one hearer,
// copied into the AL listener by every audio tick (Listener_Apply).
#include <cstdint>

struct AudioListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float orientation[6] = {0, 0, -1, 0, 0, 1};  // at x, y, z, then up x, y, z
    float gain = 1;
    bool changed = true;
};

// The master gain; 0 without a listener.
float Listener_GetGain();
// Stores the gain and sets the AL listener's at once.
void Listener_SetGain(float gain);
// Store and mark the listener changed.
void Listener_SetPosition(float x, float y, float z);
void Listener_SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
// With a context: position, velocity and orientation into the AL listener, each followed by an AL
// error check ("Error setting listener position %d\n" and so on, debug console); clears changed.
void Listener_Apply();
