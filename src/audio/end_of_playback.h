#pragma once
// End-of-playback events: when a voice ends, because its sound ran out in the mixer or because the
// game stopped it, the game receives an Audio Playback Ended event (Other event 80) whose map holds
// "sound_id" (the voice id), "asset_id" and "was_stopped".
//
// The main thread registers every start (AddPlaying) and every stop (MarkStopped); the mixer thread
// reports sources that ran out (SourcesFinished); the audio tick turns what ended into events
// (PostEvents). Endings are matched to starts per AL source, oldest first; a stop marks the newest
// start of its source. A source stands in the finished queue at most as often as it has pending
// starts, so a voice stopped and then run out yields one event.
//
// Pending and finished are touched only under the manager's lock, a leaf lock: the mixer hands its
// list over after releasing the context lock.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "core/mutex.h"

constexpr int32_t ASYNC_AUDIO_PLAYBACK_ENDED = 80;  // 'P'

class EndOfPlaybackManager {
public:
    struct Entry {
        int32_t soundId = 0;  // the voice id
        int32_t assetId = 0;
        bool stopped = false;
    };

    // A started voice on the AL source `sourceId`.
    void AddPlaying(uint32_t sourceId, int32_t soundId, int32_t assetId);
    // The newest start of the source is stopped (unless every pending start already ended).
    void MarkStopped(uint32_t sourceId);
    // Mixer thread: these sources ran out.
    void SourcesFinished(const uint32_t* sourceIds, size_t count);
    // Main thread: one event per ended start, in order.
    void PostEvents();
    // Every pending start, by source id and then in order, ends as stopped; nothing stays pending.
    void Clear();
    // Forgets everything (audio reset).
    void Reset();

    // Starts still pending (tests).
    size_t PendingCount();

private:
    struct SourceQueue {
        std::deque<Entry> pending;
        size_t finishedCount = 0;  // how often the source stands in finished_
    };
    void Finish(uint32_t sourceId);  // under the lock

    Mutex mutex_{"EndOfPlaybackManager Mutex"};
    std::map<uint32_t, SourceQueue> sources_;
    std::deque<uint32_t> finished_;
    std::vector<Entry> ready_;
};
