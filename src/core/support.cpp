// Shared support routines: environment, path folders, powers of two, the text hash.
#include "core/support.h"

#include <cstdlib>
#include <cstring>

#include "core/variable_names.h"

std::optional<std::string> Environment_GetVariable(const char* name)
{
    if (!name) return std::nullopt;
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string Filename_GetDirectory(const char* path, bool keepSeparator)
{
    if (!path) return {};
    const char* last = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') last = p;  // both are ASCII: never inside a UTF-8 sequence
    if (!last) return {};
    const size_t length = static_cast<size_t>(last - path) + (keepSeparator ? 1 : 0);
    return std::string(path, length);
}

int32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t m = n - 1;
    m |= m >> 1;
    m |= m >> 2;
    m |= m >> 4;
    m |= m >> 8;
    m |= m >> 16;
    return static_cast<int32_t>(m + 1);
}

uint32_t String_Hash(const char* text) { return text ? Murmur3_32(text, std::strlen(text), 0) : 0; }
