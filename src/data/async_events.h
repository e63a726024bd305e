#pragma once
// Asynchronous events: how every subsystem's asynchronous results reach scripts. A poster (on any
// thread) hands over a ds map with the event's data and the Async event subtype; the event is
// queued as a request context (data/request_context.h) that is done at once, and the asynchronous
// stage of the next game step (Http_DispatchResults) sets async_load to the map, runs the event,
// destroys the map (and the buffer posted with it) and sets async_load back to -1.
//
// Subtypes, the Async event numbers: 60 image loaded, 62 HTTP, 63 dialog, 66 in-app purchase,
// 67 cloud, 68 networking, 69 Steam, 70 social, 71 push notification, 72 save and load, 73 audio
// recording, 74 audio playback, 75 system event, 80 audio playback ended. Only 60 to 64, 66 to 75
// and 80 run events; any other subtype (65, 76 the broadcast message, ...) runs nothing, yet its
// map is still freed.
//
// The stage runs on the main thread. The instances' events are run by the dispatcher that the
// world installs; the sequences' events for a subtype run first, through the hook the sequence
// player installs (none: nothing runs).
#include <cstdint>
#include <vector>

// Queues an event for the next asynchronous stage; the map becomes the queue's to free.
void Async_PostEvent(int32_t map, int32_t subtype);
// The same with a buffer that is freed with the map after the event (-1 for none).
void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);

// The asynchronous stage: see data/request_context.h for the walk. Reaps finished HTTP worker
// threads first.
void Http_DispatchResults();

// Runs the event of a subtype with async_load as it is: the sequences' hook, then the instances'
// dispatcher; subtypes that run no event return at once.
void Async_DispatchEvent(int32_t subtype);
bool Async_SubtypeRunsEvent(int32_t subtype);

// Installed by the world: performs event (Async, subtype) on every instance whose object has it,
// skipping instances made meanwhile and removed, deactivated or dying ones.
using AsyncInstanceDispatchFn = void (*)(int32_t subtype);
void Async_SetInstanceDispatch(AsyncInstanceDispatchFn dispatch);
// Installed by the sequence player: the sequences' event of the subtype. Unset: nothing.
using AsyncSequenceEventFn = void (*)(int32_t subtype);
void Async_SetSequenceEventHook(AsyncSequenceEventFn hook);

// The posted events waiting, oldest first, taken out of the list without running: their maps and
// buffers become the caller's. Requests stay.
struct AsyncEvent {
    int32_t map;
    int32_t subtype;
    int32_t buffer = -1;
};
std::vector<AsyncEvent> Async_TakeEvents();

// Contexts waiting in the list (posted events and requests alike).
int32_t Async_PendingCount();
// Every context dropped without its event (the data structures are being freed, so their maps are
// gone and are not touched): running HTTP transfers are stopped and waited for; each context's
// cleanup runs and posted buffers are freed.
void Async_ClearQueue();
// The same while the data structures stay: each context's maps are destroyed with it.
void Async_DropAll();
