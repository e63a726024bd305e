#pragma once
// HTTP and HTTPS transfers over libcurl, with certificate and host checks on. One transfer runs to
// its end on the calling thread (a worker thread of the request list); the caller hears of the
// response through its callbacks: the status and raw header block once, then body chunks, and it
// may stop the transfer at any chunk or progress tick.
//
// Platform code: it reads no script or shell state. Any thread may run a transfer; the library's
// global start happens once (Http_OpenSession), on the first transfer at the latest.
#include <cstddef>
#include <cstdint>
#include <string>

struct HttpTransfer {
    std::string url;
    std::string method = "GET";  // "GET", "POST" or any other verb
    std::string headers;         // header lines, separated by CR LF or LF ("" for none)
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
    bool noCookies = false;
    std::string agent = "Mirevo HTTP";

    void* user = nullptr;
    // The callbacks run inside the library, which no exception may cross: they must not throw.
    // The status code and the raw header block (CR LF lines, the status line first) of the final
    // response, and the announced content length (-1 when none); before any body chunk.
    void (*onHeaders)(void* user, int32_t status, const std::string& headers, int64_t contentLength) = nullptr;
    // A chunk of the body; false stops the transfer.
    bool (*onBody)(void* user, const uint8_t* data, size_t size) = nullptr;
    // Asked now and then while the transfer runs; true stops it.
    bool (*stopRequested)(void* user) = nullptr;
};

// Starts the library (once). False when it cannot start: no transfer can run then.
bool Http_OpenSession();
// Runs the transfer. Returns "" when it completed (whatever the status code), else the failure as
// "<stage>: <the library's message>", the stage being "InternetConnect" for a connection that could
// not be made (name resolution, refused, unreachable, certificate) and "HttpSendRequest" for a
// failure after it was made.
std::string Http_RunTransfer(const HttpTransfer& transfer);
