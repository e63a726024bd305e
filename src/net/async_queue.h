#pragma once
// Asynchronous events waiting for the Update stage that dispatches them: each carries the index of
// a ds map (and optionally a buffer) and the Async event subtype it is for. Posters on any thread
// push; the main thread takes them in order. The queue owns the maps and buffers it holds until a
// taker takes them.
//
// Least form: the networking issue brings the request list with its dispatch stage; until then
// events wait here and the request counter gives ids. The counter's address is handed to extension
// libraries, so it stays at one place for the whole run.
#include <cstdint>
#include <deque>
#include <mutex>

struct AsyncEventRecord {
    int32_t map = -1;
    int32_t buffer = -1;
    int32_t subtype = 0;
};

struct AsyncQueueState {
    std::mutex lock;
    std::deque<AsyncEventRecord> events;
    int32_t nextRequestId = 0;  // the id the next asynchronous request will get
};
extern AsyncQueueState g_AsyncQueue;

void AsyncEvent_Post(int32_t map, int32_t subtype);
void AsyncEvent_PostWithBuffer(int32_t map, int32_t buffer, int32_t subtype);
// The oldest waiting event; false when none waits.
bool AsyncEvent_Take(AsyncEventRecord* out);
// The id the next request will get, without taking it.
int32_t AsyncRequest_PeekId();
// Forgets every waiting event (their maps are the caller's to destroy) and sets the counter to 0.
void AsyncQueue_Reset();
