// Voices: the record, the voice table, play requests and the play path.
#include "audio/voice.h"

#include <algorithm>
#include <memory>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_group.h"
#include "audio/audio_state.h"
#include "audio/emitter.h"
#include "audio/ogg_channels.h"
#include "audio/sound.h"
#include "core/console.h"
#include "data/file_paths.h"

namespace {

// Takes a sound from play request to running AL source. The AudioPlayParams builders look up sound
// and emitter, then Audio_PlaySound validates the request, allocates a record from the voice table
// in g_Audio, lets Start configure its source and has the sound's Play set it going. Records are
// reused, and every start gives the record a new voice id, so an id kept from an earlier play no
// longer finds it. Gain and pitch are computed on demand as products of voice, sound and emitter
// values, with the audio group added for gain.
int32_t SourceState(const CNoise* v)
{
    int32_t state = 0;
    // Without a source the state stays 0, which is none of the AL states, so callers see it as
    // neither playing nor stopped.
    if (const uint32_t source = v->Source()) alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// The voice may take its loop settings: in use, not stopping, with a source.
bool Settable(const CNoise* v) { return v->inUse && v->stopCountdown <= 0 && v->sourceIndex != -1; }

AudioPlayParams BaseParams(int32_t soundId, int32_t emitterIndex, float priority, bool loop)
{
    AudioPlayParams p;
    p.soundId = soundId;
    // May be null here. Audio_ValidatePlay rejects such a request before a voice is allocated.
    p.sound = Audio_GetSound(soundId);
    p.emitterIndex = emitterIndex;
    p.emitter = Audio_EmitterAt(emitterIndex);
    p.loop = loop;
    p.priority = priority;
    // Without an emitter the mask is 1, not the default mask that a new CNoise starts with. Start
    // overwrites the voice's mask with this one.
    p.listenerMask = p.emitter ? p.emitter->listenerMask : 1;
    return p;
}

}  // namespace

// ---- the voice record ----------------------------------------------------------------------------

CNoise::CNoise() : listenerMask(g_Audio.defaultListenerMask) { ValueFade_Init(gain, 1.0f); }

uint32_t CNoise::Source() const
{
    // The index is checked at both ends because -1 marks a voice without a source. 0 is the result
    // for "none", so callers can test it directly.
    return sourceIndex >= 0 && sourceIndex < static_cast<int32_t>(g_Audio.sourceNames.size())
               ? g_Audio.sourceNames[static_cast<size_t>(sourceIndex)]
               : 0;
}

float CNoise::GetEffectiveGain() const
{
    const cAudio_Sound* s = Audio_GetSound(soundId);
    // A missing sound or emitter counts as 1. Voice 0.5, sound 0.8, emitter 0.5 and group 1 give
    // 0.2, and a single factor of 0 silences the voice.
    return ValueFade_Get(gain) * (s ? ValueFade_Get(s->gain) : 1.0f) * (emitter ? emitter->gain : 1.0f) *
           (s ? AudioGroups_GetGain(s->group) : 1.0f);
}

float CNoise::GetEffectivePitch() const
{
    const cAudio_Sound* s = Audio_GetSound(soundId);
    // Pitches are ratios, so a sound at 2 and a voice at 0.5 cancel out to 1.
    return (s ? s->pitch : 1.0f) * pitch * (emitter ? emitter->pitch : 1.0f);
}

float CNoise::GetStartPosition() const
{
    // Exactly -1 means that the request gave no offset. An offset of 0 is a real one and starts at
    // the beginning even if the sound has a start position.
    if (offset != -1.0f) return offset;
    const cAudio_Sound* s = Audio_GetSound(soundId);
    return s ? s->startPosition : 0.0f;
}

AudioBus* CNoise::GetBus() const
{
    // A voice with an emitter takes the emitter's bus whatever it is. The main bus serves only
    // voices without an emitter.
    if (emitter) return emitter->bus;
    return g_Audio.busGraph ? g_Audio.busGraph->MainBus() : nullptr;
}

double CNoise::GetLoopStart() const { return Settable(this) ? loopStart : 0; }
double CNoise::GetLoopEnd() const { return Settable(this) ? loopEnd : 0; }
bool CNoise::GetLoop() const { return Settable(this) && loop; }

double CNoise::GetEffectiveLoopEnd() const
{
    if (!Settable(this)) return 0;
    // A stored end of 0 stands for the end of the sound, so the length takes its place.
    return loopEnd > 0 ? loopEnd : Audio_GetSoundLength(soundId);
}

void CNoise::SetLoopEnd(double seconds)
{
    if (!Settable(this)) return;
    const double least = seconds <= 0 ? 0 : loopStart;
    // With length 10 and loopStart 4, a request for 2 gives 4 and one for 12 gives 10, while 0 or
    // less gives 0. The clamped value is what goes on to the Ogg channel or the AL source.
    loopEnd = std::min<double>(Audio_GetSoundLength(soundId), std::max(seconds, least));
    if (oggVoice) COggAudio::SetChannelLoopEnd(this, loopEnd);
    else alSourceLoopSeconds(Source(), AL_LOOP_END_SECONDS, loopEnd);
}

void CNoise::SetLoopStart(double seconds)
{
    if (!Settable(this)) return;
    // The upper bound is the effective end, so with no end set the start may go as far as the
    // sound's length.
    loopStart = std::min(GetEffectiveLoopEnd(), std::max(seconds, 0.0));
    if (oggVoice) COggAudio::SetChannelLoopStart(this, loopStart);
    else alSourceLoopSeconds(Source(), AL_LOOP_START_SECONDS, loopStart);
}

void CNoise::SetLoop(bool on)
{
    if (!Settable(this)) return;
    loop = on;
    if (oggVoice) COggAudio::SetChannelLoop(this, on);
    else alSourcei(Source(), AL_LOOPING, on ? 1 : 0);
}

// ---- play requests -------------------------------------------------------------------------------

AudioPlayParams AudioPlayParams_Plain(int32_t soundId, float priority, bool loop) { return BaseParams(soundId, -1, priority, loop); }

AudioPlayParams AudioPlayParams_OnEmitter(int32_t soundId, int32_t emitterIndex, float priority, bool loop)
{
    AudioPlayParams p = BaseParams(soundId, emitterIndex, priority, loop);
    p.placement = AUDIO_PLACEMENT_EMITTER;
    return p;
}

AudioPlayParams AudioPlayParams_AtPosition(int32_t soundId, float x, float y, float z, float falloffRef, float falloffMax,
                                           float falloffFactor, float priority, bool loop)
{
    AudioPlayParams p = BaseParams(soundId, -1, priority, loop);
    p.placement = AUDIO_PLACEMENT_POSITION;
    p.x = x, p.y = y, p.z = z;
    p.falloffRef = falloffRef;
    p.falloffMax = falloffMax;
    p.falloffFactor = falloffFactor;
    return p;
}

// ---- the voice table -----------------------------------------------------------------------------

CNoise* Audio_FindVoice(int32_t voiceId)
{
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        // A stopping voice no longer matches its id even while its record is still in use.
        if (v->inUse && v->stopCountdown == 0 && v->voiceId == voiceId) return v.get();
    }
    return nullptr;
}

