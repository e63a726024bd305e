// Audio start-up, the per-frame tick, the source pool and shutdown.
#include "audio/audio.h"

#include <algorithm>

#include "audio/al_api.h"
#include "audio/al_capture.h"
#include "audio/al_device.h"
#include "audio/audio_group.h"
#include "audio/audio_recording.h"
#include "audio/audio_state.h"
#include "audio/buffer_sound.h"
#include "audio/emitter.h"
#include "audio/listener.h"
#include "audio/ogg_decoder.h"
#include "audio/ogg_channels.h"
#include "core/console.h"
#include "data/async_events.h"
#include "data/ds_native.h"
#include "platform/audio_device/audio_capture.h"
#include "platform/audio_device/audio_device.h"

namespace {

constexpr int32_t ASYNC_SYSTEM_EVENT = 75;

bool SourcePlayingOrPaused(const CNoise* v)
{
    int32_t state = 0;
    alGetSourcei(v->Source(), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

void UpdateFades(const std::vector<std::unique_ptr<cAudio_Sound>>& table)
{
    for (const std::unique_ptr<cAudio_Sound>& s : table) {
        if (s) ValueFade_Update(s->gain);
    }
}

// The stop countdowns, the voice gain fades and their AL gains.
void TickVoices()
{
    for (const std::unique_ptr<CNoise>& owned : g_Audio.voices) {
        CNoise* v = owned.get();
        if (!v->inUse) continue;
        if (v->stopCountdown != 0) {
            ++v->stopCountdown;
            if (v->stopCountdown > 3) v->stopCountdown = 0;
            else if (v->stopCountdown == 3) Audio_StopVoice(v, true);
            continue;
        }
        ValueFade_Update(v->gain);
        if (v->inUse && v->stopCountdown == 0 && v->sourceIndex >= 0) alSourcef(v->Source(), AL_GAIN, v->GetEffectiveGain());
    }
}

// Emitter voices follow their emitter; those whose sound has ended leave it.
void TickEmitters()
{
    for (const std::unique_ptr<CEmitter>& e : g_Audio.emitters) {
        if (!e || !e->active) continue;
        for (CNoise*& entry : e->voices) {
            CNoise* v = entry;
            if (!v) continue;
            const cAudio_Sound* sound = Audio_GetSound(v->soundId);
            if (v->inUse && sound && (sound->IsCompressed() || SourcePlayingOrPaused(v))) {
                alSource3f(v->Source(), AL_POSITION, e->x, e->y, e->z);
                alSource3f(v->Source(), AL_VELOCITY, e->vx, e->vy, e->vz);
                if (const int32_t error = alGetError()) OutputConsole->Output("Error updating audio emitter %d\n", error);
            } else {
                v->inUse = false;
                v->stopCountdown = 0;
                v->stopped = false;
                v->emitter = nullptr;
                entry = nullptr;
            }
        }
    }
}

// Each play queue hands back the buffers its voice has played: the first voice, in use or not and
// not stopping, that plays the queue.
void ReclaimQueues()
{
    for (size_t i = 0; i < g_Audio.queues.size(); ++i) {
        if (!g_Audio.queues[i]) continue;
        const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(i);
        Audio_ReclaimQueueBuffers(Audio_FindVoiceOfSound(id), id, false);
    }
}

// Closes every recorder and lets go of the capture back end.
void CloseRecorders()
{
    Audio_StopAllRecorders();
    AL_ReleaseCapture();
}

// Empties the voice table; emitters and play queues forget the voices they had.
void FreeVoices()
{
    for (const std::unique_ptr<cAudio_Sound>& q : g_Audio.queues) {
        if (q) q->queueVoice = nullptr;
    }
    for (const std::unique_ptr<CEmitter>& e : g_Audio.emitters) {
        if (e) e->voices.clear();
    }
    g_Audio.voices.clear();
}

}  // namespace

void Audio_Configure(bool noAudio, bool audioOption)
{
    g_Audio.noAudio = noAudio;
    g_Audio.audioOption = audioOption;
}

bool Audio_OptionOn() { return !g_Audio.noAudio && g_Audio.audioOption; }
bool Audio_IsRunning() { return g_Audio.running; }
void Audio_UseOutput(std::unique_ptr<AudioOutput> output) { g_Audio.outputOverride = std::move(output); }

void Audio_UseCapture(std::unique_ptr<AudioCapture> capture)
{
    g_Audio.recorders.clear();  // each closes its capture device, whose stream is of the old back end
    AL_ReleaseCapture();
    g_Audio.captureOverride = std::move(capture);
}

int32_t Audio_CheckError(const char* label)
{
    const int32_t error = alGetError();
    if (error != 0) {
        if (label) OutputConsole->Output("OpenAL error: %d (%s)\n", error, label);
        else OutputConsole->Output("OpenAL error: %d\n", error);
    }
    return error;
}

void Audio_PrepareOutput()
{
    if (!Audio_OptionOn() || g_Audio.running || g_Audio.opening) return;
    g_Audio.opening = AL_StartOpeningOutput(std::move(g_Audio.outputOverride));
}

void Audio_Init()
{
    if (g_Audio.noAudio) g_Audio.audioOption = false;
    if (!g_Audio.audioOption || g_Audio.running) return;
    alOpenAudio(std::move(g_Audio.outputOverride), g_Audio.opening.get());
    Audio_CheckError("Initialising AL");
    {
        AudioBusLock lock;
        if (!g_Audio.busGraph) g_Audio.busGraph = std::make_unique<AudioBusGraph>();
    }
    if (!g_Audio.listener) g_Audio.listener = std::make_unique<AudioListener>();
    Audio_CreateSources(g_Audio.voiceLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    Listener_SetPosition(0, 0, 0);
    Listener_SetOrientation(0, 0, 1, 0, 1, 0);
    Audio_CheckError("Audio_Init");
    g_Audio.running = true;
}

void Audio_CreateSources(int32_t count)
{
    count = std::max(count, 0);
    g_Audio.sourceCount = count;
    g_Audio.voiceLimit = count - 1;
    g_Audio.sourceNames.assign(static_cast<size_t>(count), 0);
    alGenSources(count, g_Audio.sourceNames.data());
    Audio_CheckError("Generating AL sources");
    COggAudio::Init(4, count);
    g_Audio.voiceLimit = count;
}

void Audio_Tick()
{
    if (!g_Audio.running) return;
    g_Audio.endOfPlayback.PostEvents();
    const int64_t now = AL_Now();
    if (AL_GetLastMixTime() == 0) AL_SetLastMixTime(now);
    AL_SetTickTime(now);
    AudioGroups_Tick();
    if (g_Audio.listener) Listener_Apply();
    Audio_CheckError("Audio_Tick Start");
    COggAudio::Tick();
    UpdateFades(g_Audio.assets);
    UpdateFades(g_Audio.bufferSounds);
    UpdateFades(g_Audio.queues);
    TickVoices();
    TickEmitters();
    Audio_DrainRecorders();
    ReclaimQueues();
    Audio_CheckError("Audio_Tick End");
}

void Audio_SetChannelCount(int32_t count)
{
    if (!g_Audio.running) return;
    int32_t m = std::max(count, 2);
    m += m % 4;
    if (m == g_Audio.sourceCount) return;
    OutputConsole->Output("Audio setting channel count to %d\n", m);
    Audio_StopAll(true);
    COggAudio::Shutdown();
    std::vector<uint32_t>& names = g_Audio.sourceNames;
    if (!names.empty()) {
        for (uint32_t id : names) alSourcei(id, AL_BUFFER, 0);
        alDeleteSources(static_cast<int32_t>(names.size()), names.data());
        names.clear();
    }
    FreeVoices();
    g_Audio.endOfPlayback.Clear();
    Audio_CreateSources(m);
}

void Audio_Shutdown()
{
    g_Audio.opening.reset();  // joins its thread (an output opened ahead but never taken up closes here)
    if (!g_Audio.running) {
        // Recorders can be opened while sound is off; their capture streams end here all the same.
        CloseRecorders();
        return;
    }
    Audio_StopAll(true);
    COggAudio::Shutdown();
    if (g_Audio.device) alCloseOutputDevice(g_Audio.device);  // the mixer stops here
    g_Audio.device = nullptr;
    if (AudioContext* context = g_Audio.context) context->device = nullptr;
    CloseRecorders();
    std::vector<uint32_t>& names = g_Audio.sourceNames;
    if (!names.empty()) {
        alDeleteSources(static_cast<int32_t>(names.size()), names.data());
        Audio_CheckError("Deleting AL sources");
        names.clear();
    }
    Audio_FreeTables();
    {
        // The collector thread detaches a bus it frees under this lock and repoints the bus's
        // sources in the current context: the context goes while no such detach runs.
        AudioBusLock lock;
        alMakeContextCurrent(nullptr);
        alDestroyContext(g_Audio.context);
        g_Audio.context = nullptr;
        g_Audio.busGraph.reset();
    }
    // Starts still pending belong to sources of the context just destroyed.
    g_Audio.endOfPlayback.Reset();
    g_Audio.running = false;
}

int32_t Audio_PostSystemStatus()
{
    const int32_t map = DsMap_CreateWithEntries({{"event_type", 0, "audio_system_status"}, {"status", 0, "available"}});
    Async_PostEvent(map, ASYNC_SYSTEM_EVENT);
    return map;
}

void Audio_PollStreams()
{
    if (g_Audio.running && COggAudio::PollsOnMainThread()) COggAudio::Tick();
}

int32_t Audio_GetOutputChannels() { return g_Audio.device ? AL_FormatChannels(g_Audio.device->format) : 2; }
int32_t Audio_GetOutputSampleRate() { return g_Audio.device ? static_cast<int32_t>(g_Audio.device->frequency) : 48000; }

void Audio_FreeGameData()
{
    Audio_Shutdown();
    Audio_FreeTables();
}

void Audio_FreeTables()
{
    OggShelf_Forget(nullptr);
    g_Audio.listener.reset();
    AudioGroups_Free();
    FreeVoices();
    g_Audio.emitters.clear();
    g_Audio.assets.clear();
    g_Audio.bufferSounds.clear();
    g_Audio.queues.clear();
    g_Audio.streams.clear();
    g_Audio.assetNames.clear();
}
