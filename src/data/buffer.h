#pragma once
// Buffers: blocks of bytes that scripts and runner modules fill and read with typed values
// (integers of several widths, floats, booleans, texts), by position or at an offset.
//
// Kinds: buffer_fixed refuses writes that do not fit; buffer_grow enlarges itself (doubling) for a
// write past its end; buffer_wrap carries positions and offsets round to its start; buffer_fast
// (class Buffer_Fast) holds bytes only (buffer_u8), without alignment, growth or wrap;
// buffer_vbuffer behaves as buffer_fixed.
//
// Types: every multi-byte value is stored little-endian; texts as their bytes, buffer_string with a
// 0 byte after them. Typed writes and reads first move the position up to the next point of the
// alignment grid (alignment: a power of two from 1 to 1024); in buffer_wrap the grid continues
// across the wrap (alignPhase), as if the wrapped data lay end to end. Peek, poke, raw and block
// access never align.
//
// Results of the typed operations: 0 done; -1 unknown type (or a read outside the buffer, whose
// value is then the real -3.0); -2 the value does not fit and the buffer cannot grow; -4 a type
// other than buffer_u8 where only that is allowed. Nothing here reports to scripts except the
// argument readers' messages for values of the wrong kind.
//
// Invariants: 0 <= usedSize <= size; usedSize never falls except when Resize shrinks the buffer;
// the bytes are zero when a buffer is made and when it grows; nothing is read or written outside
// data[0 .. size).
//
// A buffer is also a store of value records (ValueSink, ValueSource): each field is written and
// read as its typed value (on the alignment grid), a text read refuses a text with no 0 byte
// before the end of the buffer, and a field that fails leaves the position where it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rvalue.h"
#include "core/value_stream.h"

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VBUFFER = 4,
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
    BUFFER_TEXT = 13,  // text without a 0 byte
};

constexpr int BUFFER_OK = 0;
constexpr int BUFFER_ERR_TYPE = -1;
constexpr int BUFFER_ERR_NO_ROOM = -2;
constexpr int BUFFER_ERR_U8_ONLY = -4;
// The real a failed read leaves in its out value.
constexpr double BUFFER_READ_FAILED = -3.0;
constexpr int32_t BUFFER_MAX_ALIGNMENT = 1024;

// Bytes of a fixed-size type; 0 for the texts and unknown types.
int Buffer_SizeOfType(int type);
// IEEE 754 half precision: rounded through single precision, mantissa rounded half away from zero,
// 65520 and above to infinity, subnormals by shifting; and the exact widening back.
uint16_t Half_FromDouble(double x);
float Half_ToFloat(uint16_t h);

class IBuffer : public ValueSink, public ValueSource {
public:
    // An empty buffer_grow buffer of alignment 1.
    IBuffer();
    // A zero-filled buffer of size bytes (a negative size counts as 0); the alignment becomes the
    // smallest power of two at least the requested one, at most 1024.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // A buffer over a block of size bytes, used in place (not copied); released with the buffer
    // when owns is set (it must then come from the memory manager). usedSize 0.
    IBuffer(void* block, int32_t size, int32_t kind, int32_t alignment, bool owns);
    ~IBuffer() override;
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // ---- typed access ----
    // One value at the aligned position; the position moves past it.
    virtual int Write(int type, const RValue* value);
    // One value at the aligned position into out (a value cell; its old value is released): u8, s8,
    // u16, s16, s32 and bool give int32, u32 and u64 int64, the floats reals, the texts strings (the
    // bytes up to a 0 byte or the end of the buffer). Outside the buffer: -1 with out the real -3.0.
    virtual int Read(int type, RValue* out);
    // One value at an offset, position untouched; out is left as it was when the value does not
    // lie inside the buffer.
    virtual void Peek(int32_t offset, int type, RValue* out);
    // One value at an offset, position untouched; dropped when it does not fit (never grows).
    virtual void Poke(int32_t offset, int type, const RValue* value);
    // base 0 from the start (no upper limit), 1 relative (wrapping in buffer_wrap), 2 back from the
    // end; any other base changes nothing. Returns the new position.
    int Seek(int base, int32_t offset);
    // Count bytes at the position, no alignment or wrap (type must be buffer_u8); buffer_grow grows
    // to max(2 x size, end).
    int WriteRaw(int type, const void* bytes, int32_t count);
    // New size (a negative one is refused): the first min(old, new) bytes are kept, new bytes are 0;
    // a position at or past the new end goes back to 0. Returns usedSize. When the system has no
    // memory for a larger block the buffer stays as it was. While the buffer has holders (refCount
    // above 0) a block it moves out of is kept until the last holder lets go: a buffer sound goes on
    // playing the bytes it was made from, and writes after the move reach only the new block.
    int Resize(int32_t newSize);
    // A holder lets go (refCount - 1); "Decrementing buffer ref count to less than zero\n" on the
    // debug console when the count falls below 0. With no holder left, the kept blocks are freed.
    void DropRef();

