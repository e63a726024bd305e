// End-of-playback events: starts and stops from the main thread, run-outs from the mixer.
#include "audio/end_of_playback.h"

#include "data/async_events.h"
#include "data/ds_native.h"

// Matches endings to starts through one queue per source. A start is appended to pending; an
// ending leaves it there, raises finishedCount and appends the source id to finished_. PostEvents
// later takes the ids in that order, moves the front start of each one's queue to ready_ and posts
// after letting go of the lock. finishedCount equals the number of times the id stands in
// finished_ and never exceeds pending.size(), which is what makes front() valid.
void EndOfPlaybackManager::AddPlaying(uint32_t sourceId, int32_t soundId, int32_t assetId, bool stream)
{
    MutexLock lock(mutex_);
    sources_[sourceId].pending.push_back({soundId, assetId, false, stream});
}

void EndOfPlaybackManager::Finish(uint32_t sourceId, bool stream)
{
    auto it = sources_.find(sourceId);
    if (it == sources_.end()) return;
    SourceQueue& q = it->second;
    // The start that ends next is the first one not yet in the finished queue.
    if (q.finishedCount >= q.pending.size() || q.pending[q.finishedCount].stream != stream) return;
    // With pending {A, B} and A already counted, finishedCount is 1, so B was tested above and now
    // counts as ended too.
    ++q.finishedCount;
    finished_.push_back(sourceId);
}

void EndOfPlaybackManager::MarkStopped(uint32_t sourceId)
{
    MutexLock lock(mutex_);
    auto it = sources_.find(sourceId);
    // A voice that already ran out returns here: with one start and finishedCount 1, it posts one
    // event with was_stopped 0.
    if (it == sources_.end() || it->second.finishedCount >= it->second.pending.size()) return;
    it->second.pending.back().stopped = true;
    ++it->second.finishedCount;
    finished_.push_back(sourceId);
}

void EndOfPlaybackManager::SourcesFinished(const uint32_t* sourceIds, size_t count)
{
    if (count == 0) return;
    MutexLock lock(mutex_);
    for (size_t i = 0; i < count; ++i) Finish(sourceIds[i], false);
}

void EndOfPlaybackManager::StreamEnded(uint32_t sourceId)
{
    MutexLock lock(mutex_);
    Finish(sourceId, true);
}

void EndOfPlaybackManager::PostEvents()
{
    {
        MutexLock lock(mutex_);
        while (!finished_.empty()) {
            SourceQueue& q = sources_[finished_.front()];
            finished_.pop_front();
            ready_.push_back(q.pending.front());
            q.pending.pop_front();
            --q.finishedCount;
        }
    }
    // Only the main thread uses ready_; the maps are made and posted outside the lock.
    for (const Entry& e : ready_) {
        const int32_t map = DsMap_CreateWithEntries({{"sound_id", static_cast<double>(e.soundId)},
                                                     {"asset_id", static_cast<double>(e.assetId)},
                                                     {"was_stopped", e.stopped ? 1.0 : 0.0}});
        Async_PostEvent(map, ASYNC_AUDIO_PLAYBACK_ENDED);
    }
    ready_.clear();
}

void EndOfPlaybackManager::Clear()
{
    MutexLock lock(mutex_);
    for (auto& [id, q] : sources_) {
        for (Entry e : q.pending) {
            e.stopped = true;
            ready_.push_back(e);
        }
    }
    sources_.clear();
    // Has to be emptied together with sources_: a left-over id would make PostEvents take front()
    // of an empty queue.
    finished_.clear();
}

void EndOfPlaybackManager::Reset()
{
    MutexLock lock(mutex_);
    sources_.clear();
    finished_.clear();
    // Unlike Clear, this also drops endings waiting to be posted, so they produce no event.
    ready_.clear();
}

size_t EndOfPlaybackManager::PendingCount()
{
    MutexLock lock(mutex_);
    size_t n = 0;
    for (const auto& [id, q] : sources_) n += q.pending.size();
    return n;
}
