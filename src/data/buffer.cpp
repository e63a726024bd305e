// Buffers: construction, the alignment grid, typed writes, reads, peeks and pokes, seeks, resizing,
// block access and the half-precision conversions.
#include "data/buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "script/arguments.h"

static_assert(std::endian::native == std::endian::little, "values are stored in host order");

namespace {

constexpr const char* kTag = "Files\\Buffer\\IBuffer";
// Sizes stay far enough below 2^31 that size + alignment and every position sum fit an int32.
constexpr int64_t kMaxSize = INT32_MAX - 2 * BUFFER_MAX_ALIGNMENT;

// Rounds up to a power of two, for example 5 to 8 if the maximum allows it; zero and negative
// requests give 1. Resize relies on the power of two for its address mask, and the grid arithmetic
// relies on a value that is not zero.
int32_t RoundAlignment(int32_t requested)
{
    int32_t a = 1;
    while (a < requested && a < BUFFER_MAX_ALIGNMENT) a <<= 1;
    return a;
}

int32_t Clamp32(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); }

void SetReal(RValue* v, double x)
{
    RValue_Destroy(v);
    v->real = x;
    v->kind = KIND_REAL;
}

void SetInt32(RValue* v, int32_t x)
{
    RValue_Destroy(v);
    // Clears all 64 bits first, so the upper half holds nothing of an earlier value.
    v->i64 = 0;
    v->i32 = x;
    v->kind = KIND_INT32;
}

void SetInt64(RValue* v, int64_t x)
{
    RValue_Destroy(v);
    v->i64 = x;
    v->kind = KIND_INT64;
}

void SetText(RValue* v, const uint8_t* bytes, size_t length)
{
    // The copy is finished before the old value of v is released, so bytes may even point into
    // that old value.
    char* text = static_cast<char*>(MemAlloc(length + 1));
    std::memcpy(text, bytes, length);
    text[length] = '\0';
    RValue_Destroy(v);
    v->str = RefString_Adopt(text, static_cast<int32_t>(length));
    v->kind = KIND_STRING;
}

// A value's byte image for a type, converted by the argument readers.
struct Image {
    uint8_t bytes[8];
    // Points at the bytes above for fixed-size types and directly at the value's characters for
    // text. A text image is therefore usable only while that string lives, and copying an Image
    // would leave data pointing into the original.
    const uint8_t* data = bytes;
    int64_t length = 0;
};

