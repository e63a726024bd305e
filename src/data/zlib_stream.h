#pragma once
// zlib for the buffers and the memory stream: one-call compression at the default level, and the
// inflation of one zlib stream (RFC 1950: header and Adler-32 check) fed a piece at a time. zlib's
// own headers stay inside zlib_stream.cpp.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The deflated bytes in a new memory-manager block of *outSize bytes; null for no bytes or a
// failure.
uint8_t* Zlib_Compress(const void* bytes, size_t count, size_t* outSize);

struct ZlibInflateResult {
    int code = 0;              // 0 at the end of the stream, else a zlib error code (negative)
    bool setUpFailed = false;  // inflateInit failed (code is its result)
    std::string message;       // zlib's message for the error, "" when it has none
    size_t fed = 0;            // input bytes handed to the inflater (whole 16 KB steps)
};
// Inflates the stream in bytes (16 KB steps in, 16 KB steps out), handing every piece produced to
// sink; a sink that returns false ends it with -1. Data that ends before the stream does gives
// Z_BUF_ERROR (-5); a stream that asks for a dictionary gives Z_DATA_ERROR (-3). Allocations go
// through the memory manager.
ZlibInflateResult Zlib_Inflate(const void* bytes, size_t count, const std::function<bool(const uint8_t*, size_t)>& sink);
