// HTTP requests: their contexts, the worker-thread table and the transfer on each worker.
#include "data/http_request.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "platform/http/http.h"

namespace {

enum class RequestKind { kGet, kPost, kFull };
enum class Refusal { kNone, kTooLarge, kNoMemory };

// A request: the context with what its worker needs. The worker writes the response into the
// context (buffer, counts, header map, status) and its failure text, nothing else.
struct HttpRequestContext : HTTP_REQ_CONTEXT {
    HttpRequestContext(const char* url, int32_t size, ProcessFn process, CleanupFn cleanup, void* user)
        : HTTP_REQ_CONTEXT(url, size, process, cleanup, user, false)
    {
    }
    RequestKind kind = RequestKind::kGet;
    std::string method;
    std::string headers;
    bool noCookies = false;
    std::string error;  // "" while none
    Refusal refusal = Refusal::kNone;  // why the worker stopped the transfer itself
    int32_t replyLimit = kHttpDefaultReplyLimit;
    std::atomic<bool> stop{false};
    std::vector<uint8_t> body;  // the request body, kept apart from the response buffer that the
                                // worker fills while the body may still be going out
};

struct WorkerEntry {
    std::unique_ptr<Thread> thread;
    HttpRequestContext* context = nullptr;
};

// The worker table and the reply limit: main thread only.
struct HttpState {
    std::vector<WorkerEntry> workers;
    int32_t replyLimit = kHttpDefaultReplyLimit;
};

HttpState& State()
{
    static HttpState* state = new HttpState;
    return *state;
}

// Stops the transfer and fails the request: the bytes received so far are dropped. Always false
// (the transfer's answer to its chunk). Allocates nothing: it may answer a failure of memory.
bool Refuse(HttpRequestContext* c, Refusal why)
{
    if (c->refusal == Refusal::kNone) c->refusal = why;
    c->bytesReceived.store(0, std::memory_order_release);
    return false;
}

std::string RefusalText(const HttpRequestContext* c)
{
    if (c->refusal == Refusal::kTooLarge) return "The reply is larger than " + std::to_string(c->replyLimit) + " bytes";
    return "Out of memory";
}

// The transfer's callbacks run inside the HTTP library: nothing may leave them by an exception.
void OnHeaders(void* user, int32_t status, const std::string& headers, int64_t contentLength)
{
    auto* c = static_cast<HttpRequestContext*>(user);
    c->httpStatus.store(status);
    try {
        c->ParseHeaders(headers.data(), headers.size());
    } catch (...) {
        Refuse(c, Refusal::kNoMemory);
    }
    c->state.store(REQ_STATE_READING, std::memory_order_release);
    if (contentLength >= 0) {
        c->contentLength.store(static_cast<int32_t>(std::min<int64_t>(contentLength, 0x7FFFFFFE)));
        if (contentLength > c->replyLimit) Refuse(c, Refusal::kTooLarge);
    }
}

bool OnBody(void* user, const uint8_t* data, size_t size)
{
    auto* c = static_cast<HttpRequestContext*>(user);
    if (c->refusal != Refusal::kNone) return false;
    const int64_t at = c->bytesReceived.load();
    const int64_t end = at + static_cast<int64_t>(size);
    if (end > c->replyLimit) return Refuse(c, Refusal::kTooLarge);
    if (end > c->bufferSize) {
        // The buffer grows with the bytes that arrived, by half again each time, up to the limit.
        int64_t grown = c->bufferSize > 0 ? c->bufferSize : 1024;
        while (grown < end) grown = grown * 3 / 2 + 1;
        if (!c->GrowBuffer(static_cast<int32_t>(std::min<int64_t>(grown, c->replyLimit)))) return Refuse(c, Refusal::kNoMemory);
    }
    std::memcpy(c->buffer + at, data, size);
    c->bytesReceived.store(static_cast<int32_t>(end), std::memory_order_release);
    return true;
}

bool StopRequested(void* user) { return static_cast<HttpRequestContext*>(user)->stop.load(); }

// Runs the request's transfer; its failure text ("" when it completed).
std::string Transfer(HttpRequestContext* c)
{
    HttpTransfer t;
    t.url = c->url;
    t.method = c->method;
    t.headers = c->headers;
    t.body = c->body.data();
    t.bodySize = c->body.size();
    t.noCookies = c->noCookies;
    t.user = c;
    t.onHeaders = OnHeaders;
    t.onBody = OnBody;
    t.stopRequested = StopRequested;
    // Sent: the state before any response arrives.
    if (c->kind != RequestKind::kFull || c->method == "GET") c->state.store(REQ_STATE_SENT);
    else if (c->method == "POST") c->state.store(REQ_STATE_SENT_POST);
    return Http_RunTransfer(t);
}

// Nothing leaves a worker by an exception: a request that runs out of memory fails.
int64_t Worker(Thread* self)
{
    auto* c = static_cast<HttpRequestContext*>(self->userData);
    std::string error;
    try {
        error = Transfer(c);
        if (c->refusal != Refusal::kNone) error = RefusalText(c);
    } catch (...) {
        Refuse(c, Refusal::kNoMemory);
        error = "Out of memory";  // short enough to need no memory of its own
    }
    if (error.empty()) return 0;
    if (c->state.load() != REQ_STATE_READING) c->httpStatus.store(0);
    c->error = std::move(error);
    return -1;
}

RequestState QueuedState(RequestKind kind)
{
    switch (kind) {
        case RequestKind::kGet: return REQ_STATE_QUEUED_GET;
        case RequestKind::kPost: return REQ_STATE_QUEUED_POST;
        default: return REQ_STATE_QUEUED_FULL;
    }
}

// A worker for the context, or false with 8 running. A thread that cannot be made takes its context
// out of the list without an event.
bool StartThread(HttpRequestContext* c)
{
    HttpState& s = State();
    if (static_cast<int32_t>(s.workers.size()) >= kHttpMaxThreads) return false;
    c->state.store(REQ_STATE_CREATED);
    auto thread = std::make_unique<Thread>();
    if (!thread->Start(Worker, c, "HttpRequest", THREAD_KIND_NORMAL)) {
        OutputConsole->Output("HttpError:Create Http Thread: error %d\n", thread->error);
        RequestList_Unlink(c);
        if (c->cleanup) c->cleanup(c);
        delete c;
        return true;
    }
    s.workers.push_back(WorkerEntry{std::move(thread), c});
    return true;
}

HttpRequestContext* Begin(HttpRequestContext* c)
{
    c->replyLimit = State().replyLimit;
    if (!Http_OpenSession()) {
        OutputConsole->Output("HttpError:InternetOpen: the HTTP library could not start\n");
        RequestList_Unlink(c);
        if (c->cleanup) c->cleanup(c);  // the owner's record goes with it
        delete c;
        return nullptr;
    }
    if (!StartThread(c)) c->state.store(QueuedState(c->kind));
    return c;
}

}  // namespace