bool ToImage(int type, const RValue* value, Image* im)
{
    auto put = [im](const auto& x) {
        std::memcpy(im->bytes, &x, sizeof x);
        im->length = sizeof x;
    };
    switch (type) {
        case BUFFER_U8:
        // Signed and unsigned share one case, since only the low byte is kept: -1 becomes 0xFF and
        // 300 becomes 44.
        case BUFFER_S8: put(static_cast<uint8_t>(Arg_GetInt32(1, value, 0))); return true;
        case BUFFER_U16: put(static_cast<uint16_t>(Arg_GetUint32(1, value, 0))); return true;
        case BUFFER_S16: put(static_cast<uint16_t>(Arg_GetInt32(1, value, 0))); return true;
        case BUFFER_U32: put(Arg_GetUint32(1, value, 0)); return true;
        case BUFFER_S32: put(Arg_GetInt32(1, value, 0)); return true;
        case BUFFER_F16: put(Half_FromDouble(Arg_GetReal(1, value, 0))); return true;
        case BUFFER_F32: put(Arg_GetFloat(1, value, 0)); return true;
        case BUFFER_F64: put(Arg_GetReal(1, value, 0)); return true;
        case BUFFER_BOOL: put(static_cast<uint8_t>(Arg_GetBool(1, value, 0) ? 1 : 0)); return true;
        case BUFFER_U64: put(RValue_ToInt64(value)); return true;
        case BUFFER_STRING:
        case BUFFER_TEXT: {
            const char* text = Arg_GetString(1, value, 0);
            if (!text) return false;
            im->data = reinterpret_cast<const uint8_t*>(text);
            // A string includes its closing zero and a text does not: "ab" is 3 bytes as one and 2
            // as the other.
            im->length = static_cast<int64_t>(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
            return true;
        }
        default: return false;
    }
}

// A value of a fixed-size type from its bytes.
void FromImage(int type, const uint8_t* b, RValue* out)
{
    // The argument only selects the type. Copying with memcpy lets b have any alignment.
    auto get = [b](auto x) {
        std::memcpy(&x, b, sizeof x);
        return x;
    };
    switch (type) {
        case BUFFER_U8: SetInt32(out, get(uint8_t{})); break;
        case BUFFER_S8: SetInt32(out, get(int8_t{})); break;
        case BUFFER_U16: SetInt32(out, get(uint16_t{})); break;
        case BUFFER_S16: SetInt32(out, get(int16_t{})); break;
        // Widened to 64 bits because values from 2147483648 up do not fit an int32.
        case BUFFER_U32: SetInt64(out, get(uint32_t{})); break;
        case BUFFER_S32: SetInt32(out, get(int32_t{})); break;
        case BUFFER_F16: SetReal(out, Half_ToFloat(get(uint16_t{}))); break;
        case BUFFER_F32: SetReal(out, get(float{})); break;
        case BUFFER_F64: SetReal(out, get(double{})); break;
        case BUFFER_BOOL: SetInt32(out, get(uint8_t{})); break;
        case BUFFER_U64: SetInt64(out, get(int64_t{})); break;
        default: SetReal(out, 0.0); break;
    }
}

bool IsText(int type) { return type == BUFFER_STRING || type == BUFFER_TEXT; }
bool IsOneByte(int type) { return type == BUFFER_U8 || type == BUFFER_S8; }

}  // namespace

// ---- types ---------------------------------------------------------------------------------------

int Buffer_SizeOfType(int type)
{
    static const int kSizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    // Zero means no fixed size or an unknown type. Read and Peek treat it as a type they cannot
    // read, after handling the text types themselves.
    return (type >= 0 && type <= 13) ? kSizes[type] : 0;
}

uint16_t Half_FromDouble(double x)
{
    // Narrows to a float first, so a double is rounded twice on its way to a half.
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(x));
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) {
        if (mantissa == 0) return sign | 0x7C00;
        return sign | ((mantissa & 0x400000) ? 0x7E00 : 0x7C00);
    }
    // 0x1000 is the highest of the 13 bits to be dropped and 0x2000 the lowest one kept, so ties
    // round away from zero. A mantissa of 0x1000 becomes 0x3000, which leaves 1 after the shift.
    // The sum may carry into bit 23, which is handled below.
    if (mantissa & 0x1000) mantissa += 0x2000;  // round the 23-bit mantissa to 10 bits
    if (exponent <= 112) {
        // Subnormal half (or zero): the leading one joins the mantissa, shifted without rounding again.
        const int shift = (113 - exponent) + 13;
        // A shift of 24 or more would move out even the leading one, so the result is a signed
        // zero. For 2^-15 the exponent is 112 and the shift 14, giving 0x800000 >> 14 = 0x200.
        if (exponent == 0 || shift >= 24) return sign;
        return sign | static_cast<uint16_t>((mantissa + 0x800000) >> shift);
    }
    // Rounding carried out of the mantissa, so the value is the next power of two. The float just
    // below 2.0 becomes exactly 2.0, or 0x4000.
    if (mantissa & 0x800000) {
        mantissa = 0;
        ++exponent;
    }
    // 65504 has exponent 142 and is the largest finite half. 65520 rounds up to exponent 143 and
    // becomes infinity.
    if (exponent >= 143) return sign | 0x7C00;
    // 112 is the difference between the two exponent biases, 127 and 15. For 1.0 this gives (127 -
    // 112) << 10 = 0x3C00.
    return sign | static_cast<uint16_t>(((exponent - 112) << 10) | (mantissa >> 13));
}

