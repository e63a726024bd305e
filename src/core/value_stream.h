#pragma once
// Typed little-endian fields written to and read from a byte store: the interface through which the
// value record writer and reader (core/value_buffer.h) reach a buffer. The script buffers of the
// data layer implement it; MemoryValueSink and MemoryValueSource serve the runtime's own blocks
// (saved globals) and tests.
//
// Every field is placed at the next byte (no alignment). A write that does not fit a store that
// cannot grow, and a read past the end, return false and leave the position where it was.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "fields are stored in host order");

class ValueSink {
public:
    virtual ~ValueSink() = default;
    virtual bool WriteU32(uint32_t v) = 0;
    virtual bool WriteS32(int32_t v) = 0;
    virtual bool WriteF64(double v) = 0;
    virtual bool WriteU64(uint64_t v) = 0;
    // The text's bytes and a 0 byte; a null text is written as the one-byte text "\x04".
    virtual bool WriteText(const char* text) = 0;
};

class ValueSource {
public:
    virtual ~ValueSource() = default;
    virtual bool ReadS32(int32_t* v) = 0;
    virtual bool ReadF64(double* v) = 0;
    virtual bool ReadU64(uint64_t* v) = 0;
    // A text up to its 0 byte, as a new memory-manager block (*length: its byte count). False, and
    // nothing allocated, when no 0 byte comes before the end.
    virtual bool ReadText(char** text, int32_t* length) = 0;
    // Bytes left to read: lets readers refuse counts that cannot fit before allocating for them.
    virtual int64_t Remaining() const = 0;
    // Where the next read starts, for messages.
    virtual int64_t Position() const = 0;
};

// A growing byte block.
class MemoryValueSink final : public ValueSink {
public:
    bool WriteU32(uint32_t v) override { return Put(&v, sizeof v); }
    bool WriteS32(int32_t v) override { return Put(&v, sizeof v); }
    bool WriteF64(double v) override { return Put(&v, sizeof v); }
    bool WriteU64(uint64_t v) override { return Put(&v, sizeof v); }
    bool WriteText(const char* text) override;

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    bool Put(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
        return true;
    }
    std::vector<uint8_t> bytes_;
};

// Reads a byte block it does not own.
class MemoryValueSource final : public ValueSource {
public:
    MemoryValueSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit MemoryValueSource(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    bool ReadS32(int32_t* v) override { return Get(v, sizeof *v); }
    bool ReadF64(double* v) override { return Get(v, sizeof *v); }
    bool ReadU64(uint64_t* v) override { return Get(v, sizeof *v); }
    bool ReadText(char** text, int32_t* length) override;
    int64_t Remaining() const override { return static_cast<int64_t>(size_ - position_); }
    int64_t Position() const override { return static_cast<int64_t>(position_); }

private:
    bool Get(void* p, size_t n)
    {
        if (size_ - position_ < n) return false;
        std::memcpy(p, data_ + position_, n);
        position_ += n;
        return true;
    }
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};
