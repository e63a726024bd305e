// Byte buffers read and written with typed little-endian values on an alignment grid.
#include "data/buffer.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "core/ref_string.h"

static_assert(std::endian::native == std::endian::little, "fields are stored in host order");

namespace {

constexpr const char* kTag = "Files\\Buffer\\IBuffer";

int32_t RoundAlignment(int32_t a)
{
    int32_t r = 1;
    while (r < a && r < 1024) r <<= 1;
    return r;
}

// Numeric payload of a value; reals are truncated (NaN and out-of-range give 0).
int64_t ValueToInt64(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: {
            double x = v->real;
            if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0;
            return static_cast<int64_t>(x);
        }
        case KIND_INT32: return v->i32;
        case KIND_INT64:
        case KIND_PTR:
        case KIND_REF: return v->i64;
        default: return 0;
    }
}

double ValueToReal(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return v->real;
        case KIND_INT32: return v->i32;
        case KIND_INT64: return static_cast<double>(v->i64);
        default: return 0.0;
    }
}

void SetReal(RValue* v, double x)
{
    v->real = x;
    v->kind = KIND_REAL;
}

}  // namespace

int Buffer_SizeOfType(int type)
{
    static const int sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return (type >= 0 && type <= 13) ? sizes[type] : 0;
}

IBuffer::IBuffer()
{
    scratch.real = 0.0;
    scratch.flags = 0;
    scratch.kind = KIND_REAL;
}

IBuffer::IBuffer(int32_t size_, int32_t kind, int32_t alignment_) : IBuffer()
{
    type = kind;
    alignment = RoundAlignment(alignment_);
    Resize(size_ < 0 ? 0 : size_);
}

IBuffer::~IBuffer()
{
    RValue_Destroy(&scratch);
    if (ownsData) MemoryManager_Free(allocation);
    allocation = nullptr;
    data = nullptr;
    size = 0;
    allocationSize = 0;
    usedSize = 0;
}

int IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0) newSize = 0;
    const uint32_t rawSize = static_cast<uint32_t>(newSize) + static_cast<uint32_t>(alignment);
    auto* raw = static_cast<uint8_t*>(MemoryManager_Alloc(rawSize, kTag, __LINE__, true));
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + mask) & ~mask);
    const int32_t keep = size < newSize ? size : newSize;
    if (keep > 0) std::memcpy(aligned, data, static_cast<size_t>(keep));
    if (ownsData) MemoryManager_Free(allocation);
    allocation = raw;
    allocationSize = rawSize;
    data = aligned;
    size = newSize;
    ownsData = true;
    if (position >= size) {
        position = 0;
        alignPhase = 0;
    }
    int32_t used = usedSize > position ? usedSize : position;
    usedSize = used < size ? used : size;
    return usedSize;
}

void IBuffer::Align()
{
    const int64_t a = alignment;
    const int64_t p = ((static_cast<int64_t>(position) + alignPhase + a - 1) / a) * a - alignPhase;
    position = static_cast<int32_t>(p < INT32_MAX ? p : INT32_MAX);
}

// Room for `length` bytes at the position: a growing buffer doubles (an empty one starts from 4).
bool IBuffer::MakeRoom(int64_t length)
{
    const int64_t end = static_cast<int64_t>(position) + length;
    if (end <= size) return true;
    if (type != BUFFER_GROW) return false;
    int64_t grown = size > 0 ? static_cast<int64_t>(size) * 2 : 4;
    while (grown < end) grown *= 2;
    if (grown > INT32_MAX - 1024) {
        if (end > INT32_MAX - 1024) return false;
        grown = end;
    }
    Resize(static_cast<int32_t>(grown));
    return true;
}

int IBuffer::Write(int fieldType, const RValue* value)
{
    Align();
    if (position >= size && type != BUFFER_GROW) return BUFFER_ERR_NO_ROOM;

    uint8_t image[8];
    const uint8_t* bytes = image;
    int64_t length = 0;
    switch (fieldType) {
        case BUFFER_U32:
        case BUFFER_S32: {
            const uint32_t x = static_cast<uint32_t>(ValueToInt64(value));
            std::memcpy(image, &x, 4);
            length = 4;
            break;
        }
        case BUFFER_F64: {
            const double x = ValueToReal(value);
            std::memcpy(image, &x, 8);
            length = 8;
            break;
        }
        case BUFFER_U64: {
            const int64_t x = ValueToInt64(value);
            std::memcpy(image, &x, 8);
            length = 8;
            break;
        }
        case BUFFER_STRING: {
            if (RValue_GetKind(value) != KIND_STRING || !value->str || !value->str->text) return BUFFER_ERR_TYPE;
            bytes = reinterpret_cast<const uint8_t*>(value->str->text);
            length = static_cast<int64_t>(std::strlen(value->str->text)) + 1;
            break;
        }
        default: return BUFFER_ERR_TYPE;
    }

    if (!MakeRoom(length)) return BUFFER_ERR_NO_ROOM;
    std::memcpy(data + position, bytes, static_cast<size_t>(length));
    position += static_cast<int32_t>(length);
    if (position > usedSize) usedSize = position < size ? position : size;
    return BUFFER_OK;
}