HTTP_REQ_CONTEXT* Http_Get(const char* url, HTTP_REQ_CONTEXT::ProcessFn process, HTTP_REQ_CONTEXT::CleanupFn cleanup, void* user)
{
    auto* c = new HttpRequestContext(url, kHttpBufferSize, process, cleanup, user);
    c->kind = RequestKind::kGet;
    c->method = "GET";
    return Begin(c);
}

HTTP_REQ_CONTEXT* Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::ProcessFn process, HTTP_REQ_CONTEXT::CleanupFn cleanup,
                            void* user)
{
    const size_t length = body ? std::strlen(body) : 0;
    const int32_t size =
        length > static_cast<size_t>(kHttpBufferSize) ? static_cast<int32_t>(std::min<size_t>(length, 0x7FFFFFFE)) : kHttpBufferSize;
    auto* c = new HttpRequestContext(url, size, process, cleanup, user);
    c->kind = RequestKind::kPost;
    c->method = "POST";
    c->headers = "Content-Type: application/x-www-form-urlencoded";
    if (length) c->body.assign(body, body + length);
    return Begin(c);
}

HTTP_REQ_CONTEXT* Http_Request(const char* url, const char* method, const char* headers, const void* body, int32_t bodySize,
                               HTTP_REQ_CONTEXT::ProcessFn process, HTTP_REQ_CONTEXT::CleanupFn cleanup, void* user, bool noCookies)
{
    const auto* bytes = static_cast<const uint8_t*>(body);
    const size_t length = !bytes ? 0 : bodySize < 0 ? std::strlen(static_cast<const char*>(body)) : static_cast<size_t>(bodySize);
    const int32_t size =
        length > static_cast<size_t>(kHttpBufferSize) ? static_cast<int32_t>(std::min<size_t>(length, 0x7FFFFFFE)) : kHttpBufferSize;
    auto* c = new HttpRequestContext(url, size, process, cleanup, user);
    c->kind = RequestKind::kFull;
    c->method = method ? method : "GET";
    c->headers = headers ? headers : "";
    c->noCookies = noCookies;
    if (length) c->body.assign(bytes, bytes + length);
    return Begin(c);
}

