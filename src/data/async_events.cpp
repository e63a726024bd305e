// The request list: contexts, posted events and the asynchronous stage that dispatches them.
#include "data/async_events.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/memory_manager.h"
#include "core/mutex.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/http_request.h"
#include "data/request_context.h"

namespace {

// The subtype run for progress events, while a request is still in the reading state.
constexpr int32_t kAsyncHttp = 62;

// The list's whole state: one record, never destroyed (worker threads may still post at exit).
struct AsyncState {
    // Where both locks are held, this one is taken before the data structure lock; the opposite
    // order could deadlock. It must also be recursive, since Http_DispatchResults calls
    // RequestList_Unlink, which locks it again, while holding it.
    Mutex httpMutex{"HttpMutex"};
    HTTP_REQ_CONTEXT* head = nullptr;
    int32_t nextId = 0;
    int32_t count = 0;
    AsyncInstanceDispatchFn instanceDispatch = nullptr;
    AsyncSequenceEventFn sequenceHook = nullptr;
};

AsyncState& State()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the heap object behind it has no destructor run at exit.
    static AsyncState* state = new AsyncState;
    return *state;
}

// The user record of a posted event.
struct AsyncEventRecord {
    int32_t map;
    int32_t subtype;
    int32_t buffer;  // -1 for none
};

// Hands the map over to the stage (which destroys it after the event).
int32_t AsyncEvent_Process(HTTP_REQ_CONTEXT*, void* user, int32_t* map)
{
    auto* record = static_cast<AsyncEventRecord*>(user);
    *map = record->map;
    // From here the stage owns the map. The -1 keeps AsyncEvent_Cleanup from destroying it a
    // second time, while the buffer stays in the record until that cleanup.
    record->map = -1;
    return record->subtype;
}

void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* context)
{
    auto* record = static_cast<AsyncEventRecord*>(context->user);
    if (!record) return;
    // The map is still set only when the event was dropped before AsyncEvent_Process ran; the
    // lookup skips one that has already been destroyed.
    if (record->map >= 0 && DsMap_Get(record->map)) DsMap_Destroy(record->map);
    if (record->buffer >= 0) Buffer_Free(record->buffer);
    delete record;
    // With user cleared, a second call returns at the null check above.
    context->user = nullptr;
}

}  // namespace

// ---- contexts ------------------------------------------------------------------------------------

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url_, int32_t bufferSize_, ProcessFn process_, CleanupFn cleanup_, void* user_, bool atTail)
    : user(user_), process(process_), cleanup(cleanup_)
{
    AsyncState& s = State();
    MutexLock http(s.httpMutex);
    DsMutexLock ds;
    if (bufferSize_ > 0) {
        buffer = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(bufferSize_), "Files\\IO\\LoadSave", __LINE__, false));
        // bufferSize is set only when the allocation succeeds, so it does not promise bytes that
        // do not exist.
        if (buffer) {
            std::memset(buffer, 0xFF, static_cast<size_t>(bufferSize_));
            bufferSize = bufferSize_;
        }
    }
    // Posted events ask for the tail and so keep their posting order. Contexts made without atTail
    // go in front of the head, and in an empty list both cases set the head.
    if (atTail && s.head) {
        HTTP_REQ_CONTEXT* last = s.head;
        while (last->next) last = last->next;
        last->next = this;
    } else {
        next = s.head;
        s.head = this;
    }
    ++s.count;
    if (url_) url = url_;
    id = s.nextId++;
    headerMap = DsMap_CreateWithEntries(std::initializer_list<DsMapEntryInit>{});
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MutexLock http(State().httpMutex);
    if (buffer) MemoryManager_Free(buffer);
    buffer = nullptr;
    // DropAll sets headerMap to -1 when the maps are already gone, which skips this step.
    if (headerMap >= 0) {
        DsMutexLock ds;
        if (DsMap_Get(headerMap)) DsMap_Destroy(headerMap);
    }
}

bool HTTP_REQ_CONTEXT::GrowBuffer(int32_t size)
{
    // The buffer only grows. When the reallocation fails, the old block and size stay in use and
    // the caller gets false.
    if (size <= bufferSize) return true;
    auto* grown = static_cast<uint8_t*>(MemoryManager_Realloc(buffer, static_cast<size_t>(size), "Files\\IO\\LoadSave", __LINE__));
    if (!grown) return false;
    // Only the added tail is filled; the bytes already received stay in front of it.
    std::memset(grown + bufferSize, 0xFF, static_cast<size_t>(size - bufferSize));
    buffer = grown;
    bufferSize = size;
    return true;
}

