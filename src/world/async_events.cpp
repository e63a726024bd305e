// Posted asynchronous events: the queue and its delivery in the request stage.
#include "world/async_events.h"

#include <vector>

#include "data/ds.h"
#include "data/ds_native.h"
#include "world/events.h"
#include "world/world_state.h"

namespace {

std::vector<PostedAsyncEvent> TakeQueue()
{
    std::vector<PostedAsyncEvent> taken;
    MutexLock lock(g_World.async.lock);
    taken.swap(g_World.async.queue);
    return taken;
}

}  // namespace

void Async_PostEvent(int32_t map, int32_t subtype)
{
    MutexLock lock(g_World.async.lock);
    g_World.async.queue.push_back({map, subtype});
}

void Async_DispatchPosted()
{
    for (const PostedAsyncEvent& e : TakeQueue()) {
        g_DS.asyncLoad = e.map;
        Event_DispatchAsync(e.subtype);
        DsMap_Destroy(e.map);
        g_DS.asyncLoad = -1;
    }
}

void Async_ClearPosted()
{
    // The data structures may have been cleared already (their maps went with them).
    for (const PostedAsyncEvent& e : TakeQueue())
        if (DsMap_Get(e.map)) DsMap_Destroy(e.map);
}
