#pragma once
// Request contexts: the one list by which asynchronous work reaches scripts. HTTP requests
// (data/http_request.h) leave their response in their context; posted events (data/async_events.h)
// are contexts that are done from the start; other subsystems derive contexts of their own
// (asynchronous dialogs, buffer saves and loads) with their own callbacks and set state
// REQ_STATE_DONE when their result is ready.
//
// Once per step the asynchronous stage (Http_DispatchResults) walks the list: a context being read
// (REQ_STATE_READING) with a process callback gets a progress event, and a done context
// (REQ_STATE_DONE) is unlinked, its process callback builds the event's ds map and names the
// subtype, the event runs, the map is destroyed, the cleanup callback runs and the context is
// deleted. Contexts made during a pass wait for the next one.
//
// Locks: "HttpMutex" (recursive, Async_HttpMutex) guards the list; creation and destruction take
// it, then "DsMutex" for the response-header map. Worker threads touch only their own context:
// `state`, `bytesReceived` and `contentLength` are atomics that the main thread reads for progress
// events; the buffer belongs to the worker until the context is done.
#include <atomic>
#include <cstdint>
#include <string>

class Mutex;

// Context states.
enum RequestState : int32_t {
    REQ_STATE_CREATED = 1,      // created, its thread starting or running
    REQ_STATE_READING = 3,      // response headers read, body being read (progress events)
    REQ_STATE_SENT = 5,         // request sent (GET, POST, full requests other than "POST")
    REQ_STATE_SENT_POST = 6,    // request sent (a full request with the method "POST")
    REQ_STATE_DONE = 7,         // dispatch and delete
    REQ_STATE_QUEUED_POST = 8,  // waiting for a free worker thread
    REQ_STATE_QUEUED_GET = 9,
    REQ_STATE_QUEUED_FULL = 10,
};

struct HTTP_REQ_CONTEXT {
    // Builds the event's ds map (its index into *map, -1 for none) and returns the Async event
    // subtype (60 or above runs the event; below runs nothing).
    using ProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* context, void* user, int32_t* map);
    // Frees the owner's record once the context is finished.
    using CleanupFn = void (*)(HTTP_REQ_CONTEXT* context);
    // Runs at every dispatch while the context is active, before its state is looked at.
    using StepFn = void (*)(HTTP_REQ_CONTEXT* context);

    // Under "HttpMutex": a buffer of `bufferSize` bytes (none for 0) filled with 0xFF, linked at the
    // head of the list, or at its tail when `atTail` and the list is not empty; the URL copied; the
    // next id taken; state created, HTTP status 200, content length -1; a response-header map made.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, ProcessFn process, CleanupFn cleanup, void* user, bool atTail);
    // Under "HttpMutex": the buffer freed, the header map destroyed (under "DsMutex"). The context
    // must already be unlinked.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Grows the buffer to `size` bytes (kept contents, new bytes 0xFF); false when out of memory.
    bool GrowBuffer(int32_t size);
    // Adds the "Name: value" pieces of a raw header block (split at CR and LF; pieces without ": "
    // are skipped) to the header map as strings, under "DsMutex".
    void ParseHeaders(const char* block, size_t length);

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* buffer = nullptr;
    void* user = nullptr;
    std::string url;  // empty for posted events
    ProcessFn process = nullptr;
    CleanupFn cleanup = nullptr;
    StepFn step = nullptr;
    uint8_t active = 1;  // only active contexts are dispatched
    std::atomic<int32_t> state{REQ_STATE_CREATED};
    int32_t id = 0;
    std::atomic<int32_t> httpStatus{200};
    int32_t headerMap = -1;
    int32_t bufferSize = 0;
    std::atomic<int32_t> bytesReceived{0};
    std::atomic<int32_t> contentLength{-1};
};

// "HttpMutex", taken around every change of the list.
Mutex& Async_HttpMutex();
// The head of the list (under "HttpMutex").
HTTP_REQ_CONTEXT* RequestList_Head();
// Unlinks a context from the list (under "HttpMutex"); nothing when it is not linked.
void RequestList_Unlink(HTTP_REQ_CONTEXT* context);
int32_t RequestList_Count();
// The id the next context will get (ids count up from 0 for the whole run and are shared by every
// context; the extension interface hands out the counter's address). Readers take the number
// before they start a request: that number becomes its id.
int32_t AsyncRequest_PeekId();
int32_t* AsyncRequest_IdCounter();
