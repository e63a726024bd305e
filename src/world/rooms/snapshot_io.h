#pragma once
// Typed fields of the saved-game snapshot over a script buffer: the writer puts each field on the
// buffer's alignment grid with the buffer's own typed writes (so a growing buffer grows and a fixed
// one refuses), and the reader takes them back with every length and count checked against the
// bytes that are left. The reader never throws and never reads outside the buffer: the first fault
// is kept with the offset where it happened, and every later read answers zero, so a caller can
// read a whole record and test once.
//
// Fields: s16 (type 4), s32 (6), u32 (5), f32 (8, the float's four bytes), f64 (9), text (11: the
// bytes and a 0 byte). Main thread only.
#include <cstdint>
#include <string>

#include "core/value_stream.h"

class IBuffer;

class SnapshotWriter {
public:
    explicit SnapshotWriter(IBuffer* buffer) : buffer_(buffer) {}
    void S16(int32_t v);
    void S32(int32_t v);
    void U32(uint32_t v);
    void F32(float v);
    void F64(double v);
    void Bool(bool v) { S32(v ? 1 : 0); }
    // A null text is written as the one-character text of code 4 (the buffer's rule for no text).
    void Text(const char* text);
    // False once a field did not fit (a full buffer that cannot grow).
    bool Ok() const { return ok_; }
    IBuffer* Buffer() const { return buffer_; }

private:
    IBuffer* buffer_;
    bool ok_ = true;
};

// Also a value source, so that value records (core/value_buffer.h) read through the same checks.
class SnapshotReader final : public ValueSource {
public:
    // Reads from the buffer's position up to its size.
    explicit SnapshotReader(IBuffer* buffer);
    int32_t S16();
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    bool Bool() { return S32() > 0; }
    std::string Text();
    // A count of items each at least minBytes long: refused (a fault, 0 returned) when negative or
    // when that many items cannot fit in the bytes left.
    int32_t Count(int64_t minBytes, const char* what);
    // Records a fault of the caller's own checks (an unknown object, say) at the current offset.
    void Fail(const std::string& message);
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    int64_t Position() const override { return position_; }
    int64_t Remaining() const override { return size_ > position_ ? size_ - position_ : 0; }
    // ValueSource: the same fields; false once a fault was met.
    bool ReadS32(int32_t* v) override;
    bool ReadF64(double* v) override;
    bool ReadU64(uint64_t* v) override;
    bool ReadText(char** text, int32_t* length) override;
    // Moves the buffer's position to where reading stopped; Resume takes it back after a section
    // read by the buffer's own typed reads.
    void Commit();
    void Resume();

private:
    bool Take(int64_t length, void* out);
    IBuffer* buffer_;
    const uint8_t* data_;
    int64_t size_;
    int64_t position_;
    int64_t alignment_;
    std::string error_;
};