float Half_ToFloat(uint16_t h)
{
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000 | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // A subnormal half is a normal float, so the mantissa is shifted until its leading one
        // reaches bit 10, lowering the exponent each time. 0x0001 takes ten shifts and ends at
        // exponent 103, which is 2^-24.
        exponent = 113;
        while (!(mantissa & 0x400)) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
    }
    return std::bit_cast<float>(bits);
}

// ---- construction --------------------------------------------------------------------------------

IBuffer::IBuffer()
{
    // scratch has to be a valid value from the start, because the string methods and the
    // destructor release whatever it holds.
    scratch.real = 0.0;
    scratch.flags = 0;
    scratch.kind = KIND_REAL;
}

IBuffer::IBuffer(int32_t size_, int32_t kind, int32_t alignment_) : IBuffer()
{
    type = kind;
    // Set before Resize, which uses the alignment to size and place the block.
    alignment = RoundAlignment(alignment_);
    Resize(std::max(size_, 0));
}

IBuffer::IBuffer(void* block, int32_t size_, int32_t kind, int32_t alignment_, bool owns) : IBuffer()
{
    type = kind;
    alignment = RoundAlignment(alignment_);
    allocation = static_cast<uint8_t*>(block);
    data = allocation;
    // A null block counts as empty whatever size is given. The block is used from its first byte,
    // without moving data to an aligned address.
    size = block ? std::max(size_, 0) : 0;
    capacity_ = size;
    allocationSize = static_cast<uint32_t>(size) + static_cast<uint32_t>(alignment);
    ownsData = owns;
}

IBuffer::~IBuffer()
{
    RValue_Destroy(&scratch);
    FreeRetired();
    if (ownsData) MemoryManager_Free(allocation);
    allocation = nullptr;
    data = nullptr;
    size = 0;
    allocationSize = 0;
    usedSize = 0;
}

// Returns usedSize on success and failure alike, so callers that need the room must check size
// afterwards, as Grow and WriteRaw do.
int IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0 || newSize > kMaxSize) return usedSize;
    // A block the buffer does not own is always replaced by an owned copy, even when shrinking,
    // and the outside block is not freed here.
    if (newSize > capacity_ || !ownsData) {
        // A new block, with room to spare when growing so that repeated growth costs amortised
        // constant time per byte.
        int64_t room = newSize;
        // Growing 100 bytes to 101 reserves 150. An empty buffer gets exactly what is asked for,
        // and so does one that shrinks.
        if (newSize > size && size > 0) room = std::min<int64_t>(kMaxSize, std::max<int64_t>(newSize, int64_t{size} + size / 2));
        const uint32_t rawSize = static_cast<uint32_t>(room) + static_cast<uint32_t>(alignment);
        auto* raw = static_cast<uint8_t*>(MemoryManager_Alloc(rawSize, kTag, __LINE__, true));
        if (!raw) return usedSize;  // no memory: the buffer stays as it was
        const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
        // Rounds the address up to the alignment: with 16, 0x1004 becomes 0x1010. The extra
        // alignment bytes in rawSize leave room for this shift.
        auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + mask) & ~mask);
        const int32_t keep = std::min(size, newSize);
        if (keep > 0) std::memcpy(aligned, data, static_cast<size_t>(keep));
        // A holder may still read the old bytes (a buffer sound plays them in place): they stay
        // until the last holder lets go.
        if (ownsData && refCount > 0) retired_.push_back(allocation);
        else if (ownsData) MemoryManager_Free(allocation);
        // allocation keeps the address that must be freed, while data is the aligned start; the
        // two may differ.
        allocation = raw;
        allocationSize = rawSize;
        data = aligned;
        capacity_ = static_cast<int32_t>(room);
        ownsData = true;
    } else if (newSize > size) {
        std::memset(data + size, 0, static_cast<size_t>(newSize - size));  // bytes left from a shrink
    }
    size = newSize;
    // A position at or past the new end returns to the start instead of being limited to the end,
    // and the alignment grid starts over with it.
    if (position >= size) {
        position = 0;
        alignPhase = 0;
    }
    usedSize = std::min(size, std::max(usedSize, position));
    return usedSize;
}

