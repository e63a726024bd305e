// The HTTP built-ins and their reply handlers.
#include "data/http_builtins.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/ref_string.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/file_builtins.h"
#include "data/file_paths.h"
#include "data/http_request.h"
#include "script/arguments.h"

namespace {

// The event number that the reply handlers return beside the map they build.
constexpr int32_t kAsyncHttp = 62;
// Set by BeginRequest and never cleared here, so it tells that a request was tried at some time,
// not that one is running.
std::atomic<bool> g_httpInUse{false};

bool UrlAllowed(const char* url) { return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0); }

// Marks HTTP in use and presets the result; false (result -1) for a URL that starts nothing.
bool BeginRequest(RValue& result, const char* url)
{
    // Stored before the URL is checked, so a call with a refused URL counts as use too.
    g_httpInUse.store(true);
    File_ResultReal(result, -1);
    return UrlAllowed(url);
}

// Copies by count rather than up to a zero byte, so binary replies keep their full length; no
// buffer or no bytes gives an empty string.
std::string Received(const HTTP_REQ_CONTEXT* c)
{
    const int32_t n = c->bytesReceived.load();
    return c->buffer && n > 0 ? std::string(reinterpret_cast<const char*>(c->buffer), static_cast<size_t>(n)) : std::string();
}

// Builds the entries common to the three replies and returns the map's index. Callers pass either
// a text with 0 as the number, or a null text with the number that "result" is to hold.
int32_t ReplyMap(const HTTP_REQ_CONTEXT* c, const char* resultText, double resultReal, double status)
{
    return DsMap_CreateWithEntries({{"id", static_cast<double>(c->id)},
                                    {"url", 0, c->url.c_str()},
                                    {"result", resultReal, resultText},
                                    {"http_status", static_cast<double>(c->httpStatus.load())},
                                    {"response_headers", static_cast<double>(c->headerMap)},
                                    {"status", status}});
}

// The text reply: the bytes as a string; "status" -1 when none came.
int32_t Http_OnTextReply(HTTP_REQ_CONTEXT* c, void*, int32_t* map)
{
    const std::string body = Received(c);
    *map = ReplyMap(c, body.c_str(), 0, c->bytesReceived.load() > 0 ? 0 : -1);
    return kAsyncHttp;
}

// The file reply: the bytes written to the path (the user value); "status" 0 when written. A
// transfer that failed writes nothing (an empty file would pass for the download).
int32_t Http_OnFileReply(HTTP_REQ_CONTEXT* c, void* user, int32_t* map)
{
    const auto* path = static_cast<const std::string*>(user);
    const std::string body = Received(c);
    // The order of the tests matters: the path is checked before it is dereferenced, and the
    // failure text before anything is written. A reply without bytes but also without a failure
    // text is still written, so its status can be 0 where the text reply would give -1.
    const bool written = path && Http_ErrorText(c)[0] == '\0' && LoadSave_WriteSaveFile(path->c_str(), body.data(), body.size());
    *map = ReplyMap(c, path ? path->c_str() : "", 0, written ? 0 : -1);
    return kAsyncHttp;
}
// Cleanup for http_get_file, whose path string belongs to the request. It also runs when the
// request is dropped because the HTTP library could not start, so the built-in must not delete the
// string itself.
void FreePath(HTTP_REQ_CONTEXT* c)
{
    delete static_cast<std::string*>(c->user);
    c->user = nullptr;
}

