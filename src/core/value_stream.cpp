// The byte-block forms of the value field interface.
#include "core/value_stream.h"

#include <bit>
#include <cstring>

#include "core/memory_manager.h"

static_assert(std::endian::native == std::endian::little, "fields are stored in host order");

namespace {
constexpr const char* kTag = "Files\\Code\\Code_Main";
}  // namespace

bool MemoryValueSink::Put(const void* p, size_t n)
{
    const auto* bytes = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), bytes, bytes + n);
    return true;
}

bool MemoryValueSink::WriteText(const char* text)
{
    if (!text) text = "\x04";
    return Put(text, std::strlen(text) + 1);
}

bool MemoryValueSource::Get(void* p, size_t n)
{
    if (size_ - position_ < n) return false;
    std::memcpy(p, data_ + position_, n);
    position_ += n;
    return true;
}

bool MemoryValueSource::ReadText(char** text, int32_t* length)
{
    if (position_ >= size_) return false;
    const uint8_t* start = data_ + position_;
    const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, size_ - position_));
    if (!end || end - start > INT32_MAX - 1) return false;
    const size_t n = static_cast<size_t>(end - start);
    char* block = static_cast<char*>(MemoryManager_Alloc(n + 1, kTag, __LINE__, false));
    std::memcpy(block, start, n + 1);
    position_ += n + 1;
    *text = block;
    *length = static_cast<int32_t>(n);
    return true;
}