// Makes room up to end by doubling: from 10 bytes, a need of 35 goes through 20 to 40. An empty
// buffer starts at 4. Success is judged by size, because Resize does not report a failed
// allocation.
bool IBuffer::Grow(int64_t end)
{
    if (end > kMaxSize) return false;
    int64_t grown = size > 0 ? int64_t{size} * 2 : 4;
    while (grown < end) grown *= 2;
    Resize(static_cast<int32_t>(std::min(grown, kMaxSize)));
    return size >= end;
}

void IBuffer::DropRef()
{
    if (--refCount < 0) DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
    // When the last holder lets go, the blocks that Resize kept for it can be freed.
    if (refCount <= 0) FreeRetired();
}

void IBuffer::FreeRetired()
{
    for (uint8_t* block : retired_) MemoryManager_Free(block);
    // Emptied after freeing, so the destructor does not free the same blocks again.
    retired_.clear();
}

// ---- the alignment grid --------------------------------------------------------------------------

void IBuffer::AlignPosition()
{
    if (alignment > 1) {
        const int64_t a = alignment;
        // position + alignPhase is the distance travelled as if the buffer had no end, modulo the
        // alignment. That sum is rounded up and the phase taken off again: alignment 4, phase 2
        // and position 3 give 8 - 2 = 6.
        const int64_t p = (int64_t{position} + alignPhase + a - 1) / a * a - alignPhase;
        position = Clamp32(p);
    }
    // Rounding up may pass the end of a wrap buffer. With size 10 and alignment 4, position 9
    // moves to 12, which becomes position 2 with phase 2, and the sum still lies on the grid.
    if (type == BUFFER_WRAP && size > 0 && position >= size) {
        const int64_t laps = position / size;
        position = static_cast<int32_t>(position - laps * size);
        alignPhase = static_cast<int32_t>((alignPhase + laps % alignment * (size % alignment)) % alignment);
    }
}

void IBuffer::WrapAtEnd()
{
    if (position < size) return;
    position = 0;
    // Each lap adds size to the distance travelled, so a size that is not a multiple of the
    // alignment shifts the grid: size 10 with alignment 4 adds 2.
    alignPhase = (alignPhase + size) % alignment;
}

// Stores at the current position, which the caller has already aligned. Outside wrap buffers it is
// all or nothing: without room, no byte is written and the position stays.
int IBuffer::PutBytes(const void* bytes, int64_t length, bool oneByteType)
{
    const auto* src = static_cast<const uint8_t*>(bytes);
    if (type == BUFFER_WRAP) {
        // The loop below could make no progress in an empty buffer.
        if (size == 0) return BUFFER_ERR_NO_ROOM;
        bool wrapped = false;
        while (length > 0) {
            WrapAtEnd();
            // Each piece ends at the buffer's end at the latest. Data longer than the buffer goes
            // round and overwrites its own beginning.
            const int64_t piece = std::min<int64_t>(length, size - position);
            std::memcpy(data + position, src, static_cast<size_t>(piece));
            position += static_cast<int32_t>(piece);
            src += piece;
            length -= piece;
            if (position == size) {
                // Remembers that the end was reached, because position returns to 0 and no longer
                // shows that the whole buffer is in use.
                wrapped = wrapped || length > 0 || !oneByteType;
                // Wider types and texts that finish exactly at the end wrap at once. One-byte
                // types leave position equal to size until the next access.
                if (!oneByteType) WrapAtEnd();
            }
        }
        usedSize = wrapped ? size : std::min(size, std::max(usedSize, position));
        return BUFFER_OK;
    }
    const int64_t end = int64_t{position} + length;
    if (end > size && (type != BUFFER_GROW || !Grow(end))) return BUFFER_ERR_NO_ROOM;
    if (length > 0) std::memcpy(data + position, src, static_cast<size_t>(length));
    position = static_cast<int32_t>(end);
    usedSize = std::min(size, std::max(usedSize, position));
    return BUFFER_OK;
}

