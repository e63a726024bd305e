#pragma once
// Asynchronous events posted with a ds map, in their least form: until the networking layer keeps
// the request list, a posted event waits in one queue of the world, and the request stage of the
// update (Async_DispatchPosted) delivers the queue in posting order: `async_load` holds the event's
// map while the Async event (Other, the posted subtype) runs on every instance that has it; then
// the map is destroyed and `async_load` goes back to -1.
#include <cstdint>

// Queues the event; any thread may post.
void Async_PostEvent(int32_t map, int32_t subtype);
// The request stage: delivers what was posted before it started (events posted by the handlers wait
// for the next step).
void Async_DispatchPosted();
// Drops every waiting event and destroys its map (the world's reset).
void Async_ClearPosted();
