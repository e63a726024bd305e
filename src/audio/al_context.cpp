// The AL-style context: sample formats, the context record, errors, the clock and the listener.
#include "audio/al_records.h"
#include "audio/audio_state.h"
#include "core/clock.h"

// Turns format constants into channel and byte counts, makes and drops contexts, and sets the
// listener and distance model of the current one. The listener and distance model calls go through
// ALContextCall, which holds the context's lock for the call; without a current context they do
// nothing, so alMakeContextCurrent has to come first. A rejected parameter ends in AL_SetError and
// leaves the old value in place. The current context, last error, clock and tick times are atomics
// in g_Audio.al and are read and written without that lock.
int32_t AL_FormatChannels(int32_t format)
{
    switch (format) {
        case AL_FORMAT_MONO8:
        case AL_FORMAT_MONO16:
        case AL_FORMAT_MONO_FLOAT32:
        case AL_FORMAT_MONO_DOUBLE_EXT: return 1;
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_STEREO16:
        case AL_FORMAT_STEREO_FLOAT32:
        case AL_FORMAT_STEREO_DOUBLE_EXT: return 2;
        case AL_FORMAT_QUAD8:
        case AL_FORMAT_QUAD16:
        case AL_FORMAT_QUAD32:
        case AL_FORMAT_QUAD8_LOKI:
        case AL_FORMAT_QUAD16_LOKI: return 4;
        case AL_FORMAT_51CHN8:
        case AL_FORMAT_51CHN16:
        case AL_FORMAT_51CHN32: return 6;
        case AL_FORMAT_61CHN8:
        case AL_FORMAT_61CHN16:
        case AL_FORMAT_61CHN32: return 7;
        case AL_FORMAT_71CHN8:
        case AL_FORMAT_71CHN16:
        case AL_FORMAT_71CHN32: return 8;
        default: return 0;
    }
}

// Bytes of one sample of one channel, 0 for an unknown format. Multiplied by AL_FormatChannels it
// gives the frame size: AL_FORMAT_51CHN16 has 2 x 6 = 12 bytes.
int32_t AL_FormatBytes(int32_t format)
{
    switch (format) {
        case AL_FORMAT_MONO8:
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_QUAD8:
        case AL_FORMAT_51CHN8:
        case AL_FORMAT_61CHN8:
        case AL_FORMAT_71CHN8:
        case AL_FORMAT_QUAD8_LOKI: return 1;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO16:
        case AL_FORMAT_QUAD16:
        case AL_FORMAT_51CHN16:
        case AL_FORMAT_61CHN16:
        case AL_FORMAT_71CHN16:
        case AL_FORMAT_QUAD16_LOKI: return 2;
        case AL_FORMAT_QUAD32:
        case AL_FORMAT_51CHN32:
        case AL_FORMAT_61CHN32:
        case AL_FORMAT_71CHN32:
        case AL_FORMAT_MONO_FLOAT32:
        case AL_FORMAT_STEREO_FLOAT32: return 4;
        case AL_FORMAT_MONO_DOUBLE_EXT:
        case AL_FORMAT_STEREO_DOUBLE_EXT: return 8;
        default: return 0;
    }
}

void AL_SetError(AudioContext* context, int32_t error)
{
    if (context) context->error = error;
    // Stored even without a context. A later error replaces an earlier one that was not yet read.
    g_Audio.al.lastError.store(error);
}

// ---- context -------------------------------------------------------------------------------------

AudioContext* alCreateContext(ALCdevice* device)
{
    AudioContext* context = new AudioContext();
    // The context only points to the device; alDestroyContext does not close it.
    context->device = device;
    return context;
}

bool alMakeContextCurrent(AudioContext* context)
{
    g_Audio.al.current.store(context);
    return true;
}

AudioContext* alGetCurrentContext() { return g_Audio.al.current.load(); }

void alDestroyContext(AudioContext* context)
{
    if (!context) return;
    // Cleared before the delete, so that a call starting afterwards finds no context instead of a
    // dead pointer.
    if (g_Audio.al.current.load() == context) g_Audio.al.current.store(nullptr);
    delete context;
}

// Reads and clears in one atomic step, so an error stored by another thread meanwhile is not lost.
// The context's own error field is not cleared.
int32_t alGetError() { return g_Audio.al.lastError.exchange(0); }

void alDistanceModel(int32_t model)
{
    ALContextCall c;
    if (!c) return;
    if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_FADED)) c->distanceModel = model;
    else c.Fail(AL_INVALID_VALUE);
}

// ---- clock ---------------------------------------------------------------------------------------

void AL_SetClock(ALClock clock) { g_Audio.al.clock.store(clock); }

int64_t AL_Now()
{
    // Loaded once, so the test and the call use the same pointer even if AL_SetClock runs in
    // between.
    const ALClock clock = g_Audio.al.clock.load();
    return clock ? clock() : Timer_GetTime();
}

void AL_SetTickTime(int64_t micros) { g_Audio.al.tickTime.store(micros); }
int64_t AL_GetTickTime() { return g_Audio.al.tickTime.load(); }
void AL_SetLastMixTime(int64_t micros) { g_Audio.al.lastMixTime.store(micros); }
int64_t AL_GetLastMixTime() { return g_Audio.al.lastMixTime.load(); }

// ---- listener ------------------------------------------------------------------------------------

void alListener3f(int32_t param, float x, float y, float z)
{
    ALContextCall c;
    if (!c) return;
    float* target = param == AL_POSITION ? c->listenerPosition : param == AL_VELOCITY ? c->listenerVelocity : nullptr;
    if (!target) return c.Fail(AL_INVALID_ENUM);
    target[0] = x, target[1] = y, target[2] = z;
}

void alListenerf(int32_t param, float value)
{
    ALContextCall c;
    if (!c) return;
    if (param != AL_GAIN) return c.Fail(AL_INVALID_ENUM);
    // Written as a negated test so that NaN is refused along with negative values.
    if (!(value >= 0)) return c.Fail(AL_INVALID_VALUE);
    c->listenerGain = value;
}

void alListenerfv(int32_t param, const float* values)
{
    ALContextCall c;
    if (!c) return;
    if (!values) return c.Fail(AL_INVALID_VALUE);
    switch (param) {
        case AL_POSITION:
        // The called function makes its own ALContextCall, so this thread takes the context's lock
        // again while c still holds it; this relies on the lock being re-entrant.
        case AL_VELOCITY: return alListener3f(param, values[0], values[1], values[2]);
        case AL_GAIN: return alListenerf(param, values[0]);
        case AL_ORIENTATION:
            // Orientation needs six floats: the first three are the "at" vector, the next three
            // "up". They are stored as given, without being normalised.
            for (int i = 0; i < 3; ++i) c->listenerAt[i] = values[i], c->listenerUp[i] = values[3 + i];
            return;
        default: return c.Fail(AL_INVALID_ENUM);
    }
}