CNoise* Audio_FindVoiceOfSound(int32_t soundId)
{
    for (const std::unique_ptr<CNoise>& v : g_Audio.voices) {
        // Unlike Audio_FindVoice this does not ask for inUse, so an idle record that still carries
        // the sound id can come back. The play queue branch of Audio_AllocateVoice tests inUse for
        // that reason.
        if (v->stopCountdown == 0 && v->soundId == soundId) return v.get();
    }
    return nullptr;
}

CNoise* Audio_AllocateVoice(int32_t soundId, float priority)
{
    if (g_Audio.noAudio) return nullptr;
    std::vector<std::unique_ptr<CNoise>>& voices = g_Audio.voices;
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    const bool compressed = sound && sound->IsCompressed();

    // A play queue keeps its voice while that voice is still busy with it.
    if (sound && sound->isPlayQueue) {
        if (CNoise* v = Audio_FindVoiceOfSound(soundId)) {
            const cAudio_Sound* playing = Audio_GetSound(v->soundId);
            const int32_t state = SourceState(v);
            // Takes the queue's earlier record again once it is idle, its sound is gone, or its
            // uncompressed source neither plays nor pauses. Otherwise the general search below
            // runs.
            if (!v->inUse || !playing || (!playing->IsCompressed() && state != AL_PLAYING && state != AL_PAUSED)) return v;
        }
    }
    for (const std::unique_ptr<CNoise>& v : voices) {
        if (Audio_IsQueueId(v->soundId)) {
            int32_t queued = 0;
            alGetSourcei(v->Source(), AL_BUFFERS_QUEUED, &queued);
            // A record last used by a play queue is passed over while its source still has buffers
            // queued, even if it is not in use, so a new sound does not take over that source.
            if (queued > 0) continue;
        }
        if (!v->inUse) return v.get();
        // The AL state is not taken as the end of an Ogg voice, since a streaming source also
        // stops when it briefly runs out of buffers.
        if (!v->oggVoice) {
            const int32_t state = SourceState(v.get());
            if (state == AL_STOPPED || state == AL_INITIAL) {
                // The source has ended but the record is still marked in use, so it is released
                // here before it is handed out again.
                Audio_ReleaseVoice(v.get());
                return v.get();
            }
        }
    }
    const int32_t count = static_cast<int32_t>(voices.size());
    if (count < g_Audio.sourceCount) {
        voices.push_back(std::make_unique<CNoise>());
        // The count was read before the push, so a record's source index equals its place in the
        // table: the first gets 0, the next 1. The table holds unique_ptrs, so CNoise pointers
        // kept by emitters stay valid when it grows.
        voices.back()->sourceIndex = count;
        return voices.back().get();
    }
    if (count == 0) return nullptr;

    // Steal the first voice of the lowest priority below the new one's; an Ogg voice only for a
    // compressed sound.
    CNoise* best = nullptr;
    // Starting at the request's own priority with a strict comparison means that an equal priority
    // is not stolen. For a request of 5 and voices at 3, 7 and 3, the first 3 is taken; for a
    // request of 3 there is none and the result is null.
    float lowest = priority;
    for (const std::unique_ptr<CNoise>& v : voices) {
        if (lowest > v->priority && (!v->oggVoice || compressed)) {
            best = v.get();
            lowest = v->priority;
        }
    }
    if (best) Audio_StopVoice(best, true);
    return best;
}