// The buffer reply: the bytes written at the buffer's position (as its kind allows), "result" the
// position after them; then the reference taken by http_request is dropped.
int32_t Http_OnBufferReply(HTTP_REQ_CONTEXT* c, void* user, int32_t* map)
{
    // Undoes the + 1 from F_HttpRequest: a user value of 1 means buffer 0.
    const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(user) - 1);
    const int32_t received = c->bytesReceived.load();
    double position = 0;
    // If the index no longer yields a buffer, the bytes are dropped and "result" stays 0, but the
    // map is still built.
    if (IBuffer* b = Buffer_Get(index)) {
        if (received > 0 && c->buffer) b->WriteBytes(c->buffer, 1, received);
        position = b->position;
    }
    *map = ReplyMap(c, nullptr, position, received > 0 ? 0 : -1);
    // Both entries hold the bytes that arrived, not the length the server announced.
    DsMap_TryAddReal(*map, "contentLength", received);
    DsMap_TryAddReal(*map, "sizeDownloaded", received);
    Buffer_ReleaseRef(index);
    // Cleared so that ReleaseTargetBuffer, the cleanup of the same request, returns early;
    // otherwise the one reference would be dropped twice.
    c->user = nullptr;
    return kAsyncHttp;
}
// A buffer request dropped without its reply still lets go of the buffer.
void ReleaseTargetBuffer(HTTP_REQ_CONTEXT* c)
{
    if (!c->user) return;
    Buffer_ReleaseRef(static_cast<int32_t>(reinterpret_cast<intptr_t>(c->user) - 1));
    c->user = nullptr;
}

// The id was read before the request was made, so it counts only if a context came back; a null
// context turns it into -1.
int32_t IdOf(const HTTP_REQ_CONTEXT* c, int32_t id) { return c ? id : -1; }

void F_HttpGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* url = Arg_GetString(argc, args, 0);
    if (!BeginRequest(result, url)) return;
    // Must come before Http_Get: the number peeked here is the one the new request takes.
    const int32_t id = AsyncRequest_PeekId();
    File_ResultReal(result, IdOf(Http_Get(url, Http_OnTextReply, nullptr, nullptr), id));
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* url = Arg_GetString(argc, args, 0);
    const char* name = Arg_GetString(argc, args, 1);
    if (!BeginRequest(result, url)) return;
    const std::string path = LoadSave_GetSavePath(name);
    // The folder is made before the transfer starts, so it exists even if the download fails
    // later.
    File_CreateParentFolder(path);
    const int32_t id = AsyncRequest_PeekId();
    // Ownership of the new string passes to the request, which hands it to Http_OnFileReply as the
    // user value and to FreePath at the end.
    File_ResultReal(result, IdOf(Http_Get(url, Http_OnFileReply, FreePath, new std::string(path)), id));
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* url = Arg_GetString(argc, args, 0);
    const std::string body = Arg_GetString(argc, args, 1);
    if (!BeginRequest(result, url)) return;
    const int32_t id = AsyncRequest_PeekId();
    // Http_Post copies the body into its context, so the local string may end with this call while
    // the worker is still sending.
    File_ResultReal(result, IdOf(Http_Post(url, body.c_str(), Http_OnTextReply, nullptr, nullptr), id));
}

// The fourth argument decides the shape of the request: a non-empty string is sent as text, a
// buffer with used bytes is sent as data, an empty buffer receives the reply, and without a buffer
// the request has no body.
void F_HttpRequest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* url = Arg_GetString(argc, args, 0);
    const std::string method = Arg_GetString(argc, args, 1);
    const RValue* body = argc > 3 ? &args[3] : nullptr;
    const bool textBody = body && RValue_GetKind(body) == KIND_STRING && body->str && RefString_Length(body->str) > 0;
    int32_t contentLength = -1;
    int32_t bufferIndex = -1;
    IBuffer* buffer = nullptr;
    if (!textBody) {
        bufferIndex = Arg_GetInt32(argc, args, 3);
        buffer = Buffer_Get(bufferIndex);
        // Starting from the used size means a header can only lower it: with 100 bytes used, a
        // "Content-Length" of 40 gives 40, while 500 leaves 100.
        if (buffer && buffer->usedSize != 0) contentLength = buffer->usedSize;
    }
    bool cookie = false;
    // Runs before the request starts because it settles the body size as well as the header text.
    // The cookie flag is handed on as Http_Request's noCookies.
    const std::string headers = Http_BuildHeaders(Arg_GetInt32(argc, args, 2), &contentLength, &cookie);
    if (!BeginRequest(result, url)) return;
    const int32_t id = AsyncRequest_PeekId();
    HTTP_REQ_CONTEXT* c = nullptr;
    if (textBody) {
        // The text as the body, cut to a smaller content length when a header gave one.
        const std::string text = RefString_Text(body->str);
        const int32_t size = contentLength >= 0 ? std::min<int32_t>(contentLength, static_cast<int32_t>(text.size())) : -1;
        c = Http_Request(url, method.c_str(), headers.c_str(), text.c_str(), size, Http_OnTextReply, nullptr, nullptr, cookie);
    } else if (!buffer) {
        c = Http_Request(url, method.c_str(), headers.c_str(), nullptr, 0, Http_OnTextReply, nullptr, nullptr, cookie);
    } else if (buffer->usedSize != 0) {
        // Never more than the buffer holds, whatever the header claimed.
        const int32_t size = std::clamp(contentLength, 0, buffer->usedSize);
        c = Http_Request(url, method.c_str(), headers.c_str(), buffer->data, size, Http_OnTextReply, nullptr, nullptr, cookie);
    } else {
        // Keeps a reference while the transfer runs; Http_OnBufferReply drops it, or
        // ReleaseTargetBuffer if no reply is handled.
        Buffer_AddRef(bufferIndex);
        // The user value is the index + 1 until the reply ran, so that index 0 is not "none".
        c = Http_Request(url, method.c_str(), headers.c_str(), nullptr, 0, Http_OnBufferReply, ReleaseTargetBuffer,
                         reinterpret_cast<void*>(static_cast<intptr_t>(bufferIndex) + 1), cookie);
    }
    File_ResultReal(result, IdOf(c, id));
}

