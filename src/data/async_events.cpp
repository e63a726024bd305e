// The queue of asynchronous events waiting for the game step.
#include "data/async_events.h"

#include <deque>

#include "core/mutex.h"

namespace {

// The queue's state: one record, reset by Async_ClearEvents.
struct AsyncEventQueue {
    Mutex mutex{"HttpMutex"};
    std::deque<AsyncEvent> events;
};
AsyncEventQueue g_AsyncEvents;

}  // namespace

void Async_PostEvent(int32_t map, int32_t subtype)
{
    MutexLock lock(g_AsyncEvents.mutex);
    g_AsyncEvents.events.push_back({map, subtype});
}

bool Async_TakeEvent(AsyncEvent* event)
{
    MutexLock lock(g_AsyncEvents.mutex);
    if (g_AsyncEvents.events.empty()) return false;
    *event = g_AsyncEvents.events.front();
    g_AsyncEvents.events.pop_front();
    return true;
}

int32_t Async_PendingCount()
{
    MutexLock lock(g_AsyncEvents.mutex);
    return static_cast<int32_t>(g_AsyncEvents.events.size());
}

void Async_ClearEvents()
{
    MutexLock lock(g_AsyncEvents.mutex);
    g_AsyncEvents.events.clear();
}
