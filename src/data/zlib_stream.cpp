// zlib compression and stream inflation with the memory manager as zlib's allocator.
#include "data/zlib_stream.h"

#include <zlib.h>

#include <algorithm>

#include "core/memory_manager.h"

namespace {

// Compression makes one call into a block sized for the worst case and then trims it. Inflation
// loops over a 16 KB input window and a 16 KB stack buffer, passing each filled part to the sink
// before the buffer is reused, so the sink must copy what it wants to keep.
constexpr const char* kTag = "Files\\Support\\Support_Stream";
constexpr size_t kStep = 16384;

voidpf ZAlloc(voidpf, uInt items, uInt size) { return MemoryManager_Calloc(items, size, kTag, __LINE__); }
void ZFree(voidpf, voidpf block) { MemoryManager_Free(block); }

}  // namespace

uint8_t* Zlib_Compress(const void* bytes, size_t count, size_t* outSize)
{
    *outSize = 0;
    // The cap keeps both count and its slightly larger compressBound inside a 32-bit uLong:
    // 2147418112 bytes need at most about 2148073528.
    if (!bytes || count == 0 || count > 0x7FFF0000) return nullptr;
    uLongf length = compressBound(static_cast<uLong>(count));
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(length, kTag, __LINE__, false));
    // length goes in as the block's capacity and comes back as the bytes written, which the trim
    // below relies on.
    if (compress(block, &length, static_cast<const Bytef*>(bytes), static_cast<uLong>(count)) != Z_OK) {
        MemoryManager_Free(block);
        return nullptr;
    }
    *outSize = length;
    return static_cast<uint8_t*>(MemoryManager_Realloc(block, length, kTag, __LINE__));
}

ZlibInflateResult Zlib_Inflate(const void* bytes, size_t count, const std::function<bool(const uint8_t*, size_t)>& sink)
{
    ZlibInflateResult r;
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    r.code = inflateInit(&z);
    if (r.code != Z_OK) {
        r.setUpFailed = true;
        return r;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint8_t out[kStep];
    int code = Z_OK;
    while (code == Z_OK) {
        if (z.avail_in == 0) {
            const size_t piece = std::min(kStep, count - r.fed);
            if (piece == 0) {
                code = Z_BUF_ERROR;  // the data ended before the stream did
                break;
            }
            z.next_in = const_cast<Bytef*>(in + r.fed);
            z.avail_in = static_cast<uInt>(piece);
            r.fed += piece;
        }
        z.next_out = out;
        z.avail_out = kStep;
        code = inflate(&z, Z_NO_FLUSH);
        // Z_NEED_DICT is positive, so it is turned into an error to keep failure codes negative.
        if (code == Z_NEED_DICT) code = Z_DATA_ERROR;
        if (code == Z_BUF_ERROR && z.avail_in == 0) code = Z_OK;  // no progress only for want of input
        if (code != Z_OK && code != Z_STREAM_END) break;
        const size_t produced = kStep - z.avail_out;
        // Z_STREAM_END also gets here, so the last piece is delivered before the loop ends.
        if (produced > 0 && !sink(out, produced)) {
            code = -1;
            break;
        }
    }
    r.code = code == Z_STREAM_END ? 0 : code;
    // The text is copied before inflateEnd tears the stream down.
    if (r.code != 0 && z.msg) r.message = z.msg;
    inflateEnd(&z);
    return r;
}
