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

// The listener operations of the built-ins: listener 0 only; any other index does nothing or gives
// the empty result (0 gain, -1 map).
void Audio_SetListenerPosition(int32_t listener, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t listener, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ);
// A new ds map "x", "y", "z", "vx", "vy", "vz", "lookat_x" .. "lookat_z", "up_x" .. "up_z".
int32_t Audio_GetListenerData(int32_t listener);
// A new ds map "name" = "default", "mask" = 1, "index" = 0.
int32_t Audio_GetListenerInfo(int32_t listener);
// Nothing with the audio option off; max(gain, 0) as the master gain at once.
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);
