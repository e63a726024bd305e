// Typed, bounds-checked fields of the saved-game snapshot over a script buffer.
#include "world/rooms/snapshot_io.h"

#include <bit>
#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/buffer.h"

// ---- writer --------------------------------------------------------------------------------------

void SnapshotWriter::S16(int32_t v)
{
    RValue r;
    RValue_FromReal(&r, v);
    // The write stands left of the &&, so it runs even after an earlier failure, and ok_ never
    // returns to true once a field has failed. The other writers follow the same pattern.
    ok_ = buffer_->Write(BUFFER_S16, &r) == BUFFER_OK && ok_;
}
void SnapshotWriter::S32(int32_t v) { ok_ = buffer_->WriteS32(v) && ok_; }
void SnapshotWriter::U32(uint32_t v) { ok_ = buffer_->WriteU32(v) && ok_; }
// The same four bytes as the buffer's f32 write, on the same grid.
void SnapshotWriter::F32(float v) { ok_ = buffer_->WriteU32(std::bit_cast<uint32_t>(v)) && ok_; }
void SnapshotWriter::F64(double v) { ok_ = buffer_->WriteF64(v) && ok_; }
void SnapshotWriter::Text(const char* text) { ok_ = buffer_->WriteText(text) && ok_; }

// ---- reader --------------------------------------------------------------------------------------

SnapshotReader::SnapshotReader(IBuffer* buffer)
    : buffer_(buffer),
      data_(buffer->data),
      size_(buffer->size > 0 ? buffer->size : 0),
      position_(buffer->position > 0 ? buffer->position : 0),
      alignment_(buffer->alignment > 0 ? buffer->alignment : 1)
{
}

// Shared by the fixed-size reads. It rounds the position up to the grid, checks the length, then
// copies. With alignment 4 and position 5 the field starts at 8, so 4 bytes fit a size of 12 but
// not 11. On failure out is zeroed and the position stays where it was.
bool SnapshotReader::Take(int64_t length, void* out)
{
    if (!error_.empty()) {
        std::memset(out, 0, static_cast<size_t>(length));
        return false;
    }
    // The buffer's grid: positions measured from its start (a wrapping buffer is read straight).
    const int64_t at = (position_ + alignment_ - 1) / alignment_ * alignment_;
    // Testing at > size_ first keeps the subtraction from going negative.
    if (at > size_ || size_ - at < length) {
        std::memset(out, 0, static_cast<size_t>(length));
        Fail("the snapshot ends early");
        return false;
    }
    std::memcpy(out, data_ + at, static_cast<size_t>(length));
    // The position stops right after the field, and any padding is skipped by the next read.
    position_ = at + length;
    return true;
}

int32_t SnapshotReader::S16()
{
    int16_t v = 0;
    Take(2, &v);
    return v;
}
int32_t SnapshotReader::S32()
{
    int32_t v = 0;
    Take(4, &v);
    return v;
}
uint32_t SnapshotReader::U32()
{
    uint32_t v = 0;
    Take(4, &v);
    return v;
}
float SnapshotReader::F32()
{
    float v = 0;
    Take(4, &v);
    return v;
}
double SnapshotReader::F64()
{
    double v = 0;
    Take(8, &v);
    return v;
}

std::string SnapshotReader::Text()
{
    if (!error_.empty()) return {};
    const int64_t at = (position_ + alignment_ - 1) / alignment_ * alignment_;
    // Equality also fails here, unlike in Take, because even an empty text needs its 0 byte.
    if (at >= size_) {
        Fail("the snapshot ends early");
        return {};
    }
    const void* zero = std::memchr(data_ + at, 0, static_cast<size_t>(size_ - at));
    if (!zero) {
        Fail("a text has no end before the snapshot ends");
        return {};
    }
    const auto length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data_ + at));
    std::string text(reinterpret_cast<const char*>(data_ + at), length);
    // The extra 1 steps over the 0 byte: "ab" starting at 8 has length 2 and leaves the position
    // at 11.
    position_ = at + static_cast<int64_t>(length) + 1;
    return text;
}

int32_t SnapshotReader::Count(int64_t minBytes, const char* what)
{
    const int32_t n = S32();
    if (!error_.empty()) return 0;
    // Dividing avoids the overflow of n * minBytes. With 20 bytes left and minBytes 8, a count of
    // 2 passes and 3 is refused. A minBytes of 0 leaves only the negative test.
    if (n < 0 || (minBytes > 0 && n > Remaining() / minBytes)) {
        Fail(std::string("the ") + what + " count " + std::to_string(n) + " does not fit the snapshot");
        return 0;
    }
    return n;
}

void SnapshotReader::Fail(const std::string& message)
{
    // The offset suffix keeps error_ non-empty even for an empty message, so error_ can double as
    // the fault flag.
    if (error_.empty()) error_ = message + " (offset " + std::to_string(position_) + ")";
}

void SnapshotReader::Commit() { buffer_->position = static_cast<int32_t>(position_); }
// Only the position is taken again. data_ and size_ remain as the constructor read them, so the
// buffer's storage must not move or shrink while this reader is in use.
void SnapshotReader::Resume() { position_ = buffer_->position > 0 ? buffer_->position : 0; }

bool SnapshotReader::ReadS32(int32_t* v) { return Take(4, v); }
bool SnapshotReader::ReadF64(double* v) { return Take(8, v); }
bool SnapshotReader::ReadU64(uint64_t* v) { return Take(8, v); }

bool SnapshotReader::ReadText(char** text, int32_t* length)
{
    // On a fault text and length are left untouched, unlike the zeroed numeric reads.
    const std::string t = Text();
    if (!error_.empty()) return false;
    *text = MemoryManager_StrDup(t.c_str(), __FILE__, __LINE__);
    *length = static_cast<int32_t>(t.size());
    return true;
}
