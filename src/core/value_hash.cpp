// The value hash of hashed script containers.
#include "core/value_hash.h"

#include <array>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/rvalue.h"
#include "core/value_convert.h"

namespace {

// Each entry is its byte index put through eight shift-and-xor steps. Being constexpr, the table
// is filled at compile time, so a hash taken during static initialization already finds it
// complete.
constexpr std::array<uint32_t, 256> BuildCrcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = BuildCrcTable();

}  // namespace

uint32_t RValue_Hash(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        // 2.7 and 2.0 both give 2, and -1.5 gives 0xFFFFFFFF.
        case KIND_REAL: return static_cast<uint32_t>(Real_TruncInt32(v->real));
        case KIND_STRING: {
            if (!v->str) return 0;
            uint32_t crc = 0xFFFFFFFFu;
            for (const char* p = RefString_Text(v->str); *p; ++p)
                crc = (crc >> 8) ^ kCrcTable[(crc ^ static_cast<unsigned char>(*p)) & 0xFF];
            return crc;
        }
        // The key follows the element block, not the elements, so it changes when the array gets a
        // new block.
        case KIND_ARRAY: return v->arr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->arr->items)) : 0;
        case KIND_UNDEFINED: return 1;
        case KIND_UNSET: Report_Error("HASH argument is unset"); return static_cast<uint32_t>(v->i64);
        default: return static_cast<uint32_t>(v->i64);
    }
}
