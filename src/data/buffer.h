#pragma once
// Byte buffers read and written with typed values: little-endian fields placed on the buffer's
// alignment grid. This holds the fixed and growing kinds and the field types the value code
// stores (u32, s32, f64, text, u64); the others answer -1 (unknown type).
#include <cstdint>

#include "core/rvalue.h"

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,    // writes that do not fit are refused
    BUFFER_GROW = 1,     // writes past the end enlarge the buffer
    BUFFER_WRAP = 2,     // (not served here: behaves as fixed)
    BUFFER_FAST = 3,     // (not served here: behaves as fixed)
    BUFFER_VBUFFER = 4,  // behaves as fixed
};

enum BufferType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,  // text and its 0 byte
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,
};

// Results of the typed operations.
constexpr int BUFFER_OK = 0;
constexpr int BUFFER_ERR_TYPE = -1;     // unknown type, no text, or a read outside the buffer
constexpr int BUFFER_ERR_NO_ROOM = -2;  // the value does not fit and the buffer cannot grow
constexpr int BUFFER_ERR_U8_ONLY = -4;  // only buffer_u8 is allowed
// The real a failed read leaves in its out value.
constexpr double BUFFER_READ_FAILED = -3.0;

// Bytes of a fixed-size field type; 0 for the texts and unknown types.
int Buffer_SizeOfType(int type);

class IBuffer {
public:
    // An empty growing buffer with alignment 1.
    IBuffer();
    // A zero-filled buffer of `size` bytes; alignment is rounded up to a power of two in 1..1024.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Write one field at the aligned position and advance. 0, or a BUFFER_ERR_* code.
    virtual int Write(int type, const RValue* value);
    // Copy count bytes at the position (type must be buffer_u8); no alignment.
    virtual int WriteRaw(int type, const void* bytes, int32_t count);
    // Read one field at the aligned position into out (a value cell; its old value is released)
    // and advance: u32 and u64 give int64, s32 int32, f64 a real, text a string. Outside the
    // buffer: -1 with out the real -3.0.
    virtual int Read(int type, RValue* out);
    // base 0 from the start, 1 relative, 2 back from the end; returns the new position.
    virtual int Seek(int base, int32_t offset);
    // New size (contents kept, new bytes zero); returns usedSize.
    int Resize(int32_t newSize);

    // Write text as buffer_string; a null text is written as the one-byte text "\x04".
    int WriteString(const char* text);
    // Read a buffer_string; a new memory-manager copy of its text, or null when none was read.
    char* ReadString();

    uint8_t* allocation = nullptr;  // raw block
    uint32_t allocationSize = 0;    // size + alignment
    uint8_t* data = nullptr;        // first byte: allocation rounded up to the alignment
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t type = BUFFER_GROW;
    int32_t position = 0;
    int32_t usedSize = 0;
    int32_t alignPhase = 0;
    RValue scratch;  // carries one field to and from the typed operations
    bool ownsData = true;
    int32_t refCount = 0;

private:
    void Align();
    bool MakeRoom(int64_t length);
};
