#pragma once
// The queue of asynchronous events: each carries a ds map with its data and the Other-event
// subtype (60 and above) that delivers it. Posters on any thread queue them here; the asynchronous
// stage of the game step takes them in the order posted and performs the event on every instance
// whose object has it, with async_load set to the map, then destroys the map.
//
// Any thread may post; taking is the main thread's. The queue holds its lock ("HttpMutex") only
// while it is changed.
#include <cstdint>
#include <vector>

struct AsyncEvent {
    int32_t map;      // the event's ds map
    int32_t subtype;  // the Other event that delivers it
};

// Queues an event for the next asynchronous stage.
void Async_PostEvent(int32_t map, int32_t subtype);
// Every queued event, oldest first; the queue is left empty.
std::vector<AsyncEvent> Async_TakeEvents();
// Events waiting.
int32_t Async_PendingCount();
// Forgets every queued event without touching the maps (the data structures are being freed).
void Async_ClearQueue();