// Does no bounds check. Callers must have checked the room, and for a wrap buffer that size is not
// zero, or the loop would not end.
void IBuffer::GetBytes(void* destination, int64_t length, bool oneByteType)
{
    auto* dst = static_cast<uint8_t*>(destination);
    if (type != BUFFER_WRAP) {
        std::memcpy(dst, data + position, static_cast<size_t>(length));
        position += static_cast<int32_t>(length);
        return;
    }
    while (length > 0) {
        WrapAtEnd();
        const int64_t piece = std::min<int64_t>(length, size - position);
        std::memcpy(dst, data + position, static_cast<size_t>(piece));
        position += static_cast<int32_t>(piece);
        dst += piece;
        length -= piece;
    }
    if (!oneByteType) WrapAtEnd();
}

// ---- typed access --------------------------------------------------------------------------------

int IBuffer::Write(int valueType, const RValue* value)
{
    // The aligned position stays even when the write then fails; PutField is the variant that
    // restores it.
    AlignPosition();
    // Grow buffers pass because PutBytes can extend them, and wrap buffers because it continues at
    // the start.
    if (position >= size && type != BUFFER_GROW && type != BUFFER_WRAP) return BUFFER_ERR_NO_ROOM;
    Image im;
    if (!ToImage(valueType, value, &im)) return BUFFER_ERR_TYPE;
    return PutBytes(im.data, im.length, IsOneByte(valueType));
}

int IBuffer::Read(int valueType, RValue* out)
{
    SetReal(out, 0.0);
    AlignPosition();
    // After alignment a wrap buffer gets here only when it is empty.
    if (position >= size) {
        SetReal(out, BUFFER_READ_FAILED);
        return BUFFER_ERR_TYPE;
    }
    if (IsText(valueType)) {
        const uint8_t* from = data + position;
        const size_t room = static_cast<size_t>(size - position);
        const void* zero = std::memchr(from, 0, room);
        // Without a zero the text runs to the end of the buffer; it does not continue at the
        // start, even in a wrap buffer.
        const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - from) : room;
        SetText(out, from, length);
        // Steps over the closing zero even when there was none: 3 unterminated bytes at position 2
        // of 5 leave position 6, which later accesses treat as past the end.
        position = Clamp32(int64_t{position} + static_cast<int64_t>(length) + 1);
        return BUFFER_OK;
    }
    const int length = Buffer_SizeOfType(valueType);
    if (length == 0) return BUFFER_ERR_TYPE;
    if (type != BUFFER_WRAP && int64_t{position} + length > size) {
        SetReal(out, BUFFER_READ_FAILED);
        return BUFFER_ERR_TYPE;
    }
    uint8_t bytes[8];
    GetBytes(bytes, length, IsOneByte(valueType));
    FromImage(valueType, bytes, out);
    return BUFFER_OK;
}

// Leaves position alone and, for a bad offset, leaves out untouched, so the caller has to give it
// a value beforehand.
void IBuffer::Peek(int32_t offset, int valueType, RValue* out)
{
    if (offset < 0 || (size == 0 && type == BUFFER_WRAP)) return;
    if (IsText(valueType)) {
        if (type == BUFFER_WRAP) offset %= size;
        if (offset > size) return;
        const size_t room = static_cast<size_t>(size - offset);
        const void* zero = std::memchr(data + offset, 0, room);
        SetText(out, data + offset, zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data + offset)) : room);
        return;
    }
    const int length = Buffer_SizeOfType(valueType);
    if (length == 0) {
        SetReal(out, 0.0);
        return;
    }
    uint8_t bytes[8];
    if (type == BUFFER_WRAP) {
        int64_t at = offset % size;
        // Goes byte by byte because the value may cross the end: 4 bytes at offset 9 of 10 come
        // from 9, 0, 1 and 2.
        for (int i = 0; i < length; ++i, at = (at + 1) % size) bytes[i] = data[at];
    } else {
        // Subtracting the length instead of adding it to offset avoids an overflow with large
        // offsets.
        if (offset > size - length) return;
        std::memcpy(bytes, data + offset, static_cast<size_t>(length));
    }
    FromImage(valueType, bytes, out);
}

