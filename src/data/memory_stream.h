#pragma once
// CStream: a growable byte stream with one cursor for writing and reading. The ds_*_write and
// ds_*_read built-ins write their fields into one and render it as hex text, and rebuild one from
// such text to read the fields back; sprites inflate their zlib-compressed alpha planes with
// ZDecompressStream.
//
// Fields, little-endian, no alignment or padding: int32 (4 bytes), int64 (8), double (8, the IEEE
// 754 bit pattern), string (an int32 byte count n, then the n bytes, no terminator). Hex text: two
// digits per byte, high nibble first, upper case when written, either case when read.
//
// Writers grow the block (zero-filled) to max(2 x size, position + bytes) when the bytes do not fit
// after the position, then store them and move the position on. Readers never pass the size: at
// the end they give 0, null or nothing; a value cut short by the end takes the bytes that remain as
// its low bytes. Seek does not clamp, but a position before the start reads and writes nothing, and
// the hex text covers the bytes before the position that lie inside the block.
#include <cstddef>
#include <cstdint>
#include <string>

class CStream {
public:
    // An empty stream with room for capacity bytes (none for 0).
    explicit CStream(int64_t capacity = 0);
    // A stream over a block it does not own (borrowed, never freed by the stream).
    CStream(uint8_t* block, int64_t size);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Appends n bytes at the position; n, or 0 for null bytes, n <= 0 or a failed growth.
    int64_t WriteBytes(const void* bytes, int64_t n);
    void WriteInt32(int32_t v) { WriteBytes(&v, 4); }
    void WriteInt64(int64_t v) { WriteBytes(&v, 8); }
    void WriteDouble(double x) { WriteBytes(&x, 8); }
    // The byte count (0 for a null text), then the bytes.
    void WriteString(const char* text);

    // Up to n bytes from the position; the count copied.
    int64_t ReadBytes(void* destination, int64_t n);
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A new memory-manager text, or null for a length of 0 or less or a stream at its end. A length
    // larger than what is left gives the bytes that are left.
    char* ReadString();

    // base 0 from the start, 1 from the position, 2 from the size; any other base changes nothing.
    // The new position, not clamped.
    int64_t Seek(int64_t offset, int base);

    // The hex text of the bytes before the position ("" when there are none).
    std::string ToHex() const;
    // Replaces the contents with the bytes of the leading hex pairs of text (null reads as empty);
    // position 0.
    void FromHex(const char* text);

    // Inflates this stream from its position (one zlib stream) into output; 0 when the end of the
    // stream was reached, else a zlib error code (-1 when output could not grow).
    int Inflate(CStream* output);

    bool borrowed = false;  // the block belongs to someone else
    int64_t size = 0;       // bytes in the block (its capacity)
    int64_t position = 0;
    uint8_t* data = nullptr;

private:
    bool Reserve(int64_t end);
    // Reads n bytes (up to 8) as the low bytes of a value.
    uint64_t ReadLow(int n);
};

// Inflates what input holds from its position: an int32 length L and then L bytes of zlib stream
// (L larger than what is left: what is left), or for L = 0 the whole block of input; the input's
// position moves past what was taken. A new stream (position 0) owned by the caller, or null when
// the data does not inflate.
CStream* ZDecompressStream(CStream* input);
