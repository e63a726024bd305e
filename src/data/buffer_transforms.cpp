// Buffer regions: copies between blocks and buffers, fill, zlib compression and inflation, base64
// and the digests of a region.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "data/base64.h"
#include "data/buffer.h"
#include "data/hash.h"
#include "data/zlib_stream.h"
#include "script/arguments.h"

namespace {

constexpr const char* kTag = "Files\\Buffer\\IBuffer";

int64_t Modulo(int64_t x, int64_t n) { return ((x % n) + n) % n; }

// Copies count bytes from src[srcOff ..] to dst[dstOff ..] in pieces that end at either block's end;
// a side that wraps goes on from its start, the other must have been cut to fit. after(end) is
// called with the destination end of every piece. Returns the destination position after the last
// byte, wrapped.
template <class After>
int64_t CopyPieces(uint8_t* dst, int64_t dstLength, int64_t dstOff, bool dstWrap, const uint8_t* src, int64_t srcLength, int64_t srcOff,
                   bool srcWrap, int64_t count, After after)
{
    while (count > 0 && dstOff < dstLength && srcOff < srcLength) {
        const int64_t piece = std::min({count, dstLength - dstOff, srcLength - srcOff});
        std::memmove(dst + dstOff, src + srcOff, static_cast<size_t>(piece));
        dstOff += piece;
        srcOff += piece;
        count -= piece;
        after(dstOff);
        if (dstWrap && dstOff == dstLength) dstOff = 0;
        if (srcWrap && srcOff == srcLength) srcOff = 0;
    }
    return dstOff;
}

// The source side of a block copy (a negative count already made the length): with wrap the
// offset is brought into range, without it the offset is clamped into the block and the count cut
// to what is left.
void SourceRange(int64_t length, bool wrap, int64_t* offset, int64_t* count)
{
    if (wrap) {
        *offset = Modulo(*offset, length);
    } else {
        *offset = std::clamp<int64_t>(*offset, 0, length - 1);
        *count = std::min<int64_t>(*count, length - *offset);
    }
}

// The used bytes a region names: offset clamped into them, a negative count meaning all of them.
void UsedRegion(const IBuffer& b, int32_t* offset, int32_t* count)
{
    *offset = std::max(0, std::min(*offset, b.usedSize - 1));
    if (*count < 0) *count = b.usedSize;
    *count = std::max(0, std::min(*count, b.usedSize - *offset));
}

// Feeds the bytes of a region measured against the size to fn(bytes, n): buffer_wrap goes round
// as often as count asks, other kinds are cut at the end.
template <class Fn>
void ForEachPiece(const IBuffer& b, int32_t offset, int32_t count, Fn fn)
{
    if (b.size == 0) return;
    int64_t n = count < 0 ? b.size : count;
    int64_t at;
    if (b.type == BUFFER_WRAP) {
        at = Modulo(offset, b.size);
    } else {
        at = std::clamp<int64_t>(offset, 0, b.size - 1);
        n = std::min<int64_t>(n, b.size - at);
    }
    while (n > 0) {
        const int64_t piece = std::min<int64_t>(n, b.size - at);
        fn(b.data + at, static_cast<size_t>(piece));
        n -= piece;
        at = 0;
    }
}

}  // namespace

int32_t Buffer_CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                  int32_t destOffset, bool grow, bool destWrap, bool sourceWrap)
{
    if (!buffer || !source || sourceLength < 1) return -1;
    int64_t n = count < 0 ? sourceLength : count;
    int64_t srcOff = sourceOffset;
    SourceRange(sourceLength, sourceWrap, &srcOff, &n);
    int64_t dstOff = destOffset;
    bool wrap = false;
    if (grow && buffer->type == BUFFER_GROW) {
        dstOff = std::max<int64_t>(dstOff, 0);
        if (dstOff + n > buffer->size) {
            if (dstOff + n > INT32_MAX - 4096) return -1;
            buffer->Resize(static_cast<int32_t>(dstOff + n));
            if (buffer->size < dstOff + n) return -1;
        }
    } else {
        if (buffer->size == 0) return -1;
        if (destWrap) {
            dstOff = Modulo(dstOff, buffer->size);
            wrap = true;
        } else {
            dstOff = std::max<int64_t>(dstOff, 0);
            if (dstOff >= buffer->size) return -1;
            n = std::min<int64_t>(n, buffer->size - dstOff);
        }
    }
    const int64_t end = CopyPieces(buffer->data, buffer->size, dstOff, wrap, source, sourceLength, srcOff, sourceWrap, n,
                                   [buffer](int64_t pieceEnd) { buffer->usedSize = std::max(buffer->usedSize, static_cast<int32_t>(pieceEnd)); });
    return static_cast<int32_t>(end);
}