void Http_SetReplyLimit(int32_t bytes)
{
    if (bytes >= 1 && bytes <= 0x7FFFFFFE) State().replyLimit = bytes;
}

int32_t Http_ReplyLimit() { return State().replyLimit; }

bool Http_IsRequest(const HTTP_REQ_CONTEXT* context) { return dynamic_cast<const HttpRequestContext*>(context) != nullptr; }

const char* Http_ErrorText(const HTTP_REQ_CONTEXT* context)
{
    const auto* c = dynamic_cast<const HttpRequestContext*>(context);
    return c ? c->error.c_str() : "";
}

const char* Http_Method(const HTTP_REQ_CONTEXT* context)
{
    const auto* c = dynamic_cast<const HttpRequestContext*>(context);
    return c ? c->method.c_str() : "";
}

void Http_ReapThreads()
{
    HttpState& s = State();
    for (size_t i = 0; i < s.workers.size();) {
        WorkerEntry& w = s.workers[i];
        if (w.thread->IsRunning()) {
            ++i;
            continue;
        }
        w.thread->WaitForExit();
        HttpRequestContext* c = w.context;
        if (!c->error.empty()) OutputConsole->Output("HttpError:%s\n", c->error.c_str());
        c->state.store(REQ_STATE_DONE, std::memory_order_release);
        const bool wasFull = static_cast<int32_t>(s.workers.size()) >= kHttpMaxThreads;
        w = std::move(s.workers.back());
        s.workers.pop_back();
        if (!wasFull) continue;
        // The oldest queued request is the one furthest along the list (requests join at its head).
        HttpRequestContext* oldest = nullptr;
        {
            MutexLock http(Async_HttpMutex());
            for (HTTP_REQ_CONTEXT* p = RequestList_Head(); p; p = p->next) {
                const int32_t state = p->state.load();
                if (state == REQ_STATE_QUEUED_GET || state == REQ_STATE_QUEUED_POST || state == REQ_STATE_QUEUED_FULL)
                    if (auto* r = dynamic_cast<HttpRequestContext*>(p)) oldest = r;
            }
        }
        if (oldest) StartThread(oldest);
    }
}

int32_t Http_RunningThreads() { return static_cast<int32_t>(State().workers.size()); }

void Http_StopAll()
{
    HttpState& s = State();
    for (WorkerEntry& w : s.workers) w.context->stop.store(true);
    for (WorkerEntry& w : s.workers) {
        w.thread->WaitForExit();
        w.context->state.store(REQ_STATE_DONE);
    }
    s.workers.clear();
}