// Writes without moving position and without extending the buffer, even one of the grow type; a
// value that does not fit is dropped whole.
void IBuffer::Poke(int32_t offset, int valueType, const RValue* value)
{
    if (offset < 0 || valueType < BUFFER_U8 || valueType > BUFFER_TEXT) return;
    Image im;
    if (!ToImage(valueType, value, &im)) return;
    if (type == BUFFER_WRAP) {
        if (size == 0) return;
        offset %= size;
        // Calculated before the bytes are stored: a value that crosses the end reaches past size,
        // which marks the whole buffer as used.
        usedSize = static_cast<int32_t>(std::min<int64_t>(size, std::max<int64_t>(usedSize, offset + im.length)));
        int64_t at = offset;
        for (int64_t i = 0; i < im.length; ++i, at = (at + 1) % size) data[at] = im.data[i];
        return;
    }
    if (IsOneByte(valueType) ? offset >= size : int64_t{offset} + im.length > size) return;
    if (im.length > 0) std::memcpy(data + offset, im.data, static_cast<size_t>(im.length));
    usedSize = std::max(usedSize, static_cast<int32_t>(offset + im.length));
}

int IBuffer::Seek(int base, int32_t offset)
{
    switch (base) {
        case 0:
            // Not limited to size: a seek past the end is kept, and later accesses check it
            // themselves.
            position = std::max(offset, 0);
            alignPhase = 0;
            break;
        case 1: {
            int64_t p = int64_t{position} + offset;
            if (type == BUFFER_WRAP && size > 0) {
                const int64_t a = alignment;
                if (p < 0) {
                    // Counts the laps needed to get back to zero or above. With size 10, position
                    // 2 and offset -5, p is -3, one lap is added and p becomes 7.
                    const int64_t laps = (-p + size - 1) / size;
                    p += laps * size;
                    // Takes the shift of those laps off the phase. The added alignment keeps the
                    // result from being negative, as % keeps the sign of its left side.
                    alignPhase = static_cast<int32_t>(((alignPhase - laps % a * (size % a)) % a + a) % a);
                }
                if (p >= size) {
                    const int64_t laps = p / size;
                    p -= laps * size;
                    alignPhase = static_cast<int32_t>((alignPhase + laps % a * (size % a)) % a);
                }
            }
            position = Clamp32(std::max<int64_t>(p, 0));
            break;
        }
        case 2:
            // Counts back from the end: 3 in a buffer of 10 gives 7. A negative offset stays at
            // the end, and one larger than the buffer gives the start.
            position = size - std::min(size, std::max(offset, 0));
            alignPhase = 0;
            break;
        default: break;
    }
    return position;
}

// Copies without aligning or wrapping, so a wrap buffer refuses a block that would pass its end.
int IBuffer::WriteRaw(int valueType, const void* bytes, int32_t count)
{
    if (valueType != BUFFER_U8) return BUFFER_ERR_U8_ONLY;
    if (count < 0 || (count > 0 && !bytes)) return BUFFER_ERR_TYPE;
    const int64_t end = int64_t{position} + count;
    if (end > size) {
        if (type != BUFFER_GROW || end > kMaxSize) return BUFFER_ERR_NO_ROOM;
        Resize(static_cast<int32_t>(std::min(kMaxSize, std::max<int64_t>(int64_t{size} * 2, end))));
        // Resize may have failed without saying so, and the size shows it.
        if (end > size) return BUFFER_ERR_NO_ROOM;
    }
    if (count > 0) std::memcpy(data + position, bytes, static_cast<size_t>(count));
    position = static_cast<int32_t>(end);
    usedSize = std::min(size, std::max(usedSize, position));
    return BUFFER_OK;
}

// ---- blocks --------------------------------------------------------------------------------------

