#pragma once
// The Ogg stream layer as the audio core sees it: compressed and streamed sounds play on the
// stream channel of their voice's AL source slot (audio/ogg_stream.h), run by four workers
// ("OggThread") that each serve every fourth slot. The main thread never decodes: it posts
// commands (play, stop, change position, loop changes) that the channel's worker carries out at
// its next pass, about every 16 ms. When a worker's thread cannot be made, its passes run on the
// main thread from the audio tick at the same cadence (polling mode).
//
// A worker starts on the first command for one of its channels and lives until Shutdown (audio
// shutdown, or a rebuild of the source pool). Everything here belongs to the main thread.
#include <cstdint>

#include "audio/ogg_decoder.h"

class CNoise;
class cAudio_Sound;
struct SOggChannel;
struct OggStreamThread;

class COggAudio {
public:
    // Posts a play command on the voice's channel (syncGroup -1); the channel's number within its
    // worker, or -1 (no channel for the slot, or a streamed sound without a file).
    static int PlaySound(cAudio_Sound* sound, CNoise* voice, int syncGroup);
    // Stop command on the voice's channel.
    static void StopChannel(CNoise* voice);
    // Pause and resume act on the AL source at once when it plays or is paused; else they mark or
    // unmark a pending play as start-paused.
    static void PauseChannel(CNoise* voice);
    static void ResumeChannel(CNoise* voice);
    // Change-position command: the channel refills from `seconds` (staying paused when it was).
    static void SeekChannel(CNoise* voice, double seconds);
    static void SetChannelLoopStart(CNoise* voice, double seconds);
    static void SetChannelLoopEnd(CNoise* voice, double seconds);
    static void SetChannelLoop(CNoise* voice, bool loop);
    // The track position of a playing Ogg voice in seconds, read from the position map of the
    // buffer now playing; 0 when it cannot be told.
    static double GetTrackPosition(CNoise* voice, cAudio_Sound* sound);

    // `workers` worker records over `sources` AL source slots (less their remainder modulo the
    // worker count), none started.
    static void Init(int workers, int sources);
    // Per audio tick: prints worker errors, runs polled passes, and releases the voices whose
    // channel is no longer active.
    static void Tick();
    // Stops every worker (closing its channels), waits for it and frees it.
    static void Shutdown();
    // Whether some worker's thread could not be made and streams are polled on the main thread.
    static bool PollsOnMainThread();

    // The channel of a channel id when its worker has started; null otherwise.
    static SOggChannel* FindChannel(int32_t channelId);
    // The worker of a channel id, started on first use; null when it cannot serve that id.
    static OggStreamThread* GetChannelThread(int32_t channelId);

    // Tests: workers started from now on get no thread of their own (as when creation fails).
    static void FailThreadStartsForTest(bool fail);
};