// ---- starting a voice ----------------------------------------------------------------------------

void CNoise::Start(const AudioPlayParams& params)
{
    const bool queue = params.sound && params.sound->isPlayQueue;
    stopCountdown = 0;
    // The fresh id cuts off handles to whatever this record played before.
    voiceId = g_Audio.nextVoiceId++;
    soundId = params.soundId;
    priority = params.priority;
    // A looping AL source repeats its whole buffer queue, so the flag is kept off for play queues.
    loop = params.loop && !queue;
    ValueFade_Set(gain, params.gain, 0);
    offset = params.offset;
    pitch = params.pitch;
    listenerMask = params.listenerMask;
    emitter = params.emitter;
    // Copied from the sound, so later changes to this voice's loop points leave the sound's own
    // alone.
    loopStart = params.sound ? params.sound->loopStart : 0;
    loopEnd = params.sound ? params.sound->loopEnd : 0;
    if (params.placement == AUDIO_PLACEMENT_EMITTER && emitter) emitter->AddVoice(this);
    // Comes last because the effective gain, pitch, bus and start position are computed from the
    // fields set above.
    ApplyToSource(params);
}

void CNoise::ApplyToSource(const AudioPlayParams& params)
{
    const uint32_t s = Source();
    const cAudio_Sound* sound = params.sound;
    if (sound && sound->IsCompressed()) {
        // Looping of compressed sounds belongs to the Ogg layer, so the flag is cleared in case
        // the source's last user left it on.
        alSourcei(s, AL_LOOPING, 0);
    } else if (sound && !sound->isPlayQueue) {
        // The buffer goes on before the offset, which is a position within the attached buffer. A
        // play queue enters neither branch, so the buffers queued on its source are left as they
        // are.
        alSourcei(s, AL_BUFFER, sound->alBuffer);
        alSourcef(s, AL_SEC_OFFSET, GetStartPosition());
        alSourcei(s, AL_LOOPING, params.loop ? 1 : 0);
        alSourceLoopSeconds(s, AL_LOOP_START_SECONDS, loopStart);
        alSourceLoopSeconds(s, AL_LOOP_END_SECONDS, loopEnd);
    }
    alSourcef(s, AL_GAIN, GetEffectiveGain());
    alSourcef(s, AL_PITCH, GetEffectivePitch());
    alSourceSetBus(s, GetBus());
    alSetPlayListenerMask(static_cast<uint32_t>(listenerMask));
    switch (params.placement) {
        case AUDIO_PLACEMENT_PLAIN:
            alSourcef(s, AL_MAX_DISTANCE, g_Audio.defaultMaxDistance);
            // Relative to the listener at position 0 puts the sound at the listener itself.
            // Position and velocity are reset because the source may have been used for a
            // positioned sound before.
            alSourcei(s, AL_SOURCE_RELATIVE, 1);
            alSource3f(s, AL_POSITION, 0, 0, 0);
            alSource3f(s, AL_VELOCITY, 0, 0, 0);
            break;
        case AUDIO_PLACEMENT_POSITION:
            alSourcef(s, AL_MAX_DISTANCE, params.falloffMax);
            alSourcei(s, AL_SOURCE_RELATIVE, 0);
            alSource3f(s, AL_POSITION, params.x, params.y, params.z);
            alSource3f(s, AL_VELOCITY, 0, 0, 0);
            alSourcef(s, AL_REFERENCE_DISTANCE, params.falloffRef);
            alSourcef(s, AL_ROLLOFF_FACTOR, params.falloffFactor);
            alSourcei(s, AL_DISTANCE_MODEL, Audio_GetFalloffDistanceModel());
            break;
        case AUDIO_PLACEMENT_EMITTER:
            // Copies the emitter's placement as it is at this moment.
            if (const CEmitter* e = params.emitter) {
                alSourcef(s, AL_MAX_DISTANCE, e->falloffMax);
                alSourcei(s, AL_SOURCE_RELATIVE, 0);
                alSource3f(s, AL_POSITION, e->x, e->y, e->z);
                alSource3f(s, AL_VELOCITY, e->vx, e->vy, e->vz);
                alSourcef(s, AL_REFERENCE_DISTANCE, e->falloffRef);
                alSourcef(s, AL_ROLLOFF_FACTOR, e->falloffFactor);
                alSourcei(s, AL_DISTANCE_MODEL, Audio_GetFalloffDistanceModel());
            }
            break;
        default: break;
    }
}

