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
struct AudioDebugCanvas;
struct SOggChannel;
struct OggStreamThread;
struct OggSyncGroup;

class COggAudio {
public:
    // Posts a play command on the voice's channel (syncGroup -1); the channel's number within its
    // worker, or -1 (no channel for the slot, or a streamed sound without a file). Another group
    // index adds the sound to that sync group instead (PlayInSyncGroup).
    static int PlaySound(cAudio_Sound* sound, CNoise* voice, int syncGroup);
    // The sound added to a sync group as its next track: the track index; -1 for a full group or a
    // streamed sound without a file; 0 for an index that names no group (-1 included).
    static int PlayInSyncGroup(cAudio_Sound* sound, int syncGroup);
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

    // ---- sync groups (audio/ogg_sync_group.h) ----
    // A new group in the first free slot (the table grows when none is free); its index, also
    // when its thread could not be made (the group then never plays).
    static int CreateSyncGroup(bool loop);
    // Stops the group, frees it and its slot. Nothing for an index that names no group.
    static void DestroySyncGroup(int index);
    // Commands: play (only for a group with a track), stop, pause, resume.
    static void StartSyncGroup(int index);
    static void StopSyncGroup(int index);
    static void PauseSyncGroup(int index);
    static void ResumeSyncGroup(int index);
    // Paused; playing or paused. False for an index that names no group.
    static bool IsSyncGroupPaused(int index);
    static bool IsSyncGroupPlaying(int index);
    // Seconds played, counting back the halves still queued; -1 when it cannot be told.
    static double GetSyncGroupTrackPosition(int index);
    // The group the sync-group overlay shows (-1: none).
    static void SetDebugSyncGroup(int index);
    // The sync-group overlay: the group's header, its queue and one line per track.
    static void DrawSyncGroupDebug(const AudioDebugCanvas& canvas);
    // The group of an index; null for none.
    static OggSyncGroup* GetSyncGroup(int index);
    // Tests: groups made from now on get no thread; the test runs OggSyncGroup::Cycle itself.
    static void RunSyncGroupsByHandForTest(bool byHand);
};
