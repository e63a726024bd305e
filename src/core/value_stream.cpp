// The byte-block forms of the value field interface.
#include "core/value_stream.h"

#include <cstring>

#include "core/memory_manager.h"

namespace {
constexpr const char* kTag = "Files\\Code\\Code_Main";
}  // namespace

bool MemoryValueSink::WriteText(const char* text)
{
    // A null takes two bytes, 04 00, and reads back as a one-byte text, while an empty text is a
    // lone 0 byte.
    if (!text) text = "\x04";
    return Put(text, std::strlen(text) + 1);
}

bool MemoryValueSource::ReadText(char** text, int32_t* length)
{
    if (position_ >= size_) return false;
    const uint8_t* start = data_ + position_;
    const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, size_ - position_));
    // The cap keeps even n + 1 within int32_t, so the cast to *length below cannot overflow.
    if (!end || end - start > INT32_MAX - 1) return false;
    const size_t n = static_cast<size_t>(end - start);
    char* block = static_cast<char*>(MemoryManager_Alloc(n + 1, kTag, __LINE__, false));
    std::memcpy(block, start, n + 1);
    // Steps past the 0 byte too: "abc" gives length 3 but moves 4.
    position_ += n + 1;
    *text = block;
    *length = static_cast<int32_t>(n);
    return true;
}
