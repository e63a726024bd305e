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
// A stream voice (compressed or streamed sound) is fed by its stream channel, and its AL source can
// run dry for a moment when the channel's worker is late; the channel then plays it again. So the
// mixer's run-out never ends a stream start: its end comes from the channel (StreamEnded, when the
// audio tick finds the channel no longer active) or from a stop.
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
        bool stream = false;  // ended by its stream channel, not by the source running out
    };

    // A started voice on the AL source `sourceId`.
    void AddPlaying(uint32_t sourceId, int32_t soundId, int32_t assetId, bool stream = false);
    // The newest start of the source is stopped (unless every pending start already ended).
    void MarkStopped(uint32_t sourceId);
    // Mixer thread: these sources ran out (ignored for a source whose next ending is a stream's).
    void SourcesFinished(const uint32_t* sourceIds, size_t count);
    // Main thread: the stream channel on this source reached its end (or could not start).
    void StreamEnded(uint32_t sourceId);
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
    // Under the lock: the source's next pending start ends; `stream` says who reports it.
    void Finish(uint32_t sourceId, bool stream);

    Mutex mutex_{"EndOfPlaybackManager Mutex"};
    std::map<uint32_t, SourceQueue> sources_;
    std::deque<uint32_t> finished_;
    std::vector<Entry> ready_;
};
