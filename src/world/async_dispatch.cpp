// The asynchronous-event stage: posted events run on the instances that handle them.
#include "world/async_dispatch.h"

#include "data/async_events.h"
#include "data/ds.h"
#include "data/ds_native.h"
#include "script/event_state.h"
#include "world/events.h"

namespace {

// async_load holds the map while the event runs; the map goes afterwards, also when a handler
// throws.
class AsyncLoadScope {
public:
    explicit AsyncLoadScope(int32_t map) : map_(map) { g_DS.asyncLoad = map; }
    ~AsyncLoadScope()
    {
        DsMap_Destroy(map_);
        g_DS.asyncLoad = -1;
    }
    AsyncLoadScope(const AsyncLoadScope&) = delete;
    AsyncLoadScope& operator=(const AsyncLoadScope&) = delete;

private:
    int32_t map_;
};

}  // namespace

void AsyncEvents_Dispatch()
{
    // Only what was waiting when the stage began.
    for (int32_t n = Async_PendingCount(); n > 0; --n) {
        AsyncEvent e;
        if (!Async_TakeEvent(&e)) return;
        AsyncLoadScope scope(e.map);
        Event_Dispatch(EV_OTHER, e.subtype);
    }
}
