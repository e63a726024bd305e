#pragma once
// HTTP requests as request contexts (data/request_context.h): each runs on a worker thread of its
// own (at most 8 at once; further requests wait in the list, queued, and start as threads end),
// reads the response into its context's buffer and header map, and reaches state
// REQ_STATE_DONE when its thread ends, whether it succeeded or not. The asynchronous stage then
// hands the context to the owner's process callback, which builds the result map (for the HTTP
// built-ins: "id", "url", "result", "http_status", "response_headers", "status", and for buffer
// results "contentLength" and "sizeDownloaded") and returns 62, and to its cleanup callback.
// While a body arrives each step sends a progress event (62 with "id", "status" 1, "url",
// "contentLength", "sizeDownloaded").
//
// A failed transfer writes "HttpError:%s\n" with its text ("InternetConnect: ...",
// "HttpSendRequest: ...") on the output console when its thread is reaped; the owner learns of it
// from the context (`httpStatus` 0 and no bytes, Http_ErrorText).
//
// Transfers use the agent "Mirevo HTTP", follow redirects and check certificates. Called on the
// main thread. The caller reads AsyncRequest_PeekId() before the call: that number becomes the
// request's id.
#include <cstdint>

#include "data/request_context.h"

constexpr int32_t kHttpBufferSize = 131072;  // a new request's buffer
constexpr int32_t kHttpMaxThreads = 8;
// The largest reply a request takes by default (Http_SetReplyLimit).
constexpr int32_t kHttpDefaultReplyLimit = 256 << 20;

// GET of the URL.
HTTP_REQ_CONTEXT* Http_Get(const char* url, HTTP_REQ_CONTEXT::ProcessFn process, HTTP_REQ_CONTEXT::CleanupFn cleanup, void* user);
// POST of a text body with "Content-Type: application/x-www-form-urlencoded"; the body (without its
// zero byte) is copied into the buffer, which is made larger for a larger body.
HTTP_REQ_CONTEXT* Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::ProcessFn process, HTTP_REQ_CONTEXT::CleanupFn cleanup,
                            void* user);
// A request with its own method and header lines (CR LF separated). The body is `bodySize` bytes,
// or the text length of `body` when the size is negative. The method "POST" counts as a POST
// (state REQ_STATE_SENT_POST once sent).
HTTP_REQ_CONTEXT* Http_Request(const char* url, const char* method, const char* headers, const void* body, int32_t bodySize,
                               HTTP_REQ_CONTEXT::ProcessFn process, HTTP_REQ_CONTEXT::CleanupFn cleanup, void* user, bool noCookies);

// A reply's body is held in memory as its bytes arrive (never sized by the length it announces). A
// reply that announces more than `bytes`, or whose bytes pass it, stops its transfer and fails the
// request: "The reply is larger than %d bytes" as its failure text, no bytes, "status" -1. A
// memory failure while the bytes arrive fails it the same way, with "Out of memory". Main thread;
// requests started later use the new limit (1 .. 0x7FFFFFFE bytes; others are ignored).
void Http_SetReplyLimit(int32_t bytes);
int32_t Http_ReplyLimit();

// The failure text of a finished request ("" when it succeeded); valid until its context is freed.
const char* Http_ErrorText(const HTTP_REQ_CONTEXT* context);
// The method of a request context ("GET", "POST" or its own); "" for other contexts.
const char* Http_Method(const HTTP_REQ_CONTEXT* context);
// A request context made by one of the three above.
bool Http_IsRequest(const HTTP_REQ_CONTEXT* context);

// Called first by the asynchronous stage: every worker thread that ended is waited for and its
// context set done (with its "HttpError:" line); when a thread was freed from a full table, the
// oldest queued request starts.
void Http_ReapThreads();
int32_t Http_RunningThreads();
// Stops every running transfer and waits for its thread (the list is being emptied).
void Http_StopAll();