int64_t IBuffer::WriteBytes(const void* bytes, int64_t elementSize, int64_t count)
{
    if (!bytes) return 0;
    // Dividing the limit avoids an overflow in the product. Negative, zero or too large requests
    // count as nothing to write.
    const int64_t n = (elementSize > 0 && count > 0 && count <= kMaxSize / elementSize) ? elementSize * count : 0;
    if (n <= 0) {
        // Even an empty write marks the bytes up to position as used, for example after a seek.
        usedSize = std::min(size, std::max(usedSize, position));
        return 0;
    }
    const auto* src = static_cast<const uint8_t*>(bytes);
    if (type == BUFFER_GROW) {
        const int64_t end = int64_t{position} + n;
        if (end > kMaxSize) return 0;
        // Sets size to exactly the end needed, where Grow doubles it; the spare room stays in the
        // block's capacity.
        if (end > size) Resize(static_cast<int32_t>(end));
        if (end > size) return 0;
        std::memcpy(data + position, src, static_cast<size_t>(n));
        position = static_cast<int32_t>(end);
        usedSize = std::min(size, std::max(usedSize, position));
        return n;
    }
    if (size == 0) return 0;
    if (type == BUFFER_WRAP) {
        // A seek may have left position beyond the end, so it is first brought back into the
        // buffer.
        int64_t p = int64_t{position} % size;
        if (p < 0) p += size;
        int64_t left = n;
        while (left > 0) {
            const int64_t piece = std::min(left, size - p);
            std::memcpy(data + p, src, static_cast<size_t>(piece));
            src += piece;
            left -= piece;
            p += piece;
            // Updated before p returns to 0, so that reaching the end counts as size.
            usedSize = std::max(usedSize, static_cast<int32_t>(p));
            if (p == size) p = 0;
        }
        position = static_cast<int32_t>(p);
        return n;
    }
    if (position >= size) return 0;
    // The remaining types store what fits and return that shorter count, where PutBytes would
    // refuse the whole.
    const int64_t written = std::min<int64_t>(n, size - position);
    std::memcpy(data + position, src, static_cast<size_t>(written));
    position += static_cast<int32_t>(written);
    usedSize = std::max(usedSize, position);
    return written;
}

int64_t IBuffer::ReadBytes(void* destination, int64_t elementSize, int64_t count)
{
    const int64_t n = (elementSize > 0 && count > 0 && count <= kMaxSize / elementSize) ? elementSize * count : 0;
    if (!destination || n <= 0 || size == 0) return 0;
    auto* dst = static_cast<uint8_t*>(destination);
    if (type == BUFFER_WRAP) {
        int64_t p = int64_t{position} % size;
        if (p < 0) p += size;
        for (int64_t left = n; left > 0;) {
            const int64_t piece = std::min(left, size - p);
            std::memcpy(dst, data + p, static_cast<size_t>(piece));
            dst += piece;
            left -= piece;
            // The position wraps as soon as the end is reached, so it is not left equal to size.
            p = (p + piece) % size;
        }
        position = static_cast<int32_t>(p);
        return n;
    }
    if (position >= size) return 0;
    const int64_t got = std::min<int64_t>(n, size - position);
    std::memcpy(dst, data + position, static_cast<size_t>(got));
    position += static_cast<int32_t>(got);
    return got;
}

int IBuffer::WriteString(const char* text)
{
    RValue_Destroy(&scratch);
    // A null text is stored as a one-character string holding 0x04, as WriteText also does, so it
    // stays distinct from an empty one.
    RValue_SetConstString(&scratch, text ? text : "\x04");
    const int result = Write(BUFFER_STRING, &scratch);
    RValue_Destroy(&scratch);
    scratch.i64 = 0;
    scratch.kind = KIND_UNDEFINED;
    return result;
}

char* IBuffer::ReadString()
{
    // Stays null when the read fails. Otherwise the caller receives its own copy, made before
    // scratch is released.
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &scratch) == BUFFER_OK && RValue_GetKind(&scratch) == KIND_STRING && scratch.str && scratch.str->text)
        copy = String_Duplicate(scratch.str->text);
    RValue_Destroy(&scratch);
    scratch.i64 = 0;
    scratch.kind = KIND_UNDEFINED;
    return copy;
}

