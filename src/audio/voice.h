#pragma once
// Voices: one playing instance of a sound on one AL source. Every play takes a voice (reusing,
// creating or stealing one by priority), starts it and returns its voice id; voices stop (deferred
// or at once), pause, resume and answer whether they play.
//
// The voice table: voice i always plays on AL source i (the audio core's source table); voices
// are created only by Audio_AllocateVoice and never removed while audio runs. Voice ids count up
// from AUDIO_VOICE_ID_BASE + 1, one per start.
//
// Voice states: free (not in use), playing (in use, countdown 0), stopping (in use, countdown 1 to
// 3: silent at once, its source stopped on the second following tick), held (stopped flag set on
// an Ogg voice until the Ogg layer releases it).
//
// Everything here runs on the main thread.
#include <cstdint>

#include "audio/value_fade.h"

class CEmitter;
class cAudio_Sound;
struct AudioBus;
struct AudioPlayParams;

class CNoise {
public:
    CNoise();
    CNoise(const CNoise&) = delete;
    CNoise& operator=(const CNoise&) = delete;

    // Fills the voice from a play request (a fresh voice id, the request's settings, the sound's
    // loop points; onto the emitter's list for placement 2), then ApplyToSource.
    void Start(const AudioPlayParams& params);
    // Pushes buffer, offset, loop, gain, pitch, bus, listener mask and placement into the source.
    void ApplyToSource(const AudioPlayParams& params);

    // Loop points and flag while the voice is in use, not stopping and has a source; else 0.
    double GetLoopStart() const;
    double GetLoopEnd() const;
    bool GetLoop() const;
    // The loop end when above 0, else the sound's length (0 when the conditions above fail).
    double GetEffectiveLoopEnd() const;
    // The loop setters act only under the same conditions and push the value into the source.
    void SetLoopEnd(double seconds);
    void SetLoopStart(double seconds);
    void SetLoop(bool loop);

    // Voice gain x sound gain x emitter gain x group gain.
    float GetEffectiveGain() const;
    // Sound pitch x voice pitch x emitter pitch.
    float GetEffectivePitch() const;
    // The requested offset unless it is -1, else the sound's start position.
    float GetStartPosition() const;
    // The emitter's bus, else the main bus.
    AudioBus* GetBus() const;
    // The AL name of the voice's source (0 without one).
    uint32_t Source() const;

    bool inUse = false;
    int32_t stopCountdown = 0;
    bool oggVoice = false;
    bool stopped = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1;
    bool loop = false;
    ValueFade gain;
    float offset = 0;  // seconds; -1: the sound's start position
    float pitch = 1;
    int32_t listenerMask = 1;
    CEmitter* emitter = nullptr;
    double loopStart = 0;
    double loopEnd = 0;  // 0: the end of the sound
};

// Placements of a play request.
constexpr int32_t AUDIO_PLACEMENT_PLAIN = 0;
constexpr int32_t AUDIO_PLACEMENT_POSITION = 1;
constexpr int32_t AUDIO_PLACEMENT_EMITTER = 2;

struct AudioPlayParams {
    int32_t placement = AUDIO_PLACEMENT_PLAIN;
    float x = 0, y = 0, z = 0;
    float falloffRef = 0;
    float falloffMax = 1;
    float falloffFactor = 1;
    cAudio_Sound* sound = nullptr;
    int32_t soundId = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0;
    bool loop = false;
    float gain = 1;
    float offset = -1;
    float pitch = 1;
    int32_t listenerMask = 1;
};

// The three constructors of a request.
AudioPlayParams AudioPlayParams_Plain(int32_t soundId, float priority, bool loop);
AudioPlayParams AudioPlayParams_OnEmitter(int32_t soundId, int32_t emitterIndex, float priority, bool loop);
AudioPlayParams AudioPlayParams_AtPosition(int32_t soundId, float x, float y, float z, float falloffRef, float falloffMax,
                                           float falloffFactor, float priority, bool loop);

// ---- playing ----------------------------------------------------------------------------------------
// Validates, takes a voice, starts it; the voice id, or -1.
int32_t Audio_PlaySound(const AudioPlayParams& params);
// Accepts a request or refuses it (silently with audio off; else with a debug-console message).
bool Audio_ValidatePlay(const AudioPlayParams& params);
// A free voice, a new one, or one stolen from a lower priority; null when none.
CNoise* Audio_AllocateVoice(int32_t soundId, float priority);
// The voice in use, not stopping, with that id.
CNoise* Audio_FindVoice(int32_t voiceId);
// The first voice, in use or not, not stopping, playing that sound id.
CNoise* Audio_FindVoiceOfSound(int32_t soundId);

// ---- stopping, pausing, queries ---------------------------------------------------------------------
void Audio_StopVoice(CNoise* voice, bool immediate);
// Deferred stop of a voice id, or of every voice of a sound id.
void Audio_StopSound(int32_t id);
// Every voice: deferred (audio_stop_all) or immediate (end of game, shutdown).
void Audio_StopAll(bool immediate);
void Audio_StopGroup(int32_t group);
void Audio_ReleaseVoice(CNoise* voice);
void Audio_PauseVoice(CNoise* voice);
void Audio_ResumeVoice(CNoise* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_VoiceIsPlaying(const CNoise* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_GroupIsSilent(int32_t group);