int32_t Buffer_CopyMemoryToMemory(uint8_t* dest, int32_t destLength, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                                  int32_t count, int32_t destOffset, bool destWrap, bool sourceWrap)
{
    if (!dest || !source || destLength < 1 || sourceLength < 1) return -1;
    int64_t n = count < 0 ? sourceLength : count;
    int64_t srcOff = sourceOffset;
    SourceRange(sourceLength, sourceWrap, &srcOff, &n);
    int64_t dstOff = destOffset;
    if (destWrap) {
        dstOff = Modulo(dstOff, destLength);
    } else {
        dstOff = std::max<int64_t>(dstOff, 0);
        if (dstOff >= destLength) return -1;
        n = std::min<int64_t>(n, destLength - dstOff);
    }
    const int64_t end = CopyPieces(dest, destLength, dstOff, destWrap, source, sourceLength, srcOff, sourceWrap, n, [](int64_t) {});
    return static_cast<int32_t>(end);
}

void IBuffer::CopyTo(int32_t offset, int32_t count, IBuffer* dest, int32_t destOffset)
{
    if (!dest || count == 0 || usedSize - std::min(offset, usedSize) == 0) return;
    Buffer_CopyMemoryToBuffer(dest, data, size, offset, count, destOffset, dest->type == BUFFER_GROW || dest->size == 0,
                              dest->type == BUFFER_WRAP, type == BUFFER_WRAP);
}

void IBuffer::Fill(int32_t offset, int32_t count, int valueType, const RValue* value)
{
    if (size == 0 || valueType < BUFFER_U8 || valueType > BUFFER_TEXT) return;
    // The value's bytes as a typed write makes them, except that u16 and u32 read an int32.
    std::string image;
    switch (valueType) {
        case BUFFER_U16: {
            const auto v = static_cast<uint16_t>(Arg_GetInt32(1, value, 0));
            image.assign(reinterpret_cast<const char*>(&v), 2);
            break;
        }
        case BUFFER_U32: {
            const auto v = static_cast<uint32_t>(Arg_GetInt32(1, value, 0));
            image.assign(reinterpret_cast<const char*>(&v), 4);
            break;
        }
        default: {
            IBuffer scratchBuffer(0, BUFFER_GROW, 1);
            scratchBuffer.Write(valueType, value);
            image.assign(reinterpret_cast<const char*>(scratchBuffer.data), static_cast<size_t>(scratchBuffer.usedSize));
            break;
        }
    }
    if (image.empty()) return;  // an empty text: nothing to repeat
    int64_t n = count < 0 ? size : count;
    int64_t start = offset;
    if (type == BUFFER_WRAP) {
        start = Modulo(start, size);
    } else {
        if (start < 0 || start >= size) return;
        n = std::min<int64_t>(n, size - start);
    }
    const int64_t end = start + n;
    const auto length = static_cast<int64_t>(image.size());
    auto raiseUsed = [this](int64_t to) { usedSize = std::max(usedSize, static_cast<int32_t>(std::min<int64_t>(to, size))); };
    for (int64_t r = start; r < end;) {
        if (r % alignment == 0) {
            if (end - r < length) break;  // no room for one more copy: the rest is left as it is
            for (int64_t i = 0; i < length; ++i) data[(r + i) % size] = static_cast<uint8_t>(image[static_cast<size_t>(i)]);
            raiseUsed(r + length > size ? size : r + length);
            r += length;
        } else {
            const int64_t stop = std::min(end, (r / alignment + 1) * alignment);
            for (int64_t i = r; i < stop; ++i) data[i % size] = 0;
            raiseUsed(stop > size ? size : stop);
            r = stop;
        }
    }
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* outSize)
{
    *outSize = 0;
    UsedRegion(*this, &offset, &count);
    if (count <= 0) return nullptr;
    size_t length = 0;
    uint8_t* block = Zlib_Compress(data + offset, static_cast<size_t>(count), &length);
    if (block) *outSize = static_cast<int32_t>(length);
    return block;
}