// ---- value records -------------------------------------------------------------------------------

bool IBuffer::PutField(const void* bytes, int length)
{
    // Saved before aligning, so a field that does not fit leaves the position and the grid as they
    // were. GetField and ReadText do the same.
    const int32_t oldPosition = position, oldPhase = alignPhase;
    AlignPosition();
    if ((position >= size && type != BUFFER_GROW && type != BUFFER_WRAP) || PutBytes(bytes, length, false) != BUFFER_OK) {
        position = oldPosition;
        alignPhase = oldPhase;
        return false;
    }
    return true;
}

bool IBuffer::GetField(void* bytes, int length)
{
    const int32_t oldPosition = position, oldPhase = alignPhase;
    AlignPosition();
    if (position >= size || (type != BUFFER_WRAP && int64_t{position} + length > size)) {
        position = oldPosition;
        alignPhase = oldPhase;
        return false;
    }
    GetBytes(bytes, length, false);
    return true;
}

bool IBuffer::WriteText(const char* text)
{
    if (!text) text = "\x04";
    return PutField(text, static_cast<int>(std::min<size_t>(std::strlen(text) + 1, INT32_MAX)));
}

bool IBuffer::ReadText(char** text, int32_t* length)
{
    const int32_t oldPosition = position, oldPhase = alignPhase;
    AlignPosition();
    // Needs a closing zero before the end of the buffer, where Read accepts an unterminated text.
    // The search does not go round a wrap buffer.
    const void* zero = position < size ? std::memchr(data + position, 0, static_cast<size_t>(size - position)) : nullptr;
    if (!zero) {
        position = oldPosition;
        alignPhase = oldPhase;
        return false;
    }
    const auto n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data + position));
    char* block = static_cast<char*>(MemoryManager_Alloc(n + 1, kTag, __LINE__, false));
    // Copies the zero along with the text. The block becomes the caller's, and the length returned
    // leaves the zero out.
    std::memcpy(block, data + position, n + 1);
    position += static_cast<int32_t>(n + 1);
    *text = block;
    *length = static_cast<int32_t>(n);
    return true;
}

// Reading from a wrap buffer can go on round the end, so its full size counts. For the others a
// position past the end gives 0.
int64_t IBuffer::Remaining() const { return type == BUFFER_WRAP ? size : std::max<int64_t>(0, int64_t{size} - position); }

// ---- buffer_fast ---------------------------------------------------------------------------------

int Buffer_Fast::Write(int valueType, const RValue* value)
{
    // Handles single unsigned bytes only and skips alignment, growth and wrapping, so a full
    // buffer just reports no room.
    if (valueType != BUFFER_U8) return BUFFER_ERR_U8_ONLY;
    if (position >= size) return BUFFER_ERR_NO_ROOM;
    if (position >= usedSize) usedSize = position + 1;
    data[position++] = static_cast<uint8_t>(Arg_GetInt32(1, value, 0));
    return BUFFER_OK;
}

int Buffer_Fast::Read(int valueType, RValue* out)
{
    SetReal(out, 0.0);
    if (valueType != BUFFER_U8) return BUFFER_ERR_U8_ONLY;
    if (position >= size) return BUFFER_ERR_NO_ROOM;
    // Gives the byte as a real, where the general Read gives an int32 for the same type.
    SetReal(out, data[position++]);
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int valueType, RValue* out)
{
    // Clears out first, so a refused peek gives 0.0 instead of leaving the old value as the
    // general Peek does.
    SetReal(out, 0.0);
    if (valueType == BUFFER_U8 && offset >= 0 && offset < size) SetReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int valueType, const RValue* value)
{
    if (valueType != BUFFER_U8 || offset < 0 || offset >= size) return;
    // Poking beyond the used part extends it to just after this byte, counting any untouched bytes
    // in between as used.
    if (offset >= usedSize) usedSize = offset + 1;
    data[offset] = static_cast<uint8_t>(Arg_GetInt32(1, value, 0));
}
