// The listener record and its copy into the AL listener.
#include "audio/listener.h"

#include "audio/al_api.h"
#include "audio/audio_state.h"
#include "audio/audio.h"
#include "core/console.h"
#include "data/ds_native.h"

namespace {

// Holds the state of the single listener in g_Audio.listener and passes it to AL. Position,
// velocity and orientation are only stored by their setters; Listener_Apply copies all three to AL
// later and clears changed. Gain skips that step and reaches AL at once. The Audio_ functions take
// a listener index and act only on 0, and the record may be null, in which case the setters do
// nothing.
void CheckListenerError(const char* message)
{
    // Reading the AL error also clears it, so a later check does not report it again.
    if (const int32_t error = alGetError()) OutputConsole->Output(message, error);
}

}  // namespace

float Listener_GetGain() { return g_Audio.listener ? g_Audio.listener->gain : 0.0f; }

void Listener_SetGain(float gain)
{
    if (!g_Audio.listener) return;
    g_Audio.listener->gain = gain;
    alListenerf(AL_GAIN, gain);
}

void Listener_SetPosition(float x, float y, float z)
{
    AudioListener* l = g_Audio.listener.get();
    if (!l) return;
    l->position[0] = x, l->position[1] = y, l->position[2] = z;
    l->changed = true;
}

void Listener_SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    AudioListener* l = g_Audio.listener.get();
    if (!l) return;
    const float values[6] = {atX, atY, atZ, upX, upY, upZ};
    for (int i = 0; i < 6; ++i) l->orientation[i] = values[i];
    l->changed = true;
}

void Listener_Apply()
{
    AudioListener* l = g_Audio.listener.get();
    // Without a current context the calls below have nothing to act on; changed stays as it is, so
    // the values are not marked as applied.
    if (!l || !alGetCurrentContext()) return;
    alListener3f(AL_POSITION, l->position[0], l->position[1], l->position[2]);
    CheckListenerError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, l->velocity[0], l->velocity[1], l->velocity[2]);
    CheckListenerError("Error setting listener velocity %d\n");
    // AL reads six floats here, look-at first and then up, the order Listener_SetOrientation
    // stores.
    alListenerfv(AL_ORIENTATION, l->orientation);
    CheckListenerError("Error setting listener orientation %d\n");
    l->changed = false;
}

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z)
{
    if (listener == 0) Listener_SetPosition(x, y, z);
}

void Audio_SetListenerVelocity(int32_t listener, float vx, float vy, float vz)
{
    AudioListener* l = g_Audio.listener.get();
    if (listener != 0 || !l) return;
    l->velocity[0] = vx, l->velocity[1] = vy, l->velocity[2] = vz;
}

void Audio_SetListenerOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    if (listener == 0) Listener_SetOrientation(atX, atY, atZ, upX, upY, upZ);
}

int32_t Audio_GetListenerData(int32_t listener)
{
    const AudioListener* l = g_Audio.listener.get();
    if (listener != 0 || !l) return -1;
    const float* p = l->position;
    const float* v = l->velocity;
    const float* o = l->orientation;
    return DsMap_CreateWithEntries({{"x", p[0]},
                                    {"y", p[1]},
                                    {"z", p[2]},
                                    {"vx", v[0]},
                                    {"vy", v[1]},
                                    {"vz", v[2]},
                                    {"lookat_x", o[0]},
                                    {"lookat_y", o[1]},
                                    {"lookat_z", o[2]},
                                    {"up_x", o[3]},
                                    {"up_y", o[4]},
                                    {"up_z", o[5]}});
}

int32_t Audio_GetListenerInfo(int32_t listener)
{
    if (listener != 0) return -1;
    // Fixed values that never read the record, so listener 0 gets a map even while
    // g_Audio.listener is null.
    return DsMap_CreateWithEntries({{"name", 0, "default"}, {"mask", 1.0}, {"index", 0.0}});
}

void Audio_SetMasterGain(int32_t listener, float gain)
{
    if (!Audio_OptionOn() || listener != 0) return;
    // Negative gain and NaN become 0; 0.8 passes unchanged.
    Listener_SetGain(gain > 0 ? gain : 0.0f);
}

// Also 0 when there is no listener record, through Listener_GetGain.
float Audio_GetMasterGain(int32_t listener) { return listener == 0 ? Listener_GetGain() : 0.0f; }