void F_HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int, RValue*) { File_ResultText(result, std::string()); }

bool EqualsIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Each CR or LF is replaced by one blank, so the length stays the same: "a\r\nb" becomes "a", two
// blanks, "b". Null reads as empty text.
std::string OneLine(const char* text)
{
    std::string s = text ? text : "";
    std::replace_if(s.begin(), s.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
    return s;
}

}  // namespace

std::string Http_BuildHeaders(int32_t map, int32_t* contentLength, bool* cookie)
{
    // Held until the return, so the map cannot change under the lock between the two walks.
    DsMutexLock lock;
    CDS_Map* m = DsMap_Get(map);
    std::string text;
    // The caller's content length and cookie flag keep their values here.
    if (!m) return text;
    // A first walk settles the length before any line is written. Keys differing only in case can
    // both be present: starting from 100, entries of 40 and 60 both end up printed as 40.
    for (DsMapNode* n = m->First(); n; n = m->Next(n)) {
        if (RValue_GetKind(&n->key) != KIND_STRING) continue;
        const char* key = RValue_GetCString(&n->key);
        if (EqualsIgnoringCase(key, "Content-Length")) {
            // Reads the map value as if it were the only argument of a call, which reuses the
            // argument conversion.
            const int32_t value = Arg_GetInt32(1, &n->value, 0);
            if (value < *contentLength || *contentLength == -1) *contentLength = value;
        } else if (EqualsIgnoringCase(key, "Cookie")) {
            *cookie = true;
        }
    }
    // Unlike the first walk, this one does not skip keys that are not strings; they are turned
    // into text and get a line too.
    for (DsMapNode* n = m->First(); n; n = m->Next(n)) {
        const std::string key = OneLine(Arg_GetString(1, &n->key, 0));
        if (RValue_GetKind(&n->key) == KIND_STRING && EqualsIgnoringCase(key.c_str(), "Content-Length"))
            text += key + ": " + std::to_string(*contentLength) + "\r\n";
        else
            text += key + ": " + OneLine(Arg_GetString(1, &n->value, 0)) + "\r\n";
    }
    return text;
}

bool Http_InUse() { return g_httpInUse.load(); }

void Http_RegisterBuiltins()
{
    // The number in each row is the argument count: http_request's 4 are indexes 0 to 3.
    // http_set_request_crossorigin is accepted by name but bound to the no-op.
    static const FileBuiltinRow kRows[] = {
        {"http_post_string", F_HttpPostString, 2},
        {"http_get", F_HttpGet, 1},
        {"http_get_file", F_HttpGetFile, 2},
        {"http_request", F_HttpRequest, 4},
        {"http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0},
        {"http_set_request_crossorigin", Builtin_NoOp, 1},
    };
    File_AddRows(kRows);
}
