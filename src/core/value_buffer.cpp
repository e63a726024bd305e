// Value records: the recursive writer and reader, and the value hash.
#include "core/value_buffer.h"

#include <array>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/value_convert.h"
#include "core/value_stream.h"

namespace {

// ---- writing ----

struct WriteState {
    // Holds the chain of enclosing arrays, not every array seen: an array reached through two
    // separate elements is written in full twice, and just a repeat inside itself counts as a
    // cycle.
    std::vector<const RefDynamicArrayOfRValue*> path;  // arrays being written, outermost first
    bool unwritable = false;                           // a cycle or too deep a nesting was met
};

bool OnPath(const WriteState& w, const RefDynamicArrayOfRValue* a)
{
    for (const RefDynamicArrayOfRValue* p : w.path)
        if (p == a) return true;
    return false;
}

// Written for the interface and for the byte block (whose calls then need no dispatch).
template <class Sink>
bool WriteRecord(const RValue* v, Sink& sink, WriteState& w)
{
    // The switch takes the whole word, so a kind carrying ds marks matches no payload case and is
    // written as its word alone. ReadRecord switches the same way; the two must change together.
    const uint32_t kindWord = v->kind;
    switch (kindWord) {
        case KIND_REAL:
        case KIND_BOOL: return sink.WriteU32(kindWord) && sink.WriteF64(v->real);
        case KIND_STRING: return sink.WriteU32(kindWord) && sink.WriteText(v->str ? v->str->text : nullptr);
        case KIND_ARRAY: {
            const RefDynamicArrayOfRValue* a = v->arr;
            // path.size() is the number of enclosing arrays, 0 for the outermost. ReadRecord
            // counts depth the same way, so the deepest nesting written can also be read.
            if (a && (OnPath(w, a) || static_cast<int>(w.path.size()) >= VALUE_RECORD_MAX_DEPTH)) {
                w.unwritable = true;
                // The undefined record takes the element's place, so the count already written for
                // the enclosing array still holds.
                return sink.WriteU32(KIND_UNDEFINED);
            }
            const int32_t n = a ? a->length : 0;
            if (!sink.WriteU32(kindWord) || !sink.WriteS32(n)) return false;
            w.path.push_back(a);
            for (int32_t i = 0; i < n; ++i)
                if (!WriteRecord(&a->items[i], sink, w)) return false;
            w.path.pop_back();
            return true;
        }
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF: return sink.WriteU32(kindWord) && sink.WriteU64(static_cast<uint64_t>(v->i64));
        case KIND_INT32: return sink.WriteU32(kindWord) && sink.WriteS32(v->i32);
        default: return sink.WriteU32(kindWord);
    }
}

// ---- reading ----

enum class ReadFault { kNone, kTruncated, kBadKind, kBadCount, kTooDeep };

// Shared by the recursive reads of one record. The innermost failure sets the fault, and outer
// levels pass false up without calling Fail again, so the reported position is that of the first
// bad field.
template <class Source>
struct ReadState {
    Source& source;
    ReadFault fault = ReadFault::kNone;
    int64_t faultAt = 0;