    // ---- blocks ----
    // elementSize x count bytes at the position: buffer_grow grows to exactly the end, buffer_wrap
    // carries them round, other kinds cut them at the end. Returns the bytes written.
    int64_t WriteBytes(const void* bytes, int64_t elementSize, int64_t count);
    // The same read into destination, cut at the end (the size) except in buffer_wrap.
    int64_t ReadBytes(void* destination, int64_t elementSize, int64_t count);
    // Text as buffer_string (a null text as the one-byte text "\x04"); Write's result.
    int WriteString(const char* text);
    // A buffer_string read as a new memory-manager copy, or null when nothing was read.
    char* ReadString();

    // ---- regions (buffer_transforms.cpp) ----
    // Count bytes from offset (a negative count: to the end of the size) into dest at destOffset; see
    // Buffer_CopyMemoryToBuffer. Nothing when this buffer has no used bytes past offset.
    void CopyTo(int32_t offset, int32_t count, IBuffer* dest, int32_t destOffset);
    // Copies of one value over a region on the alignment grid measured from the start, zero bytes
    // between them.
    void Fill(int32_t offset, int32_t count, int type, const RValue* value);
    // The used bytes of a region compressed with zlib (default level), in a new memory-manager
    // block of *outSize bytes; null for an empty region or a zlib failure.
    uint8_t* Compress(int32_t offset, int32_t count, int32_t* outSize);
    // The used bytes inflated as one zlib stream into a new memory-manager block of at least
    // *outSize bytes; null (and a debug console line) on failure.
    uint8_t* Decompress(int32_t* outSize);
    void Base64Encode(RValue* out, int32_t offset, int32_t count);
    bool Base64Decode(const char* text, int32_t destOffset, int32_t count);
    void MD5(RValue* out, int32_t offset, int32_t count);
    void SHA1(RValue* out, int32_t offset, int32_t count);
    void CRC32(RValue* out, int32_t offset, int32_t count);

    // ---- surfaces (defined by the renderer, gfx/surface_pixels.cpp: link the gfx layer to call) ----
    // Appends the whole surface at the position, row by row in its texture's format (rows packed,
    // Buffer_SurfaceFormatPixelSize bytes a pixel), each with WriteRaw: buffer_grow grows, other
    // kinds drop a row that does not fit. Nothing for a surface without a texture.
    void GetSurface(int32_t surface);
    // Uploads width x height x pixel-size bytes from the offset into the whole surface when the
    // buffer's size holds them; otherwise nothing.
    void SetSurface(int32_t surface, int32_t offset) const;

    // ---- files (buffer_files.cpp) ----
    // The used bytes of a region written into the save area (LoadSave_WriteSaveFile).
    bool Save(const char* name, int32_t offset, int32_t count);
    // A file (save area first, then bundle; never an http:// or https:// name) or a region of it,
    // copied in at destOffset; buffer_grow grows to fit. True once the file was read.
    bool Load(const char* name, int32_t sourceOffset, int32_t count, int32_t destOffset);