void HTTP_REQ_CONTEXT::ParseHeaders(const char* block, size_t length)
{
    DsMutexLock ds;
    CDS_Map* map = DsMap_Get(headerMap);
    if (!map) return;
    size_t from = 0;
    // Splits at each CR or LF, so a CRLF pair yields an empty piece in between. Pieces without ":
    // ", such as that one or a status line, are skipped. Only the first ": " separates, so "A: b:
    // c" gives the name "A" and the value "b: c".
    while (from < length) {
        size_t end = from;
        while (end < length && block[end] != '\r' && block[end] != '\n') ++end;
        const std::string piece(block + from, end - from);
        const size_t colon = piece.find(": ");
        if (colon != std::string::npos) {
            const std::string name = piece.substr(0, colon), value = piece.substr(colon + 2);
            map->AddEntry(name.c_str(), 0, value.c_str());
        }
        from = end + 1;
    }
}

Mutex& Async_HttpMutex() { return State().httpMutex; }
HTTP_REQ_CONTEXT* RequestList_Head() { return State().head; }

void RequestList_Unlink(HTTP_REQ_CONTEXT* context)
{
    AsyncState& s = State();
    MutexLock http(s.httpMutex);
    // Walking the links rather than the nodes lets the head and inner entries be removed the same
    // way. A context that is not in the list leaves the count unchanged.
    for (HTTP_REQ_CONTEXT** link = &s.head; *link; link = &(*link)->next) {
        if (*link != context) continue;
        *link = context->next;
        context->next = nullptr;
        --s.count;
        return;
    }
}

int32_t RequestList_Count()
{
    MutexLock http(State().httpMutex);
    return State().count;
}

int32_t AsyncRequest_PeekId() { return State().nextId; }
int32_t* AsyncRequest_IdCounter() { return &State().nextId; }

// ---- posting ---------------------------------------------------------------------------------------

void Async_PostEvent(int32_t map, int32_t subtype) { Async_PostEventWithBuffer(map, -1, subtype); }

void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype)
{
    auto* record = new AsyncEventRecord{map, subtype, buffer};
    // The constructor links the context into the list, which then owns it; no pointer needs to be
    // kept here.
    auto* context = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Process, AsyncEvent_Cleanup, record, true);
    // The stage dispatches the context only once it sees this state. The release store pairs with
    // the acquire load in Http_DispatchResults.
    context->state.store(REQ_STATE_DONE, std::memory_order_release);
}

// ---- dispatch --------------------------------------------------------------------------------------

void Async_SetInstanceDispatch(AsyncInstanceDispatchFn dispatch) { State().instanceDispatch = dispatch; }
void Async_SetSequenceEventHook(AsyncSequenceEventFn hook) { State().sequenceHook = hook; }

bool Async_SubtypeRunsEvent(int32_t subtype)
{
    return (subtype >= 60 && subtype <= 64) || (subtype >= 66 && subtype <= 75) || subtype == 80;
}

void Async_DispatchEvent(int32_t subtype)
{
    if (!Async_SubtypeRunsEvent(subtype)) return;
    const AsyncState& s = State();
    if (s.sequenceHook) s.sequenceHook(subtype);
    if (s.instanceDispatch) s.instanceDispatch(subtype);
}

