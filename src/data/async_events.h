#pragma once
// Asynchronous events waiting for the game step: each is a ds map (the event's data, which
// async_load holds while the event runs) and the Other-event subtype to run (60 and up: 72
// Save-Load, 73 Audio Recording, 74 Audio Playback, 75 System Event, 80 Audio Playback Ended...).
//
// Least form of the request list: any thread posts; the world's asynchronous-event stage takes
// the events in posting order, runs each on every instance whose object has a handler for it, and
// then destroys its map (world/async_dispatch.h). The queue's lock is "HttpMutex".
#include <cstdint>

struct AsyncEvent {
    int32_t map = -1;
    int32_t subtype = 0;
};

// Queues an event at the tail. The map now belongs to the queue.
void Async_PostEvent(int32_t map, int32_t subtype);
// Takes the oldest event; false when none is waiting.
bool Async_TakeEvent(AsyncEvent* event);
// Events waiting.
int32_t Async_PendingCount();
// Forgets every waiting event without touching its map (the ds shutdown frees every map).
void Async_ClearEvents();