    // ---- value records ----
    bool WriteU32(uint32_t v) override { return PutField(&v, 4); }
    bool WriteS32(int32_t v) override { return PutField(&v, 4); }
    bool WriteF64(double v) override { return PutField(&v, 8); }
    bool WriteU64(uint64_t v) override { return PutField(&v, 8); }
    bool WriteText(const char* text) override;
    bool ReadS32(int32_t* v) override { return GetField(v, 4); }
    bool ReadF64(double* v) override { return GetField(v, 8); }
    bool ReadU64(uint64_t* v) override { return GetField(v, 8); }
    bool ReadText(char** text, int32_t* length) override;
    int64_t Remaining() const override;
    int64_t Position() const override { return position; }

    uint8_t* allocation = nullptr;  // the raw block
    uint32_t allocationSize = 0;    // its byte count
    uint8_t* data = nullptr;        // first byte: the raw block's address rounded up to the alignment
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t type = BUFFER_GROW;  // the kind
    int32_t position = 0;
    int32_t usedSize = 0;
    int32_t alignPhase = 0;  // 0 <= alignPhase < alignment; buffer_wrap only
    RValue scratch;          // carries one value through WriteString and ReadString
    bool ownsData = true;
    int32_t refCount = 0;  // holders that still need the buffer (pending loads, requests, sounds)

protected:
    // The alignment step before a typed write or read (buffer_wrap: back into range).
    void AlignPosition();
    // Stores bytes at the position by the kind's rules (step 3 to 5 of a typed write).
    int PutBytes(const void* bytes, int64_t length, bool oneByteType);
    // Copies bytes from the position, wrapping in buffer_wrap; the caller checked the range.
    void GetBytes(void* destination, int64_t length, bool oneByteType);
    // Wraps a buffer_wrap position that reached the size back to 0 (one lap of the grid).
    void WrapAtEnd();

private:
    // False when the buffer could not grow to hold `end` bytes.
    bool Grow(int64_t end);
    void FreeRetired();
    bool PutField(const void* bytes, int length);
    bool GetField(void* bytes, int length);

    int32_t capacity_ = 0;  // bytes usable from data on (size rounded up when the block is ours)
    std::vector<uint8_t*> retired_;  // raw blocks Resize moved out of while holders remained
};

// The fixed, grow, wrap and vbuffer kinds.
class Buffer_Standard final : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// buffer_fast: single bytes only. Write and poke store the low byte of an int32 (any type other
// than buffer_u8 gives -4 and nothing), read and peek give it as a real; no alignment, growth or
// wrap.
class Buffer_Fast final : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
    int Write(int type, const RValue* value) override;
    int Read(int type, RValue* out) override;
    void Peek(int32_t offset, int type, RValue* out) override;
    void Poke(int32_t offset, int type, const RValue* value) override;
};

// Copies count bytes (a negative count: the whole source) of a plain block, from sourceOffset, into
// a buffer at destOffset, without touching its position; usedSize is raised to what was written.
// The source offset is clamped into the block, or with sourceWrap brought into range (the source
// then continues from its start). With grow on a buffer_grow buffer, a copy past the end resizes it
// to exactly its end; otherwise a buffer of size 0 takes nothing, destWrap brings the destination
// offset into range and carries the bytes round, and without it a copy past the end is cut (an
// offset at or past the end takes nothing). Returns the destination position after the last byte
// (wrapped), or -1 when nothing could be copied.
int32_t Buffer_CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                  int32_t destOffset, bool grow, bool destWrap, bool sourceWrap);
// The same between two plain blocks: a destination offset without destWrap counts from 0 when
// negative and takes nothing at or past the end (the count is cut to the room); with destWrap it is
// brought into range and the bytes carry round. Returns the destination position after the last
// byte (wrapped), or -1 when nothing could be copied (null blocks, lengths below 1).
int32_t Buffer_CopyMemoryToMemory(uint8_t* dest, int32_t destLength, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                                  int32_t count, int32_t destOffset, bool destWrap, bool sourceWrap);