int IBuffer::WriteRaw(int fieldType, const void* bytes, int32_t count)
{
    if (fieldType != BUFFER_U8) return BUFFER_ERR_U8_ONLY;
    if (count < 0 || (count > 0 && !bytes)) return BUFFER_ERR_TYPE;
    const int64_t end = static_cast<int64_t>(position) + count;
    if (end > size) {
        if (type != BUFFER_GROW || end > INT32_MAX - 1024) return BUFFER_ERR_NO_ROOM;
        const int64_t doubled = static_cast<int64_t>(size) * 2;
        Resize(static_cast<int32_t>(doubled > end && doubled <= INT32_MAX - 1024 ? doubled : end));
    }
    if (count > 0) std::memcpy(data + position, bytes, static_cast<size_t>(count));
    position += count;
    if (position > usedSize) usedSize = position < size ? position : size;
    return BUFFER_OK;
}

int IBuffer::Read(int fieldType, RValue* out)
{
    RValue_Destroy(out);
    SetReal(out, 0.0);
    Align();
    if (position >= size) {
        SetReal(out, BUFFER_READ_FAILED);
        return BUFFER_ERR_TYPE;
    }

    if (fieldType == BUFFER_STRING) {
        // The text runs to the first 0 byte, searching no further than the end of the buffer.
        const uint8_t* from = data + position;
        const size_t room = static_cast<size_t>(size - position);
        const void* zero = std::memchr(from, 0, room);
        const size_t len = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - from) : room;
        char* text = static_cast<char*>(MemAlloc(len + 1));
        std::memcpy(text, from, len);
        text[len] = '\0';
        out->str = RefString_Adopt(text, static_cast<int32_t>(len));
        out->kind = KIND_STRING;
        position += static_cast<int32_t>(len) + 1;
        return BUFFER_OK;
    }

    const int length = Buffer_SizeOfType(fieldType);
    if (fieldType != BUFFER_U32 && fieldType != BUFFER_S32 && fieldType != BUFFER_F64 && fieldType != BUFFER_U64) return BUFFER_ERR_TYPE;
    if (static_cast<int64_t>(position) + length > size) {
        SetReal(out, BUFFER_READ_FAILED);
        return BUFFER_ERR_TYPE;
    }
    const uint8_t* from = data + position;
    position += length;
    switch (fieldType) {
        case BUFFER_U32: {
            uint32_t x;
            std::memcpy(&x, from, 4);
            out->i64 = x;
            out->kind = KIND_INT64;
            break;
        }
        case BUFFER_S32: {
            int32_t x;
            std::memcpy(&x, from, 4);
            out->i64 = 0;
            out->i32 = x;
            out->kind = KIND_INT32;
            break;
        }
        case BUFFER_F64: {
            double x;
            std::memcpy(&x, from, 8);
            SetReal(out, x);
            break;
        }
        case BUFFER_U64: {
            int64_t x;
            std::memcpy(&x, from, 8);
            out->i64 = x;
            out->kind = KIND_INT64;
            break;
        }
        default: break;
    }
    return BUFFER_OK;
}

int IBuffer::Seek(int base, int32_t offset)
{
    switch (base) {
        case 0:
            position = offset > 0 ? offset : 0;
            alignPhase = 0;
            break;
        case 1: {
            const int64_t p = static_cast<int64_t>(position) + offset;
            position = p < 0 ? 0 : (p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
            break;
        }
        case 2: {
            int32_t back = offset > 0 ? offset : 0;
            if (back > size) back = size;
            position = size - back;
            alignPhase = 0;
            break;
        }
        default: break;
    }
    return position;
}

int IBuffer::WriteString(const char* text)
{
    RValue_Destroy(&scratch);
    RValue_SetConstString(&scratch, text ? text : "\x04");
    const int result = Write(BUFFER_STRING, &scratch);
    RValue_Destroy(&scratch);
    scratch.i64 = 0;
    scratch.kind = KIND_UNDEFINED;
    return result;
}

char* IBuffer::ReadString()
{
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &scratch) == BUFFER_OK && RValue_GetKind(&scratch) == KIND_STRING && scratch.str && scratch.str->text)
        copy = String_Duplicate(scratch.str->text);
    RValue_Destroy(&scratch);
    scratch.i64 = 0;
    scratch.kind = KIND_UNDEFINED;
    return copy;
}
