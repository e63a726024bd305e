#pragma once
// Properties of sounds and voices: gain (with fades), pitch, track position, loop flag and loop
// points, listener mask and audio group. An id below AUDIO_VOICE_ID_BASE names a sound record: the
// value applies to voices started later and, for gain, pitch and loop points, to the sound's
// current voices too. An id from the base up names one voice (in use, not stopping); a voice id
// that finds none does nothing or gives the default.
//
// Everything runs on the main thread; values reach AL sources as the voice's effective gain and
// pitch (audio/voice.h).
#include <cstdint>

// Gain = max(gain, 0) (NaN: 0); over `milliseconds` as a fade, or at once (0) onto the playing
// sources.
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
// The current (fading) gain; 0 when nothing is found or the audio option is off.
float Audio_GetSoundGain(int32_t id);
// Pitch clamped to 0.0039 .. 256.
void Audio_SetSoundPitch(int32_t id, float pitch);
// 1 when nothing is found or the audio option is off.
float Audio_GetSoundPitch(int32_t id);
// A sound's start position for new voices (when below its length), or a playing voice's position.
void Audio_SetTrackPosition(int32_t id, float seconds);
// A sound's start position, or a voice's position (Ogg voices from their position maps).
double Audio_GetTrackPosition(int32_t id);
void Audio_SetLoop(int32_t voiceId, bool loop);
bool Audio_GetLoop(int32_t voiceId);
void Audio_SetLoopStart(int32_t id, double seconds);
void Audio_SetLoopEnd(int32_t id, double seconds);
double Audio_GetLoopStart(int32_t id);
double Audio_GetLoopEnd(int32_t id);
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask);
// 1 for a sound id, no voice, or the audio option off.
int32_t Audio_GetVoiceListenerMask(int32_t voiceId);
// The group of a sound (a voice id stands for its sound); -1 when none.
int32_t Audio_GetSoundGroup(int32_t id);