uint8_t* IBuffer::Decompress(int32_t* outSize)
{
    *outSize = 0;
    if (!data || usedSize <= 0) return nullptr;
    const size_t step = std::max<size_t>(8192, size_t{2} * static_cast<size_t>(usedSize));
    uint8_t* block = nullptr;
    size_t capacity = 0, length = 0;
    const ZlibInflateResult r = Zlib_Inflate(data, static_cast<size_t>(usedSize), [&](const uint8_t* piece, size_t n) {
        constexpr size_t kLimit = INT32_MAX - 4096;
        if (length + n > kLimit) return false;
        if (!block || length + n > capacity) {
            // Doubling keeps a long inflate linear: a fixed step copied the block once per step.
            capacity = std::min(std::max({capacity * 2, capacity + step, length + n}), kLimit);
            block = static_cast<uint8_t*>(MemoryManager_Realloc(block, capacity, kTag, __LINE__));
        }
        std::memcpy(block + length, piece, n);
        length += n;
        return true;
    });
    if (r.setUpFailed) OutputConsole->Output("inflateInit failed with error:%d\n", r.code);
    else if (r.code != 0) OutputConsole->Output("inflate failed with error:%d %s\n", r.code, r.message.c_str());
    if (r.code != 0) {
        MemoryManager_Free(block);
        return nullptr;
    }
    *outSize = static_cast<int32_t>(length);
    return block;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t count)
{
    UsedRegion(*this, &offset, &count);
    const std::string text = count > 0 ? Base64_EncodeString(data + offset, static_cast<size_t>(count)) : std::string();
    RValue_SetString(out, text.c_str());
}

bool IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t count)
{
    if (!text) return false;
    const size_t length = Base64_DecodedSize(text);
    if (length == 0 || length > static_cast<size_t>(INT32_MAX - 4096)) return false;
    std::unique_ptr<uint8_t[]> block(new uint8_t[length]);
    const size_t decoded = Base64_Decode(text, length, block.get(), false);
    if (decoded == 0) return false;
    Buffer_CopyMemoryToBuffer(this, block.get(), static_cast<int32_t>(decoded), 0, count, destOffset, type == BUFFER_GROW || size == 0,
                              type == BUFFER_WRAP, false);
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t count)
{
    if (!out || size == 0) return;
    MD5Context md5;
    MD5_Init(&md5);
    ForEachPiece(*this, offset, count, [&md5](const uint8_t* p, size_t n) { MD5_Update(&md5, p, n); });
    MD5_Final(&md5);
    RValue_SetString(out, Digest_ToHex(md5.digest, sizeof md5.digest).c_str());
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t count)
{
    if (!out || size == 0) return;
    SHA1Context sha;
    SHA1_Init(&sha);
    ForEachPiece(*this, offset, count, [&sha](const uint8_t* p, size_t n) { SHA1_Update(&sha, p, n); });
    SHA1_Final(&sha);
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", sha.H[i]);
    RValue_SetString(out, text);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t count)
{
    if (!out) return;
    uint32_t reg = 0xFFFFFFFFu;
    ForEachPiece(*this, offset, count, [&reg](const uint8_t* p, size_t n) { reg = CRC32_Continue(reg, p, n); });
    RValue_AssignReal(out, static_cast<double>(reg));
    out->flags = 0;
}
