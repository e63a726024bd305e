// The queue of asynchronous events, between their posters and the asynchronous stage.
#include "data/async_events.h"

#include "core/mutex.h"

namespace {

// The queue's whole state: one record, emptied by Async_ClearQueue.
struct AsyncEventsState {
    Mutex mutex{"HttpMutex"};
    std::vector<AsyncEvent> queue;
};

AsyncEventsState& State()
{
    static AsyncEventsState state;
    return state;
}

}  // namespace

void Async_PostEvent(int32_t map, int32_t subtype)
{
    AsyncEventsState& s = State();
    MutexLock lock(s.mutex);
    s.queue.push_back(AsyncEvent{map, subtype});
}

std::vector<AsyncEvent> Async_TakeEvents()
{
    AsyncEventsState& s = State();
    MutexLock lock(s.mutex);
    std::vector<AsyncEvent> taken;
    taken.swap(s.queue);
    return taken;
}

int32_t Async_PendingCount()
{
    AsyncEventsState& s = State();
    MutexLock lock(s.mutex);
    return static_cast<int32_t>(s.queue.size());
}

void Async_ClearQueue()
{
    AsyncEventsState& s = State();
    MutexLock lock(s.mutex);
    s.queue.clear();
}