void Http_DispatchResults()
{
    Http_ReapThreads();
    AsyncState& s = State();
    Mutex& http = s.httpMutex;
    DsLock& ds = g_DS.mutex;
    http.Lock();
    ds.Lock();
    // Contexts made from here on (also by the events below) wait for the next pass; each context
    // is looked at once per pass.
    const int32_t passEnd = s.nextId;
    // Holds addresses for comparison only, so entries may point to contexts deleted since. A new
    // context at a reused address has an id of at least passEnd and is skipped anyway.
    std::vector<const HTTP_REQ_CONTEXT*> seen;
    // The events run without the locks, so that a script may wait on a thread that posts or that
    // builds maps; afterwards the walk starts again from the head.
    auto runEvent = [&](int32_t subtype) {
        ds.Unlock();
        http.Unlock();
        Async_DispatchEvent(subtype);
        http.Lock();
        ds.Lock();
    };
    HTTP_REQ_CONTEXT* c = s.head;
    while (c) {
        if (!c->active || c->id >= passEnd || std::find(seen.begin(), seen.end(), c) != seen.end()) {
            c = c->next;
            continue;
        }
        seen.push_back(c);
        // The step runs with both locks held and before the state is read, so a state it sets
        // takes effect in this same pass.
        if (c->step) c->step(c);
        const int32_t state = c->state.load(std::memory_order_acquire);
        if (state == REQ_STATE_READING && c->process) {
            const int32_t map = DsMap_CreateWithEntries({{"id", static_cast<double>(c->id)},
                                                         {"status", 1},
                                                         {"url", 0, c->url.c_str()},
                                                         {"contentLength", static_cast<double>(c->contentLength.load())},
                                                         {"sizeDownloaded", static_cast<double>(c->bytesReceived.load())}});
            // A request still being read gets a progress event with a fresh map, and stays in the
            // list for later passes.
            g_DS.asyncLoad = map;
            runEvent(kAsyncHttp);
            DsMap_Destroy(map);
            g_DS.asyncLoad = -1;
            // Scripts ran without the locks and may have changed the list, so c is not used again;
            // seen keeps the restarted walk from repeating contexts.
            c = s.head;
        } else if (state == REQ_STATE_DONE) {
            // Unlinked before its event runs: a script that drops the whole list then cannot
            // delete c, which is still needed for the cleanup below.
            RequestList_Unlink(c);
            g_DS.asyncLoad = -1;
            if (c->process) {
                int32_t map = -1;
                const int32_t subtype = c->process(c, c->user, &map);
                g_DS.asyncLoad = map;
                // A smaller subtype runs no event, but the map that process handed over is still
                // destroyed below.
                if (subtype >= 60) runEvent(subtype);
                // The global is read again and looked up, because the event may have replaced or
                // destroyed the map.
                if (g_DS.asyncLoad >= 0 && DsMap_Get(g_DS.asyncLoad)) DsMap_Destroy(g_DS.asyncLoad);
                g_DS.asyncLoad = -1;
            }
            // Cleanup waits until after the event, so a posted buffer still exists while scripts
            // handle it.
            if (c->cleanup) c->cleanup(c);
            delete c;
            c = s.head;
        } else {
            c = c->next;
        }
    }
    ds.Unlock();
    http.Unlock();
}

int32_t Async_PendingCount() { return RequestList_Count(); }

std::vector<AsyncEvent> Async_TakeEvents()
{
    AsyncState& s = State();
    MutexLock http(s.httpMutex);
    // Collected first and removed afterwards, because RequestList_Unlink clears next and would cut
    // short a walk in progress.
    std::vector<HTTP_REQ_CONTEXT*> posted;
    for (HTTP_REQ_CONTEXT* c = s.head; c; c = c->next)
        if (c->process == AsyncEvent_Process) posted.push_back(c);
    // Posted events join at the tail: the list order is the posting order.
    std::vector<AsyncEvent> taken;
    for (HTTP_REQ_CONTEXT* c : posted) {
        RequestList_Unlink(c);
        auto* record = static_cast<AsyncEventRecord*>(c->user);
        taken.push_back(AsyncEvent{record->map, record->subtype, record->buffer});
        // With both handles at -1, the cleanup frees only the record; the map and the buffer now
        // belong to the caller.
        record->map = -1;
        record->buffer = -1;
        AsyncEvent_Cleanup(c);
        delete c;
    }
    return taken;
}

namespace {

void DropAll(bool mapsGone)
{
    // Called before the mutex is taken: it waits for running transfers, and a worker that needed
    // this mutex could not finish while it was held here.
    Http_StopAll();
    AsyncState& s = State();
    MutexLock http(s.httpMutex);
    // The head is read afresh on each turn, so the loop holds no pointer to a next context that a
    // cleanup might have changed.
    while (HTTP_REQ_CONTEXT* c = s.head) {
        RequestList_Unlink(c);
        if (mapsGone) {
            // The -1 tells the destructor, and for posted events the cleanup, to leave the maps
            // alone. Posted buffers are still freed by the cleanup.
            c->headerMap = -1;
            // The process function identifies the type behind user; only posted events carry an
            // AsyncEventRecord.
            if (c->process == AsyncEvent_Process) static_cast<AsyncEventRecord*>(c->user)->map = -1;
        }
        if (c->cleanup) c->cleanup(c);
        delete c;
    }
}

}  // namespace

void Async_ClearQueue() { DropAll(true); }
void Async_DropAll() { DropAll(false); }
