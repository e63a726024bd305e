// Gain, pitch, track position, loop points and listener masks of sounds and voices.
#include "audio/sound_properties.h"

#include <algorithm>
#include <memory>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "audio/ogg_channels.h"
#include "audio/sound.h"
#include "audio/voice.h"
#include "core/console.h"

namespace {

// Applies playback properties to an integer id, where ids from AUDIO_VOICE_ID_BASE up lead to one
// voice and lower ones to a sound record. Gain, pitch and loop setters store the value in the
// record first, then send the AL source or the Ogg layer what follows from it, so a later
// recomputation agrees with what is heard. A change to a sound also walks the voice table in
// g_Audio to reach the voices that carry its id.
bool IsVoiceId(int32_t id) { return id >= AUDIO_VOICE_ID_BASE; }

// In use, not stopping, with a source: its AL source may take new values.
bool Live(const CNoise* v) { return v->inUse && v->stopCountdown == 0 && v->sourceIndex >= 0; }

// Matches on the sound id alone, so idle and stopping records can be visited too. The callback has
// to test the voice's state itself before it touches a source.
template <class Fn>
void ForVoicesOfSound(int32_t soundId, Fn&& fn)
{
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        if (v->soundId == soundId) fn(v.get());
    }
}

void PushGain(CNoise* v)
{
    // Sends the full product from GetEffectiveGain, since sending one factor alone would drop the
    // emitter and group gains from the source.
    if (Live(v)) alSourcef(v->Source(), AL_GAIN, v->GetEffectiveGain());
}

// The record of a sound id that is not a play queue, with its length known.
cAudio_Sound* LoopableSound(int32_t id)
{
    cAudio_Sound* s = Audio_GetSound(id);
    if (!s || s->isPlayQueue) return nullptr;
    // The result is dropped because the call is made to get the length filled in. SetLoopEnd
    // clamps to length, so with a length of 0 no end point above 0 could be stored.
    if (!(s->length > 0)) Audio_GetSoundLength(id);
    return s;
}

// The voice of a voice id whose sound exists and is not a play queue.
CNoise* LoopableVoice(int32_t id)
{
    CNoise* v = Audio_FindVoice(id);
    const cAudio_Sound* s = v ? Audio_GetSound(v->soundId) : nullptr;
    return s && !s->isPlayQueue ? v : nullptr;
}

}  // namespace

// The end wins over the requested start: with an effective end of 8, a request for 12 stores 8 and
// one for -3 stores 0. To move a loop region later, set its end first, or the start is held back
// by the old end.
void cAudio_Sound::SetLoopStart(double seconds) { loopStart = std::min(GetEffectiveLoopEnd(), std::max(seconds, 0.0)); }

void cAudio_Sound::SetLoopEnd(double seconds)
{
    // A positive end cannot fall before loopStart, while 0 or less skips that bound and stores 0.
    // With length 10 and loopStart 4, a request for 2 gives 4, 12 gives 10 and -1 gives 0.
    const double least = seconds <= 0 ? 0 : loopStart;
    loopEnd = std::min<double>(std::max(seconds, least), length);
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds)
{
    if (!Audio_OptionOn()) return;
    gain = gain > 0 ? gain : 0.0f;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        if (!v) return;
        ValueFade_Set(v->gain, gain, milliseconds);
        if (milliseconds == 0) PushGain(v);
        return;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    if (!s) return;
    ValueFade_Set(s->gain, gain, milliseconds);
    // Each voice keeps its own gain, and the sound's gain is one factor of the product: sound 0.5
    // and voice 0.8 give 0.4 when emitter and group are at 1.
    if (milliseconds == 0) ForVoicesOfSound(id, PushGain);
}

float Audio_GetSoundGain(int32_t id)
{
    if (!Audio_OptionOn()) return 0;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        // The voice's own fade value, without the sound, emitter and group factors.
        return v ? ValueFade_Get(v->gain) : 0.0f;
    }
    const cAudio_Sound* s = Audio_GetSound(id);
    return s ? ValueFade_Get(s->gain) : 0.0f;
}

void Audio_SetSoundPitch(int32_t id, float pitch)
{
    if (!Audio_OptionOn()) return;
    pitch = pitch >= 0.0039f ? std::min(pitch, 256.0f) : 0.0039f;  // NaN: the least
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        if (!v) return;
        v->pitch = pitch;
        // Audio_FindVoice has already ruled out idle and stopping voices, so only the source index
        // is left to test.
        if (v->sourceIndex >= 0) alSourcef(v->Source(), AL_PITCH, v->GetEffectivePitch());
        return;
    }
    cAudio_Sound* s = Audio_GetSound(id);
    if (!s) return;
    s->pitch = pitch;
    ForVoicesOfSound(id, [](CNoise* v) {
        if (v->inUse && v->stopCountdown == 0) alSourcef(v->Source(), AL_PITCH, v->GetEffectivePitch());
    });
}

