#pragma once
// Sync groups: several compressed sounds played in lock step on one AL source of their own. Each
// track is a stream channel without a source; a cycle decodes one 16 KB half of every active
// track, adds its samples with a ramped gain into the group's current half, and queues the halves
// on the group's source, two at most. Cycles run on the group's thread ("Ogg Sync Thread") about
// every 16 ms; tests run them one at a time on the calling thread (COggAudio::RunSyncGroupsByHand).
//
// The main thread only posts a command (the last one wins), adds tracks, hands over the sounds'
// gains and reads the state, all under the group's lock ("OggMutex"). Decoding, mixing and AL calls
// run on the group's side outside it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/ogg_stream.h"
#include "core/mutex.h"
#include "core/thread.h"

class cAudio_Sound;

constexpr int32_t SYNC_STATE_STOPPED = 0;
constexpr int32_t SYNC_STATE_PLAYING = 1;
constexpr int32_t SYNC_STATE_PAUSED = 2;

constexpr int32_t SYNC_COMMAND_NONE = 0;
constexpr int32_t SYNC_COMMAND_STOP = 1;
constexpr int32_t SYNC_COMMAND_PLAY = 2;
constexpr int32_t SYNC_COMMAND_PAUSE = 3;
constexpr int32_t SYNC_COMMAND_RESUME = 4;

struct OggSyncGroup : OggErrorLog {
    OggSyncGroup();
    ~OggSyncGroup();
    OggSyncGroup(const OggSyncGroup&) = delete;
    OggSyncGroup& operator=(const OggSyncGroup&) = delete;

    // Makes `capacity` tracks, the mixing halves, the source and its two buffers, and starts the
    // thread (none when `byHand`: the caller runs the cycles). False when the thread cannot be made:
    // everything made here is released and the group does not run.
    bool Start(int32_t groupIndex, int32_t capacity, bool byHand);
    // The next track plays `sound` from the next play command; its index, or -1 when full.
    int32_t AddTrack(cAudio_Sound* sound);
    // Posts a command (replacing a pending one).
    void Post(int32_t command);
    int32_t State();
    // One cycle of the group's loop; true when the loop is to end (stop request or failure).
    bool Cycle();
    // The end of the loop: the source stopped and emptied, every open track closed.
    void Leave();
    // Decodes and mixes the next half of every active track into the current half.
    void DecodeAll();
    // The smaller of the largest track play position and the largest track length.
    void UpdateSyncLength();
    // Ends the loop (waiting for the thread), prints pending error text, releases everything.
    void Stop();
    // Prints and clears the error text ("Error (thread index %d): " first); whether the group failed.
    bool CheckFailed();
    // Main thread: each track's sound gain, taken by the next cycle.
    void TakeSoundGains();
    // Seconds of the group's playback (-1 when it cannot be told).
    double TrackPosition();

    // Adds `bytes` / 2 samples of `source`, scaled by a gain going linearly from `from` to `to`
    // across them, onto `target`, each sum clamped to -32767 .. 32767.
    static void MixTrack(int16_t* target, const int16_t* source, uint32_t bytes, float from, float to);

    bool failed = false, stopRequest = false;
    std::vector<std::unique_ptr<SOggChannel>> tracks;
    std::vector<float> soundGains;  // under the lock: each track's sound gain as the tick last saw it
    int32_t trackCount = 0;
    int32_t index = 0;
    int64_t syncLength = 0;
    int32_t fails = 0;
    int32_t rate = 0;
    int32_t format = 0;
    std::vector<uint8_t> snapshot;
    Thread thread;
    bool running = false;        // main thread: started and not yet stopped
    bool threadRunning = false;  // a thread of its own to wait for
    int32_t state = SYNC_STATE_STOPPED;
    int32_t command = SYNC_COMMAND_NONE;
    bool loop = false;
    std::unique_ptr<uint8_t[]> mixing;  // 32895 bytes: two 16 KB halves from a 128-byte boundary
    int16_t* halves[2] = {nullptr, nullptr};
    int32_t currentHalf = 0;
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    bool started = false;  // the group's thread: the source has been restarted once since playing

private:
    // Command 2: every track opened afresh and its first half mixed, both halves queued and played.
    // False when a track cannot be opened (the group has then failed).
    bool Play();
    void Release();
};
