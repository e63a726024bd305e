#pragma once
// The ds text format: what ds_*_write return and ds_*_read take.
//
// The text is two upper-case hexadecimal digits per byte ("0123456789ABCDEF", high nibble first)
// of a little-endian stream; readers decode the leading run of digit pairs (either case) and stop
// at the first other character or a final unpaired digit. Stream fields: int32, int64, f64 and
// strings (an int32 byte count, then the bytes, no terminator).
//
// Each text starts with an int32 header: the kind in the hundreds (1 stack, 2 queue, 3 list, 4 map,
// 5 priority, 6 grid), the version in the units. Writers write version 3; readers accept 1 to 3 of
// their kind and read values with the value version they imply (x01: 2, x02: 3, x03: 0), or with
// version 1 when called with the legacy flag (maps have none). Bodies:
//   stack     int32 n, n values bottom to top
//   queue     int32 tail, int32 head, int32 s, s values: every slot of the storage
//   list      int32 n, n values
//   map       int32 n, n pairs of (key, value) in iteration order
//   priority  int32 n, n priorities, n values
//   grid      int32 w, int32 h, w x h values column by column
// A value (version 0) is its kind word without the top byte (so marks are dropped), then: f64 for
// reals and bools, a string, an int32 count and the elements for arrays, the raw int64 for
// pointers, int64s and references, an int32 for int32s, nothing for undefined. Other kinds are
// written as their kind alone with "Attempting to WriteValue for unsupported type %d\n" on the
// output console and read back as undefined.
//
// Reading never goes past the text. A header of another kind leaves the structure unchanged; any
// other fault (a field cut short, a count larger than the text can hold, a queue whose head and tail
// do not fit its slots, arrays nested deeper than kMaxDepth) is a failed read that leaves the
// structure empty. Maps are cleared before anything else is read, and also take the older
// colon-separated form ("F:key:value,..." with flag bit 0 a string key, bit 1 a string value,
// strings as hex pairs, reals as 16 hex digits most significant byte first).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"

namespace dstext {

// Arrays nested deeper than this are not written (an empty array stands in) nor read.
constexpr int kMaxDepth = 256;

// Kinds as the header numbers them.
constexpr int32_t kTextStack = 1;
constexpr int32_t kTextQueue = 2;
constexpr int32_t kTextList = 3;
constexpr int32_t kTextMap = 4;
constexpr int32_t kTextPriority = 5;
constexpr int32_t kTextGrid = 6;

// Value versions.
constexpr int kValueCurrent = 0;
constexpr int kValueLegacy = 1;
constexpr int kValueV2 = 2;
constexpr int kValueV3 = 3;

class Writer {
public:
    void I32(int32_t v) { Raw(&v, 4); }
    void I64(int64_t v) { Raw(&v, 8); }
    void F64(double v) { Raw(&v, 8); }
    void Text(const char* text);
    void Raw(const void* p, size_t n);
    // The header kind x 100 + 3.
    void Header(int32_t kind) { I32(kind * 100 + 3); }
    // The stream as hex text.
    std::string Hex() const;

private:
    std::vector<uint8_t> bytes_;
};

class Reader {
public:
    // Decodes the leading hex pairs of text (null reads as empty).
    explicit Reader(const char* text);
    bool I32(int32_t* v) { return Raw(v, 4); }
    bool I64(int64_t* v) { return Raw(v, 8); }
    bool F64(double* v) { return Raw(v, 8); }
    bool Raw(void* p, size_t n);
    // A string field into out (raw storage).
    bool Text(RValue* out);
    // Whether count values (each at least 4 bytes) can still follow.
    bool CanHold(int64_t count) const { return count >= 0 && count <= static_cast<int64_t>((bytes_.size() - pos_) / 4); }
    // The header of a kind: false, reading nothing more, when it is not one of the kind's three.
    // *valueVersion gets the version its values are read with.
    bool Header(int32_t kind, bool legacy, int* valueVersion);

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// Writes one value (arrays recursively; an array met again inside itself is written empty).
void WriteValue(Writer& w, const RValue* v);
// Reads one value into out (raw storage; undefined after a failure); false when the text is cut
// short or malformed.
bool ReadValue(Reader& r, int version, RValue* out);

}  // namespace dstext
