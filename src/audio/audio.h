#pragma once
// The audio core's start-up, per-frame tick and shutdown, as the runner shell calls them.
//
// Game preparation hands down the settings (Audio_Configure) and calls Audio_Init, then, once the
// game is prepared, Audio_PrepareSounds (audio/sound.h); the frame tick calls Audio_Tick; the
// deferred-change flush calls Audio_PollStreams; the end of the game stops every voice at once
// (Audio_StopAll, audio/voice.h); the runner's start posts Audio_PostSystemStatus; the shutdown
// list calls Audio_Shutdown, and freeing the game data calls Audio_FreeGameData.
//
// States: not started (before Audio_Init, and for good with -noaudio or the audio option off) ->
// running -> shut down (every table empty). All entry points belong to the main thread.
#include <cstdint>
#include <memory>

class AudioCapture;
class AudioOutput;

// -noaudio and the game's audio option (from the options chunk), before Audio_Init.
void Audio_Configure(bool noAudio, bool audioOption);
// Not -noaudio and the audio option on.
bool Audio_OptionOn();
// Between Audio_Init and Audio_Shutdown.
bool Audio_IsRunning();
// The output the next Audio_Init opens in place of the machine's (tests: a manual output).
void Audio_UseOutput(std::unique_ptr<AudioOutput> output);
// The capture back end the recorders open endpoints on from now on, in place of the machine's
// (tests: a manual capture); recorders of the one before are closed.
void Audio_UseCapture(std::unique_ptr<AudioCapture> capture);

// Starts opening the output the next Audio_Init takes (the one given to Audio_UseOutput, else the
// machine's) on a thread of its own, so that the sound system's first probe runs beside the rest
// of start-up. Nothing when sound is off (Audio_Configure), running, or already being opened.
// The output's own library calls then run on that thread while the main thread goes on: start-up
// calls this once no other start of the platform's libraries is under way.
void Audio_PrepareOutput();
// Opens the output (waiting for one being opened) and the context, makes the bus graph, the
// listener and the pool of AL sources.
void Audio_Init();
// A pool of `count` AL sources (voice limit: count).
void Audio_CreateSources(int32_t count);
// Once per frame: end-of-playback events, fades, stop countdowns, emitter voices, the capture
// drain, the play queues' played buffers, AL errors.
void Audio_Tick();
// Stops everything, closes the output and every recorder, frees every table and the context.
void Audio_Shutdown();
// audio_channel_num: the pool rebuilt with max(count, 2) rounded up by count mod 4 sources, every
// voice stopped (nothing when that is the size already).
void Audio_SetChannelCount(int32_t count);
// Reads and clears the AL error; prints "OpenAL error: %d (%s)\n" (debug console) when set.
int32_t Audio_CheckError(const char* label);
// Posts the System event "audio_system_status" / "available"; the map's index.
int32_t Audio_PostSystemStatus();
// A second service of polled streams per frame, when the stream workers could not start.
void Audio_PollStreams();
// The debug flags: 16 the AL source overlay, 32 the sync-group overlay (audio/audio_debug.cpp);
// each call replaces both bits, in the overlay's flags too once its owner installed the setter.
void Audio_SetDebug(bool on);
void Audio_SetSyncGroupDebug(int32_t group);
int32_t Audio_GetDebugFlags();
// The output device's channel count (2 without one) and rate (48000 without one).
int32_t Audio_GetOutputChannels();
int32_t Audio_GetOutputSampleRate();
// The sound tables read from the game data file (their wave data lies in the file image):
// shuts audio down when it runs, then empties them. Called before the image is freed.
void Audio_FreeGameData();
