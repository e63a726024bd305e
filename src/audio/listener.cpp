// The listener record and its copy into the AL listener.
#include "audio/listener.h"

#include "audio/al_api.h"
#include "audio/audio_state.h"
#include "core/console.h"

namespace {

void CheckListenerError(const char* message)
{
    if (const int32_t error = alGetError()) DebugConsole->Output(message, error);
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
    if (!l || !alGetCurrentContext()) return;
    alListener3f(AL_POSITION, l->position[0], l->position[1], l->position[2]);
    CheckListenerError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, l->velocity[0], l->velocity[1], l->velocity[2]);
    CheckListenerError("Error setting listener velocity %d\n");
    alListenerfv(AL_ORIENTATION, l->orientation);
    CheckListenerError("Error setting listener orientation %d\n");
    l->changed = false;
}
