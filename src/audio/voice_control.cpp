// Stopping, pausing and resuming voices, and asking whether they play.
#include <memory>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "audio/buffer_sound.h"
#include "audio/emitter.h"
#include "audio/ogg_channels.h"
#include "audio/sound.h"
#include "audio/voice.h"
#include "core/console.h"

namespace {

// Far below ordinary request priorities, so a stopping voice ranks lowest when Audio_AllocateVoice
// looks for a lower priority to steal from.
constexpr float kStoppingPriority = -1000000000.0f;

// A voice without a source gives 0, which equals neither AL_PLAYING nor AL_PAUSED, so callers need
// no separate test for it.
int32_t SourceState(const CNoise* v)
{
    int32_t state = 0;
    if (const uint32_t source = v->Source()) alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

bool PlayingOrPaused(const CNoise* v)
{
    const int32_t state = SourceState(v);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// Every voice of an id: the one voice of a voice id, or each voice playing a sound id.
template <class Fn>
void ForVoicesOf(int32_t id, Fn&& fn)
{
    // Voice ids and sound ids share one parameter and are told apart by range. The voice id path
    // skips stopping voices through Audio_FindVoice; the sound id path also visits free and
    // stopping voices, so fn has to check inUse itself.
    if (id >= AUDIO_VOICE_ID_BASE) {
        if (CNoise* v = Audio_FindVoice(id)) fn(v);
        return;
    }
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        if (v->soundId == id) fn(v.get());
    }
}

void ReportAlError(const char* message, const CNoise* v)
{
    // alGetError clears the error it returns, and AL keeps an error until it is read, so the code
    // printed may stem from an earlier AL call.
    if (const int32_t error = alGetError()) OutputConsole->Output(message, v->soundId, error);
}

}  // namespace

// A deferred stop silences the voice and leaves the rest to the tick; an immediate one also
// finishes a voice whose countdown is already running.
void Audio_StopVoice(CNoise* v, bool immediate)
{
    if (g_Audio.noAudio || !v) return;
    // A voice on a queue id goes on even when not in use, so its source can still be stopped and
    // its buffers reclaimed.
    if (!v->inUse && !Audio_IsQueueId(v->soundId)) return;
    const bool queue = Audio_IsQueueId(v->soundId);
    if (!immediate) {
        if (v->stopCountdown != 0) return;
        // Silent at once; the tick stops the source on the second following step.
        v->stopCountdown = 1;
        // The voice gain is a factor of GetEffectiveGain, so at 0 the product sent to AL is 0
        // whatever the sound, emitter and group gains are.
        ValueFade_Set(v->gain, 0, 0);
        v->priority = kStoppingPriority;
        alSourcef(v->Source(), AL_GAIN, v->GetEffectiveGain());
        if (!queue) g_Audio.endOfPlayback.MarkStopped(v->Source());
        return;
    }
    // With the countdown above 0 the deferred stop has already marked this source, so it is not
    // marked twice.
    if (!queue && v->stopCountdown <= 0) g_Audio.endOfPlayback.MarkStopped(v->Source());
    v->stopped = true;
    const cAudio_Sound* sound = Audio_GetSound(v->soundId);
    if (sound && sound->IsCompressed()) {
        COggAudio::StopChannel(v);  // its tick releases the voice
        return;
    }
    alSourceStop(v->Source());
    ReportAlError("Error stopping sound %d error code %d\n", v);
    Audio_ReleaseVoice(v);
}

// The voice keeps its table slot, its source and its sound id, which is why loops over the table
// test inUse before trusting the sound id.
void Audio_ReleaseVoice(CNoise* v)
{
    v->inUse = false;
    v->stopCountdown = 0;
    v->stopped = false;
    if (v->emitter) v->emitter->RemoveVoice(v);
    // The played buffers of a queue come back (an Ogg voice's source queue is its channel's own).
    if (!v->oggVoice) Audio_ReclaimQueueBuffers(v, v->soundId, true);
    // AL rejects a buffer change on a playing or paused source, so the source has to be stopped
    // before the voice is released.
    alSourcei(v->Source(), AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id)
{
    if (!Audio_OptionOn()) return;
    if (id >= AUDIO_VOICE_ID_BASE) return Audio_StopVoice(Audio_FindVoice(id), false);
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        // A voice with the stopped flag is already waiting for the Ogg layer to release it.
        if (v->soundId == id && !v->stopped) Audio_StopVoice(v.get(), false);
    }
}

void Audio_StopAll(bool immediate)
{
    if (!Audio_OptionOn()) return;
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) Audio_StopVoice(v.get(), immediate);
}