bool cAudio_Sound::Play(CNoise* voice)
{
    if (g_Audio.noAudio) return false;
    bool started = false;
    if (isPlayQueue) {
        alSetPlayListenerMask(static_cast<uint32_t>(voice->listenerMask));
        alSourcePlay(voice->Source());
        started = true;
    } else if (IsCompressed()) {
        if (streamed && resolvedPath.empty()) {
            // The bundle path is looked up until the file is found and is then kept. If it does
            // not exist, resolvedPath stays empty and the next play tries again.
            const std::string path = LoadSave_GetBundlePath(fileName.c_str());
            if (LoadSave_FileExists(path)) resolvedPath = path;
        }
        started = COggAudio::PlaySound(this, voice, -1) != -1;
    } else if (alBuffer > 0) {
        alBufferSetName(static_cast<uint32_t>(alBuffer), fileName.c_str());
        alSourcePlay(voice->Source());
        started = true;
    }
    if (started) {
        // The record counts as in use only once playback has started. After a failed start from an
        // idle record it stays free for the next allocation.
        voice->stopped = false;
        voice->oggVoice = IsCompressed();
        voice->inUse = true;
    } else if (voice->emitter) {
        // Undoes the AddVoice made in Start, so the emitter does not keep a voice that never
        // played.
        voice->emitter->RemoveVoice(voice);
    }
    return started;
}

// ---- the play path -------------------------------------------------------------------------------

bool Audio_ValidatePlay(const AudioPlayParams& params)
{
    // Fails without a message, as audio being off is no error of the caller. The checks below each
    // report what is wrong.
    if (!Audio_OptionOn() || !Audio_IsRunning()) return false;
    if (!params.sound) {
        OutputConsole->Output("Error: No sound found for asset index %d\n", params.soundId);
        return false;
    }
    // Has to follow the null check, since the group is read from the sound.
    if (!AudioGroups_IsLoaded(params.sound->group)) {
        OutputConsole->Output("Error: Audio group for %s (%d) is not loaded\n", Audio_GetSoundName(params.soundId), params.sound->group);
        return false;
    }
    if (params.placement == AUDIO_PLACEMENT_EMITTER) {
        if (!params.emitter) {
            OutputConsole->Output("Error: No emitter found for index %d\n", params.emitterIndex);
            return false;
        }
        if (!params.emitter->active) {
            OutputConsole->Output("Error: Emitter %d is inactive\n", params.emitterIndex);
            return false;
        }
    }
    return true;
}

int32_t Audio_PlaySound(const AudioPlayParams& params)
{
    if (!Audio_ValidatePlay(params)) return -1;
    CNoise* voice = Audio_AllocateVoice(params.soundId, params.priority);
    if (!voice) return -1;
    // Checking here as well reports an error left by earlier calls under its own label, not as the
    // result of this play.
    Audio_CheckError("Before playing sound");
    voice->Start(params);
    if (!params.sound->Play(voice)) return -1;
    Audio_CheckError("After playing sound");
    // Follows Play because oggVoice is set there. Play queues are not added to the end-of-playback
    // watch.
    if (!Audio_IsQueueId(params.soundId))
        g_Audio.endOfPlayback.AddPlaying(voice->Source(), voice->voiceId, params.soundId, voice->oggVoice);
    return voice->voiceId;
}