    // The fault and where its field starts: `back` bytes before the read position.
    bool Fail(ReadFault f, int64_t back)
    {
        fault = f;
        faultAt = source.Position() - back;
        return false;
    }
};

bool KnownKindWord(uint32_t k)
{
    constexpr uint32_t kMarks = KIND_MARK_DS_LIST | KIND_MARK_DS_MAP;
    if ((k & ~kMarks & ~KIND_MASK) != 0) return false;
    const uint32_t kind = k & KIND_MASK;
    // A kind added above KIND_REF has to be admitted here, or its records are refused as corrupt.
    return kind <= KIND_REF || kind == KIND_UNSET;
}

void SetUndefined(RValue* v)
{
    v->i64 = 0;
    v->kind = KIND_UNDEFINED;
}

template <class Source>
bool ReadRecord(RValue* v, ReadState<Source>& r, int depth)
{
    Source& s = r.source;
    // v is raw storage: clearing the payload first leaves kinds that store none, such as objects,
    // with 0 instead of stray bits.
    v->i64 = 0;
    int32_t word = 0;
    if (!s.ReadS32(&word)) {
        SetUndefined(v);
        return r.Fail(ReadFault::kTruncated, 0);
    }
    const uint32_t kindWord = static_cast<uint32_t>(word);
    if (!KnownKindWord(kindWord)) {
        SetUndefined(v);
        return r.Fail(ReadFault::kBadKind, 4);
    }
    v->kind = kindWord;
    switch (kindWord) {
        case KIND_REAL:
        case KIND_BOOL:
            if (s.ReadF64(&v->real)) return true;
            break;
        case KIND_STRING: {
            char* text = nullptr;
            int32_t length = 0;
            if (!s.ReadText(&text, &length)) break;
            v->str = RefString_Adopt(text, length);
            return true;
        }
        case KIND_ARRAY: {
            if (depth >= VALUE_RECORD_MAX_DEPTH) {
                SetUndefined(v);
                return r.Fail(ReadFault::kTooDeep, 4);
            }
            int32_t n = 0;
            if (!s.ReadS32(&n)) break;
            // Every element record takes at least its 4-byte kind word.
            if (n < 0 || n > s.Remaining() / 4) {
                SetUndefined(v);
                // Eight bytes back is the start of the record: kind word at 100, count at 104,
                // read position 108, so 100 is reported. With 100 bytes left, a count above 25 is
                // refused before anything is allocated.
                return r.Fail(ReadFault::kBadCount, 8);
            }
            auto* a = new RefDynamicArrayOfRValue(n);
            a->refCount = 1;
            // Attached before the elements are read, so that after a fault v still holds the array
            // and the elements read so far.
            v->arr = a;
            for (int32_t i = 0; i < n; ++i) {
                RValue* e = &a->items[i];
                const bool ok = ReadRecord(e, r, depth + 1);
                // Runs before ok is tested, because a nested array that failed part way is still
                // linked into a and needs the same barrier.
                if (RValue_GetKind(e) == KIND_ARRAY && e->arr) GC_WriteBarrier(a, e->arr);
                if (!ok) return false;
            }
            return true;
        }
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF: {
            uint64_t u = 0;
            if (!s.ReadU64(&u)) break;
            v->i64 = static_cast<int64_t>(u);
            return true;
        }
        case KIND_INT32:
            if (s.ReadS32(&v->i32)) return true;
            break;
        default: return true;
    }
    // Reached by break when a payload is missing; the kind set earlier is taken back so that it
    // does not stand without its payload.
    SetUndefined(v);
    return r.Fail(ReadFault::kTruncated, 0);
}

template <class Sink>
bool Write(const RValue* v, Sink& sink)
{
    WriteState w;
    const bool ok = WriteRecord(v, sink, w);
    // Reported once, after the whole write. It does not change ok: an array replaced by undefined
    // still counts as written.
    if (w.unwritable)
        Report_Error("Value record: an array that contains itself, or nested deeper than %d, was written as undefined",
                     VALUE_RECORD_MAX_DEPTH);
    return ok;
}

template <class Source>
bool Read(RValue* v, Source& source)
{
    ReadState<Source> r{source};
    if (ReadRecord(v, r, 0)) return true;
    const long long at = static_cast<long long>(r.faultAt);
    switch (r.fault) {
        case ReadFault::kBadKind: Report_Error("Value record at byte %lld has an unknown kind", at); break;
        case ReadFault::kBadCount: Report_Error("Value record at byte %lld has an array count larger than its data", at); break;
        case ReadFault::kTooDeep: Report_Error("Value record at byte %lld nests arrays deeper than %d", at, VALUE_RECORD_MAX_DEPTH); break;
        default: Report_Error("Value record at byte %lld is cut short", at); break;
    }
    return false;
}

// ---- hash ----

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Each entry is its index run through eight shift steps: 0x80 is shifted down to 1 in
        // seven of them, and the eighth makes it 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

bool RValue_WriteToBuffer(const RValue* v, ValueSink& sink)
{
    if (auto* block = dynamic_cast<MemoryValueSink*>(&sink)) return Write(v, *block);
    return Write(v, sink);
}

bool RValue_ReadFromBuffer(RValue* v, ValueSource& source)
{
    if (auto* block = dynamic_cast<MemoryValueSource*>(&source)) return Read(v, *block);
    return Read(v, source);
}

uint32_t Crc32_Register(const char* text)
{
    uint32_t r = 0xFFFFFFFFu;
    // The low byte of the register picks the entry: for a first byte 0x61 that is 0xFF ^ 0x61 =
    // 0x9E. An empty text returns the start value.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) r = (r >> 8) ^ kCrcTable[(r ^ *p) & 0xFF];
    return r;
}

uint32_t RValue_Hash(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        // 3.2, 3.7 and the int64 3 share the hash 3, so an equal hash does not show equal values.
        case KIND_REAL: return static_cast<uint32_t>(Real_TruncInt32(v->real));
        case KIND_STRING:
            if (!v->str) return 0;
            return v->str->text ? Crc32_Register(v->str->text) : 0xFFFFFFFFu;
        // Identity, not content: arrays with equal elements in separate blocks hash by their own
        // addresses, and the hash changes when the element block is replaced.
        case KIND_ARRAY: return v->arr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->arr->items)) : 0;
        case KIND_UNDEFINED: return 1;
        case KIND_UNSET: Report_Error("HASH argument is unset"); break;
        default: break;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(v->i64));
}