void Audio_StopGroup(int32_t group)
{
    if (!Audio_OptionOn()) return;
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        const cAudio_Sound* s = v->inUse ? Audio_GetSound(v->soundId) : nullptr;
        if (s && s->group == group) Audio_StopVoice(v.get(), false);
    }
}

void Audio_PauseVoice(CNoise* v)
{
    if (g_Audio.noAudio || !v || !v->inUse) return;
    const cAudio_Sound* sound = Audio_GetSound(v->soundId);
    if (!sound) return;
    if (sound->IsCompressed()) return COggAudio::PauseChannel(v);
    // Only a playing source is paused, so a finished one is not turned into something
    // Audio_ResumeVoice would restart.
    if (SourceState(v) != AL_PLAYING) return;
    alSourcePause(v->Source());
    ReportAlError("Error pausing sound %d error code %d\n", v);
}

void Audio_ResumeVoice(CNoise* v)
{
    if (g_Audio.noAudio || !v || !v->inUse) return;
    const cAudio_Sound* sound = Audio_GetSound(v->soundId);
    if (!sound) return;
    if (sound->IsCompressed()) return COggAudio::ResumeChannel(v);
    if (SourceState(v) != AL_PAUSED) return;
    // The mask is separate state, not an argument of alSourcePlay, so it is set just before the
    // play call.
    alSetPlayListenerMask(static_cast<uint32_t>(v->listenerMask));
    alSourcePlay(v->Source());
    ReportAlError("Error resuming sound %d error code %d\n", v);
}

void Audio_PauseSound(int32_t id)
{
    if (Audio_OptionOn()) ForVoicesOf(id, Audio_PauseVoice);
}

void Audio_ResumeSound(int32_t id)
{
    if (Audio_OptionOn()) ForVoicesOf(id, Audio_ResumeVoice);
}

void Audio_PauseAll()
{
    if (!Audio_OptionOn()) return;
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) Audio_PauseVoice(v.get());
}

void Audio_ResumeAll()
{
    if (!Audio_OptionOn()) return;
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) Audio_ResumeVoice(v.get());
}

bool Audio_VoiceIsPlaying(const CNoise* v)
{
    if (!v || !v->inUse) return false;
    const cAudio_Sound* sound = Audio_GetSound(v->soundId);
    // A compressed sound counts as playing for as long as its voice is in use; others ask the
    // source, and paused counts as playing.
    return sound && (sound->IsCompressed() || PlayingOrPaused(v));
}

bool Audio_IsPlaying(int32_t id)
{
    if (!Audio_OptionOn()) return false;
    if (id >= AUDIO_VOICE_ID_BASE) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        // Stopping voices do not count here, which matches the voice id path, where
        // Audio_FindVoice leaves them out.
        if (v->soundId == id && v->stopCountdown == 0 && Audio_VoiceIsPlaying(v.get())) return true;
    }
    return false;
}

bool Audio_IsPaused(int32_t id)
{
    if (!Audio_OptionOn()) return false;
    if (id >= AUDIO_VOICE_ID_BASE) {
        const CNoise* v = Audio_FindVoice(id);
        return v && v->inUse && SourceState(v) == AL_PAUSED;
    }
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        if (v->soundId == id && v->inUse && SourceState(v.get()) == AL_PAUSED) return true;
    }
    return false;
}

// Silence means no voice in use: a paused voice, or one still counting down to its stop, keeps the
// group from being silent.
bool Audio_GroupIsSilent(int32_t group)
{
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        const cAudio_Sound* s = v->inUse ? Audio_GetSound(v->soundId) : nullptr;
        if (s && s->group == group) return false;
    }
    return true;
}
