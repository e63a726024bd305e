// The queue of asynchronous events waiting for dispatch, and the request counter.
#include "net/async_queue.h"

AsyncQueueState g_AsyncQueue;

// A buffer of -1 marks an event that carries just its map.
void AsyncEvent_Post(int32_t map, int32_t subtype) { AsyncEvent_PostWithBuffer(map, -1, subtype); }

void AsyncEvent_PostWithBuffer(int32_t map, int32_t buffer, int32_t subtype)
{
    std::lock_guard<std::mutex> hold(g_AsyncQueue.lock);
    g_AsyncQueue.events.push_back({map, buffer, subtype});
}

bool AsyncEvent_Take(AsyncEventRecord* out)
{
    std::lock_guard<std::mutex> hold(g_AsyncQueue.lock);
    // The empty test and the pop share one hold of the lock, so two takers cannot get the same
    // event; *out stays untouched when nothing waits.
    if (g_AsyncQueue.events.empty()) return false;
    *out = g_AsyncQueue.events.front();
    g_AsyncQueue.events.pop_front();
    return true;
}

int32_t AsyncRequest_PeekId() { return g_AsyncQueue.nextRequestId; }

void AsyncQueue_Reset()
{
    std::lock_guard<std::mutex> hold(g_AsyncQueue.lock);
    g_AsyncQueue.events.clear();
    g_AsyncQueue.nextRequestId = 0;
}