float Audio_GetSoundPitch(int32_t id)
{
    if (!Audio_OptionOn()) return 1;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v ? v->pitch : 1.0f;
    }
    const cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->pitch : 1.0f;
}

void Audio_SetTrackPosition(int32_t id, float seconds)
{
    const float position = seconds > 0 ? seconds : 0.0f;
    if (!IsVoiceId(id)) {
        if (Audio_IsQueueId(id)) {
            OutputConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
            return;
        }
        cAudio_Sound* s = Audio_GetSound(id);
        // Moves no playing voice: the value is read when a voice starts without an offset of its
        // own. A position at or past the length is ignored and the old one stays, so with length 5
        // a request for 5 changes nothing.
        if (s && position < Audio_GetSoundLength(id)) s->startPosition = position;
        return;
    }
    CNoise* v = Audio_FindVoice(id);
    const cAudio_Sound* s = v ? Audio_GetSound(v->soundId) : nullptr;
    if (!s) return;
    // The Ogg layer plays compressed sounds and no AL buffer is attached for them, so the seek
    // goes there.
    if (s->IsCompressed()) {
        COggAudio::SeekChannel(v, position);
    } else if (Audio_VoiceIsPlaying(v)) {
        alSourcef(v->Source(), AL_SEC_OFFSET, position);
        Audio_CheckError("Set track position failed");
    }
}

double Audio_GetTrackPosition(int32_t id)
{
    CNoise* v = nullptr;
    if (IsVoiceId(id)) {
        v = Audio_FindVoice(id);
    } else if (Audio_IsQueueId(id)) {
        // A queue has no fixed start position to report, so its id is resolved to the voice that
        // carries it.
        v = Audio_FindVoiceOfSound(id);
    } else if (id >= 0) {
        const cAudio_Sound* s = Audio_GetSound(id);
        return s ? s->startPosition : 0.0;
    }
    cAudio_Sound* s = v ? Audio_GetSound(v->soundId) : nullptr;
    if (!s) return 0;
    if (s->IsCompressed()) return COggAudio::GetTrackPosition(v, s);
    float seconds = 0;
    alGetSourcef(v->Source(), AL_SEC_OFFSET, &seconds);
    return seconds;
}

void Audio_SetLoop(int32_t id, bool loop)
{
    if (!IsVoiceId(id)) return;
    if (CNoise* v = LoopableVoice(id)) v->SetLoop(loop);
}

bool Audio_GetLoop(int32_t id)
{
    if (!IsVoiceId(id)) return false;
    const CNoise* v = Audio_FindVoice(id);
    return v && v->GetLoop();
}

void Audio_SetLoopStart(int32_t id, double seconds)
{
    if (IsVoiceId(id)) {
        if (CNoise* v = LoopableVoice(id)) v->SetLoopStart(seconds);
        return;
    }
    cAudio_Sound* s = LoopableSound(id);
    if (!s) return;
    s->SetLoopStart(seconds);
    // Passes on the clamped value from the record, not the raw argument. Each voice then clamps it
    // again to its own loop end, which may differ from the sound's.
    ForVoicesOfSound(id, [s](CNoise* v) { v->SetLoopStart(s->loopStart); });
}

void Audio_SetLoopEnd(int32_t id, double seconds)
{
    if (IsVoiceId(id)) {
        if (CNoise* v = LoopableVoice(id)) v->SetLoopEnd(seconds);
        return;
    }
    cAudio_Sound* s = LoopableSound(id);
    if (!s) return;
    s->SetLoopEnd(seconds);
    ForVoicesOfSound(id, [s](CNoise* v) { v->SetLoopEnd(s->loopEnd); });
}

double Audio_GetLoopStart(int32_t id)
{
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v ? v->GetLoopStart() : 0.0;
    }
    const cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->loopStart : 0.0;
}

double Audio_GetLoopEnd(int32_t id)
{
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v ? v->GetLoopEnd() : 0.0;
    }
    const cAudio_Sound* s = Audio_GetSound(id);
    // Returned as stored: an end of 0 is not turned into the sound's length.
    return s ? s->loopEnd : 0.0;
}

void Audio_SetVoiceListenerMask(int32_t id, int32_t mask)
{
    if (!Audio_OptionOn() || !IsVoiceId(id)) return;
    CNoise* v = Audio_FindVoice(id);
    if (!v) return;
    v->listenerMask = mask;
    alSourceSetListenerMask(v->Source(), static_cast<uint32_t>(mask));
}

int32_t Audio_GetVoiceListenerMask(int32_t id)
{
    if (!Audio_OptionOn() || !IsVoiceId(id)) return 1;
    const CNoise* v = Audio_FindVoice(id);
    return v ? v->listenerMask : 1;
}

int32_t Audio_GetSoundGroup(int32_t id)
{
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        // Swaps the voice id for its sound's id so that both kinds of id share the lookup below.
        id = v ? v->soundId : -1;
    }
    const cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->group : -1;
}
